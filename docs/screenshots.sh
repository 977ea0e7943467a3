#!/usr/bin/env bash
# Draws docs/window-<page>-<language>-<scale>[-dark].png: the three pages of
# the real window in English and Simplified Chinese, at 1600x1000 and at 150 %
# scaling, on a light and a dark palette, under a real X server (xvfb-run)
# with a window manager (openbox). The window runs on a demo
# catalogue to which three of the hashed files were published, so the files
# page shows files found and not found. docs/window-fallback-<language>-...:
# the first download of a client whose server names a published catalogue
# file that cannot be fetched, caught while it reads the rows instead.
#
# usage: docs/screenshots.sh [BUILD_DIR]    (default: build)
set -euo pipefail

docs=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$docs")
build=$(realpath "${1:-$root/build}")
cli=$build/tools/quillaby-cli/quillaby-cli
shots=$build/tools/screenshots/quillaby-screenshots
command -v openbox >/dev/null || { echo "no openbox: apt-get install openbox" >&2; exit 1; }
for tool in "$cli" "$shots"; do
    [[ -x $tool ]] || { echo "no $tool: build it first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quillaby-screenshots.XXXXXX)
trap 'rm -rf "$work"' EXIT
server="driver=sqlite;database={$work/server.sqlite}"
"$cli" demo --items 20000 --connection "$server" >/dev/null
mkdir "$work/files" "$work/program"
for name in sky_w6_guild_en-us_x64_dvd_3fa.iso quillo_41_atelier_zh-cn_x64_dvd_a1c.iso \
    forge_kit_n_multi_x64_web_7d2.iso holiday_photos_2024.zip notes_draft.txt; do
    head -c $((RANDOM * 8 + 4096)) /dev/urandom >"$work/files/$name"
done
"$cli" publish --type "Operating Systems" --name "Skylane Wave 6 Guild" --lcid 1033 \
    --connection "$server" "$work/files"/sky_* "$work/files"/quillo_* "$work/files"/forge_* \
    >/dev/null
printf '[Server]\nConnection=%s\n[Product]\nWebAddress=https://quillaby.example.org\n' \
    "$server" >"$work/program/Quillaby.ini"
"$cli" download --cache "$work/program/LocalCache.db" --connection "$server" >/dev/null

# A server whose published file is at an address nothing answers.
fallback="driver=sqlite;database={$work/fallback.sqlite}"
cp "$work/server.sqlite" "$work/fallback.sqlite"
"$cli" publish-cache --out "$work/www" --url http://127.0.0.1:9/catalogue \
    --connection "$fallback" >/dev/null
mkdir "$work/fallback"
printf '[Server]\nConnection=%s\n[Product]\nWebAddress=https://quillaby.example.org\n' \
    "$fallback" >"$work/fallback/Quillaby.ini"

# Under a window manager, as on a desktop; light, then dark as a desktop's dark
# theme gives it.
for palette in light dark; do
    suffix=""
    [[ $palette == dark ]] && suffix="-dark"
    for scale in 100 150; do
        export QT_SCALE_FACTOR QUILLABY_SHOT_PALETTE=$palette
        QT_SCALE_FACTOR=$(awk "BEGIN { print $scale / 100 }")
        rm -f "$work/program/Submit.list"
        XDG_RUNTIME_DIR=$work xvfb-run -a -s "-screen 0 2600x1700x24" \
            sh -c 'openbox >/dev/null 2>&1 & sleep 1; exec "$@"' shots \
            "$shots" "$work/program" "$work/files" "$work/shot"
        rm -f "$work/fallback/LocalCache.db"
        XDG_RUNTIME_DIR=$work xvfb-run -a -s "-screen 0 2600x1700x24" \
            sh -c 'openbox >/dev/null 2>&1 & sleep 1; exec "$@"' shots \
            "$shots" --published-fallback "$work/fallback" "$work/shot"
        for file in "$work"/shot-*.png; do
            base=$(basename "$file" .png)
            mv "$file" "$docs/window-${base#shot-}-$scale$suffix.png"
        done
    done
done
ls "$docs"/window-*.png
