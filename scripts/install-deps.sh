#!/usr/bin/env bash
# Installs the Debian packages the build, the client and its package need,
# only those that are missing. Uses sudo when not run as root.
#   install-deps.sh [--with-tests] [--with-fuzz]
# --with-tests: also what the tests and the benchmarks run (make test, make bench)
# --with-fuzz: also clang and its libFuzzer (make fuzz)
set -euo pipefail

# libqt6svg6: the SVG icon engine (a plugin) that draws the window's pictures.
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
    libqt6svg6
    zlib1g-dev libdeflate-dev libicu-dev unixodbc-dev libpq-dev tdsodbc odbc-postgresql
    xvfb xauth fonts-noto-cjk qt6-translations-l10n
    file dpkg-dev
)
# The test servers (PostgreSQL, nginx with its TLS module and openssl for its
# test certificates, the scripted SQL Server in Python and Node with npm for
# tedious, a second client of it), the statements' parser, the reference
# hashers and compressors, the desktop's validators, and the Chinese locales
# with the C library's messages in them (the interface texts are tested under
# zh_CN.UTF-8 and zh_TW.UTF-8 as well as under C).
test_packages=(
    postgresql nginx openssl python3 python3-sqlglot sqlite3 rhash libdeflate-tools
    desktop-file-utils appstream
    locales-all libc-l10n
)
# Any Node with its npm will do; one that is there already may come from
# another source, whose nodejs package conflicts with Debian's npm.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    test_packages+=(nodejs npm)
fi
for option in "$@"; do
    case $option in
        --with-tests) packages+=("${test_packages[@]}") ;;
        --with-fuzz) packages+=(clang libclang-rt-dev) ;;
        *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
# Keep packages' own services from starting (nginx would take port 80): the
# tests start the servers they need.
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
    $sudo chmod 755 /usr/sbin/policy-rc.d
    trap '$sudo rm -f /usr/sbin/policy-rc.d' EXIT
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
