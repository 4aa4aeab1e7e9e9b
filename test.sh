#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite through CTest.
# With CI set (or KSB_SANITIZE=1) the build uses AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
san=OFF
build=build
extra=()
if [ -n "${CI:-}" ] || [ "${KSB_SANITIZE:-0}" = 1 ]; then
  san=ON
  build=build-san
fi
# CI builds what the tests run: of the benchmarks only the two whose pixman references a test
# checks, and no fuzz target; the rest are built where a person runs this.
if [ -n "${CI:-}" ]; then
  extra=(-DKSB_BENCH_ONLY="effect_bench;scene_bench" -DKSB_FUZZ_TARGETS=OFF)
fi
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKSB_SANITIZE=$san "${extra[@]}"
cmake --build "$build" -j "$jobs"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# The runtime's __tls_get_addr hook (GCC 12) can take a dynamic TLS block of a library SDL loads
# (ALSA, D-Bus) for an old glibc's and read past it, and the leak checker's tracer then dies at
# exit ("Tracer caught signal 11"). Our own code has no dynamic TLS, so the hook is left off.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# KSB_TEST_BUSY=N keeps N busy loops a core running beside the tests, as a loaded machine
# would; any further arguments go to CTest (e.g. -R window to run the window tests alone).
busy=${KSB_TEST_BUSY:-0}
if [ "$busy" -gt 0 ] 2>/dev/null; then
  for ((i = 0; i < busy * jobs; i++)); do
    (while :; do :; done) &
  done
  trap 'kill $(jobs -p) 2>/dev/null' EXIT
  echo "test.sh: $((busy * jobs)) busy loops beside the tests"
fi
# Many tests mostly wait (sanitizer start-up, audio and frame pacing): run twice as many as cores.
ctest --test-dir "$build" --output-on-failure -j "$((jobs * 2))" --timeout 300 "$@"
