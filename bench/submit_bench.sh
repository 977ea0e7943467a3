#!/usr/bin/env bash
# Submission speed: `quillaby-cli submit` over a Submit.list of 25,000 lines
# against the backend's own client running the same look-ups and inserts
# (per line: the item look-up, the submission look-up, the insert) in one
# transaction from a script, on the demo catalogue in SQLite and in
# PostgreSQL. Most lines are new files; one in ten is a known item.
#
# usage: bench/submit_bench.sh [BUILD_DIR]    (default: build)
# env:   RUNS=n (default 3), LINES=n (default 25000), ITEMS=n (default 100000)
#        BENCH_LOCK=file: as in download_bench.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/bench_lib.sh
source "$here/bench_lib.sh"
start_bench "$0" "$@"
runs=${RUNS:-3}
lines=${LINES:-25000}
items=${ITEMS:-100000}
data=$here/data
sqlite_db=$data/demo-$items-1.sqlite

[[ -x $cli ]] || { echo "no $cli: build the quillaby-cli target first" >&2; exit 1; }
for tool in sqlite3 psql python3; do
    command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quillaby-submit-bench.XXXXXX)
pgdir=$(mktemp -d /tmp/quillaby-bench-pg.XXXXXX)
cleanup() {
    bash "$root/scripts/test-postgres.sh" stop "$pgdir" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$data"
if [[ ! -f $sqlite_db ]]; then
    echo "creating $sqlite_db ..."
    "$cli" demo --items "$items" --seed 1 --connection "driver=sqlite;database={$sqlite_db.tmp}"
    mv "$sqlite_db.tmp" "$sqlite_db"
fi

# The list, and the same work as SQL: one script per dialect's quoting.
python3 - "$sqlite_db" "$lines" "$work" <<'PY'
import hashlib, random, sqlite3, sys
db, count, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
known = sqlite3.connect(db).execute(
    'select "SHA1", "ISOCRC", "FileID", "FileSize" from "Item" where "FileID" is not null '
    'limit ?', (count // 10,)).fetchall()
rng = random.Random(7)
rows = []
for i in range(count):
    if i % 10 == 0 and known:
        rows.append(known.pop())
    else:
        rows.append(("%040X" % rng.getrandbits(160), "%08X" % rng.getrandbits(32),
                     "%032X" % rng.getrandbits(128), str(rng.randrange(1, 1 << 32))))
with open(f"{work}/Submit.list", "w", newline="") as out, open(f"{work}/submit.sql", "w") as sql:
    sql.write("begin;\n")
    for r in rows:
        text = ",".join(r)
        verify = hashlib.sha1(text.encode()).hexdigest().upper()
        out.write(f"{verify},{text}\r\n")
        four = (f"\"SHA1\"='{r[0]}' and \"ISOCRC\"='{r[1]}' and \"FileID\"='{r[2]}' "
                f"and \"FileSize\"='{r[3]}'")
        sql.write(f"select \"ID\" from \"Item\" where {four};\n")
        sql.write(f"select \"SHA1\" from \"SubmitFile\" where {four} and \"Verify\"='{verify}';\n")
        sql.write("insert into \"SubmitFile\" (\"SHA1\",\"ISOCRC\",\"FileID\",\"FileSize\","
                  f"\"Verify\",\"SubmitTime\") values ('{r[0]}','{r[1]}','{r[2]}','{r[3]}',"
                  f"'{verify}',CURRENT_TIMESTAMP);\n")
    sql.write("commit;\n")
PY

start_bench_postgres "$pgdir" "$data/demo-$items-1.pg.sql" "$cli" "$items"


sqlite_reset() { cp "$sqlite_db" "$work/server.sqlite"; }
sqlite_script() { sqlite3 "$work/server.sqlite" <"$work/submit.sql"; }
pg_reset() { psql -q -c 'delete from "SubmitFile"' >/dev/null; }
pg_script() { psql -q -v ON_ERROR_STOP=1 -f "$work/submit.sql" >/dev/null; }
submit() { # CONNECTION
    cp "$work/Submit.list" "$work/run.list"
    "$cli" submit --list "$work/run.list" --connection "$1" >"$work/submit.out"
}

bench() { # NAME CONNECTION RESET SCRIPT
    local name=$1 connection=$2 reset=$3 script=$4
    local c_times=() s_times=()
    for ((i = 1; i <= runs; i++)); do
        $reset
        c_times+=("$(seconds submit "$connection")")
        grep -q "^$lines lines handled" "$work/submit.out" ||
            { echo "$name: submit failed: $(tail -2 "$work/submit.out")" >&2; exit 1; }
        $reset
        s_times+=("$(seconds $script)")
    done
    local c s cb sb
    c=$(printf '%s\n' "${c_times[@]}" | median)
    s=$(printf '%s\n' "${s_times[@]}" | median)
    cb=$(printf '%s\n' "${c_times[@]}" | sort -n | head -1)
    sb=$(printf '%s\n' "${s_times[@]}" | sort -n | head -1)
    printf '%-10s quillaby-cli submit  median %7.3f s  best %7.3f s   runs: %s\n' "$name" "$c" "$cb" "${c_times[*]}"
    printf '%-10s own client, script   median %7.3f s  best %7.3f s   runs: %s\n' "$name" "$s" "$sb" "${s_times[*]}"
    printf '%-10s ratio submit / script: median %.2f, best %.2f (goal: 3)\n' "$name" \
        "$(awk "BEGIN { print $c / $s }")" "$(awk "BEGIN { print $cb / $sb }")"
}

printf '%d lines against %d items, %d runs each, %s cores\n' "$lines" "$items" "$runs" "$(nproc)"
bench sqlite "driver=sqlite;database={$work/server.sqlite}" sqlite_reset sqlite_script
bench postgresql "$pg_connection" pg_reset pg_script
