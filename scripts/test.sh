#!/bin/bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
jobs=$(nproc)
# The run command's configuration (no tests) is checked too: its build lists differ. It is
# configured beside the test build's configuration (each is one process, mostly waiting on
# the compiler checks).
check=$(mktemp -d)
cmake -S . -B "$check" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF >"$check.log" 2>&1 &
check_pid=$!
# -Og with line tables only (the test programs -O0, LV_TEST_OPT): under both sanitizers
# -O1 costs about a third more compile time, more than the tests win by it; reports still
# name files and lines. Assertions stay on.
# A journey mostly waits for the program's windows: on up to four cores it takes one of ctest's
# slots, on more two (tests/journeys/CMakeLists.txt).
journey_slots=$([ "$jobs" -le 4 ] && echo 1 || echo 2)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_SANITIZE=ON -DLV_BENCHMARKS=OFF \
  -DLV_JOURNEY_SLOTS="$journey_slots" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-Og -g1" >/dev/null
if ! wait "$check_pid"; then
  cat "$check.log"
  exit 1
fi
rm -rf "$check" "$check.log"
# The build's and the tests' times (CPU included), to keep an eye on the time budget.
TIMEFORMAT="%R s wall, %U s user, %S s system"
echo "build:"
time cmake --build build-test -j "$jobs"
# intercept_tls_get_addr=0: the leak checker's own record of the thread-local storage of
# modules loaded at run time goes stale when a module is unloaded, and its check at exit then
# crashes the process, always for some builds (a fault of the sanitizer). Without the record
# that storage is still found, as memory the C library allocated.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
top=$PWD
# The tests call `python3` for reference values and expect the packages the set-up installs,
# which are the system interpreter's. A version manager's shim first in PATH (pyenv) would take
# another interpreter, at about two seconds a call.
mkdir -p build-test/pybin && ln -sf /usr/bin/python3 build-test/pybin/python3
export PATH="$top/build-test/pybin:$PATH"

# Runs ctest in build-test with the given arguments. LeakSanitizer's own tracer now and then
# crashes as a process ends, after all its tests passed ("LeakSanitizer has encountered a fatal
# error", an upstream fault of the sanitizer): only then are the failed groups run again, up to
# three times while that is all that fails, and they must pass.
run_tests() {
  local log=$1 status=0
  shift
  (cd "$top/build-test" && time ctest --output-on-failure "$@" 2>&1 | tee "$log") || status=$?
  local tries=0
  while [ "$status" -ne 0 ] && [ "$tries" -lt 3 ] &&
    grep -q "LeakSanitizer has encountered a fatal error" "$top/build-test/$log"; do
    tries=$((tries + 1))
    echo "the leak checker crashed; the failed groups once more:"
    status=0
    (cd "$top/build-test" && ctest --output-on-failure --rerun-failed 2>&1 | tee "$log") || status=$?
  done
  if [ "$status" -ne 0 ]; then
    exit "$status"
  fi
}
# The journeys that time how soon windows paint or how idle the program is (label timed)
# first, while nothing else runs.
echo "timed tests:"
run_tests ctest-timed-output.log -L '^timed$' "$@"

# The test groups that run threads (cmake/tsantests.txt), again under ThreadSanitizer: only
# their programs are built. That build runs beside the other tests, at the lowest priority:
# the tests leave a good part of the cores idle (processes waiting for X, starting, ending),
# and the build takes that part.
mkdir -p build-tsan
tsan_log=build-tsan/tsan-build.log
set -m  # its own process group, stopped whole should the tests fail first
(
  renice -n 19 -p "$BASHPID" >/dev/null
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_SANITIZE=thread -DLV_BENCHMARKS=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-Og -g1" >/dev/null
  tsan_targets=$(sed -n 's/^\([a-z0-9_]*\)\..*/test_\1/p' cmake/tsantests.txt | sort -u)
  # shellcheck disable=SC2086
  time cmake --build build-tsan -j "$jobs" --target $tsan_targets
) >"$tsan_log" 2>&1 &
tsan_pid=$!
set +m
trap 'kill -- -"$tsan_pid" 2>/dev/null || true' EXIT
# Each test suite is its own process (cmake/LvTestGroups.cmake), and much of a sanitized
# process's life is start-up and the exit-time leak scan: two processes a core keep the
# cores busy.
echo "tests:"
run_tests ctest-output.log -LE '^timed$' -j "$((jobs * 2))" "$@"
# Once the tests are done, the build gets its normal priority back (the compilers it runs,
# each in a process group of its own, too): on a machine shared with other work it would
# otherwise only get what that leaves.
tree() { local c; for c in $(cat /proc/"$1"/task/*/children 2>/dev/null); do echo "$c"; tree "$c"; done; }
# shellcheck disable=SC2046
renice -n 0 -p "$tsan_pid" $(tree "$tsan_pid") >/dev/null 2>&1 || true
echo "tsan build (what is left of it once the tests are done):"
tsan_status=0
time wait "$tsan_pid" || tsan_status=$?
trap - EXIT
if [ "$tsan_status" -ne 0 ]; then
  cat "$tsan_log"
  exit "$tsan_status"
fi
echo "tsan build, all of it (from before the tests):"
tail -n 1 "$tsan_log"
# Its reports fail the run (halt_on_error); a report that is no race of ours goes into
# scripts/tsan.supp with its reason.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/tsan.supp"
cd build-tsan
echo "tsan tests:"
time ctest --output-on-failure -j "$jobs" -L tsan
