#!/usr/bin/env bash
# Sets up the player and its test tools, builds everything and runs the whole
# test suite through CTest: once as built, once more built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the hand-written readers
# under libFuzzer. Once the plain build is done the three go side by side: the
# sanitised and fuzzing builds compile at a lower priority while the plain
# suite runs, and the sanitised suite runs beside the plain one. Each stage
# keeps its output in build-logs/, shown whole when the run ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
# The end-to-end tests mostly wait for sound to play in real time, each with
# its own X server and sound server; a few at once in each build still leave
# every one a processor to itself, so none misses a beat.
e2e_jobs=$((jobs / 3))
((e2e_jobs >= 1)) || e2e_jobs=1
((e2e_jobs <= 4)) || e2e_jobs=4
# The sanitised unit tests run beside both builds' end-to-end tests, on the
# processors those leave; their bounds telling "at once" from "never" need a
# processor each.
beside_jobs=$((jobs - 2 * e2e_jobs))
((beside_jobs >= 2)) || beside_jobs=2
# An end-to-end test that fails is run once more before the suite fails:
# each listens to real time through a real sound server, and on a busy
# machine one now and then misses a bound by a beat. Its first failure stays
# in the log (each try's output is printed), so a test that fails only now
# and then is seen there.
e2e_tries=2
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
logs="$root/build-logs"
sanitized="$root/build-sanitize"
fuzzed="$root/build-fuzz"

"$root/scripts/setup.sh" --tests -DPLAYER_TESTS=ON -DPLAYER_BENCH=ON -DPLAYER_WERROR=$werror
# Asked once the set-up has installed the test packages, clang among them.
fuzzing=false
command -v clang++-14 >/dev/null && fuzzing=true
rm -rf "$logs"
mkdir -p "$logs"
began=$SECONDS

# Runs a stage with its output in its log; says how it went and how long it
# took.
stage() {
  local name=$1 start=$SECONDS
  shift
  if "$@" >"$logs/$name.log" 2>&1; then
    echo "== $name: passed in $((SECONDS - start)) s"
  else
    echo "== $name: FAILED in $((SECONDS - start)) s"
    return 1
  fi
}

# The end-to-end tests listen to real time: in each build they run after the
# rest, the other build's compile beside them runs at a lower priority, and
# the sanitised unit tests take only the processors they leave, so no other
# test's load makes them miss a beat.
plain_suite() {
  local status=0
  (cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --label-exclude end-to-end) || status=1
  (cd "$root/build" && ctest --output-on-failure --parallel "$e2e_jobs" --label-regex end-to-end \
    --repeat "until-pass:$e2e_tries") || status=1
  return $status
}

sanitized_build() {
  cmake -S "$root" -B "$sanitized" -DPLAYER_SANITIZE=ON -DPLAYER_TESTS=ON -DPLAYER_BENCH=OFF \
    -DPLAYER_WERROR=$werror >/dev/null &&
    nice -n 19 cmake --build "$sanitized" --parallel "$jobs"
}

# Leaks are looked for in the unit tests and the long run. Full stack walks
# tell our code from the libraries', which are built without frame pointers,
# but slow every allocation about tenfold: the bad-media corpus and the
# end-to-end tests run with the other checks only. So does the picture
# sink's test: a video pipeline's teardown can outlast the device's bounded
# wait for its engine thread there, and LeakSanitizer's check at exit then
# crashes on the thread still winding up (seen once in three runs).
sanitized_unit_tests() {
  local status=0
  (cd "$sanitized" &&
    ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0" \
    LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0" \
    LONG_RUN_FILES=100 \
    ctest --output-on-failure --parallel "$beside_jobs" --label-exclude "end-to-end|packaging" \
      --exclude-regex "bad_media_corpus|picture_sink") || status=1
  (cd "$sanitized" && ASAN_OPTIONS="detect_leaks=0" \
    ctest --output-on-failure --parallel "$beside_jobs" --tests-regex "bad_media_corpus|picture_sink") || status=1
  return $status
}

sanitized_e2e_tests() {
  (cd "$sanitized" && ASAN_OPTIONS="detect_leaks=0" ctest --output-on-failure --parallel "$e2e_jobs" \
    --label-regex end-to-end --repeat "until-pass:$e2e_tries")
}

# The sanitised build's unit tests and end-to-end tests, side by side.
sanitized_suite() {
  stage sanitized-build sanitized_build || return 1
  local status=0
  stage sanitized-unit-tests sanitized_unit_tests &
  local unit=$!
  stage sanitized-end-to-end-tests sanitized_e2e_tests || status=1
  wait $unit || status=1
  return $status
}

fuzz_build() {
  cmake -S "$root" -B "$fuzzed" -DCMAKE_CXX_COMPILER=clang++-14 -DPLAYER_FUZZ=ON -DPLAYER_TESTS=OFF \
    -DPLAYER_BENCH=OFF -DPLAYER_FUZZ_SECONDS="${PLAYER_FUZZ_SECONDS:-20}" >/dev/null &&
    nice -n 19 cmake --build "$fuzzed" --parallel "$jobs" --target fuzz_targets
}

# The hand-written readers under libFuzzer, where Debian's clang is there
# (packages-test.txt installs it): each target for PLAYER_FUZZ_SECONDS from
# its seeds in tests/fuzz/corpus.
fuzz_tests() {
  (cd "$fuzzed" && ctest --output-on-failure --parallel "$jobs" --label-regex fuzz)
}

suppressions="$root/tests/sanitizers"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$suppressions/ubsan.supp"
status=0
sanitized_suite &
sanitizing=$!
if $fuzzing; then
  stage fuzz-build fuzz_build &
  fuzz_building=$!
fi
stage plain-suite plain_suite || status=1
# The fuzzers run once the plain suite is done, so they have their seconds
# to themselves as much as the sanitised tests leave.
if $fuzzing; then
  if wait $fuzz_building; then
    stage fuzz-tests fuzz_tests || status=1
  else
    status=1
  fi
fi
wait $sanitizing || status=1

for log in plain-suite sanitized-build sanitized-unit-tests sanitized-end-to-end-tests fuzz-build fuzz-tests; do
  [[ -f "$logs/$log.log" ]] || continue
  echo
  echo "== $log"
  cat "$logs/$log.log"
done
echo
echo "== Tests done in $((SECONDS - began)) s after the plain build: $( ((status == 0)) && echo passed || echo FAILED)"
exit $status
