#!/usr/bin/env bash
# The files page against plain tools:
#  (a) "Add folder" of a tree of 100,000 small files through the page
#      (files_bench add) against `find DIR -type f -size +0c -printf '%s\n'`,
#      which also looks at the size of every file;
#  (b) hashing a 1 GiB file with Start on the page (files_bench hash: the
#      window's worker and reports) against `quillaby-cli hash` on the same file;
#  (c) hashing 4,000 files of a few KB the same way (files_bench run), where
#      the cost per file counts rather than the hashing.
# PART=shot instead saves bench/files_page.png: the page during a run, drawn by
# a real X server (xvfb-run).
#
# usage: bench/files_bench.sh [BUILD_DIR]     (default: build)
# env:   RUNS=n (default 5), FILES=n (default 100000), SIZE_MIB=n (default 1024),
#        PART=add|hash|many|all|shot (default all), SMALL_FILES=n (default 4000),
#        BENCH_LOCK=file: measure while holding this lock, so builds that take
#        it wait (default /tmp/quillaby-build.lock when it exists; empty: none)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
start_bench "$0" "$@"
bench=$build/bench/files_bench
runs=${RUNS:-5}
files=${FILES:-100000}
size_mib=${SIZE_MIB:-1024}
part=${PART:-all}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

[[ -x $bench ]] || { echo "no $bench: build the files_bench target first" >&2; exit 1; }

# One run: prints "wall_seconds cpu_seconds peak_rss_kib inner_seconds", the
# last one being what files_bench itself timed (without the program's start
# and end), or the wall time for the other tools.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
measure() {
    local t
    t=$(/usr/bin/time -f '%e %U %S %M' "$@" 2>&1 >"$out" | tail -1)
    local inner
    inner=$(sed -n 's/.*total_seconds=\([0-9.]*\).*/\1/p; s/^seconds=\([0-9.]*\).*/\1/p' "$out")
    awk -v inner="$inner" '{ printf "%s %.2f %s %s\n", $1, $2 + $3, $4, inner == "" ? $1 : inner }' <<<"$t"
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
column() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }'; }
calc() { awk "BEGIN { print $1 }"; }
if [[ $part == shot ]]; then
    # A few files of different sizes; the page reads the fourth one slowly.
    shot=$here/data/shot
    if [[ ! -d $shot ]]; then
        mkdir -p "$shot/Sample OS" "$shot/Tools"
        head -c 3500000 /dev/urandom >"$shot/Sample OS/sample_os_en.iso"
        head -c 512000 /dev/urandom >"$shot/Sample OS/readme.pdf"
        head -c 10240 /dev/urandom >"$shot/Tools/notes.txt"
        head -c 67108864 /dev/urandom >"$shot/Tools/disk_image.img"
        head -c 20000000 /dev/urandom >"$shot/Tools/backup.zip"
        head -c 1048576 /dev/urandom >"$shot/Tools/driver.cab"
    fi
    xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
        "$bench" shot "$shot" "$here/files_page.png"
    exit
fi

printf 'machine: %s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"

if [[ $part == add || $part == all ]]; then
    tree=$here/data/files-$files
    # Made once and kept (bench/data is not committed): 1,000 files per folder,
    # each a few bytes.
    if [[ ! -d $tree || $(find "$tree" -type f | wc -l) -ne $files ]]; then
        echo "creating $tree ..."
        rm -rf "$tree.tmp"
        python3 - "$tree.tmp" "$files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, 'd%03d' % (i // 1000))
    if i % 1000 == 0:
        os.makedirs(folder)
    with open(os.path.join(folder, 'f%04d.bin' % (i % 1000)), 'wb') as f:
        f.write(b'%d\n' % i)
PY
        mv "$tree.tmp" "$tree"
    fi
    # Warm the caches so both sides measure the work, not the disk.
    find "$tree" -type f -size +0c -printf '%s\n' >/dev/null
    rows=$("$bench" add "$tree" 2>/dev/null | sed -n 's/.*rows=\([0-9]*\).*/\1/p')
    [[ $rows == "$files" ]] || { echo "the page added $rows rows, not $files" >&2; exit 1; }

    p_runs=() f_runs=()
    for ((i = 1; i <= runs; i++)); do
        p_runs+=("$(measure "$bench" add "$tree")")
        f_runs+=("$(measure find "$tree" -type f -size +0c -printf '%s\n')")
    done
    p=$(column 1 "${p_runs[@]}" | median) f=$(column 1 "${f_runs[@]}" | median)
    pc=$(column 2 "${p_runs[@]}" | median) fc=$(column 2 "${f_runs[@]}" | median)
    pb=$(column 1 "${p_runs[@]}" | sort -n | head -1) fb=$(column 1 "${f_runs[@]}" | sort -n | head -1)
    peak=$(column 3 "${p_runs[@]}" | sort -n | tail -1)
    pi=$(column 4 "${p_runs[@]}" | median)
    echo "(a) add a folder of $files files, $runs runs each (page shown offscreen)"
    printf '    page   median %5.2f s  best %5.2f s  CPU %5.2f s  peak RSS %d MiB  (the add itself %.2f s)\n' \
        "$p" "$pb" "$pc" "$((peak / 1024))" "$pi"
    printf '    find   median %5.2f s  best %5.2f s  CPU %5.2f s\n' "$f" "$fb" "$fc"
    printf '    ratio page / find: median %.2f, best %.2f, CPU %.2f, the add itself %.2f (goal: within 3)\n' \
        "$(calc "$p / $f")" "$(calc "$pb / $fb")" "$(calc "$pc / $fc")" "$(calc "$pi / $f")"
fi

if [[ $part == hash || $part == all ]]; then
    [[ -x $cli ]] || { echo "no $cli: build the quillaby-cli target first" >&2; exit 1; }
    data=$here/data/random-${size_mib}MiB.bin
    if [[ ! -f $data || $(stat -c %s "$data") -ne $((size_mib * 1048576)) ]]; then
        mkdir -p "$here/data"
        echo "creating $data ..."
        head -c $((size_mib * 1048576)) /dev/urandom >"$data.tmp"
        mv "$data.tmp" "$data"
    fi
    cat "$data" >/dev/null
    # Both must give the same digests before their speed means anything.
    ours=$("$bench" hash "$data" 2>/dev/null | sed -n 's/.*sha1=\([0-9A-F]*\) crc=\([0-9A-F]*\) ed2k=\([0-9A-F]*\).*/\1 \2 \3/p')
    theirs=$("$cli" hash "$data" | awk '{print $1, $2, $3}')
    [[ $ours == "$theirs" ]] || { echo "digests differ: page '$ours', cli '$theirs'" >&2; exit 1; }

    p_runs=() c_runs=()
    for ((i = 1; i <= runs; i++)); do
        p_runs+=("$(measure "$bench" hash "$data")")
        c_runs+=("$(measure "$cli" hash "$data")")
    done
    p=$(column 1 "${p_runs[@]}" | median) c=$(column 1 "${c_runs[@]}" | median)
    pb=$(column 1 "${p_runs[@]}" | sort -n | head -1) cb=$(column 1 "${c_runs[@]}" | sort -n | head -1)
    pc=$(column 2 "${p_runs[@]}" | median) cc=$(column 2 "${c_runs[@]}" | median)
    pi=$(column 4 "${p_runs[@]}" | median)
    bytes=$(stat -c %s "$data")
    echo "(b) hash $data ($bytes bytes, cached), $runs runs each"
    printf '    page   median %5.2f s %7.1f MB/s  best %5.2f s  CPU %5.2f s  (Start to end of run %.2f s)\n' \
        "$p" "$(calc "$bytes / $p / 1e6")" "$pb" "$pc" "$pi"
    printf '    cli    median %5.2f s %7.1f MB/s  best %5.2f s  CPU %5.2f s\n' "$c" \
        "$(calc "$bytes / $c / 1e6")" "$cb" "$cc"
    printf '    ratio page / cli: median %.3f, best %.3f, Start to end of run %.3f (goal: within 1.10)\n' \
        "$(calc "$p / $c")" "$(calc "$pb / $cb")" "$(calc "$pi / $c")"
fi

if [[ $part == many || $part == all ]]; then
    [[ -x $cli ]] || { echo "no $cli: build the quillaby-cli target first" >&2; exit 1; }
    # Many small files: here the cost per file (three reports the worker waits
    # for, the row, the submission line) counts, not the hashing. The page
    # looks each file up in a catalogue of 100,000 items.
    small=$here/data/small-${SMALL_FILES:-4000}
    if [[ ! -d $small ]]; then
        echo "creating $small ..."
        mkdir -p "$small.tmp"
        for ((i = 1; i <= ${SMALL_FILES:-4000}; i++)); do
            head -c $((1000 + i)) /dev/urandom >"$small.tmp/f$i.bin"
        done
        mv "$small.tmp" "$small"
    fi
    files_list=("$small"/*)
    p_runs=() c_runs=()
    for ((i = 1; i <= runs; i++)); do
        p_runs+=("$(measure "$bench" run "$small" 100000)")
        c_runs+=("$(measure "$cli" hash "${files_list[@]}")")
    done
    p=$(column 1 "${p_runs[@]}" | median) c=$(column 1 "${c_runs[@]}" | median)
    pi=$(column 4 "${p_runs[@]}" | median)
    echo "(c) hash ${#files_list[@]} files of 1-5 KB, $runs runs each"
    printf '    page   median %5.2f s  (Start to end of run %.2f s, %.0f us a file)\n' "$p" "$pi" \
        "$(calc "$pi / ${#files_list[@]} * 1e6")"
    printf '    cli    median %5.2f s  (%.0f us a file)\n' "$c" "$(calc "$c / ${#files_list[@]} * 1e6")"
    printf '    ratio page / cli: median %.2f, Start to end of run %.2f\n' "$(calc "$p / $c")" \
        "$(calc "$pi / $c")"
fi
