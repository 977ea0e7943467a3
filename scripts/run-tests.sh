#!/usr/bin/env bash
# Runs the whole test suite against the build folder given (default: build),
# with a PostgreSQL server of its own that is stopped again at the end.
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
pgdir=$(mktemp -d /tmp/quillaby-pg.XXXXXX)
trap 'bash "$here/test-postgres.sh" stop "$pgdir"' EXIT
bash "$here/test-postgres.sh" start "$pgdir"
# shellcheck disable=SC1091
source "$pgdir/env"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
