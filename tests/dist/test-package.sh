#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack into a temporary folder, checked by
# lintian, desktop-file-validate and appstreamcli where they are installed, unpacked with
# dpkg-deb, and the unpacked program converts the example it ships, byte for byte as the program
# of the build tree does, writing nothing beside itself; its batch loads no window library, and a
# start with a display loads the window module from the package.
#   test-package.sh BUILD_DIR VERSION SANITIZED
# Exit status 77 (skipped, the reason printed) without cpack, dpkg-deb or dpkg-shlibdeps, and in
# a sanitizer build, whose programs are not for shipping.
set -euo pipefail

build=$1
version=$2
sanitized=$3

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ "$sanitized" = 1 ] && skip "a sanitizer build is not packaged"
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The package.
(cd "$build" && cpack -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1) || {
    cat "$tmp/cpack.log"
    fail "cpack could not build the package"
}
deb=$tmp/pkg/zurezere_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $(basename "$deb") in: $(ls "$tmp/pkg")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zurezere ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the project has $version"
for dependency in libqt6widgets6 libzip4 libexpat1 qt6-qpa-plugins; do
    field Depends | grep -q "$dependency" || fail "Depends lacks $dependency: $(field Depends)"
done
field Depends | grep -q libreoffice && fail "LibreOffice is a recommendation, not a dependency"
field Recommends | grep -q libreoffice-calc || fail "Recommends: $(field Recommends)"
[ -n "$(field Section)" ] && [ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] ||
    fail "Section, Maintainer and Description are required"

if command -v lintian >/dev/null; then
    # Errors fail the test; warnings and hints are shown.
    lintian_status=0
    lintian_output=$(lintian --fail-on error --tag-display-limit 0 --display-info "$deb" 2>&1) ||
        lintian_status=$?
    echo "lintian $(basename "$deb"), status $lintian_status:"
    grep -v 'running with root privileges' <<<"$lintian_output" || true
    [ "$lintian_status" = 0 ] || fail "lintian reports errors"
else
    echo "lintian is not installed: not run"
fi

# What it installs.
root=$tmp/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/zurezere usr/bin/zurezere-cells; do
    [ -x "$root/$file" ] || fail "$file is missing or not executable"
done
# The window, which the program loads from its installation's library folder.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
module=usr/lib/$multiarch/zurezere/zurezere-window.so
modules=$(cd "$root" && find . -name 'zurezere-window*' | sed 's|^\./||')
[ "$modules" = "$module" ] || fail "the window module is not (only) $module: ${modules:-none}"
[ "$(stat -c %a "$root/$module")" = 644 ] || fail "$module has the mode $(stat -c %a "$root/$module")"
desktop=$root/usr/share/applications/de.zuv.zurezere.desktop
for file in "$desktop" usr/share/metainfo/de.zuv.zurezere.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/de.zuv.zurezere.svg usr/share/man/man1/zurezere.1.gz \
    usr/share/man/man1/zurezere-cells.1.gz usr/share/doc/zurezere/copyright; do
    case $file in /*) ;; *) file=$root/$file ;; esac
    [ -s "$file" ] || fail "${file#"$root"/} is missing"
done
# A desktop start opens the workbook in the window instead of the batch, which saves unasked.
grep -qx 'Exec=zurezere --open %f' "$desktop" || fail "Exec line: $(grep '^Exec=' "$desktop")"
grep -q '^MimeType=.*application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;' "$desktop" ||
    fail "the desktop entry does not offer itself for .xlsx"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
    echo "desktop-file-validate is not installed: not run"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
else
    echo "appstreamcli is not installed: not run"
fi

# The unpacked program converts the shipped example headless, as the build tree's program does.
home=$tmp/home
mkdir -p "$home/cfg" "$tmp/work"
cp "$root/usr/share/doc/zurezere/examples/Preisliste.xlsx" "$tmp/work/"
run() {
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/cfg" XDG_DATA_HOME="$home/data" \
        QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANG=C.UTF-8 "$@"
}
status=0
run "$root/usr/bin/zurezere" "InFile=$tmp/work/Preisliste.xlsx" "OutDir=$tmp/installed" ||
    status=$?
[ "$status" = 0 ] || fail "the unpacked program ended with status $status"
run "$build/src/zurezere" "InFile=$tmp/work/Preisliste.xlsx" "OutDir=$tmp/built" ||
    fail "the build tree's program failed"
for name in ZUREZERE.001 ZUREZERE.WRG ZUREZERE.RAB DATPREIS.001; do
    [ -s "$tmp/installed/$name" ] || fail "$name was not written"
    cmp "$tmp/installed/$name" "$tmp/built/$name" || fail "$name differs from the build tree's"
done
[ -s "$tmp/installed/ZUREZERE_Preisliste.xlsx.zip" ] || fail "the archive was not written"

# A batch loads none of the window's libraries; with a display (never connected to: the window's
# first show runs the batch and ends) the program loads its window from the package.
loaded() { grep -h -o "calling init: [^ ]*" "$tmp"/ld.* | sed 's/^calling init: //' | sort -u; }
run LD_DEBUG=libs "LD_DEBUG_OUTPUT=$tmp/ld" "$root/usr/bin/zurezere" "InFile=$tmp/work/Preisliste.xlsx" \
    "OutDir=$tmp/batch" || fail "the unpacked program's batch failed"
loaded | grep -q libQt6Core || fail "LD_DEBUG reported no library"
for library in libQt6Widgets libQt6Gui zurezere-window; do
    ! loaded | grep -q "$library" || fail "the batch loaded $library"
done
rm -f "$tmp"/ld.*
run LD_DEBUG=libs "LD_DEBUG_OUTPUT=$tmp/ld" QT_QPA_PLATFORM= DISPLAY=:9999 "$root/usr/bin/zurezere" \
    -platform offscreen "InFile=$tmp/work/Preisliste.xlsx" "OutDir=$tmp/window" ||
    fail "the unpacked program's window ended with status $?"
loaded | grep -qx "$root/$module" || fail "the window did not load $module: $(loaded)"
for name in ZUREZERE.001 ZUREZERE.WRG ZUREZERE.RAB DATPREIS.001; do
    cmp "$tmp/window/$name" "$tmp/built/$name" || fail "$name of the window differs from the build tree's"
done

# The installed program logs into the user's data folder, never beside itself.
logs=("$home"/data/zurezere/log/*.log)
[ -f "${logs[0]}" ] || fail "no log in the per-user data folder: $(find "$home" -type f)"
grep -q "Startup:$root/usr/bin/zurezere  Version:$version" "${logs[0]}" || fail "no Startup line in the log"
beside=$(cd "$root/usr/bin" && ls -A)
[ "$beside" = "$(printf 'zurezere\nzurezere-cells')" ] || fail "written beside the program: $beside"

[ "$(run "$root/usr/bin/zurezere" --version)" = "zurezere (ZUREZERE 4.0 Konverter) $version" ] ||
    fail "--version: $(run "$root/usr/bin/zurezere" --version)"
cells=$(run "$root/usr/bin/zurezere-cells" "$tmp/work/Preisliste.xlsx") || fail "zurezere-cells failed"
[[ $cells == $'A1\tArtikel-Nr.\n'* ]] || fail "zurezere-cells: ${cells:0:80}"
echo "package $(basename "$deb") checked"
