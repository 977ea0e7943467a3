#!/usr/bin/env bash
# Hashing speed of `quillaby-cli hash` against rhash computing the same three
# digests (SHA-1, CRC-32, ed2k) over the same cached 1 GiB file.
#
# usage: bench/hash_bench.sh [BUILD_DIR]    (default: build)
# env:   RUNS=n (default 5), SIZE_MIB=n (default 1024),
#        BENCH_LOCK=file: measure while holding this lock, so builds that take
#        it wait (default /tmp/quillaby-build.lock when it exists; empty: none)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
start_bench "$0" "$@"
runs=${RUNS:-5}
size_mib=${SIZE_MIB:-1024}
data=$here/data/random-${size_mib}MiB.bin

[[ -x $cli ]] || { echo "no $cli: build the quillaby-cli target first" >&2; exit 1; }
command -v rhash >/dev/null || { echo "rhash is not installed" >&2; exit 1; }

# Made once and kept (bench/data is not committed).
if [[ ! -f $data || $(stat -c %s "$data") -ne $((size_mib * 1048576)) ]]; then
    mkdir -p "$here/data"
    echo "creating $data ..."
    head -c $((size_mib * 1048576)) /dev/urandom >"$data.tmp"
    mv "$data.tmp" "$data"
fi
bytes=$(stat -c %s "$data")

# Warm the page cache so both tools measure hashing, not the disk.
cat "$data" >/dev/null
cat "$data" >/dev/null

# Both tools must agree before their speed means anything.
ours=$("$cli" hash "$data" | awk '{print $1, $2, $3}')
theirs=$(rhash --sha1 --crc32 --ed2k --printf '%{sha1} %{crc32} %{ed2k}\n' "$data" |
    tr 'a-f' 'A-F')
if [[ $ours != "$theirs" ]]; then
    echo "digests differ: quillaby '$ours', rhash '$theirs'" >&2
    exit 1
fi

# One run: prints "elapsed_seconds cpu_seconds peak_rss_kib".
measure() {
    /usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >/dev/null | tail -1 |
        awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }'
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
column() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }'; }

q_runs=() r_runs=()
for ((i = 1; i <= runs; i++)); do
    # Alternate the tools so drift in machine load hits both alike.
    q_runs+=("$(measure "$cli" hash "$data")")
    r_runs+=("$(measure rhash --sha1 --crc32 --ed2k "$data")")
done

q=$(column 1 "${q_runs[@]}" | median)
r=$(column 1 "${r_runs[@]}" | median)
q_best=$(column 1 "${q_runs[@]}" | sort -n | head -1)
r_best=$(column 1 "${r_runs[@]}" | sort -n | head -1)
q_cpu=$(column 2 "${q_runs[@]}" | median)
r_cpu=$(column 2 "${r_runs[@]}" | median)
peak=$(column 3 "${q_runs[@]}" | sort -n | tail -1)

calc() { awk "BEGIN { print $1 }"; }
printf 'file: %s (%d bytes), %d runs each, %s cores, load average %s\n' "$data" "$bytes" \
    "$runs" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
for tool in quillaby rhash; do
    if [[ $tool == quillaby ]]; then m=$q b=$q_best c=$q_cpu; else m=$r b=$r_best c=$r_cpu; fi
    printf '%-9s median %5.2f s %7.1f MB/s   best %5.2f s %7.1f MB/s   CPU %5.2f s\n' "$tool" \
        "$m" "$(calc "$bytes / $m / 1e6")" "$b" "$(calc "$bytes / $b / 1e6")" "$c"
done
# Both tools share the machine with whatever else runs; the best runs show
# the speed when nothing else does, the CPU seconds (user + system, median)
# the work done whatever the load.
printf 'throughput ratio quillaby / rhash: median %.2f, best %.2f\n' "$(calc "$r / $q")" \
    "$(calc "$r_best / $q_best")"
printf 'elapsed seconds per run: quillaby %s; rhash %s\n' "$(column 1 "${q_runs[@]}" | xargs)" \
    "$(column 1 "${r_runs[@]}" | xargs)"
printf 'quillaby-cli peak RSS: %d KiB (%.1f MiB)\n' "$peak" "$(calc "$peak / 1024")"
