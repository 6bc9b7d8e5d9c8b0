#!/usr/bin/env bash
# The project's checks as named steps, shared by the README's commands and
# by .ci/run. Usage: tools/ci.sh <step>...   Steps:
#   deps        install what the build and the tests need (Debian, apt-get)
#   deps-linux  the same without the Windows cross compiler and Wine
#   deps-tools  only what building and running qvio needs (the main job)
#   debug       linux-debug (AddressSanitizer, UndefinedBehaviorSanitizer): build, all tests (the
#               gateway's among them: label "gateway", against a real broker)
#   windows     windows-i686: build, all tests under 32-bit Wine (with the install and a consumer)
#   tsan        linux-tsan: build, the engine's tests under ThreadSanitizer
#   tsa         linux-clang-tsa: build everything with clang 16, the lock rules checked (-Werror=thread-safety)
#   release     linux-release: build, all tests (the gateway's too; the install, Debian package,
#               consumer and documentation checks), and a short run of every benchmark
#               (tools/bench-report.sh --quick)
#   python      the Python package's tests (pytest) against the linux-release build, and its
#               offline pip install into a virtual environment
#   gateway     linux-debug: build, the gateway's tests only
#   fuzz        linux-fuzz: build, every fuzz target for 20 s (tools/fuzz.sh)
#   main-job    tools/run-monitor.sh for a second, built with the tool packages alone
#   all         deps debug windows tsan tsa release python fuzz main-job
set -euo pipefail
cd "$(dirname "$0")/.."

# QV_JOBS limits the parallel builds and tests (default: every processor).
jobs=${QV_JOBS:-$(nproc 2>/dev/null || echo 2)}

tool_packages=(build-essential cmake ninja-build python3 unicode-data nlohmann-json3-dev libasio-dev libcli11-dev)
linux_packages=("${tool_packages[@]}"
                libicu-dev libgtest-dev libgmock-dev googletest libbenchmark-dev pkg-config help2man
                clang-16 libclang-rt-16-dev mosquitto mosquitto-clients libmosquitto-dev python3-pytest gnuplot-nox
                openssl iproute2 python3-pip python3-setuptools python3-wheel python3-venv)
windows_packages=(g++-mingw-w64-i686 wine wine32:i386)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
    as_root dpkg --add-architecture i386
  fi
  as_root apt-get update -qq
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  local preset=$1
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

run_tests() {
  local preset=$1
  shift
  echo "== $preset: tests $*"
  ctest --preset "$preset" -j "$jobs" "$@"
}

step_deps_linux() { install_packages "${linux_packages[@]}"; }
step_deps() { install_packages "${linux_packages[@]}" "${windows_packages[@]}"; }
step_deps_tools() { install_packages "${tool_packages[@]}"; }
step_debug() { configure_and_build linux-debug; run_tests linux-debug; }
step_windows() { configure_and_build windows-i686; run_tests windows-i686; }
step_tsan() {
  configure_and_build linux-tsan
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_tests linux-tsan -L engine
}
step_tsa() { configure_and_build linux-clang-tsa; }
step_release() {
  configure_and_build linux-release
  run_tests linux-release
  # Only that every benchmark runs; the figures of so short a run mean little.
  echo "== linux-release: every benchmark, briefly"
  local report
  report=$(mktemp -d)
  local result=0
  tools/bench-report.sh --quick --build build/linux-release "$report" || result=$?
  rm -rf "$report"
  return "$result"
}
step_fuzz() {
  configure_and_build linux-fuzz
  echo "== linux-fuzz: every target for 20 s"
  tools/fuzz.sh --seconds 20 --jobs "$(( jobs < 3 ? jobs : 3 ))"
}
step_python() {
  configure_and_build linux-release
  echo "== python: tests of the qvsrvr package"
  # Debian's interpreter, which has pytest; nothing is written into the tree.
  QV_BUILD="$PWD/build/linux-release" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 -m pytest -p no:cacheprovider -q python/tests
  echo "== python: pip install of the package, offline, into a virtual environment"
  # As the README says: from Debian's setuptools, without fetching a build
  # backend; built from a copy so that nothing is written into the tree.
  local scratch
  scratch=$(mktemp -d)
  cp -r python "$scratch/source"
  rm -rf "$scratch/source/tests"
  /usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
  "$scratch/venv/bin/pip" install -q --no-index --no-build-isolation "$scratch/source"
  (cd "$scratch" && QV_BUILD="$OLDPWD/build/linux-release" PYTHONDONTWRITEBYTECODE=1 "$scratch/venv/bin/python" -c '
import qvsrvr
assert qvsrvr.__file__.startswith("'"$scratch"'/venv/"), qvsrvr.__file__
with qvsrvr.open() as io:
    io.refresh()
    io.write("Setpoint", 2.5)
    print("installed package: Setpoint Readback", io.read("Setpoint Readback"))
')
  rm -rf "$scratch"
}
step_gateway() { configure_and_build linux-debug; run_tests linux-debug -L gateway; }
step_main_job() {
  echo "== main job: tools/run-monitor.sh"
  # A settings folder of its own: the project link listens on a port the
  # system chooses, not on one another process may hold.
  local settings
  settings=$(mktemp -d)
  echo "EphemeralPorts = 1" > "$settings/qvrpc.ini"
  QVSRVRU_SETTINGS_DIR=$settings tools/run-monitor.sh --seconds 1 --rate 10 | tee "$settings/out"
  grep -q "^Done after" "$settings/out"
  rm -rf "$settings"
}

[ $# -gt 0 ] || set -- all
for step in "$@"; do
  case "$step" in
    all) step_deps; step_debug; step_windows; step_tsan; step_tsa; step_release; step_python; step_fuzz; step_main_job ;;
    deps) step_deps ;;
    deps-linux) step_deps_linux ;;
    deps-tools) step_deps_tools ;;
    main-job) step_main_job ;;
    debug) step_debug ;;
    windows) step_windows ;;
    tsan) step_tsan ;;
    tsa) step_tsa ;;
    release) step_release ;;
    python) step_python ;;
    gateway) step_gateway ;;
    fuzz) step_fuzz ;;
    *) echo "unknown step: $step" >&2; exit 2 ;;
  esac
done
echo "== done: $*"
