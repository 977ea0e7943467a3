#!/usr/bin/env bash
# Demo of what the client can do so far: hash a few files and show their
# ed2k links, the way the window will list them.
set -euo pipefail
build=${1:-build}
cli="$build/tools/quillaby-cli/quillaby-cli"
demo=demo
mkdir -p "$demo"
if [ ! -f "$demo/sample.bin" ]; then
    head -c 20000000 /dev/urandom > "$demo/sample.bin"
fi
echo "== quillaby-cli hash"
"$cli" hash "$demo/sample.bin" README.md
echo "== quillaby-cli hash --link"
"$cli" hash --link "$demo/sample.bin" README.md
