#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan, UBSan) in build-fuzz, makes the seed corpus from
# the test writers and fixtures and runs each named target (default: all) for SECONDS seconds.
#   fuzz/run_fuzz.sh SECONDS [fuzz_gca_open fuzz_gce_open ...]
# With KSB_FUZZ_BUILT=1 it runs what is already built, so that several runs can go side by side
# after one build (fuzz/run_fuzz.sh 0 builds and makes the seeds only). A fuzz/TARGET.dict
# beside a target is handed to it as its dictionary.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:?usage: fuzz/run_fuzz.sh SECONDS [TARGET...]}
shift
build=${KSB_FUZZ_BUILD:-build-fuzz}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
if [ -z "${KSB_FUZZ_BUILT:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DKSB_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DKSB_SANITIZE=ON -DKSB_TESTS=OFF -DKSB_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target make_seed_corpus "${targets[@]}"
  "$build/fuzz/make_seed_corpus" "$build/seeds"
  # A target that needs the engine to make its seeds writes them itself.
  for t in "${targets[@]}"; do
    if grep -q KSB_FUZZ_SEEDS "fuzz/$t.cpp"; then
      rm -rf "$build/seeds/$t"
      KSB_FUZZ_SEEDS="$build/seeds/$t" "$build/fuzz/$t"
    fi
  done
  [ "$secs" -gt 0 ] || exit 0
fi
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus" "$build/findings/$t"
  seeds="$build/seeds/$t"
  [ -d "$seeds" ] || seeds=""
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  echo "== $t for ${secs}s"
  if ! "$build/fuzz/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "${dict[@]}" -artifact_prefix="$build/findings/$t/" "$corpus" $seeds; then
    echo "== $t: finding kept in $build/findings/$t" >&2
    status=1
  fi
done
exit $status
