#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it on GAME_DIR; with no argument it also
# builds the generated sample game and plays build/sample-game.
set -euo pipefail
game=""
if [ $# -gt 0 ]; then
  game=$(cd "$1" && pwd)
fi
cd "$(dirname "$0")"
root=$(pwd)
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -z "$game" ]; then
  cmake --build build --target ksb-player sample-game -j "$(nproc)"
  game="$root/build/sample-game"
else
  cmake --build build --target ksb-player -j "$(nproc)"
fi
exec ./build/src/game/ksb-player --game "$game"
