#!/usr/bin/env bash
# Checks that a built deliverable is a self-contained 64-bit Windows image.
#
#   check_pe.sh OBJDUMP FILE gui|dll
#
# PE32+ for x86-64; the Windows GUI subsystem for a program, a DLL image for a library; and no
# import of a mingw runtime DLL (the C and C++ runtimes are linked in).
set -euo pipefail
objdump=$1 file=$2 kind=$3

headers=$("$objdump" -p "$file")
fail() { echo "$file: $*" >&2; exit 1; }

grep -q 'file format pei-x86-64' <<<"$headers" || fail "not an x86-64 PE image"
grep -qE '^Magic[[:space:]]+020b' <<<"$headers" || fail "not PE32+"
case "$kind" in
gui) grep -qE '^Subsystem[[:space:]]+00000002' <<<"$headers" || fail "not the Windows GUI subsystem" ;;
dll)
    characteristics=$(awk '/^Characteristics/ {print $2; exit}' <<<"$headers")
    (( characteristics & 0x2000 )) || fail "not a DLL image"
    ;;
*) fail "unknown kind $kind" ;;
esac

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
echo "$file imports: $(tr '\n' ' ' <<<"$imports")"
if grep -qiE '^(libstdc\+\+|libgcc|libwinpthread|libssp|libgomp)' <<<"$imports"; then
    fail "imports a mingw runtime DLL"
fi
