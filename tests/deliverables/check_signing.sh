#!/usr/bin/env bash
# Signs copies of built deliverables the way a signed release build does
# (cmake/authenticode_sign.cmake), with a throwaway certificate made here, and checks that each
# signature verifies as Authenticode SHA-256 by that certificate, and that a wrong password fails
# the signing and leaves the image as it was.
#
#   check_signing.sh SIGN_SCRIPT FILE...
set -euo pipefail
sign_script=$1
shift

work=$(mktemp -d /tmp/dorvex-signing.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 \
    -subj "/CN=Dorvex Test Signing" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
printf 'test password\n' >"$work/password"
printf 'wrong password\n' >"$work/wrong-password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/test.pfx" \
    -passout "file:$work/password"

sign() {  # sign IMAGE PASSWORD_FILE
    cmake "-DIMAGE=$1" "-DCERTIFICATE=$work/test.pfx" "-DPASSWORD_FILE=$2" -P "$sign_script" \
        >"$work/sign.log" 2>&1
}

for file in "$@"; do
    image="$work/$(basename "$file")"
    cp "$file" "$image"
    ! sign "$image" "$work/wrong-password" || fail "$file: signed with a wrong password"
    cmp -s "$file" "$image" || fail "$file: a failed signing changed the image"
    sign "$image" "$work/password" || { cat "$work/sign.log"; fail "$file: signing failed"; }
    osslsigncode verify -CAfile "$work/cert.pem" -in "$image" >"$work/verify.log" 2>&1 ||
        { cat "$work/verify.log"; fail "$file: the signature does not verify"; }
    grep -q '^Message digest algorithm *: SHA256' "$work/verify.log" || fail "$file: not SHA-256"
    grep -q 'Subject: /CN=Dorvex Test Signing' "$work/verify.log" || fail "$file: another signer"
    echo "$file: signed and verified ($(stat -c %s "$file") -> $(stat -c %s "$image") bytes)"
done
