#!/usr/bin/env bash
# Builds and runs every test twice: a plain build in build/ and an AddressSanitizer +
# UndefinedBehaviorSanitizer build in build-sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
start_log "$PWD/build/test.log"
echo "Set-up: installs the Debian packages that are missing (compiler, CMake, Boost, GoogleTest),"
echo "then builds and tests twice: plain in build/, with sanitizers in build-sanitize/."
echo "Details: $log"

bash scripts/deps.sh "$log" || fail "installing the Debian packages"

echo "Building the plain tree ..."
step "configuring the plain build (CMake)" cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "building the plain tree" cmake --build build -j"$(nproc)"
echo "Testing the plain tree ..."
run_tests "tests of the plain build" build

echo "Building the sanitizer tree ..."
step "configuring the sanitizer build (CMake)" \
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTESK_SANITIZE=ON
step "building the sanitizer tree" cmake --build build-sanitize -j"$(nproc)"
echo "Testing the sanitizer tree ..."
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "tests of the sanitizer build" build-sanitize
echo "Both builds pass every test."
