#!/usr/bin/env bash
# The whole client over many small files, as a user runs it: started on a
# demo catalogue (its cache loaded), the files page in view, "Add folder", then
# Start (window_bench, under a real X server by xvfb-run), against
# `quillaby-cli hash` over the same files, side by side.
#
# usage: bench/window_bench.sh [BUILD_DIR]    (default: build)
# env:   RUNS=n (default 3), FILES=n (default 25000), ITEMS=n (default 20000)
#        BENCH_LOCK=file: as in download_bench.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
start_bench "$0" "$@"
window=$build/bench/window_bench
runs=${RUNS:-3}
files=${FILES:-25000}
items=${ITEMS:-20000}
data=$here/data
small=$data/small-$files

for tool in "$cli" "$window"; do
    [[ -x $tool ]] || { echo "no $tool: build it first" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 1; }

# Files of 1 to 5 KiB of random bytes, 500 to a folder, made once.
if [[ ! -d $small ]]; then
    echo "creating $small ..."
    python3 - "$small.tmp" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(3)
for i in range(count):
    folder = f"{root}/d{i // 500:03d}"
    os.makedirs(folder, exist_ok=True)
    with open(f"{folder}/f{i:06d}.bin", "wb") as f:
        f.write(rng.randbytes(rng.randrange(1024, 5 * 1024 + 1)))
PY
    mv "$small.tmp" "$small"
fi

work=$(mktemp -d /tmp/quillaby-window-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$cli" demo --items "$items" --connection "driver=sqlite;database={$work/server.orig}" >/dev/null
mkdir "$work/program"
printf '[Server]\nConnection=driver=sqlite;database={%s}\n[Product]\nWebAddress=https://bench.example\n' \
    "$work/server.sqlite" >"$work/program/Quillaby.ini"
"$cli" download --cache "$work/program/LocalCache.db" \
    --connection "driver=sqlite;database={$work/server.orig}" >/dev/null

cli_hash() { find "$small" -type f -print0 | xargs -0 "$cli" hash; }

w_times=() c_times=() line=
for ((i = 1; i <= runs; i++)); do
    cp "$work/server.orig" "$work/server.sqlite"
    rm -f "$work/program/Submit.list"
    line=$(xvfb-run -a -s "-screen 0 1600x1000x24" "$window" "$work/program" "$small" 2>/dev/null)
    w_times+=("$(sed -n 's/.*run_seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
    c_times+=("$(seconds cli_hash)")
done
w=$(printf '%s\n' "${w_times[@]}" | median)
c=$(printf '%s\n' "${c_times[@]}" | median)
printf '%d files of 1-5 KiB, %d catalogue items, %d runs, %s cores\n' "$files" "$items" "$runs" "$(nproc)"
printf 'window (xvfb), Start to the end of the run  median %7.3f s  runs: %s\n' "$w" "${w_times[*]}"
printf 'quillaby-cli hash, same files               median %7.3f s  runs: %s\n' "$c" "${c_times[*]}"
printf 'ratio window / command line: %.1f (goal: 10)\n' "$(awk "BEGIN { print $w / $c }")"
printf 'per file: window %.0f us, command line %.0f us\n' \
    "$(awk "BEGIN { print $w / $files * 1e6 }")" "$(awk "BEGIN { print $c / $files * 1e6 }")"
echo "last window run: $line"
