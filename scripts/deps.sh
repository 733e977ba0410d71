#!/usr/bin/env bash
# Installs what building, running and testing Brindlewick needs on Debian 12.
# Only packages that are missing are installed.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-qpa-plugins libqt6svg6 fonts-dejavu-core
    libgtest-dev
    # tests: the check of the layers' includes
    python3
    # tests: failure injection, sanitizers and fuzzing, windows without a display
    strace util-linux e2fsprogs clang-14 libclang-rt-14-dev
    xvfb xauth x11-utils xdotool imagemagick trayer xclip
    # tests: screen readers' view over AT-SPI; Qt's translations; the desktop font through qt6ct
    at-spi2-core python3-pyatspi dbus-daemon qt6-translations-l10n qt6ct openbox
    # tests: an ISO-8859-1 locale made by localedef from its sources
    locales
    # tests: the window's app id on a real Wayland compositor
    sway qt6-wayland
    # tests on other filesystems: images, FUSE drivers, sshfs with its own sshd, ACLs
    dosfstools fusefat exfatprogs exfat-fuse ntfs-3g fuse3 sshfs openssh-server openssh-client acl attr
    # packaging: icons rendered from their drawing, compressed docs; checks
    librsvg2-bin gzip
    desktop-file-utils appstream dpkg-dev file lintian man-db
    # packaging: a launch of the desktop entry as file managers do it (gio launch)
    libglib2.0-bin
    # the Windows programs: cross-compilers (the posix thread model, for
    # std::thread) and Wine to run their tests; wine32 is of the i386
    # architecture, added below
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386 googletest
    # benchmarks (not run by CI): GNU time for bench/cli_bench.sh; ccrypt,
    # its reference for many files in one call
    time ccrypt
)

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
