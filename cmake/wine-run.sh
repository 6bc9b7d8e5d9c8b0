#!/bin/sh
# Runs a Windows executable under 32-bit Wine with a prefix of its own inside
# the build folder, so that test runs do not share state with the user's Wine.
# The prefix is found from the executable's folder (<build>/bin).
exe="$1"
dir=$(cd "$(dirname "$exe")/.." 2>/dev/null && pwd)
: "${WINEPREFIX:=${dir:-$PWD}/wineprefix}"
export WINEPREFIX
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
