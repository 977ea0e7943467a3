#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests: its own data folder, loopback
# only, a free port, run as the postgres user when we are root; its clock in a
# zone far from UTC, so that a date moved through the session's zone shows.
#   test-postgres.sh start DIR   -> writes DIR/env with the connection settings
#   test-postgres.sh stop DIR
#   test-postgres.sh pair DIR    -> a primary and a streaming standby made from
#                                   it (pg_basebackup -R), each on its own port;
#                                   DIR/env holds QUILLABY_TEST_PG_PRIMARY,
#                                   QUILLABY_TEST_PG_STANDBY, QUILLABY_TEST_PG_REPLICAS
#                                   (both hosts, primary first) and
#                                   QUILLABY_TEST_PG_PAIR (this script and DIR)
#   test-postgres.sh halt DIR / resume DIR   -> stops the pair's primary, or starts it again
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

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Starts the server whose data folder is DIR/data on PORT; the options stay in
# its own configuration, so that `resume` starts it the same way.
run_server() {
    local dir=$1 port=$2
    cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir'
fsync = off
timezone = 'Asia/Shanghai'
CONF
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null
}

setting() { # HOSTS PORTS PASSWORD
    echo "driver=postgresql;host=$1;port=$2;database=postgres;user=quillaby;password=$3"
}

case "$action" in
start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    port=$(free_port)
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    pwfile="$dir/pw"
    echo "$password" > "$pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$pwfile"
    as_owner "$bindir/initdb" -D "$dir/data" -U quillaby --pwfile="$pwfile" -A scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
    rm -f "$pwfile"
    run_server "$dir" "$port"
    odbc=$(ls /usr/lib/*/odbc/psqlodbcw.so 2>/dev/null | head -n 1 || true)
    echo "$port" >"$dir/port"
    {
        echo "export QUILLABY_TEST_PG='$(setting 127.0.0.1 "$port" "$password")'"
        if [ -n "$odbc" ]; then
            echo "export QUILLABY_TEST_ODBC='Driver=$odbc;Server=127.0.0.1;Port=$port;Database=postgres;Uid=quillaby;Pwd=$password'"
        fi
    } > "$dir/env"
    echo "PostgreSQL test server on 127.0.0.1:$port"
    ;;
pair)
    # Both servers' folders lie inside DIR, which their owner must enter.
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    bash "$0" start "$dir/primary" >/dev/null
    primary_port=$(cat "$dir/primary/port")
    password=$(sed -n "s/^export QUILLABY_TEST_PG='.*password=\(.*\)'$/\1/p" "$dir/primary/env")
    standby="$dir/standby"
    mkdir -p "$standby"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$standby"
    # A copy of the primary that follows it: -R writes the standby's
    # primary_conninfo and standby.signal.
    PGPASSWORD=$password as_owner "$bindir/pg_basebackup" -h 127.0.0.1 -p "$primary_port" \
        -U quillaby -D "$standby/data" -R -X stream >"$standby/basebackup.log" 2>&1
    standby_port=$(free_port)
    run_server "$standby" "$standby_port"
    {
        echo "export QUILLABY_TEST_PG_PRIMARY='$(setting 127.0.0.1 "$primary_port" "$password")'"
        echo "export QUILLABY_TEST_PG_STANDBY='$(setting 127.0.0.1 "$standby_port" "$password")'"
        echo "export QUILLABY_TEST_PG_REPLICAS='$(setting 127.0.0.1,127.0.0.1 "$primary_port,$standby_port" "$password")'"
        echo "export QUILLABY_TEST_PG_PAIR='$(realpath "$0") $dir'"
    } > "$dir/env"
    echo "PostgreSQL primary on 127.0.0.1:$primary_port, standby on 127.0.0.1:$standby_port"
    ;;
halt)
    as_owner "$bindir/pg_ctl" -D "$dir/primary/data" -m fast -w stop >/dev/null
    ;;
resume)
    as_owner "$bindir/pg_ctl" -D "$dir/primary/data" -l "$dir/primary/server.log" -w -t 60 start >/dev/null
    ;;
stop)
    if [ -d "$dir/standby/data" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/standby/data" -m immediate stop >/dev/null 2>&1 || true
        bash "$0" stop "$dir/primary"
    fi
    if [ -d "$dir/data" ]; then
        as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
esac
