#!/usr/bin/env bash
# Builds and tests the tree as a fresh clone would see it: the repository's files are copied into
# a new temporary folder that holds nothing else, then configured, built and tested there, so a
# build or test that reads a file from beside the repository, or one .gitignore keeps out, fails
# here. Needs the packages of scripts/setup.sh; takes as long as a full build and test run.
#
# Usage: scripts/bare-clone-test.sh [--copy-only] [--keep] [CMake configure options]
#   --copy-only  copy and list the copied files, then stop (checks the copy step in seconds)
#   --keep       keep the temporary folder; it is kept anyway when a step fails
#   JOBS=N       parallel build and test jobs (default: every processor)
#
# The copy is the working tree's tracked files plus its untracked files that .gitignore does not
# exclude, without the tracked files deleted from the tree: what the next commit would hold once
# the new files are added. A `git clone` of the local repository would test only the last commit
# and miss the very changes about to be committed.
set -euo pipefail

copyOnly=0
keep=0
while (($#)); do
    case "$1" in
    --copy-only) copyOnly=1 ;;
    --keep) keep=1 ;;
    *) break ;;
    esac
    shift
done

repo="$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)"
temp="$(mktemp -d "${TMPDIR:-/tmp}/vardock-bare-clone.XXXXXX")"
tree="$temp/vardock"
finish() {
    local status=$?
    if ((status != 0)); then
        echo "bare-clone-test: failed; the copy is kept in $temp" >&2
    elif ((keep)); then
        echo "bare-clone-test: the copy is kept in $temp"
    else
        rm -rf "$temp"
    fi
}
trap finish EXIT

# NUL-separated names, so that no file name can split or glob.
listFiles() {
    git -C "$repo" ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' name; do
            if [[ -e "$repo/$name" || -L "$repo/$name" ]]; then
                printf '%s\0' "$name"
            fi
        done
}

# Open to other users like an ordinary checkout: some tests drop to another user to run a job.
chmod 755 "$temp"
mkdir "$tree"
listFiles | tar -C "$repo" --null --files-from=- -cf - | tar -C "$tree" -xf -
count="$(find "$tree" \( -type f -o -type l \) | wc -l)"
echo "bare-clone-test: copied $count files from $repo to $tree"

# A file naming the original tree would read it from the copy; say so before a long build.
if grep -rIlF -- "$repo" "$tree"; then
    echo "bare-clone-test: the files above name $repo" >&2
    exit 1
fi

if ((copyOnly)); then
    (cd "$tree" && find . \( -type f -o -type l \) | sort)
    exit 0
fi

jobs="${JOBS:-$(nproc)}"
cd "$tree"
cmake -S . -B build -G Ninja "$@"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
