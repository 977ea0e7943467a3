#!/bin/sh
# Installs the pinned tedious (package-lock.json, npm ci) into CACHE, once
# for each lock, and runs check.js against the scripted SQL Server. Exits 77
# (skipped) only when the npm registry cannot be reached.
#
#     run-check.sh CACHE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cache=$1
for tool in node npm python3 openssl; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
mkdir -p "$cache"
if ! cmp -s "$here/package-lock.json" "$cache/package-lock.json" ||
    [ ! -f "$cache/node_modules/tedious/package.json" ]; then
    rm -f "$cache/package-lock.json"
    cp "$here/package.json" "$here/package-lock.json" "$cache/"
    if ! (cd "$cache" && npm ci --no-audit --no-fund --loglevel=error); then
        rm -f "$cache/package-lock.json"
        if ! npm ping >/dev/null 2>&1; then
            echo "SKIP: the npm registry cannot be reached, so tedious cannot be installed"
            exit 77
        fi
        echo "npm ci failed with the registry reachable"
        exit 1
    fi
fi
NODE_PATH="$cache/node_modules" exec node --no-deprecation "$here/check.js" "$here/../tds_server.py"
