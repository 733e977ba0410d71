#!/usr/bin/env bash
# Checks of the files that put Brindlewick on the desktop, run by ctest:
#   check.sh desktop FILE               desktop-file-validate accepts the entry
#   check.sh metainfo FILE              appstreamcli accepts the metainfo
#   check.sh install BUILD ID VERSION   cmake --install puts every file where
#                                       the desktop looks, all named by ID
# Exits 77 (skipped) with the reason when a tool is missing.
set -euo pipefail

need() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: $tool is not installed (scripts/deps.sh installs it)"
            exit 77
        fi
    done
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The value of key in a desktop entry's main group.
entry() {
    sed -n "s/^$2=//p" "$1" | head -n 1
}

case "$1" in
desktop)
    need desktop-file-validate
    desktop-file-validate "$2"
    ;;
metainfo)
    need appstreamcli
    # Infos and pedantic hints are printed; warnings and errors fail.
    appstreamcli validate --no-net --explain "$2"
    ;;
install)
    need file convert compare
    build=$2 id=$3 version=$4
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    cmake --install "$build" --prefix "$root" >/dev/null

    for program in brindlewick brindlewick-cli; do
        [ -x "$root/bin/$program" ] || fail "bin/$program is not installed"
    done
    desktop=$root/share/applications/$id.desktop
    metainfo=$root/share/metainfo/$id.metainfo.xml
    [ -f "$desktop" ] || fail "no share/applications/$id.desktop"
    [ -f "$metainfo" ] || fail "no share/metainfo/$id.metainfo.xml"

    [ "$(entry "$desktop" Icon)" = "$id" ] || fail "the desktop entry's Icon is not $id"
    exec=$(entry "$desktop" Exec)
    [ -x "$root/bin/${exec%% *}" ] || fail "the desktop entry starts '$exec', which is not installed in bin/"
    grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not $id"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
        || fail "the metainfo does not launch $id.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

    icons=$root/share/icons/hicolor
    for size in 16 32 64; do
        icon=$icons/${size}x$size/apps/$id.png
        [ -f "$icon" ] || fail "no icon at ${size}x$size/apps/$id.png"
        file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not a $size x $size PNG: $(file -b "$icon")"
    done
    # The large icon is the 32-pixel picture with every pixel doubled: taking
    # one pixel of each 2x2 block gives the small picture back, and
    # doubling that gives the large one again.
    convert "$icons/64x64/apps/$id.png" -sample 32x32 "$root/half.png"
    convert "$root/half.png" -sample 64x64 "$root/double.png"
    [ "$(compare -metric AE "$root/half.png" "$icons/32x32/apps/$id.png" null: 2>&1)" = 0 ] \
        || fail "the 64x64 icon is not the 32x32 picture"
    [ "$(compare -metric AE "$root/double.png" "$icons/64x64/apps/$id.png" null: 2>&1)" = 0 ] \
        || fail "the 64x64 icon is not made of doubled pixels"
    echo "installed files are in place"
    ;;
*)
    fail "unknown check '$1'"
    ;;
esac
