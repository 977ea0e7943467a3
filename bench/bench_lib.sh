# What the benchmark scripts share; sourced, not run.

# The start every script shares. Re-runs the calling script while holding the
# shared build lock (BENCH_LOCK, default /tmp/quillaby-build.lock when it
# exists; empty: none), so that builds wait while it measures; then sets root
# (the project), build (the script's first argument, default build/) and cli.
# Call, with $here the script's folder, as: start_bench "$0" "$@"
start_bench() {
    local lock=${BENCH_LOCK-/tmp/quillaby-build.lock}
    if [[ -n $lock && -e $lock && -z ${QUILLABY_BENCH_LOCKED:-} ]]; then
        QUILLABY_BENCH_LOCKED=1 exec flock "$lock" bash "$@"
    fi
    root=$(dirname "$here")
    build=$(realpath "${2:-$root/build}")
    cli=$build/tools/quillaby-cli/quillaby-cli
}

# Runs the command with its output dropped; prints the seconds it took.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", (e - s) / 1e9 }'
}

# The median of the numbers on stdin, one per line.
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Starts a throw-away PostgreSQL server in the folder $1 (scripts/test-
# postgres.sh, stopped by the caller), creates the database "bench" and loads
# the dump $2 when it exists, else fills it with `quillaby-cli demo` ($3 the
# tool, $4 the items) and keeps the dump. Exports PG* for psql and sets
# pg_connection to the client's setting for it.
start_bench_postgres() {
    local dir=$1 dump=$2 cli=$3 items=$4 seed=${5:-1}
    bash "$root/scripts/test-postgres.sh" start "$dir" >/dev/null
    # shellcheck disable=SC1091
    source "$dir/env"
    pg_field() { sed -n "s/.*[;']$1=\([^;']*\).*/\1/p" <<<"$QUILLABY_TEST_PG"; }
    export PGHOST=127.0.0.1 PGPORT=$(pg_field port) PGUSER=$(pg_field user)
    export PGPASSWORD=$(pg_field password)
    psql -q -d postgres -c 'create database bench'
    export PGDATABASE=bench
    pg_connection="driver=postgresql;host=$PGHOST;port=$PGPORT;database=bench;user=$PGUSER;password={$PGPASSWORD}"
    if [[ -f $dump ]]; then
        psql -q -v ON_ERROR_STOP=1 -f "$dump" >/dev/null
    else
        echo "creating $dump ..."
        "$cli" demo --items "$items" --seed "$seed" --connection "$pg_connection" >/dev/null
        pg_dump --no-owner --no-privileges bench >"$dump.tmp"
        mv "$dump.tmp" "$dump"
    fi
    psql -q -c 'vacuum analyze' >/dev/null
}

# The peak resident memory of running "$@" (its output dropped), in MiB, from
# the kernel's high-water mark of the finished process.
peak_mib() {
    python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)' "$@"
}
