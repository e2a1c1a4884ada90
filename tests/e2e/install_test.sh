#!/usr/bin/env bash
# Installs the build the way a user does, into prefixes of its own, checks the desktop
# integration with the freedesktop validators, then uninstalls and checks that the diary files in
# the program's folder are still there. Needs no display: nothing here starts the program.
set -euo pipefail

top="${ZORVIK_TEST_SOURCE:?}"
# The e2e prefix lies in the build tree, so the build tree is its parent.
build="${ZORVIK_BUILD_DIR:-$(dirname "${ZORVIK_E2E_PREFIX:?}")}"
app_id=io.github.zorvik.Zorvik
sizes=(16 32 48 64 72 96 128 256)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ -f "$build/CMakeCache.txt" ] || fail "no configured build tree at $build"
[ -f "$top/cmake/uninstall.cmake" ] || fail "ZORVIK_TEST_SOURCE ($top) is not the repository"
for tool in desktop-file-validate:desktop-file-utils appstreamcli:appstream; do
    command -v "${tool%%:*}" >/dev/null ||
        fail "${tool%%:*} is not installed (Debian package ${tool#*:})"
done

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
libdir=$(cached CMAKE_INSTALL_LIBDIR)
bindir=$(cached CMAKE_INSTALL_BINDIR)
datadir=$(cached CMAKE_INSTALL_DATADIR)
: "${libdir:=lib}" "${bindir:=bin}" "${datadir:=share}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log="$scratch/log"

# run WHAT COMMAND...: runs a step quietly, showing its output only when it fails.
run() {
    local what=$1
    shift
    "$@" >"$log" 2>&1 || {
        cat "$log" >&2
        fail "$what failed: $*"
    }
}

# value FILE KEY: the value of KEY in a desktop entry.
value() { sed -n "s/^$2=//p" "$1"; }

# png_header FILE: "width height colour-type" from the PNG signature and IHDR chunk.
png_header() {
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
    od -An -tu1 -j16 -N10 "$1" | awk '{
        print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4,
              $5 * 16777216 + $6 * 65536 + $7 * 256 + $8, $10 }'
}

# --- A staged install: DESTDIR is only where the files land, never part of what they say.
staged=/opt/zorvik-e2e-$$
run "staged install" env DESTDIR="$scratch/stage" cmake --install "$build" --prefix "$staged"
[ ! -e "$staged" ] || fail "a DESTDIR install wrote into $staged itself"
entry="$scratch/stage$staged/$datadir/applications/$app_id.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry after a staged install"
[ "$(value "$entry" Exec)" = "$staged/$libdir/zorvik/zorvik" ] ||
    fail "the staged entry's Exec is '$(value "$entry" Exec)', not the final program path"

# --- A user's install, into a prefix whose path needs quoting on the Exec line.
prefix="$scratch/home dir/.local"
run "install" cmake --install "$build" --prefix "$prefix"

program="$prefix/$libdir/zorvik/zorvik"
home=$(dirname "$program")
link="$prefix/$bindir/zorvik"
entry="$prefix/$datadir/applications/$app_id.desktop"
metainfo="$prefix/$datadir/metainfo/$app_id.metainfo.xml"
icons="$prefix/$datadir/icons/hicolor"

[[ -f $program && -x $program ]] || fail "the program is not installed at $program"
[ -L "$link" ] || fail "$link is not a symbolic link"
[ "$(readlink -f "$link")" = "$(readlink -f "$program")" ] ||
    fail "$link leads to '$(readlink -f "$link")', not to the program"

[ -f "$entry" ] || fail "no desktop entry at $entry"
run "desktop-file-validate" desktop-file-validate "$entry"
[ "$(value "$entry" Exec)" = "\"$program\"" ] ||
    fail "Exec is '$(value "$entry" Exec)', not the quoted path of the installed program"
[ "$(value "$entry" TryExec)" = "$program" ] || fail "TryExec is '$(value "$entry" TryExec)'"
[ "$(value "$entry" Icon)" = "$app_id" ] || fail "Icon is '$(value "$entry" Icon)', not $app_id"

for size in "${sizes[@]}"; do
    icon="$icons/${size}x$size/apps/$app_id.png"
    [ -f "$icon" ] || fail "no ${size}-pixel icon at $icon"
    header=$(png_header "$icon") || fail "$icon is not a PNG"
    # Colour type 6 is truecolour with alpha: 32-bit RGBA.
    [ "$header" = "$size $size 6" ] ||
        fail "$icon is not a $size x $size RGBA image (width, height, colour type: $header)"
done
svg="$icons/scalable/apps/$app_id.svg"
grep -qs '<svg' "$svg" || fail "no scalable icon at $svg"

[ -f "$metainfo" ] || fail "no AppStream metadata at $metainfo"
run "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
run "appstreamcli validate-tree" appstreamcli validate-tree --no-net "$prefix"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not launch $app_id.desktop"

# Uninstalling goes by the manifest: whatever the install put down must be listed in it.
manifest="$build/install_manifest.txt"
installed=$(find "$prefix" -type f -o -type l | sort)
[ "$installed" = "$(sort "$manifest")" ] ||
    fail "the install manifest does not list exactly the installed files:
$(diff <(echo "$installed") <(sort "$manifest") || true)"

# --- The diary survives a reinstall and an uninstall.
printf 'SQLite format 3\0 a diary\n' >"$home/Vekta.db"
printf '[Form1]\nLeft=10\n' >"$home/Zorvik.ini"
printf 'kept by the user\n' >"$home/notes.txt"
mkdir "$scratch/diary"
cp -p "$home/Vekta.db" "$home/Zorvik.ini" "$home/notes.txt" "$scratch/diary/"

run "reinstall" cmake --install "$build" --prefix "$prefix"
run "uninstall" cmake --build "$build" --target uninstall

while IFS= read -r file; do
    [[ ! -e $file && ! -L $file ]] || fail "uninstall left $file in place"
done <"$manifest"
for file in Vekta.db Zorvik.ini notes.txt; do
    [ -f "$home/$file" ] || fail "uninstall removed the diary's $file"
    cmp -s "$home/$file" "$scratch/diary/$file" || fail "uninstall changed the diary's $file"
done

# --- With no diary left in it, the program's folder goes too.
run "install again" cmake --install "$build" --prefix "$prefix"
rm "$home/Vekta.db" "$home/Zorvik.ini" "$home/notes.txt"
run "uninstall again" cmake --build "$build" --target uninstall
[ ! -e "$home" ] || fail "uninstall left the empty folder $home"
[[ ! -e $program && ! -L $link ]] || fail "the second uninstall left the program or link"

echo "install_test: passed"
