#!/usr/bin/env bash
# The main job: installs what the build needs, builds the optimised Linux
# build and runs the live monitor on the embedded default store (or on the
# store and channels given). Arguments go to the monitor; see --help.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/ci.sh deps-linux >&2
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$(nproc 2>/dev/null || echo 2)" --target qvmonitor >&2
if [ $# -eq 0 ]; then set -- --seconds 20; fi
exec build/linux-release/bin/qvmonitor "$@"
