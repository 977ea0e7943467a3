#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests: its own data folder, loopback
# only, a free port, run as the postgres user when we are root; its clock in a
# zone far from UTC, so that a date moved through the session's zone shows.
#   test-postgres.sh start DIR   -> writes DIR/env with the connection settings
#   test-postgres.sh stop DIR
set -euo pipefail
action=$1
dir=$(realpath -m "$2")
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case "$action" in
start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    pwfile="$dir/pw"
    echo "$password" > "$pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$pwfile"
    as_owner "$bindir/initdb" -D "$dir/data" -U quillaby --pwfile="$pwfile" -A scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
    rm -f "$pwfile"
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories='$dir' -c fsync=off -c timezone=Asia/Shanghai" start >/dev/null
    odbc=$(ls /usr/lib/*/odbc/psqlodbcw.so 2>/dev/null | head -n 1 || true)
    {
        echo "export QUILLABY_TEST_PG='driver=postgresql;host=127.0.0.1;port=$port;database=postgres;user=quillaby;password=$password'"
        if [ -n "$odbc" ]; then
            echo "export QUILLABY_TEST_ODBC='Driver=$odbc;Server=127.0.0.1;Port=$port;Database=postgres;Uid=quillaby;Pwd=$password'"
        fi
    } > "$dir/env"
    echo "PostgreSQL test server on 127.0.0.1:$port"
    ;;
stop)
    if [ -d "$dir/data" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
esac
