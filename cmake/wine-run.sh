#!/bin/sh
# Runs a Windows executable under 32-bit Wine with a prefix of its own inside
# the build folder, so that test runs do not share state with the user's Wine.
# The prefix is found from the executable's folder (<build>/bin).
#
# Tests start in parallel (ctest -j): the first run makes the prefix under a
# lock while the others wait, since Wine processes that start together in a
# prefix that is still being made fail ("chdir to .../server-...").
exe="$1"
dir=$(cd "$(dirname "$exe")/.." 2>/dev/null && pwd)
: "${WINEPREFIX:=${dir:-$PWD}/wineprefix}"
export WINEPREFIX
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.qv-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.qv-ready" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.qv-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
