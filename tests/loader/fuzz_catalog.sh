#!/usr/bin/env bash
# Runs the catalog fuzz target for longer than the test command does.
#   tests/loader/fuzz_catalog.sh [SECONDS] [BUILD_TREE]   (defaults: 600, build/host)
# New inputs collect in BUILD_TREE/tests/loader/catalog_fuzz_corpus; a crash leaves its input in
# the current folder as crash-<hash>.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/../.."
seconds=${1:-600}
tree=${2:-build/host}
fuzzer="$tree/tests/bin/catalog_fuzz"
if [[ ! -x "$fuzzer" ]]; then
    echo "fuzz_catalog: $fuzzer not built (needs clang with libFuzzer: Debian clang, libclang-rt-dev)" >&2
    exit 2
fi
cmake --build "$tree" --target catalog_fuzz_seed
exec "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    "$tree/tests/loader/catalog_fuzz_corpus" "$tree/tests/loader/catalog_fuzz_seed"
