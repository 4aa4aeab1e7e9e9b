#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it on GAME_DIR (default: the current folder).
set -euo pipefail
game=$(cd "${1:-.}" && pwd)
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target ksb-player -j "$(nproc)"
exec ./build/src/game/ksb-player --game "$game"
