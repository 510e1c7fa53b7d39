#!/usr/bin/env bash
# The Windows check kit proven as far as this machine allows: the kit of the Windows build tree is
# made (scripts/windows-kit), unpacked into a fresh folder and run by its own dx-check.exe in a
# fresh Wine prefix in which the build machine's files cannot be reached (the prefix's drive Z:,
# Wine's door to "/", is removed; the kit is drive K:). A failing and a hanging program are planted
# first in its manifest. Checks, one TAP line each:
# - the runner reports the planted failure and the planted hang as failed, ends the hanging
#   program and the process it started, and goes on to every other test of the manifest;
# - its report names the same tests as ctest's run of the same tree (LOG, from scripts/test) and
#   gives each test the runner ran the verdict ctest gave it; the tests it skips are the ones the
#   manifest names, with their reasons;
# - summary.txt ends with "N passed, N failed" and report.html has a row for every test; the kit's
#   test of the installer's own window is skipped for want of Node.js (there is none in the prefix).
# Prints "# pass N" and "# fail N"; the work folder is removed when every check passes and kept,
# with its path printed, otherwise.
#
#   kit_under_wine.sh CTEST_LOG
set -uo pipefail
root=$(realpath "$(dirname "$(realpath "$0")")/../..")
ctest_log=$(realpath "${1:?usage: kit_under_wine.sh CTEST_LOG}")
build=$root/build/windows
work=$(mktemp -d -t dorvex-kit-check.XXXXXX)
prefix=$work/prefix

source "$root/tests/support/tap.sh"
finish() {
    "$root/scripts/wine-session" stop "$prefix" 2>/dev/null
    tap_end "$work"
}
trap finish EXIT

make_kit() {
    "$root/scripts/windows-kit" >"$work/windows-kit.log" 2>&1 || { sed 's/^/# /' "$work/windows-kit.log"; return 1; }
    tail -n 1 "$work/windows-kit.log" | sed 's/^/# /'
    zip=$(ls "$root"/build/windows-kit/dorvex-windows-check-*.zip) &&
        python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work" &&
        kit=$(ls -d "$work"/dorvex-windows-check-*/) && kit=${kit%/}
}
check "the kit is made and unpacked" make_kit || exit

# The planted programs go first, so the run has to go on after them.
plant() {
    mkdir -p "$kit/planted" &&
        cp "$build/windows-check/dx-check-planted-failure.exe" "$build/windows-check/dx-check-planted-hang.exe" "$kit/planted/" &&
        python3 - "$kit/manifest.json" <<'PY'
import json, sys
path = sys.argv[1]
manifest = json.load(open(path))
planted = [
    {'name': 'planted.failure', 'program': '${KIT}\\planted\\dx-check-planted-failure.exe', 'timeLimitSeconds': 60},
    {'name': 'planted.hang', 'program': '${KIT}\\planted\\dx-check-planted-hang.exe', 'timeLimitSeconds': 5},
]
manifest['tests'] = planted + manifest['tests']
json.dump(manifest, open(path, 'w'), indent=1)
PY
}
check "two programs planted in the manifest" plant

# A fresh prefix without drive Z:, so that no test reaches the build tree through a path it was
# built with; the kit is drive K:.
fresh_prefix() {
    "$root/scripts/wine-session" start "$prefix" &&
        rm -f "$prefix/dosdevices/z:" &&
        ln -s "$kit" "$prefix/dosdevices/k:"
}
check "a fresh Wine prefix with the kit as drive K: and no drive Z:" fresh_prefix || exit

started=$(date +%s)
"$root/scripts/wine-run" --prefix "$prefix" "$kit/dx-check.exe" --no-pause >"$work/dx-check.log" 2>&1
status=$?
echo "# dx-check.exe ended with status $status after $(($(date +%s) - started)) s (its output: $work/dx-check.log)"
left=$(pgrep -f 'dx-check-planted-hang' || true)
summary=$kit/report/summary.txt
check "summary.txt ends with \"N passed, N failed\"" \
    bash -c '[[ -f "$1" ]] && tail -n 1 "$1" | grep -Eq "^[0-9]+ passed, [0-9]+ failed$"' _ "$summary"
[[ -f "$summary" ]] && echo "# kit under Wine: $(tail -n 1 "$summary"), $(grep -Ec '^skipped ' "$summary") skipped"
check "the planted failure is reported as failed with its exit code" \
    grep -Eq '^failed  .* planted\.failure  \(exit code 3\)$' "$summary"
check "the planted hang is reported as failed at its time limit" \
    grep -Eq '^failed  .* planted\.hang  \(ended after the time limit of 5 s\)$' "$summary"
check "the hanging program and the process it started were ended" test -z "$left"

# Every test of the manifest against ctest's verdicts of the same tree.
python3 - "$kit/manifest.json" "$kit/report/results.json" "$ctest_log" "$kit/report/report.html" >"$work/compare.txt" <<'PY'
import json, re, sys
manifest, results, log, report = sys.argv[1:]
tests = json.load(open(manifest))['tests']
kit = {r['name']: (r['verdict'], r['reason']) for r in json.load(open(results, encoding='utf-8'))}
# ctest's last verdict of each test ("N/M Test #K: NAME ....   Passed    0.31 sec"; a test run again
# after a failure, as the preset does, gets a line without "N/M"), as the suite counts it; names
# may hold spaces (GoogleTest's parameter comments).
ctest = {}
line_form = re.compile(r'^\s*(?:\d+/\d+ )?Test\s+#\d+: (.+?) \.*\s*(?:\*\*\*)?(Passed|Failed|Skipped|Not Run|Timeout|Exception)\b.*?[0-9.]+ sec')
for line in open(log, encoding='utf-8', errors='replace'):
    match = line_form.match(line)
    if match:
        ctest[match.group(1)] = match.group(2)
verdict = {'Passed': 'passed', 'Skipped': 'skipped', 'Not Run': 'skipped'}
bad = []
# The planted programs and the kit's own node test are not ctest's.
own = [t for t in tests if t['name'].startswith('planted.') or t.get('needsNode')]
compared = [t for t in tests if t not in own]
names = {t['name'] for t in compared}
if names != set(ctest):
    bad.append(f'names differ: only in the kit {sorted(names - set(ctest))[:5]}, only in ctest {sorted(set(ctest) - names)[:5]}')
ran = skipped = 0
for test in compared:
    name = test['name']
    if name not in kit:
        bad.append(f'{name}: not in the report')
        continue
    seen, reason = kit[name]
    if 'skip' in test:
        skipped += 1
        if seen != 'skipped' or reason != test['skip']:
            bad.append(f'{name}: {seen} ({reason}), but the manifest skips it: {test["skip"]}')
        continue
    ran += 1
    want = verdict.get(ctest.get(name), 'failed')
    if seen != want:
        bad.append(f'{name}: the kit says {seen} ({reason}), ctest {ctest.get(name)}')
for test in own:
    if test.get('needsNode') and not kit.get(test['name'], ('', ''))[1].startswith('needs Node.js'):
        bad.append(f'{test["name"]}: {kit.get(test["name"])}, not skipped for want of Node.js')
page = open(report, encoding='utf-8').read()
rows = len(re.findall(r'<tr><td>', page))
if rows != len(tests):
    bad.append(f'report.html has {rows} test rows for {len(tests)} tests')
print(f'# {ran} tests the kit ran have the verdicts ctest gave them; {skipped} the manifest skips, with reasons')
for line in bad:
    print('MISMATCH ' + line)
PY
sed 's/^MISMATCH /# /' "$work/compare.txt"
check "the kit's report has ctest's test names and verdicts, and a row in report.html for each" \
    bash -c '! grep -q "^MISMATCH" "$1" && grep -q "^# " "$1"' _ "$work/compare.txt"
