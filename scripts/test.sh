#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: a normal build, then a build under
# AddressSanitizer + UndefinedBehaviorSanitizer that stops at the first report; then fuzzes the
# exporter for a minute.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

echo "== normal build =="
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURILEX_SANITIZE=OFF
ctest --test-dir "$root/build/release" --output-on-failure --parallel "$(nproc)"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
"$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DAURILEX_SANITIZE=ON
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$root/build/asan" --output-on-failure --parallel "$(nproc)"

echo "== fuzzing the exporter =="
"$root/scripts/fuzz.sh" 60
