#!/usr/bin/env bash
# A real backup with the archiver's console mode: sets up and builds (scripts/setup.sh), writes a
# base ZIP archive of a folder, then an incremental ZIP archive that holds only what changed, and
# prints each step and what the archives hold.
#
#   scripts/backup-demo.sh            backs up a small sample folder made under build/demo/, and
#                                     changes one of its files before the incremental run
#   scripts/backup-demo.sh FOLDER     backs up FOLDER instead; nothing in it is changed, so the
#                                     incremental run finds only what changed on its own
#
# The archives go to build/demo/backup/ (emptied first). The demo keeps its settings in
# build/demo/config/, so your own Vardock.ini is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "Setting up and building (scripts/setup.sh) ..."
scripts/setup.sh >/dev/null

build="${VD_BUILD_DIR:-build}"
vardock="$(pwd)/$build/bin/vardock"
demo="$(pwd)/$build/demo"
backup="$demo/backup"
rm -rf "$backup"
mkdir -p "$backup"
export XDG_CONFIG_HOME="$demo/config"

if (($# > 0)); then
    folder="$(realpath "$1")"
    [ -d "$folder" ] || { echo "Not a folder: $1" >&2; exit 2; }
    sample=false
else
    folder="$demo/sample"
    rm -rf "$folder"
    mkdir -p "$folder/letters" "$folder/notes"
    printf 'Dear Anna,\nthe garden is in bloom.\n' >"$folder/letters/anna.txt"
    printf 'Dear Ben,\nsee you on Sunday.\n' >"$folder/letters/ben.txt"
    printf 'milk\nbread\napples\n' >"$folder/notes/shopping.txt"
    printf 'Backed up with vardock.\n' >"$folder/readme.txt"
    sample=true
fi
base="$backup/$(basename "$folder").zip"

run() {
    echo "+ vardock $*"
    local code=0
    "$vardock" "$@" || code=$?
    echo "  (exit code $code)"
    return "$code"
}

echo
echo "1. Base archive of $folder"
run -console -origarchive "$base" -path "$folder" -recursive -createbase -run -quit
echo
unzip -l "$base"

if $sample; then
    echo
    echo "2. Changing one file: $folder/notes/shopping.txt"
    printf 'coffee\n' >>"$folder/notes/shopping.txt"
fi

echo
echo "3. Incremental archive: only what is new or changed since the base"
run -console -origarchive "$base" -path "$folder" -recursive -createbase -run -quit
incremental=$(find "$backup" -maxdepth 1 -name '* incremental.zip' | head -n 1)
if [ -n "$incremental" ]; then
    echo
    unzip -l "$incremental"
fi

echo
echo "The archives are in $backup:"
ls -l "$backup"
