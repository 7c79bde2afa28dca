#!/usr/bin/env bash
# fuzz.sh [seconds]: builds the exporter's fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs it for the given time (default 60 s), starting from the
# checked-in seeds. A finding stops the run with a non-zero exit; the input that caused it is
# written to build/fuzz/findings/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
dir="$root/build/fuzz"
CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURILEX_FUZZ=ON >/dev/null
cmake --build "$dir" --target export_fuzz
mkdir -p "$dir/corpus" "$dir/findings"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/tests/fuzz/export_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" "$root/tests/fuzz/corpus"
