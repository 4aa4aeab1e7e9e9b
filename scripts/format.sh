#!/usr/bin/env bash
# Formats every C++ source of the tree with .clang-format (the generated Shift-JIS table stays as
# written). With --check it changes nothing and fails, naming each file, where one differs; it
# skips (77) where clang-format is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "SKIP: clang-format is not installed"; exit 77; }
sources() {
  find src tests tools bench fuzz \( -name '*.cpp' -o -name '*.h' \) -not -path 'src/core/shift_jis_table.cpp' -print0
}
if [ "${1:-}" = --check ]; then
  sources | xargs -0 clang-format --dry-run -Werror
  echo "every source keeps .clang-format's layout"
else
  sources | xargs -0 clang-format -i
fi
