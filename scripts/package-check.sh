#!/usr/bin/env bash
# Builds the Debian package, has lintian check it against Debian's rules,
# installs it with apt-get, checks that its files are where the desktop and
# man look for them and that both programs start, and removes it again.
# Installing needs root (the CI machine is disposable); otherwise only the
# package is built and inspected. BRINDLEWICK_DEB_BUILD names the build
# folder (build-deb by default). JOBS=N limits the parallel jobs of the
# build (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh

build=${BRINDLEWICK_DEB_BUILD:-build-deb}

fail() {
    echo "package-check: FAILED: $*" >&2
    exit 1
}

# Debian's own build flags, hardening included, as a Debian build sets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRINDLEWICK_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j "$jobs"
# The app id and the version, as the build has them (id=..., version=...).
# shellcheck source=/dev/null
. "$build/package-info.sh"
[ -n "${id:-}" ] && [ -n "${version:-}" ] || fail "$build/package-info.sh names no id and version"
# What Debian's dh_strip removes beside the symbols (cpack strips those).
objcopy --remove-section=.comment --remove-section=.note "$build/ui/brindlewick" "$build/ui/brindlewick.stripped"
objcopy --remove-section=.comment --remove-section=.note "$build/cli/brindlewick-cli" "$build/cli/brindlewick-cli.stripped"
mv "$build/ui/brindlewick.stripped" "$build/ui/brindlewick"
mv "$build/cli/brindlewick-cli.stripped" "$build/cli/brindlewick-cli"
rm -f "$build"/brindlewick_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/brindlewick_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single brindlewick_*.deb"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = brindlewick ] || fail "the package is not named brindlewick"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
dpkg-deb -f "$deb" Maintainer | grep -q '@example\.invalid>$' || fail "the maintainer is not under example.invalid"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 libqt6svg6; do
    grep -q "$library" <<<"$depends" || fail "Depends lacks $library (shlibdeps): $depends"
done
grep -q 'qt6-base-abi (= ' <<<"$depends" || fail "Depends lacks the Qt version the window was built with (shlibdeps): $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = xdg-utils ] || fail "the package does not recommend xdg-utils (F1)"
echo "package-check: $deb: version $version, depends on $depends"

# Every error and warning fails, and so does any note at all; the package
# ships no overrides.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/deps.sh installs it)"
lintian --fail-on error,warning --display-info "$deb" >"$build/lintian.log" || { cat "$build/lintian.log"; fail "lintian reports errors or warnings"; }
! grep -E '^[EWIPX]: ' "$build/lintian.log" || fail "lintian has more to say"

icons=()
for size in 16 32 48 64 128 256; do
    icons+=("/usr/share/icons/hicolor/${size}x$size/apps/$id.png")
done
files=(/usr/bin/brindlewick /usr/bin/brindlewick-cli
    "/usr/share/applications/$id.desktop" "/usr/share/metainfo/$id.metainfo.xml"
    "/usr/share/kio/servicemenus/$id.desktop" "/usr/share/nemo/actions/$id.nemo_action"
    "${icons[@]}" "/usr/share/icons/hicolor/scalable/apps/$id.svg"
    /usr/share/man/man1/brindlewick.1.gz /usr/share/man/man1/brindlewick-cli.1.gz
    /usr/share/bash-completion/completions/brindlewick /usr/share/bash-completion/completions/brindlewick-cli
    /usr/share/doc/brindlewick/copyright /usr/share/doc/brindlewick/changelog.gz
    /usr/share/doc/brindlewick/manual.html /usr/share/doc-base/brindlewick
    /usr/share/locale/{de,ja,ar}/LC_MESSAGES/brindlewick.mo)
listing=$(dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }')
for path in "${files[@]}"; do
    grep -qxF "$path" <<<"$listing" || fail "the package lacks $path"
done
# KIO runs a service menu without the executable bit only when root owns it.
dpkg-deb -c "$deb" | grep -qE "^-rw-r--r-- root/root .* \./usr/share/kio/servicemenus/$id\.desktop$" \
    || fail "the service menu is not a plain file of root's: $(dpkg-deb -c "$deb" | grep servicemenus)"

if [ "$(id -u)" -ne 0 ]; then
    echo "package-check: SKIPPED installing $deb: apt-get install needs root"
    exit 0
fi
if dpkg-query -W -f='${Status}' brindlewick 2>/dev/null | grep -q 'install ok installed'; then
    echo "package-check: SKIPPED installing $deb: a brindlewick package is already installed here"
    exit 0
fi

scratch=$(mktemp -d)
cleanup() {
    rm -rf "$scratch"
    if dpkg-query -W -f='${Status}' brindlewick 2>/dev/null | grep -q 'install ok installed'; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -q brindlewick >/dev/null
    fi
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb"

for path in "${files[@]}"; do
    [ -f "$path" ] || fail "$path is not installed"
    dpkg -S "$path" >/dev/null || fail "$path does not belong to the package"
done
desktop-file-validate /usr/share/applications/$id.desktop
packaging/check.sh servicemenu "/usr/share/kio/servicemenus/$id.desktop" >"$scratch/servicemenu" 2>&1 \
    || fail "the installed service menu: $(cat "$scratch/servicemenu")"
packaging/check.sh nemo "/usr/share/nemo/actions/$id.nemo_action" || fail "the installed Nemo action"
# Pedantic too; only the .invalid id's note ("cid-maybe-not-rdns") may show.
packaging/check.sh metainfo "/usr/share/metainfo/$id.metainfo.xml" /usr/share/doc/brindlewick/copyright \
    packaging/changelog >"$scratch/appstream" 2>&1 || fail "the installed metainfo: $(cat "$scratch/appstream")"
for page in brindlewick brindlewick-cli; do
    [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man does not find $page(1)"
    man "$page" 2>&1 >/dev/null | grep . && fail "man $page: warnings"
done
for file in "${icons[@]}"; do
    size=${file#/usr/share/icons/hicolor/}
    size=${size%%x*}
    file "$file" | grep -q "PNG image data, $size x $size" || fail "$file is not $size x $size: $(file -b "$file")"
done
# The installed completion, in a real bash, against the installed programs.
bash tests/cli/completion-check.sh /usr/share/bash-completion/completions /usr/bin/brindlewick-cli \
    /usr/bin/brindlewick >"$scratch/completion" || fail "bash completion: $(cat "$scratch/completion")"
! ldd /usr/bin/brindlewick /usr/bin/brindlewick-cli | grep -q 'not found' || fail "a library is missing"

# The window program starts and keeps running until timeout ends it (124);
# its settings go to a scratch folder, not the developer's.
mkdir -p "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
session=(env -i PATH=/usr/bin:/bin HOME="$scratch" XDG_CONFIG_HOME="$scratch/config"
    XDG_RUNTIME_DIR="$scratch/runtime" LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen)
status=0
(cd "$scratch" && "${session[@]}" timeout 3 brindlewick) || status=$?
[ "$status" -eq 124 ] || fail "the installed brindlewick did not keep running (exit status $status)"

# Whether the running window has chosen the file within five seconds.
chosen() {
    for _ in $(seq 50); do
        grep -qxF "Path=$1" "$scratch/config/brindlewick.INI" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# A start while it runs hands its file to the running window and ends.
(cd "$scratch" && exec "${session[@]}" timeout 20 brindlewick) &
first=$!
# Running once it holds its lock (the socket of the run above is still there).
for _ in $(seq 100); do
    flock --nonblock "$scratch/runtime/brindlewick.lock" true 2>/dev/null || break
    sleep 0.1
done
printf 'opened\n' >"$scratch/opened.txt"
(cd "$scratch" && "${session[@]}" timeout 5 brindlewick opened.txt) \
    || fail "a second start of the installed brindlewick did not hand over its file"
chosen "$scratch/opened.txt" || fail "the running brindlewick did not choose the file of a second start"
# "Open With" as a file manager does it: GIO's launcher runs the desktop
# entry's Exec line with the file, whose name has a space, for %f.
printf 'opened\n' >"$scratch/opened with.txt"
"${session[@]}" gio launch /usr/share/applications/$id.desktop "$scratch/opened with.txt" \
    || fail "gio could not launch the desktop entry"
chosen "$scratch/opened with.txt" \
    || fail "a launch of the desktop entry with a file did not choose it in the running brindlewick"
kill "$first"
wait "$first" || true

[ "$(brindlewick-cli --version)" = "brindlewick-cli $version" ] || fail "brindlewick-cli --version"
printf 'plain text\n' >"$scratch/file"
echo secret | brindlewick-cli --password-file=- "$scratch/file"
! grep -q 'plain text' "$scratch/file" || fail "brindlewick-cli did not change the file"
echo secret | brindlewick-cli --password-file=- "$scratch/file"
[ "$(cat "$scratch/file")" = 'plain text' ] || fail "brindlewick-cli did not restore the file"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -q brindlewick
[ ! -e /usr/bin/brindlewick ] || fail "/usr/bin/brindlewick is still there after the removal"
echo "package-check: installed, started and removed $deb"
