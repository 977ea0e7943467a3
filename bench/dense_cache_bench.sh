#!/usr/bin/env bash
# The densest caches a file of at most 4 MB can hold (bench/make_dense_cache),
# each opened by the whole window (window_bench, start only): every one must
# open, or be refused as damaged, in under 10 s and 800 MiB.
#   bash bench/dense_cache_bench.sh [BUILD]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_lib.sh"
start_bench "$0" "$@"
window=$build/bench/window_bench
make=$build/bench/make_dense_cache
for tool in "$window" "$make"; do
    [[ -x $tool ]] || { echo "no $tool: build it first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quillaby-dense-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$make" "$work/caches" >/dev/null
mkdir "$work/program"
# No server: the update check fails at once and says so in one box.
printf '[Server]\nConnection=driver=sqlite;database=%s\n' "$work/none.db" \
    >"$work/program/Quillaby.ini"

field() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p" <<<"$2"; }
printf '%-26s %9s %9s %9s %9s %8s  %s\n' file bytes items seconds "of 10 s" MiB "of 800"
for cache in "$work"/caches/*.db; do
    cp "$cache" "$work/program/LocalCache.db"
    line=$(QT_QPA_PLATFORM=offscreen "$window" "$work/program" 2>/dev/null | tail -1)
    s=$(field start_seconds "$line")
    m=$(field peak_rss_mib "$line")
    printf '%-26s %9s %9s %9s %9.2f %8s  %.2f\n' "$(basename "$cache" .db)" \
        "$(stat -c %s "$cache")" "$(field items "$line")" "$s" \
        "$(echo "$s / 10" | bc -l)" "$m" "$(echo "$m / 800" | bc -l)"
done
