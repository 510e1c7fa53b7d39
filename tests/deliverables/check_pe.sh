#!/usr/bin/env bash
# Checks that a built deliverable is a self-contained 64-bit Windows image.
#
#   check_pe.sh OBJDUMP FILE gui|dll STAMP BUILD_FOLDER...
#
# PE32+ for x86-64; the Windows GUI subsystem for a program, a DLL image for a library; no import
# of a mingw runtime DLL (the C and C++ runtimes are linked in); and what a rebuild elsewhere must
# reproduce: the build's fixed link time stamp STAMP (file header and export directory), and no
# path of a BUILD_FOLDER anywhere in the file.
set -euo pipefail
objdump=$1 file=$2 kind=$3 stamp=$4
shift 4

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

pe=$(od -An -t u4 -j 60 -N 4 "$file" | tr -d ' ')
file_stamp=$(od -An -t u4 -j $((pe + 8)) -N 4 "$file" | tr -d ' ')
[[ "$file_stamp" == "$stamp" ]] || fail "link time stamp $file_stamp, not the build's $stamp"
export_stamp=$(awk '/^Time\/Date stamp/ {print $NF; exit}' <<<"$headers")
if [[ -n "$export_stamp" && $((16#$export_stamp)) -ne $stamp ]]; then
    fail "export directory time stamp $((16#$export_stamp)), not the build's $stamp"
fi
for folder in "$@"; do
    ! grep -qaF "$folder" "$file" || fail "holds the build folder path $folder"
done
