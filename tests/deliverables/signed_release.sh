#!/usr/bin/env bash
# A signed release made the way a real one is (scripts/release --sign) from what the working tree
# holds, with a code-signing certificate made here for this run, and checked:
# - the release itself: it signs each deliverable as it is linked, verifies each signature and runs
#   on the signed build the tests of the loader's splash identity and splash start, the
#   installer's carried payloads, its status check and its install; each of those tests counts;
# - the written release: each file carries a valid Authenticode SHA-256 signature by the test
#   certificate (trusted as the only root: it is self-signed), and SHA256SUMS matches the files.
# Prints one TAP line per check, then "# pass N" and "# fail N".
#
#   signed_release.sh RELEASE_LOG
#
# The release's own output goes to RELEASE_LOG. The temporary folder (certificate, clone, build
# tree, release) is removed when every check passes and kept, with its path printed, otherwise.
set -uo pipefail
root=$(realpath "$(dirname "$(realpath "$0")")/../..")
release_log=$(realpath -m "${1:?usage: signed_release.sh RELEASE_LOG}")
deliverables=(dorvex-installer.exe Dorvex-MW19-Splash.exe bink2w64.dll)
signer="CN=Dorvex Test Signing"

work=$(mktemp -d -t dorvex-signed-release.XXXXXX)
source "$root/tests/support/tap.sh"
trap 'tap_end "$work"' EXIT
setup_failed() {  # setup_failed WHAT: counts one failure and ends the run
    number=$((number + 1))
    echo "not ok $number - $1"
    failed=$((failed + 1))
    exit
}

# The certificate and its key, in a PKCS#12 file whose password is random and only ever in a file
# (the key's own file stays in this private folder).
make_certificate() {
    openssl req -x509 -newkey rsa:2048 -noenc -keyout "$work/key.pem" -out "$work/cert.pem" \
        -days 2 -subj "/$signer" -addext "extendedKeyUsage=codeSigning" 2>"$work/openssl.log" &&
        openssl rand -base64 32 >"$work/password" &&
        openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/test.pfx" \
            -passout "file:$work/password" 2>>"$work/openssl.log"
}

# The release is built from a commit: HEAD when the working tree is clean, otherwise a commit of the
# working tree as it is (tracked and untracked files git does not ignore), written through a
# private index, so that the release holds what the other suites test. No branch moves.
working_tree_commit() {
    export GIT_INDEX_FILE="$work/index"
    git -C "$root" read-tree HEAD && git -C "$root" add -A || return 1
    local tree
    tree=$(git -C "$root" write-tree) || return 1
    if [[ $tree == "$(git -C "$root" rev-parse 'HEAD^{tree}')" ]]; then
        git -C "$root" rev-parse HEAD
    else
        GIT_AUTHOR_NAME=scripts/test GIT_AUTHOR_EMAIL=test@localhost GIT_COMMITTER_NAME=scripts/test \
            GIT_COMMITTER_EMAIL=test@localhost \
            git -C "$root" commit-tree "$tree" -p HEAD -m "working tree for the signed release test"
    fi
}

# The release's tests of the signed set, one count each, from ctest's summary in the release log.
count_release_tests() {
    local line total bad
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$release_log" | tail -n 1)
    if [[ -z "$line" ]]; then
        check "the release ran its tests of the signed set" false
        return
    fi
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    echo "# the release's tests of the signed set: $((total - bad)) of $total passed"
    local name
    "$root/scripts/ctest-second-runs" "$release_log" | sed 's/^/# passed only on a second run: /'
    for name in $(sed -n '/The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p' \
        "$release_log"); do
        number=$((number + 1))
        echo "not ok $number - release test $name"
    done
    passed=$((passed + total - bad))
    failed=$((failed + bad))
}

# osslsigncode's report on a released file: a valid SHA-256 signature by the test certificate.
signed_by_test_certificate() {
    osslsigncode verify -CAfile "$work/cert.pem" -in "$work/release/$1" >"$work/verify-$1.log" 2>&1 &&
        grep -q '^Message digest algorithm *: SHA256' "$work/verify-$1.log" &&
        grep -q "Subject: /$signer\$" "$work/verify-$1.log" ||
        { sed 's/^/# /' "$work/verify-$1.log"; return 1; }
}

make_certificate || { sed 's/^/# /' "$work/openssl.log"; setup_failed "a test certificate made with openssl"; }
commit=$(working_tree_commit) || setup_failed "the working tree as a commit"
"$root/scripts/release" --sign "$work/test.pfx" --password-file "$work/password" --commit "$commit" \
    --work "$work/build" --out "$work/release" >"$release_log" 2>&1
check "scripts/release --sign builds, checks and writes the signed release" test $? -eq 0
grep '^release: ' "$release_log" | sed 's/^/# /'
count_release_tests
[[ -d "$work/release" ]] || exit
for file in "${deliverables[@]}"; do
    check "$file: Authenticode SHA-256 signature by the test certificate" \
        signed_by_test_certificate "$file"
done
check "SHA256SUMS matches the released files" \
    bash -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' - "$work/release"
