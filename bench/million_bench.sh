#!/usr/bin/env bash
# A million catalogue items through the whole client, each figure beside what
# it is held against:
# - the download (`quillaby-cli download`): seconds against the goal of 15 s,
#   and its peak memory;
# - the window's first start, which downloads, and its start from the cache
#   that download wrote (window_bench, offscreen): seconds and peak memory,
#   the start against zlib alone inflating the same file (python3's zlib, into
#   a buffer of the payload's size, the file already read);
# - the window started beside that cache while the server holds a newer
#   catalogue, the update question answered Yes: the download while the
#   cached catalogue is shown, then the new one loaded in its place (seconds
#   from start to the new catalogue shown, and peak memory, which must stay
#   within that of one catalogue: goal 800 MiB), beside the first start;
# - one keystroke in the keyword box, key to refilled list, and the keyword
#   typed at once (browser_bench on a catalogue of the same size).
#
# usage: bench/million_bench.sh [BUILD_DIR]    (default: build)
# env:   RUNS=n (default 3), ITEMS=n (default 1000000)
#        BENCH_LOCK=file: as in download_bench.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
start_bench "$0" "$@"
window=$build/bench/window_bench
browser=$build/bench/browser_bench
runs=${RUNS:-3}
items=${ITEMS:-1000000}
data=$here/data
server=$data/demo-$items-1.sqlite

for tool in "$cli" "$window" "$browser"; do
    [[ -x $tool ]] || { echo "no $tool: build it first" >&2; exit 1; }
done
mkdir -p "$data"
if [[ ! -f $server ]]; then
    echo "creating $server ..."
    "$cli" demo --items "$items" --connection "driver=sqlite;database={$server.tmp}" >/dev/null
    mv "$server.tmp" "$server"
fi

work=$(mktemp -d /tmp/quillaby-million-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
connection="driver=sqlite;database={$server}"
# The same catalogue, one day newer.
newer=$work/newer.sqlite
cp "$server" "$newer"
sqlite3 "$newer" "update \"Info\" set \"DatabaseUpdate\" = datetime(\"DatabaseUpdate\", '+1 day')"
for folder in program update; do
    mkdir "$work/$folder"
    [[ $folder == program ]] && c=$connection || c="driver=sqlite;database={$newer}"
    printf '[Server]\nConnection=%s\n[Product]\nWebAddress=https://bench.example\n' \
        "$c" >"$work/$folder/Quillaby.ini"
done

# "key=value" from a line of window_bench.
field() { sed -n "s/.*\<$1=\([^ ]*\).*/\1/p" <<<"$2"; }
# Peak resident MiB of a command, from GNU time's kilobytes.
peak_of() { awk '/^peak_kb=/ { printf "%.1f", substr($0, 9) / 1024 }' "$1"; }

d_times=() d_peaks=() f_times=() f_peaks=() s_times=() s_peaks=() z_times=()
u_times=() u_peaks=() u_items=()
for ((i = 1; i <= runs; i++)); do
    rm -f "$work/download.db"
    d_times+=("$(seconds /usr/bin/time -f 'peak_kb=%M' -o "$work/time" \
        "$cli" download --connection "$connection" --cache "$work/download.db")")
    d_peaks+=("$(peak_of "$work/time")")

    rm -f "$work/program/LocalCache.db"
    line=$(QT_QPA_PLATFORM=offscreen "$window" "$work/program" 2>/dev/null | tail -1)
    f_times+=("$(field start_seconds "$line")")
    f_peaks+=("$(field peak_rss_mib "$line")")

    line=$(QT_QPA_PLATFORM=offscreen "$window" "$work/program" 2>/dev/null | tail -1)
    s_times+=("$(field start_seconds "$line")")
    s_peaks+=("$(field peak_rss_mib "$line")")
    z_times+=("$(python3 - "$work/program/LocalCache.db" <<'PY'
import sys, time, zlib
data = open(sys.argv[1], "rb").read()
size = len(zlib.decompress(data))
start = time.perf_counter()
zlib.decompress(data, bufsize=size)
print(f"{time.perf_counter() - start:.4f}")
PY
)")

    # Peak memory measured from outside, as for the download.
    cp "$work/program/LocalCache.db" "$work/update/LocalCache.db"
    line=$(WINDOW_BENCH_ANSWER=yes QT_QPA_PLATFORM=offscreen /usr/bin/time -f 'peak_kb=%M' \
        -o "$work/time" "$window" "$work/update" 2>/dev/null | tail -1)
    u_times+=("$(field start_seconds "$line")")
    u_peaks+=("$(peak_of "$work/time")")
    u_items+=("$(field items "$line")")
done

med() { printf '%s\n' "$@" | median; }
cache_bytes=$(stat -c %s "$work/program/LocalCache.db")
echo "catalogue: $items items, cache file $cache_bytes bytes; medians of $runs runs"
awk -v d="$(med "${d_times[@]}")" -v dp="$(med "${d_peaks[@]}")" \
    -v f="$(med "${f_times[@]}")" -v fp="$(med "${f_peaks[@]}")" \
    -v s="$(med "${s_times[@]}")" -v sp="$(med "${s_peaks[@]}")" \
    -v z="$(med "${z_times[@]}")" -v n="$items" \
    -v u="$(med "${u_times[@]}")" -v up="$(med "${u_peaks[@]}")" -v ui="${u_items[0]}" 'BEGIN {
    printf "download (quillaby-cli):   %6.2f s (goal <= 15 s), peak %.0f MiB\n", d, dp
    printf "window, first start:       %6.2f s, peak %.0f MiB (goal <= 800)\n", f, fp
    printf "window, start from cache:  %6.2f s, peak %.0f MiB (goal <= 800), %.0f bytes an item\n", s, sp, sp * 1048576 / n
    printf "zlib inflating the cache:  %6.2f s   start / inflate = %.2f (goal <= 1.5)\n", z, s / z
    printf "window, update while shown: %5.2f s, peak %.0f MiB (goal <= 800), %d items after; update / first start = %.2f\n", u, up, ui, u / f
}'

# The keystroke: browser_bench writes its own catalogue of invented names.
"$browser" "$items" "$runs" 2>/dev/null | grep -E "keystroke|rows listed|^load"
