#!/usr/bin/env bash
# Many clients updating a 100,000-item catalogue from one PostgreSQL server:
# by reading the rows, as every client did, and by the published cache file
# served by nginx (quillaby-cli publish-cache), side by side in one run.
# Each client update is one `quillaby-cli download`, the update check and the
# download the window runs. Printed for each way: the rows the database read
# per update (its own statistics, pg_stat_user_tables) and the time of one
# update, then the ratios.
#
# usage: bench/published_cache_bench.sh [BUILD_DIR]    (default: build)
# env:   CLIENTS=n (default 1000), ITEMS=n (default 100000), SEED=n (default 1)
#        BENCH_LOCK=file: measure while holding this lock, so builds that take
#        it wait (default /tmp/quillaby-build.lock when it exists; empty: none)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
start_bench "$0" "$@"
clients=${CLIENTS:-1000}
items=${ITEMS:-100000}
seed=${SEED:-1}
data=$here/data
pg_sql=$data/demo-$items-$seed.pg.sql

[[ -x $cli ]] || { echo "no $cli: build the quillaby-cli target first" >&2; exit 1; }
for tool in psql pg_dump createdb nginx openssl; do
    command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quillaby-published-bench.XXXXXX)
pgdir=$(mktemp -d /tmp/quillaby-bench-pg.XXXXXX)
webdir=$(mktemp -d /tmp/quillaby-bench-web.XXXXXX)
cleanup() {
    bash "$root/scripts/test-nginx.sh" stop "$webdir" >/dev/null 2>&1 || true
    bash "$root/scripts/test-postgres.sh" stop "$pgdir" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$data"
start_bench_postgres "$pgdir" "$pg_sql" "$cli" "$items" "$seed"
bash "$root/scripts/test-nginx.sh" start "$webdir" >/dev/null
# shellcheck disable=SC1091
source "$webdir/env"

# Two copies of the catalogue: one as an older server keeps it, without a
# published file; one with its file published.
createdb -T bench bench_file
rows_connection=$pg_connection
file_connection=${pg_connection/database=bench;/database=bench_file;}
"$cli" publish-cache --out "$QUILLABY_TEST_WWW/catalogue" --url "$QUILLABY_TEST_HTTP/catalogue" \
    --connection "$file_connection" | tail -n 2

# Every row the database has read from its tables so far: scanned and
# fetched through an index. A client's backend adds its counts when it ends.
rows_read() { # DATABASE
    psql -d "$1" -tA -c 'select coalesce(sum(seq_tup_read + coalesce(idx_tup_fetch, 0)), 0)
                         from pg_stat_user_tables'
}

# CLIENTS updates one after the other into a client's cache; prints the rows
# read per update and the median seconds of one update.
updates() { # DATABASE CONNECTION
    local database=$1 connection=$2 cache=$work/$1.db times=$work/$1.times before after
    # One first update proves the way works and warms the caches.
    "$cli" download --cache "$cache" --connection "$connection" | tail -n 1 >&2
    before=$(rows_read "$database")
    for ((i = 0; i < clients; i++)); do
        seconds "$cli" download --cache "$cache" --connection "$connection"
    done >"$times"
    sleep 1
    after=$(rows_read "$database")
    echo "$(((after - before) / clients)) $(median <"$times")"
}

echo "$clients client updates of $items items each, rows then file ..."
read -r rows_rows rows_time < <(updates bench "$rows_connection")
read -r file_rows file_time < <(updates bench_file "$file_connection")

printf '\n%-34s %14s %14s\n' "" "by rows" "by file"
printf '%-34s %14s %14s\n' "rows read per update" "$rows_rows" "$file_rows"
printf '%-34s %14s %14s\n' "one update, median (s)" "$rows_time" "$file_time"
awk -v rr="$rows_rows" -v fr="$file_rows" -v rt="$rows_time" -v ft="$file_time" 'BEGIN {
    printf "\nrows read, file / rows: %.6f (goal: at most 10 rows an update)\n", fr / rr
    printf "time of one update, file / rows: %.3f (goal: at most 0.5)\n", ft / rt
}'
