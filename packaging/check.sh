#!/usr/bin/env bash
# Checks of the files that put Brindlewick on the desktop, run by ctest:
#   check.sh desktop FILE               desktop-file-validate accepts the entry
#   check.sh metainfo FILE COPYRIGHT CHANGELOG
#                                       appstreamcli accepts the metainfo,
#                                       pedantically, and it says what the
#                                       copyright and changelog say
#   check.sh servicemenu FILE           desktop-file-validate accepts
#                                       Dolphin's service menu
#   check.sh nemo FILE                  the Nemo action has what Nemo needs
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
    metainfo=$2 copyright=$3 changelog=$4
    # A valid file can still say too little: what the desktop's software
    # centre shows of the licence, the input and the release.
    licence=$(sed -n 's/^License: //p' "$copyright" | head -n 1)
    [ "$licence" = none ] && licence=LicenseRef-proprietary
    grep -qxF "  <project_license>$licence</project_license>" "$metainfo" \
        || fail "the metainfo's project_license is not $licence, as the copyright file has it"
    for control in keyboard pointing; do
        grep -qxF "    <control>$control</control>" "$metainfo" || fail "the metainfo does not support $control"
    done
    grep -qF '<content_rating type="oars-1.1"/>' "$metainfo" || fail "the metainfo has no oars-1.1 content rating"
    # The release the metainfo names is the changelog's newest.
    version=$(sed -n '1s/^brindlewick (\([^)]*\)).*/\1/p' "$changelog")
    date=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$changelog" | head -n 1)" +%F)
    grep -qF "<release version=\"$version\" date=\"$date\"/>" "$metainfo" \
        || fail "the metainfo's release is not the changelog's $version of $date"
    ;;
servicemenu)
    need desktop-file-validate
    # The checker knows only the desktop entries of applications: KDE's
    # Service type, its MimeType and Actions, and its all/allfiles are
    # reported as such, and only as such.
    report=$(desktop-file-validate "$2" 2>&1) && status=0 || status=$?
    echo "$report"
    others=$(grep -v \
        -e 'contains value "all/allfiles" which is an invalid MIME type: "all" is an unregistered media type$' \
        -e 'key "MimeType" is present in group "Desktop Entry", but the type is "Service" while this key is only valid for type "Application"$' \
        -e 'key "Actions" is present in group "Desktop Entry", but the type is "Service" while this key is only valid for type "Application"$' \
        <<<"$report" || true)
    [ -z "$others" ] || fail "desktop-file-validate: $others"
    [ -n "$report" ] || [ "$status" -eq 0 ] || fail "desktop-file-validate failed without a message"
    # What KIO reads: a service menu for every local file, whose action
    # starts the window with the file's path.
    [ "$(entry "$2" Type)" = Service ] || fail "the service menu's Type is not Service"
    grep -qx 'X-KDE-ServiceTypes=KonqPopupMenu/Plugin' "$2" || fail "the service menu is not a KonqPopupMenu/Plugin"
    grep -qx 'MimeType=all/allfiles;' "$2" || fail "the service menu is not for all files"
    grep -qx 'X-KDE-Protocols=file;' "$2" || fail "the service menu is not for local files only"
    [ "$(entry "$2" Actions)" = 'scramble;' ] || fail "the service menu's Actions are not scramble;"
    action=$(sed -n '/^\[Desktop Action scramble\]$/,/^\[/p' "$2")
    grep -qx 'Name=Scramble or unscramble with Brindlewick' <<<"$action" \
        || fail "the scramble action is not named \"Scramble or unscramble with Brindlewick\""
    grep -qx 'Exec=brindlewick %f' <<<"$action" || fail "the scramble action does not run brindlewick %f"
    ;;
nemo)
    # Nemo has no checker of its own: this reads the file as a key file, as
    # Nemo does, and checks the keys Nemo requires.
    python3 - "$2" <<'EOF' || fail "the Nemo action is not what Nemo takes"
import configparser, sys
parser = configparser.ConfigParser(interpolation=None, strict=True, delimiters=("=",))
parser.optionxform = str
parser.read(sys.argv[1], encoding="utf-8")
if parser.sections() != ["Nemo Action"]:
    sys.exit(f"its groups are {parser.sections()}, not [Nemo Action] alone")
action = parser["Nemo Action"]
want = {
    "Name": "Scramble or unscramble with Brindlewick",
    # %f would be the display name; %F with one file selected is its path.
    "Exec": "brindlewick %F",
    "Selection": "s",
    "Extensions": "any;",
    "UriScheme": "file",
}
for key, value in want.items():
    if action.get(key) != value:
        sys.exit(f"{key}={action.get(key)!r}, not {value!r}")
EOF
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
    [ -f "$root/share/kio/servicemenus/$id.desktop" ] || fail "no share/kio/servicemenus/$id.desktop"
    [ -f "$root/share/nemo/actions/$id.nemo_action" ] || fail "no share/nemo/actions/$id.nemo_action"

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
