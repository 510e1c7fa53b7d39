# TAP lines for the test scripts run by scripts/test (sourced): `check NAME COMMAND...` runs the
# command and prints "ok N - NAME" or "not ok N - NAME", counting it in $passed or $failed;
# `tap_end FOLDER` prints "# pass N" and "# fail N", the counts scripts/test reads, and removes the
# script's work FOLDER when every check passed, or keeps it, says where, and fails.
passed=0 failed=0 number=0
check() {
    local name=$1
    shift
    number=$((number + 1))
    if "$@"; then
        echo "ok $number - $name"
        passed=$((passed + 1))
    else
        echo "not ok $number - $name"
        failed=$((failed + 1))
    fi
}
tap_end() {
    echo "# pass $passed"
    echo "# fail $failed"
    if [[ $failed -eq 0 ]]; then
        rm -rf "$1"
    else
        echo "# kept $1"
        exit 1
    fi
}
