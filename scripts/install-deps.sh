#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Zorvik need, when any is
# missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format-14 clang-tidy-14
    libgtk2.0-dev libgdk-pixbuf2.0-bin libsqlite3-dev libsqlite3-0 sqlite3 libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils x11-xserver-utils openbox xdotool xsel wmctrl imagemagick python3-xlib
    fonts-ipafont-gothic fonts-dejavu-core faketime poppler-utils stress-ng
    desktop-file-utils appstream librsvg2-bin
    clang-14 libclang-rt-14-dev
    dbus at-spi2-core libatk-adaptor libgail-common gir1.2-atspi-2.0 python3-gi
    ibus ibus-anthy ibus-gtk dbus-x11
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
