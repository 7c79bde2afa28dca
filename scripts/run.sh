#!/usr/bin/env bash
# Sets up, builds both modules and the host program, then has the host load the R21 module and
# export its built-in sample scene; the Arnold scene is written to build/release/sample.ass.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURILEX_SANITIZE=OFF
"$root/build/release/host/aurilex_host" \
    --module "$root/build/release/modules/AurilexArnoldTranslator.xdl64" \
    --output "$root/build/release/sample.ass" "$@"
echo "Arnold scene written to $root/build/release/sample.ass"
