#!/usr/bin/env bash
# Builds and runs every test twice: a plain build in build/ by GCC and an AddressSanitizer +
# UndefinedBehaviorSanitizer build in build-sanitize/ by Clang, so both compilers build it all.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
start_log "$PWD/build/test.log"
echo "Set-up: installs the Debian packages that are missing (GCC, Clang, CMake, Boost, GoogleTest),"
echo "then builds and tests twice: plain in build/ by GCC, with sanitizers in build-sanitize/ by Clang."
echo "Details: $log"

install_packages

echo "Building the plain tree ..."
configure "configuring the plain build (CMake)" build g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "building the plain tree" cmake --build build -j"$(nproc)"
echo "Testing the plain tree ..."
run_tests "tests of the plain build" build

echo "Building the sanitizer tree ..."
configure "configuring the sanitizer build (CMake)" build-sanitize clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DTESK_SANITIZE=ON
step "building the sanitizer tree" cmake --build build-sanitize -j"$(nproc)"
echo "Testing the sanitizer tree ..."
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "tests of the sanitizer build" build-sanitize
echo "Both builds pass every test."
