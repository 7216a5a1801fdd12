# Sourced by the install tests: makes the scratch folder $tmp, removed on exit. cmake --install
# rewrites the build's install_manifest.txt, which a user's own install left there to uninstall
# by, so it is put back on exit too. Needs $build.
tmp=$(mktemp -d)
manifest=$build/install_manifest.txt
[ ! -f "$manifest" ] || cp -p "$manifest" "$tmp/install_manifest.txt"
restore() {
    if [ -f "$tmp/install_manifest.txt" ]; then
        cp -p "$tmp/install_manifest.txt" "$manifest"
    else
        rm -f "$manifest"
    fi
    rm -rf "$tmp"
}
trap restore EXIT
