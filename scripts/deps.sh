#!/usr/bin/env bash
# Installs what Brindlewick needs on Debian 12, by what it is for:
#
#   scripts/deps.sh run       building and running both programs (scripts/run.sh)
#   scripts/deps.sh package   that, and making the Debian package
#   scripts/deps.sh [test]    that, and everything the tests, the package
#                             check and the benchmarks use (scripts/test.sh)
#
# Only packages that are missing are installed. This is the one list.
set -euo pipefail

# Building and running.
run=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
    # the icons rendered from their drawing, the manual pages compressed (at build time)
    librsvg2-bin gzip
    # the translations' catalogues compiled (msgfmt, at build time)
    gettext
    # the window: X11 and Wayland platform plugins, the SVG icons, its font
    qt6-qpa-plugins qt6-wayland libqt6svg6 fonts-dejavu-core
)
# Making the Debian package (cpack: dpkg-shlibdeps and file).
package=(dpkg-dev file)
# Everything else the tests use.
test=(
    libgtest-dev
    # the check of the layers' includes
    python3
    # failure injection, sanitizers and fuzzing, windows without a display
    strace util-linux e2fsprogs clang-14 libclang-rt-14-dev
    xvfb xauth x11-utils xdotool imagemagick trayer xclip
    # a real X session manager, to end the window program's session (xsm)
    x11-session-utils
    # screen readers' view over AT-SPI; Qt's translations; the desktop font through qt6ct
    at-spi2-core python3-pyatspi dbus-daemon qt6-translations-l10n qt6ct openbox
    # the desktop's own file dialog: GTK's, through Qt's platform theme
    qt6-gtk-platformtheme
    # an ISO-8859-1 locale, and those of the translations, made by localedef from their sources
    locales
    # the window's app id on a real Wayland compositor
    sway
    # other filesystems: images, FUSE drivers, sshfs with its own sshd, ACLs
    dosfstools fusefat exfatprogs exfat-fuse ntfs-3g fuse3 sshfs openssh-server openssh-client acl attr
    # the package's checks
    desktop-file-utils appstream lintian man-db
    # a launch of the desktop entry as file managers do it (gio launch)
    libglib2.0-bin
    # the Windows programs: cross-compilers (the posix thread model, for
    # std::thread) and Wine to run their tests; wine32 is of the i386
    # architecture, added below
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386 googletest
    # their icon file, made from the drawing at build time; their packages:
    # the MSI (wixl, msiinfo) and the portable zip
    icoutils msitools wixl zip unzip
    # the window program's check: a file manager's drop (XDND), built there
    libx11-dev
    # benchmarks (not run by CI): GNU time for bench/cli_bench.sh; ccrypt,
    # its reference for many files in one call
    time ccrypt
)

case "${1:-test}" in
    run) packages=("${run[@]}") ;;
    package) packages=("${run[@]}" "${package[@]}") ;;
    test) packages=("${run[@]}" "${package[@]}" "${test[@]}") ;;
    *)
        echo "usage: $0 [run|package|test]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
