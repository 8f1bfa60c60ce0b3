#!/usr/bin/env bash
# Builds the command into build/ and runs it with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target zft-config-backup >/dev/null
exec build/bin/zft-config-backup "$@"
