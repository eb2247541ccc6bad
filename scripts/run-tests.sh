#!/usr/bin/env bash
# Sets up the player and its test tools, builds everything and runs the whole
# test suite through CTest: once as built, then once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
# The end-to-end tests mostly wait for sound to play in real time, each with
# its own X server and sound server; a few at once still leave every one a
# processor to itself, so none misses a beat.
e2e_jobs=$((jobs / 3))
((e2e_jobs >= 1)) || e2e_jobs=1
((e2e_jobs <= 4)) || e2e_jobs=4
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

"$root/scripts/setup.sh" --tests -DPLAYER_TESTS=ON -DPLAYER_BENCH=ON -DPLAYER_WERROR=$werror
status=0
# The end-to-end tests listen to real time: they run after the rest, so no
# other test's load makes them miss a beat.
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --label-exclude end-to-end) ||
  status=1
(cd "$root/build" && ctest --output-on-failure --parallel "$e2e_jobs" --label-regex end-to-end) || status=1

echo "== The same suite under AddressSanitizer and UndefinedBehaviorSanitizer"
sanitized="$root/build-sanitize"
cmake -S "$root" -B "$sanitized" -DPLAYER_SANITIZE=ON -DPLAYER_TESTS=ON -DPLAYER_BENCH=OFF \
  -DPLAYER_WERROR=$werror >/dev/null
cmake --build "$sanitized" --parallel "$jobs"
suppressions="$root/tests/sanitizers"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp"
# Leaks are looked for in the unit tests and the long run. Full stack walks
# tell our code from the libraries', which are built without frame pointers,
# but slow every allocation about tenfold: the bad-media corpus and the
# end-to-end tests run with the other checks only. So does the picture
# sink's test: a video pipeline's teardown can outlast the device's bounded
# wait for its engine thread there, and LeakSanitizer's check at exit then
# crashes on the thread still winding up (seen once in three runs).
(cd "$sanitized" &&
  ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0" \
  LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
  LONG_RUN_FILES=100 \
  ctest --output-on-failure --parallel "$jobs" --label-exclude "end-to-end|packaging" \
    --exclude-regex "bad_media_corpus|picture_sink") || status=1
(cd "$sanitized" &&
  ASAN_OPTIONS="detect_leaks=0" ctest --output-on-failure --tests-regex "bad_media_corpus|picture_sink" &&
  ASAN_OPTIONS="detect_leaks=0" ctest --output-on-failure --parallel "$e2e_jobs" --label-regex end-to-end) || status=1

# The hand-written readers under libFuzzer, where Debian's clang is there
# (packages-test.txt installs it): each target for PLAYER_FUZZ_SECONDS from
# its seeds in tests/fuzz/corpus.
if command -v clang++-14 >/dev/null; then
  echo "== The readers under libFuzzer"
  fuzzed="$root/build-fuzz"
  cmake -S "$root" -B "$fuzzed" -DCMAKE_CXX_COMPILER=clang++-14 -DPLAYER_FUZZ=ON -DPLAYER_TESTS=OFF \
    -DPLAYER_BENCH=OFF -DPLAYER_FUZZ_SECONDS="${PLAYER_FUZZ_SECONDS:-20}" >/dev/null
  cmake --build "$fuzzed" --parallel "$jobs" --target fuzz_targets
  (cd "$fuzzed" && ctest --output-on-failure --parallel "$jobs" --label-regex fuzz) || status=1
fi
exit $status
