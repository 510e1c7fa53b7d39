#!/usr/bin/env python3
"""Writes the Windows check kit's manifest.json from ctest's own listing of the Windows build tree
(`ctest --show-only=json-v1`), so the kit runs exactly the tests ctest runs, with the same
arguments, working folders, environment, time limits and skip rules.

Every test whose command runs through the build's Wine wrapper (the cross-compiling emulator) is a
Windows program the kit runs; the others run on the build machine and are listed as skipped with
the reason, as are tests that need a fixture other than the Wine session (a stand-in website that
a script starts here) and the tests of not-on-windows.txt, which run under Wine only. Paths inside
the source tree (the build tree lies inside it) become "${KIT}\\tree\\..." in Windows form. A test
property the kit cannot carry stops the script instead of being dropped.

The kit's test of the installer's own window is not a ctest test (it needs Windows and its
web-view runtime): each --node-test NAME=SCRIPT adds one test that node's test runner runs on
SCRIPT (relative to the source tree) when Node.js is installed, with its screenshots in the report.

  make_manifest.py --listing CTEST.json --source DIR --emulator PATH --not-on-windows FILE
                   --presets CMakePresets.json --version X --out manifest.json
                   [--node-test NAME=SCRIPT ...]
"""
import argparse
import json
import re
import sys
from pathlib import Path

# Properties that only order or group tests in ctest; the kit runs its tests one after another.
ORDERING = {'LABELS', 'RESOURCE_LOCK', 'DEPENDS', 'PROCESSORS', 'COST', 'RUN_SERIAL'}
SESSION_FIXTURE = 'wine_session'
# The Node.js release the kit's node tests need: node:test with --test-reporter (18.15 and later
# in the 18 line); the major version is what the runner checks.
NODE_MAJOR = 18
NODE_TEST_SECONDS = 1200


def fail(message):
    sys.exit(f'make_manifest: {message}')


class Paths:
    """Rewrites paths of the source tree in a text into the kit's layout."""

    def __init__(self, source):
        self.source = source.rstrip('/')
        windows = 'Z:' + self.source.replace('/', '\\')
        self.pattern = re.compile(
            '(?:' + re.escape(windows) + r'((?:\\[^\s"\';,]*)?)|' + re.escape(self.source) +
            r'((?:/[^\s"\';,]*)?))(?![^\s"\';,\\/])')

    def __call__(self, text):
        def kit(match):
            rest = match.group(1) if match.group(1) is not None else match.group(2)
            return '${KIT}\\tree' + rest.replace('/', '\\')
        return self.pattern.sub(kit, text)


def properties_of(test):
    return {p['name']: p['value'] for p in test.get('properties', [])}


def entry_for(test, paths, emulator, not_on_windows, defaults):
    name = test['name']
    if name.endswith('_NOT_BUILT'):
        fail(f'{name}: a test program was not built (build the windows preset first)')
    props = properties_of(test)
    command = test.get('command') or []
    entry = {'name': name}
    skip = None
    if command[:len(emulator)] == emulator:
        program, arguments = command[len(emulator)], command[len(emulator) + 1:]
        entry['program'] = paths(program)
        entry['arguments'] = [paths(argument) for argument in arguments]
        entry['googleTest'] = any(a.startswith('--gtest_filter=') for a in arguments)
    else:
        tool = Path(command[0]).name if command else 'no command'
        skip = f'runs on the build machine ({tool}), not a Windows program'
    entry['timeLimitSeconds'] = float(props.pop('TIMEOUT', defaults['timeout']))
    if 'WORKING_DIRECTORY' in props:
        entry['workingFolder'] = paths(props.pop('WORKING_DIRECTORY'))
    environment = {}
    for variable in props.pop('ENVIRONMENT', []):
        key, _, value = variable.partition('=')
        environment[key] = paths(value)
    if environment:
        entry['environment'] = environment
    skip_output = props.pop('SKIP_REGULAR_EXPRESSION', [])
    if skip_output:
        entry['skipOutput'] = skip_output if isinstance(skip_output, list) else [skip_output]
    if 'SKIP_RETURN_CODE' in props:
        entry['skipExitCode'] = int(props.pop('SKIP_RETURN_CODE'))
    if props.pop('WILL_FAIL', False):
        entry['willFail'] = True
    if props.pop('DISABLED', False):
        skip = skip or 'disabled in the build'
    fixtures = [f for f in props.pop('FIXTURES_REQUIRED', []) if f != SESSION_FIXTURE]
    if fixtures:
        skip = skip or ('needs ' + ', '.join(fixtures) +
                        ', a stand-in website that the build machine starts (a Python script)')
    for role in ('FIXTURES_SETUP', 'FIXTURES_CLEANUP'):
        own = [f for f in props.pop(role, []) if f != SESSION_FIXTURE]
        if own:
            skip = skip or f'prepares or clears {", ".join(own)} on the build machine'
    for key in ORDERING:
        props.pop(key, None)
    if props:
        fail(f'{name}: the kit cannot carry the test properties {sorted(props)}')
    if skip:
        entry['skip'] = skip
    for pattern, reason in not_on_windows:
        if pattern.search(name):
            entry['notOnWindows'] = reason
            break
    return entry


def main():
    parser = argparse.ArgumentParser()
    for option in ('listing', 'source', 'emulator', 'not-on-windows', 'presets', 'version', 'out'):
        parser.add_argument('--' + option, required=True)
    parser.add_argument('--node-test', action='append', default=[])
    args = parser.parse_args()

    listing = json.loads(Path(args.listing).read_text())
    presets = json.loads(Path(args.presets).read_text())
    execution = next(p for p in presets['testPresets'] if p['name'] == 'windows')['execution']
    # ctest's own default time limit when the preset names none.
    defaults = {'timeout': execution.get('timeout', 1500)}
    repeat = execution.get('repeat', {})
    attempts = repeat.get('count', 1) if repeat.get('mode') == 'until-pass' else 1
    not_on_windows = []
    for line in Path(args.not_on_windows).read_text().splitlines():
        if line.strip():
            pattern, reason = line.split('\t', 1)
            not_on_windows.append((re.compile(pattern), reason))

    paths = Paths(args.source)
    # The emulator is a CMake list: the wrapper and its own arguments.
    emulator = args.emulator.split(';')
    tests = [entry_for(t, paths, emulator, not_on_windows, defaults) for t in listing['tests']]
    for node_test in args.node_test:
        name, _, script = node_test.partition('=')
        tests.append({
            'name': name,
            'program': 'node.exe',
            'needsNode': NODE_MAJOR,
            'arguments': ['--test', '--test-reporter=tap', '${KIT}\\tree\\' + script.replace('/', '\\')],
            'workingFolder': '${KIT}\\tree',
            'environment': {'DX_SCREENSHOTS': '${KIT}\\report\\screenshots'},
            'timeLimitSeconds': float(NODE_TEST_SECONDS),
        })
    names = [t['name'] for t in tests]
    if len(set(names)) != len(names):
        fail('ctest lists a test name twice')
    unused = [p.pattern for p, _ in not_on_windows if not any(p.search(n) for n in names)]
    if unused:
        fail(f'not-on-windows patterns that match no test: {unused}')
    manifest = {'version': args.version, 'attempts': attempts, 'tests': tests}
    Path(args.out).write_text(json.dumps(manifest, indent=1, ensure_ascii=False) + '\n')
    runs = sum(1 for t in tests if 'skip' not in t)
    print(f'{args.out}: {len(tests)} tests, {runs} Windows programs the kit runs, '
          f'{sum(1 for t in tests if "notOnWindows" in t)} of them under Wine only')


if __name__ == '__main__':
    main()
