#!/usr/bin/env bash
# Runs the whole test suite against the build folder given (default: build),
# with a PostgreSQL server and an nginx of its own that are stopped again at
# the end.
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
pgdir=$(mktemp -d /tmp/quillaby-pg.XXXXXX)
webdir=$(mktemp -d /tmp/quillaby-web.XXXXXX)
trap 'bash "$here/test-nginx.sh" stop "$webdir"; bash "$here/test-postgres.sh" stop "$pgdir"' EXIT
bash "$here/test-postgres.sh" start "$pgdir"
bash "$here/test-nginx.sh" start "$webdir"
# shellcheck disable=SC1091
source "$pgdir/env"
# shellcheck disable=SC1091
source "$webdir/env"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
