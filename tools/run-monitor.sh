#!/usr/bin/env bash
# The main job: installs what building and running qvio needs (no test or
# benchmark libraries), builds it and watches the embedded default store's
# analog inputs live for 20 s. Arguments go to "qvio watch" instead (other
# channels, --store, --rate, --write, --seconds; see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/ci.sh deps-tools >&2
# Without the tests, the benchmarks and the MQTT gateway; finding their
# libraries is switched off, so that the build proves it needs none of them.
cmake -S . -B build/tools -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQV_BUILD_BENCHMARKS=OFF \
      -DQV_BUILD_GATEWAY=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_ICU=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON >/dev/null
cmake --build build/tools -j "${QV_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target qvio >&2
if [ $# -eq 0 ]; then set -- --seconds 20; fi
exec build/tools/bin/qvio watch "$@"
