#!/usr/bin/env bash
# Checks of the files that put Brindlewick on the desktop, run by ctest:
#   check.sh desktop FILE               desktop-file-validate accepts the entry
#   check.sh metainfo FILE              appstreamcli accepts the metainfo,
#                                       pedantically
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
    # Pedantic: only the note that .invalid forces on the id may show.
    report=$(appstreamcli validate --no-net --pedantic "$2") || fail "appstreamcli: $report"
    echo "$report"
    ! grep -E '^[EWIP]: ' <<<"$report" | grep -v 'cid-maybe-not-rdns' || fail "appstreamcli has more to say"
    ;;
install)
    need file compare rsvg-convert man
    build=$2 id=$3 version=$4
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    cmake --install "$build" --prefix "$root" >/dev/null

    for program in brindlewick brindlewick-cli; do
        [ -x "$root/bin/$program" ] || fail "bin/$program is not installed"
        [ -f "$root/share/bash-completion/completions/$program" ] \
            || fail "no share/bash-completion/completions/$program"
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
    grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" \
        || fail "the metainfo has no dated release $version"
    grep -q "<developer_name>The Brindlewick developers</developer_name>" "$metainfo" \
        || fail "the metainfo does not name the developers"
    for program in brindlewick brindlewick-cli; do
        grep -q "<binary>$program</binary>" "$metainfo" || fail "the metainfo does not provide $program"
    done

    icons=$root/share/icons/hicolor
    for size in 16 32 48 64 128 256; do
        icon=$icons/${size}x$size/apps/$id.png
        [ -f "$icon" ] || fail "no icon at ${size}x$size/apps/$id.png"
        file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not a $size x $size PNG: $(file -b "$icon")"
    done
    svg=$icons/scalable/apps/$id.svg
    [ -f "$svg" ] || fail "no icon at scalable/apps/$id.svg"
    # The window's own 32-pixel picture and the drawing show the same thing:
    # rendered at 32 pixels, the drawing differs from it only at the edges
    # of shapes.
    rsvg-convert --width=32 --height=32 --output="$root/drawn.png" "$svg"
    # (compare exits 1 when the pictures differ at all.)
    difference=$( (compare -metric RMSE "$root/drawn.png" "$icons/32x32/apps/$id.png" null: 2>&1 || true) \
        | sed 's/.*(\(.*\))/\1/')
    awk -v d="$difference" 'BEGIN { exit !(d < 0.2) }' \
        || fail "the drawing is not the 32-pixel picture (RMSE $difference)"

    doc=$root/share/doc/brindlewick
    for file in copyright changelog.gz manual.html; do
        [ -f "$doc/$file" ] || fail "no share/doc/brindlewick/$file"
    done
    gzip -t "$doc/changelog.gz" || fail "changelog.gz is not gzip data"
    for page in brindlewick brindlewick-cli; do
        man=$root/share/man/man1/$page.1.gz
        [ -f "$man" ] || fail "no manual page share/man/man1/$page.1.gz"
        # groff's warnings, as lintian reports them.
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$page.1: $warnings"
    done
    echo "installed files are in place"
    ;;
*)
    fail "unknown check '$1'"
    ;;
esac
