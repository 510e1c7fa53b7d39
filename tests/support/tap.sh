# TAP lines for the test scripts run by scripts/test (sourced): `check NAME COMMAND...` runs the
# command and prints "ok N - NAME" or "not ok N - NAME", counting it in $passed or $failed;
# `tap_totals` prints "# pass N" and "# fail N", the counts scripts/test reads.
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
tap_totals() {
    echo "# pass $passed"
    echo "# fail $failed"
}
