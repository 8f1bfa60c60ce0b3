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

# step WHAT COMMAND...: runs COMMAND with its output in the log.
step() {
    local what="$1"
    shift
    echo "==> $what" >>"$log"
    "$@" >>"$log" 2>&1 || fail "$what"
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
