#!/usr/bin/env bash
# Starts the client on the embedded demo catalogue server: a SQLite catalogue
# with about 20,000 items, made once, and a Quillaby.ini beside the program
# that points at it.
set -euo pipefail
build=$(realpath "${1:-build}")
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$build/tools/quillaby-cli/quillaby-cli"
client="$build/src/shell/window/quillaby"
demo="$root/demo"
mkdir -p "$demo"
connection="driver=sqlite;database=$demo/catalogue.db"
if [ ! -f "$demo/catalogue.db" ]; then
    echo "Creating the demo catalogue server in $demo/catalogue.db"
    "$cli" init --connection "$connection"
    "$cli" demo --items 20000 --seed 1 --connection "$connection"
fi
ini="$(dirname "$client")/Quillaby.ini"
if [ ! -f "$ini" ]; then
    printf '[Server]\nConnection=%s\n\n[Product]\nWebAddress=https://quillaby.example.org\n' \
        "$connection" > "$ini"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under xvfb-run (nothing will be visible)."
    exec xvfb-run -a "$client"
fi
exec "$client"
