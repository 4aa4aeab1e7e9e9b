#!/usr/bin/env bash
# Formats every C++ source of the tree with .clang-format (the generated Shift-JIS table stays as written).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | grep -v '^src/core/shift_jis_table.cpp$' | xargs clang-format -i
