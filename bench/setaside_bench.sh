#!/usr/bin/env bash
# Setting lines aside: `quillaby-cli submit` over a Submit.list of lines that
# do not verify (not written by this program), which it moves to
# Submit.setaside without asking the server, at 1,000, 4,000 and 16,000
# lines. Prints the seconds and the cost of a line at each size against its
# cost at 1,000: 1.0 is linear.
#
# usage: bench/setaside_bench.sh [BUILD_DIR]    (default: build)
# env:   RUNS=n (default 3), BENCH_LOCK=file: as in download_bench.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
start_bench "$0" "$@"
runs=${RUNS:-3}
[[ -x $cli ]] || { echo "no $cli: build the quillaby-cli target first" >&2; exit 1; }

work=$(mktemp -d /tmp/quillaby-setaside-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
connection="driver=sqlite;database=$work/server.db"
"$cli" init --connection "$connection" >/dev/null
# Lines of the list's shape whose fingerprint is wrong.
for ((i = 0; i < 16000; i++)); do
    printf '%040X,%040X,89ABCDEF,0123456789ABCDEF0123456789ABCDEF,%d\r\n' "$i" "$i" $((1000 + i))
done >"$work/lines"

printf '%-8s %10s %10s\n' lines seconds per-line
base=
for lines in 1000 4000 16000; do
    times=()
    for ((r = 0; r < runs; r++)); do
        head -n "$lines" "$work/lines" >"$work/Submit.list"
        rm -f "$work/Submit.setaside"
        times+=("$(seconds "$cli" submit --list "$work/Submit.list" --connection "$connection")")
        [[ $(wc -l <"$work/Submit.setaside") -eq $lines ]] || { echo "lines lost" >&2; exit 1; }
    done
    median=$(printf '%s\n' "${times[@]}" | median)
    base=${base:-$median}
    awk -v n="$lines" -v t="$median" -v b="$base" \
        'BEGIN { printf "%-8d %10.3f %10.2f\n", n, t, (t / n) / (b / 1000) }'
done
