#!/usr/bin/env bash
# Builds and runs the whole test suite: a release build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, the wire client's tests
# once more on Asio's public interface alone (as for any Asio version the
# client's shortcuts were not written for), and a bounded run of the fuzz
# target; then checks that every C++ file is formatted. Installs what it
# needs first (needs root on a fresh machine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
ctest_jobs=$(( jobs < 8 ? jobs : 8 ))

echo "== release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"

echo "== sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUSK_SANITIZE=ON -DVUSK_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"

echo "== co_spawn build (the wire client on Asio's public interface only)"
cmake -S . -B build/co_spawn -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVUSK_SANITIZE=ON -DVUSK_BENCH=OFF \
  -DVUSK_PORTABLE_ASIO=ON >/dev/null
cmake --build build/co_spawn -j "$jobs" --target client_tests

echo "== fuzz build"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVUSK_FUZZ=ON -DVUSK_TESTS=OFF -DVUSK_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_targets

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
echo "== fuzz run"
ctest --test-dir build/fuzz --output-on-failure -L fuzz || status=1
echo "== co_spawn client tests"
ctest --test-dir build/co_spawn --output-on-failure -j "$ctest_jobs" -L client || status=1
echo "== sanitizer tests"
ctest --test-dir build/asan --output-on-failure -j "$ctest_jobs" -LE fuzz || status=1
echo "== release tests"
ctest --test-dir build/release --output-on-failure -j "$ctest_jobs" -LE fuzz || status=1

# Checked last, so that a formatting slip hides no test result.
echo "== format check"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror || status=1
exit $status
