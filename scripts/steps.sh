# shellcheck shell=bash
# Sourced by run.sh and test.sh. Each step's chatter goes to one log under build/; a step
# that fails is named, with the log's path and its last lines, and ends the script with 1.

# start_log PATH: the log of this run, emptied.
start_log() {
    log="$1"
    mkdir -p "$(dirname "$log")"
    : >"$log"
}

# fail WHAT: names the failed step and shows the end of the log.
fail() {
    {
        echo "FAILED: $1."
        echo "Details: $log"
        echo "---- its last lines ----"
        tail -n 40 "$log"
    } >&2
    exit 1
}

# install_packages: installs the Debian packages that are missing (scripts/deps.sh). Where this
# account may not, deps.sh has said which and how, and the script ends with 1 at once.
install_packages() {
    local status=0
    bash scripts/deps.sh "$log" || status=$?
    case "$status" in
        0) ;;
        2) exit 1 ;;
        *) fail "installing the Debian packages" ;;
    esac
}

# step WHAT COMMAND...: runs COMMAND with its output in the log.
step() {
    local what="$1"
    shift
    echo "==> $what" >>"$log"
    "$@" >>"$log" 2>&1 || fail "$what"
}

# configure WHAT DIR COMPILER CMAKE-OPTIONS...: configures the build in DIR with the C++
# compiler named. A tree that another compiler configured starts afresh: told of a new compiler,
# CMake empties the cache and forgets the other options given with it.
configure() {
    local what="$1" dir="$2" compiler="$3" cached
    shift 3
    cached="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)"
    # The cache holds the name given, or the path CMake found for it.
    if [ -n "$cached" ] && [ "$(command -v "$cached")" != "$(command -v "$compiler")" ]; then
        echo "==> $dir was configured with $cached: configuring it afresh" >>"$log"
        rm -rf -- "${dir:?}/CMakeCache.txt" "${dir:?}/CMakeFiles"
    fi
    step "$what" cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" "$@"
}

# run_tests WHAT BUILD_DIR: runs the tests of a build. The console keeps the output of
# failed or skipped tests and the summary; the log has everything.
run_tests() {
    local what="$1" dir="$2" status
    echo "==> $what" >>"$log"
    set +e
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" 2>&1 | tee -a "$log" |
        grep -a --line-buffered -vE '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'
    status="${PIPESTATUS[0]}"
    set -e
    if ((status != 0)); then
        echo "FAILED: $what (the failures are above; everything is in $log)." >&2
        exit 1
    fi
}
