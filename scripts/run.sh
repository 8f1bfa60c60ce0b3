#!/usr/bin/env bash
# Builds the command into build/ and runs it with the arguments given. The set-up's own lines
# go to standard error, so that standard output is the command's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/steps.sh
start_log "$PWD/build/run.log"
{
    echo "Set-up: installs the Debian packages that are missing (compilers, CMake, Boost) and"
    echo "builds build/bin/zft-config-backup; details in $log"
} >&2
install_packages >&2
configure "configuring the build (CMake)" build g++ -DCMAKE_BUILD_TYPE=Release
step "building the command" cmake --build build -j"$(nproc)" --target zft-config-backup
exec build/bin/zft-config-backup "$@"
