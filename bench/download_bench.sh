#!/usr/bin/env bash
# Catalogue download speed: `quillaby-cli download` (every row read from the
# server, LocalCache.db written) against a plain export of the same joined,
# ordered rows by the backend's own client, on a demo catalogue in SQLite and
# in PostgreSQL (natively and through psqlODBC), with each download's peak
# memory.
#
# usage: bench/download_bench.sh [BUILD_DIR]    (default: build)
# env:   RUNS=n (default 5), ITEMS=n (default 100000), SEED=n (default 1)
#        BENCH_LOCK=file: measure while holding this lock, so builds that take
#        it wait (default /tmp/quillaby-build.lock when it exists; empty: none)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
start_bench "$0" "$@"
runs=${RUNS:-5}
items=${ITEMS:-100000}
seed=${SEED:-1}
data=$here/data
sqlite_db=$data/demo-$items-$seed.sqlite
pg_sql=$data/demo-$items-$seed.pg.sql

[[ -x $cli ]] || { echo "no $cli: build the quillaby-cli target first" >&2; exit 1; }
for tool in sqlite3 psql pg_dump libdeflate-gzip python3; do
    command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quillaby-download-bench.XXXXXX)
# A folder of its own: the script hands it to the postgres user.
pgdir=$(mktemp -d /tmp/quillaby-bench-pg.XXXXXX)
cleanup() {
    bash "$root/scripts/test-postgres.sh" stop "$pgdir" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# The same query the download runs.
join='from (("Item" inner join "ProductType" on "Item"."ProductTypeID"="ProductType"."ID")
      inner join "ProductName" on "Item"."ProductNameID"="ProductName"."ID")
      order by "DetailsName"'

# The SQLite catalogue is made once and kept (bench/data is not committed).
mkdir -p "$data"
if [[ ! -f $sqlite_db ]]; then
    echo "creating $sqlite_db ..."
    "$cli" demo --items "$items" --seed "$seed" --connection "driver=sqlite;database={$sqlite_db.tmp}"
    mv "$sqlite_db.tmp" "$sqlite_db"
fi

# A throw-away PostgreSQL server, loaded from a kept dump when there is one.
start_bench_postgres "$pgdir" "$pg_sql" "$cli" "$items" "$seed"


export_sqlite() { sqlite3 "$sqlite_db" "select * $join" >/dev/null; }
export_pg() { psql -q -c "copy (select * $join) to stdout" >/dev/null; }

bench() { # NAME CONNECTION EXPORT_FUNCTION
    local name=$1 connection=$2 export_fn=$3 cache=$work/$1.db payload=$work/$1.payload
    # One untimed run of each warms the caches and proves both work.
    local last
    last=$("$cli" download --cache "$cache" --connection "$connection")
    grep -q "^$items items in " <<<"$last" || { echo "$name: download failed: $last" >&2; exit 1; }
    $export_fn
    # The payload the download compressed, and the sizes zlib and we make of it.
    local sizes
    sizes=$(python3 -c '
import sys, zlib
file = open(sys.argv[1], "rb").read()
payload = zlib.decompress(file)
open(sys.argv[2], "wb").write(payload)
print(len(payload), len(file), len(zlib.compress(payload, 9)))' "$cache" "$payload")
    read -r pbytes ours zlib9 <<<"$sizes"
    local d_times=() e_times=() z_times=() r_times=()
    for ((i = 1; i <= runs; i++)); do
        d_times+=("$(seconds "$cli" download --cache "$cache" --connection "$connection")")
        e_times+=("$(seconds $export_fn)")
        z_times+=("$(seconds libdeflate-gzip -9 -c "$payload")")
        r_times+=("$(awk "BEGIN { print ${e_times[-1]} + ${z_times[-1]} }")")
    done
    local d e z r db rb
    d=$(printf '%s\n' "${d_times[@]}" | median)
    e=$(printf '%s\n' "${e_times[@]}" | median)
    z=$(printf '%s\n' "${z_times[@]}" | median)
    r=$(printf '%s\n' "${r_times[@]}" | median)
    db=$(printf '%s\n' "${d_times[@]}" | sort -n | head -1)
    rb=$(printf '%s\n' "${r_times[@]}" | sort -n | head -1)
    printf '%-10s download               median %7.3f s  best %7.3f s   runs: %s\n' "$name" "$d" "$db" "${d_times[*]}"
    printf '%-10s export                 median %7.3f s                runs: %s\n' "$name" "$e" "${e_times[*]}"
    printf '%-10s libdeflate-gzip -9     median %7.3f s                runs: %s\n' "$name" "$z" "${z_times[*]}"
    printf '%-10s export + compression   median %7.3f s  best %7.3f s\n' "$name" "$r" "$rb"
    printf '%-10s ratio download / (export + libdeflate -9): median %.2f, best %.2f (goal: 2)\n' \
        "$name" "$(awk "BEGIN { print $d / $r }")" "$(awk "BEGIN { print $db / $rb }")"
    printf '%-10s payload %d bytes; cache file %d bytes, zlib level 9 %d bytes\n' "$name" \
        "$pbytes" "$ours" "$zlib9"
    printf '%-10s peak memory of the download %d MiB\n' "$name" \
        "$(peak_mib "$cli" download --cache "$cache" --connection "$connection")"
    echo "$name: steps of the untimed run:"
    grep '^step' <<<"$last" | sed 's/^/    /'
}

printf '%d items (seed %d), %d runs each, %s cores\n' "$items" "$seed" "$runs" "$(nproc)"
bench sqlite "driver=sqlite;database={$sqlite_db}" export_sqlite
bench postgresql "$pg_connection" export_pg
# The same server through psqlODBC, when it is installed.
psqlodbc=/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so
if [[ -f $psqlodbc ]]; then
    bench psqlodbc "Driver=$psqlodbc;Server=$PGHOST;Port=$PGPORT;Database=bench;Uid=$PGUSER;Pwd={$PGPASSWORD}" export_pg
fi
