#!/usr/bin/env bash
# Times the command's copy against cp followed by sync of the copy and its folder (the same
# durability: the command syncs the new file and the folder it was renamed in), then prints
# the ratios and the command's peak memory. Usage: bash bench/run.sh [work-folder]
# The work folder (default /var/tmp) must be on a disk file system: on tmpfs a sync costs
# nothing and the comparison says little.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTESK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target zft-config-backup >/dev/null
bin="$PWD/build-bench/bin/zft-config-backup"

work="$(mktemp -d "${1:-/var/tmp}/zft-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export TESK_DRIVE_C="$work/c"
conf="$TESK_DRIVE_C/ProgramData/Varnholt/ZFT Tools"
mkdir -p "$conf/Previous" "$work/cp"
repeats=3

now() { date +%s%N; }
# Best of $repeats runs of "$@", in nanoseconds.
best() {
    local best=0 start elapsed i
    for ((i = 0; i < repeats; i++)); do
        start=$(now)
        "$@" >/dev/null
        elapsed=$(($(now) - start))
        if ((best == 0 || elapsed < best)); then best=$elapsed; fi
    done
    echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "ok" : "MISSED") }'; }

command_run() { "$bin" c .old; }
cp_one() { cp "$conf/zft.conf" "$work/cp/zft.conf.old" && sync "$work/cp/zft.conf.old" "$work/cp"; }
cp_set() {
    local name
    for name in zft.conf zrm.conf zft-ls.conf zmkdir.conf zpwd.conf zmv.conf zln.conf; do
        cp "$conf/$name" "$work/cp/$name.old" && sync "$work/cp/$name.old" "$work/cp"
    done
}

# 1. One file of 256 MiB: the block copy against cp + sync.
head -c $((256 * 1024 * 1024)) /dev/urandom >"$conf/zft.conf"
command_run >/dev/null  # warms the page cache and leaves an earlier copy to replace
cp_one
copy_ns=$(best command_run)
cp_ns=$(best cp_one)
cmp -s "$conf/zft.conf" "$conf/Previous/zft.conf.old" || { echo "copy differs" >&2; exit 1; }

if [ -x /usr/bin/time ]; then
    rss_kb=$(/usr/bin/time -f %M "$bin" c .old 2>&1 >/dev/null | tail -n 1)
else
    rss_kb=$(python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$bin" c .old)
fi

# 2. The whole client set of seven 4 KiB files against seven cp + sync pairs.
for name in zft.conf zrm.conf zft-ls.conf zmkdir.conf zpwd.conf zmv.conf zln.conf; do
    head -c 4096 /dev/urandom >"$conf/$name"
done
command_run >/dev/null
cp_set
run_ns=$(best command_run)
loop_ns=$(best cp_set)

block_ratio=$(ratio "$copy_ns" "$cp_ns")
run_ratio=$(ratio "$run_ns" "$loop_ns")
rss_mib=$(awk -v k="$rss_kb" 'BEGIN { printf "%.1f", k / 1024 }')
printf 'work folder: %s (%s)\n' "$work" "$(df -T "$work" | awk 'NR == 2 { print $2 }')"
printf '256 MiB copy:  command %s s, cp + sync %s s, ratio %s (target <= 1.5: %s)\n' \
    "$(seconds "$copy_ns")" "$(seconds "$cp_ns")" "$block_ratio" "$(verdict "$block_ratio" 1.5)"
printf 'client set:    command %s s, 7 x cp + sync %s s, ratio %s (target <= 2: %s)\n' \
    "$(seconds "$run_ns")" "$(seconds "$loop_ns")" "$run_ratio" "$(verdict "$run_ratio" 2)"
printf 'peak RSS:      %s MiB (target < 8: %s)\n' "$rss_mib" "$(verdict "$rss_mib" 7.999)"
