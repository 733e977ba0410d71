#!/usr/bin/env bash
# Makes the Windows packages of a Windows build: the build installed into a
# folder, a portable zip of that folder and an MSI installer of it (wixl),
# all in BUILD/packages/. With --check, also checks them: every program the
# build made and the manual are in them, the zip and the MSI hold exactly
# the staged files, and the MSI installs under Wine (the files in Program
# Files, the window program in the Start menu, the product among the
# installed programs) and is removed leaving none of it.
#
#   packaging/windows/package.sh [--check] BUILD_DIR...
#
# A BUILD_DIR is a built windows-x86 or windows-x64 preset (build-windows-x86).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)

check=
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--check] BUILD_DIR..." >&2; exit 2; }
for tool in wixl msiinfo msiextract zip unzip; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/deps.sh test installs it)" >&2; exit 1; }
done

fail() {
    echo "package check: $*" >&2
    exit 1
}

# The files under a folder, one relative path a line, sorted.
files_under() {
    (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}

package() {
    local build
    build=$(cd "$1" && pwd)
    [ -f "$build/packaging/package-info.sh" ] || fail "$1 is not a configured Windows build"
    local version arch bindir docdir
    # shellcheck disable=SC1091 # written by packaging/windows/CMakeLists.txt
    . "$build/packaging/package-info.sh"
    local name=brindlewick-$version-$arch
    local out=$build/packages
    local stage=$out/$name
    rm -rf "$out"
    mkdir -p "$out"

    echo "== $name: staging the install"
    cmake --install "$build" --prefix "$stage" >/dev/null
    local programs=()
    while IFS= read -r program; do
        [ -n "$program" ] && programs+=("$program")
    done <"$build/packaging/programs.txt"

    echo "== $name: zip"
    (cd "$out" && zip -qr -X "$name.zip" "$name")

    echo "== $name: MSI"
    local shortcut=()
    if [[ " ${programs[*]} " == *" brindlewick.exe "* ]]; then
        shortcut=(--shortcut "$bindir/brindlewick.exe" Brindlewick)
    fi
    python3 "$here/make-wxs.py" "$stage" "$arch" "$version" "$out/$name.wxs" \
        --icon "$build/res/brindlewick.ico" "${shortcut[@]}"
    wixl -a "$arch" -o "$out/$name.msi" "$out/$name.wxs"
    ls -l "$out/$name.zip" "$out/$name.msi"

    [ -n "$check" ] || return 0
    check_packages "$build" "$out" "$name" "$bindir" "$docdir" "${programs[@]}"
}

check_packages() {
    local build=$1 out=$2 name=$3 bindir=$4 docdir=$5
    shift 5
    local stage=$out/$name
    local staged
    staged=$(files_under "$stage")
    echo "== $name: what the packages hold"
    while IFS= read -r file; do
        echo "    $file"
    done <<<"$staged"

    # Everything the build made is staged, and nothing else is a program.
    for program in "$@"; do
        [ -f "$stage/$bindir/$program" ] || fail "$program was built but not installed"
    done
    [ -f "$stage/$docdir/manual.html" ] || fail "no manual in the install"
    local expected_programs found_programs
    expected_programs=$(printf '%s\n' "$@" | sed "/^$/d; s|^|$bindir/|" | LC_ALL=C sort)
    found_programs=$(echo "$staged" | grep -i '\.exe$' || true)
    [ "$found_programs" = "$expected_programs" ] ||
        fail "the programs installed ($found_programs) are not those built ($expected_programs)"

    # The zip: the staged folder under its own name.
    local zipped
    zipped=$(unzip -Z1 "$out/$name.zip" | grep -v '/$' | sed "s|^$name/||" | LC_ALL=C sort)
    [ "$zipped" = "$staged" ] || fail "the zip holds other files than the install: $(diff <(echo "$staged") <(echo "$zipped"))"

    # The MSI: its file table, and its files extracted byte for byte.
    msiinfo export "$out/$name.msi" File | tail -n +4 | cut -f3 | LC_ALL=C sort >"$out/msi-names"
    echo "$staged" | xargs -n1 basename | LC_ALL=C sort | cmp -s - "$out/msi-names" ||
        fail "the MSI's file table is not the install: $(cat "$out/msi-names")"
    mkdir -p "$out/extracted"
    # From inside the folder: msiextract puts the Icon table's files in the current one.
    (cd "$out/extracted" && msiextract -C . "$out/$name.msi" >/dev/null)
    local extracted_root
    extracted_root=$(find "$out/extracted" -type d -name Brindlewick | head -n1)
    [ -n "$extracted_root" ] || fail "the MSI installs no Brindlewick folder"
    diff -r "$stage" "$extracted_root" >/dev/null || fail "the MSI's files differ from the install"
    # The program's own icon in Settings, Apps.
    msiinfo export "$out/$name.msi" Property | tr -d '\r' | grep -qx "ARPPRODUCTICON	brindlewick.ico" ||
        fail "no icon for the installed program"
    msiinfo extract "$out/$name.msi" Icon.brindlewick.ico 2>/dev/null | cmp -s - "$build/res/brindlewick.ico" ||
        fail "the installed program's icon is not the programs' icon"
    if [[ " $* " == *" brindlewick.exe "* ]]; then
        msiinfo export "$out/$name.msi" Shortcut | grep -q "^StartMenuEntry	ProgramMenuFolder	Brindlewick	" ||
            fail "no Start-menu entry for the window program"
    else
        [ "$(msiinfo export "$out/$name.msi" Shortcut | tail -n +4)" = "" ] ||
            fail "a Start-menu entry with no window program"
    fi

    # Installed and removed under Wine, in a prefix of the packages' own.
    local prefix=$out/wineprefix
    local msi_path=$out/$name.msi
    msi_path="Z:${msi_path//\//\\}"
    echo "== $name: installed under Wine"
    "$source_dir/cmake/wine-run.sh" "$prefix" msiexec /i "$msi_path" /qn || fail "msiexec /i failed ($?)"
    local program_files=$prefix/drive_c/"Program Files"
    # A 32-bit program goes to the 32-bit folder of a 64-bit system.
    if [ "$name" = "${name%-x64}" ] && [ -d "$prefix/drive_c/Program Files (x86)" ]; then
        program_files=$prefix/drive_c/"Program Files (x86)"
    fi
    local installed=$program_files/Brindlewick
    [ -d "$installed" ] || fail "nothing in $program_files/Brindlewick after the install"
    diff -r "$stage" "$installed" || fail "the installed files are not the staged ones"
    # Wine takes the user's Start menu for a machine-wide install; Windows the common one.
    local menus=("$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
        "$prefix/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
    local entries
    entries=$(find "${menus[@]}" -name 'Brindlewick.lnk' 2>/dev/null || true)
    if [[ " $* " == *" brindlewick.exe "* ]]; then
        [ -n "$entries" ] || fail "no Brindlewick entry in the Start menu after the install"
    fi
    # Listed with the installed programs (Settings, Apps; Wine's uninstaller).
    installed_programs() {
        "$source_dir/cmake/wine-run.sh" "$prefix" uninstaller --list 2>/dev/null | tr -d '\r'
    }
    installed_programs | grep -q '|||Brindlewick$' || fail "not among the installed programs after the install"
    echo "== $name: removed under Wine"
    "$source_dir/cmake/wine-run.sh" "$prefix" msiexec /x "$msi_path" /qn || fail "msiexec /x failed ($?)"
    [ ! -e "$installed" ] || fail "left behind after the removal: $(find "$installed")"
    entries=$(find "${menus[@]}" -name 'Brindlewick.lnk' 2>/dev/null || true)
    [ -z "$entries" ] || fail "the Start-menu entry is left after the removal"
    ! installed_programs | grep -q '|||Brindlewick$' || fail "still among the installed programs after the removal"
    echo "== $name: packages checked"
}

for build in "$@"; do
    package "$build"
done
