#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a user does with cmake --install, and checks
# what arrives: the two programs side by side in bin, desktop entries that desktop-file-validate
# accepts and whose programs and icons are installed, the icons in the hicolor theme exactly as
# drawn in the source tree (app_icons_test checks those are valid images), and nothing else.
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1
build=$2
source=$3

source "$(dirname "$0")/scratch_folder.sh"
prefix=$tmp/prefix
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || {
    cat "$tmp/install.log" >&2
    fail "cmake --install failed"
    exit 1
}

sizes=(16 24 32 48 64 128 256)
expected=()
for program in vardock ruvelin; do
    expected+=("bin/$program" "share/applications/$program.desktop"
        "share/icons/hicolor/scalable/apps/$program.svg")
    for size in "${sizes[@]}"; do
        expected+=("share/icons/hicolor/${size}x${size}/apps/$program.png")
    done
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -printf '%P\n' | sort) ||
    fail "the installed files differ from the expected ones (< expected, > installed)"

for program in vardock ruvelin; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (desktop-file-utils)"
for program in vardock ruvelin; do
    entry=$prefix/share/applications/$program.desktop
    [ -f "$entry" ] || continue
    if command -v desktop-file-validate >/dev/null; then
        # Warnings and hints count too: the entries are meant to be clean.
        report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects $program.desktop"
        [ -z "$report" ] || fail "desktop-file-validate on $program.desktop: $report"
    fi
    exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$prefix/bin/$exec_program" ] || fail "$program.desktop runs '$exec_program', which is not in bin"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "$program.desktop names the icon '$icon', which is not installed"
done
grep -qx 'Exec=ruvelin -origarchive %f' "$prefix/share/applications/ruvelin.desktop" ||
    fail "ruvelin.desktop must hand the opened file to -origarchive, the option that fills the archive field"

diff -r "$source/data/icons/hicolor" "$prefix/share/icons/hicolor" >&2 ||
    fail "the installed icons differ from data/icons/hicolor"

exit $status
