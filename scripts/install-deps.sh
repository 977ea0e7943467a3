#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the client need,
# only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
    zlib1g-dev libdeflate-dev libdeflate-tools libicu-dev python3 python3-sqlglot
    unixodbc-dev libpq-dev tdsodbc odbc-postgresql postgresql sqlite3
    rhash xvfb xauth fonts-noto-cjk qt6-translations-l10n
    desktop-file-utils appstream file dpkg-dev
)
if [ "${1:-}" = "--with-fuzz" ]; then
    packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
