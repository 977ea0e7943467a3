#!/usr/bin/env bash
# Runs the whole test suite against the build folder given (default: build),
# with servers of its own that are stopped again at the end: a PostgreSQL
# server, a primary with a streaming standby, and an nginx.
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
pgdir=$(mktemp -d /tmp/quillaby-pg.XXXXXX)
pairdir=$(mktemp -d /tmp/quillaby-pair.XXXXXX)
webdir=$(mktemp -d /tmp/quillaby-web.XXXXXX)
trap 'bash "$here/test-nginx.sh" stop "$webdir"; bash "$here/test-postgres.sh" stop "$pairdir"; bash "$here/test-postgres.sh" stop "$pgdir"' EXIT
bash "$here/test-postgres.sh" start "$pgdir"
bash "$here/test-postgres.sh" pair "$pairdir"
bash "$here/test-nginx.sh" start "$webdir"
for env in "$pgdir/env" "$pairdir/env" "$webdir/env"; do
    # shellcheck disable=SC1090
    source "$env"
done
cd "$build"
# A zone with daylight saving, as most users have: catalogue dates are wall
# times that such a zone skips or repeats once a year.
TZ=Europe/Berlin QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
