#!/usr/bin/env bash
# Installs the build into a scratch root and runs AppStream's check of an
# installed tree over it, which also finds a metainfo whose launchable names
# no installed menu entry.
#   installed_tree.sh BUILD_FOLDER APPSTREAMCLI
set -euo pipefail
build=$(realpath "$1")
appstreamcli=$2
work=$(mktemp -d /tmp/quillaby-install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: the install failed"; exit 1; }
ls "$work/root/usr/share/applications" "$work/root/usr/share/metainfo"
"$appstreamcli" validate-tree --no-net "$work/root"
