#!/usr/bin/env bash
# Lets systemd check the scheduled-backup units as a user's units: unknown keys, bad values and
# a program that is not there all count, so the build is first installed into the temporary home
# folder's ~/.local, where the service looks for vardock. Skipped (exit 77) where systemd's
# tools are not installed or cannot check user units on this machine.
# Usage: systemd_verify_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1
build=$2
source=$3

command -v systemd-analyze >/dev/null || {
    echo "systemd-analyze is not installed: skipped"
    exit 77
}
source "$(dirname "$0")/scratch_folder.sh"
mkdir -p "$tmp/home" "$tmp/probe"
mkdir -m 700 "$tmp/runtime"
verify() {
    HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime systemd-analyze verify --user "$@" 2>&1
}

printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$tmp/probe/probe.service"
if ! probe=$(verify "$tmp/probe/probe.service") || [ -n "$probe" ]; then
    echo "systemd-analyze cannot check user units here: skipped"
    echo "$probe"
    exit 77
fi

"$cmake" --install "$build" --prefix "$tmp/home/.local" >/dev/null
report=$(verify "$source/data/systemd/vardock-backup.service" "$source/data/systemd/vardock-backup.timer") || {
    echo "$report" >&2
    exit 1
}
if [ -n "$report" ]; then
    echo "$report" >&2
    exit 1
fi
echo "systemd-analyze accepts vardock-backup.service and vardock-backup.timer"
