#!/bin/bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
jobs=$(nproc)
# The run command's configuration (no tests) is checked too: its build lists differ.
check=$(mktemp -d)
cmake -S . -B "$check" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_TESTS=OFF >/dev/null
rm -rf "$check"
# -Og with line tables only (the test programs -O0, LV_TEST_OPT): under both sanitizers
# -O1 costs about a third more compile time, more than the tests win by it; reports still
# name files and lines. Assertions stay on.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_SANITIZE=ON -DLV_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-Og -g1" >/dev/null
# The build's and the tests' times (CPU included), to keep an eye on the time budget.
TIMEFORMAT="%R s wall, %U s user, %S s system"
echo "build:"
time cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-test
# The tests call `python3` for reference values and expect the packages the set-up installs,
# which are the system interpreter's. A version manager's shim first in PATH (pyenv) would take
# another interpreter, at about two seconds a call.
mkdir -p pybin && ln -sf /usr/bin/python3 pybin/python3
export PATH="$PWD/pybin:$PATH"
# Each test suite is its own process (cmake/LvTestGroups.cmake), and much of a sanitized
# process's life is start-up and the exit-time leak scan: two processes a core keep the
# cores busy.
echo "tests:"
status=0
time ctest --output-on-failure -j "$((jobs * 2))" "$@" 2>&1 | tee ctest-output.log || status=$?
# LeakSanitizer's own tracer now and then crashes as a process ends, after all its tests passed
# ("LeakSanitizer has encountered a fatal error", an upstream fault of the sanitizer): only
# then are the failed groups run once more, and they must pass.
if [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" ctest-output.log; then
  echo "the leak checker crashed; the failed groups once more:"
  ctest --output-on-failure --rerun-failed
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
cd ..
# The test groups that run threads (cmake/tsantests.txt), again under ThreadSanitizer: only
# their programs are built. Its reports fail the run (halt_on_error); a report that is no
# race of ours goes into scripts/tsan.supp with its reason.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_SANITIZE=thread -DLV_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-Og -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-Og -g1" >/dev/null
tsan_targets=$(sed -n 's/^\([a-z0-9_]*\)\..*/test_\1/p' cmake/tsantests.txt | sort -u)
echo "tsan build:"
# shellcheck disable=SC2086
time cmake --build build-tsan -j "$jobs" --target $tsan_targets
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
cd build-tsan
echo "tsan tests:"
time ctest --output-on-failure -j "$jobs" -L tsan
