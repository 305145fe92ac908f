#!/bin/bash
# The Debian package made from this build tree (cpack -G DEB): every file a user needs is in
# it, owned by root and under /usr; its dependencies are the run-time libraries the programs
# link, and no development package; lintian finds no error; unpacked, its programs answer
# without a display; installed into a scratch root and removed again, it leaves no file.
# A package of the sanitised test tree also depends on the sanitizers' libraries: this checks
# the packaging, scripts/package makes the package to hand out.
# Usage: package.sh BUILD_DIR VERSION
set -u
build=$(realpath "$1")
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/program-checks.sh"

# gzip rather than xz: the same package, made in a fraction of the time.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" \
    -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip > "$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$work/out/ostrane_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/out")"

# The control fields.
info=$(dpkg-deb --info "$deb") || fail "dpkg-deb --info: $info"
for field in "Package: ostrane" "Version: $version" "Section: science" "Maintainer: "; do
    grep -q "^ $field" <<< "$info" || fail "no '$field' in the control fields: $info"
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
# Qt 6, QCustomPlot, FFTW (single precision), FreeImage, FFmpeg, libv4l2.
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqcustomplot \
    libfftw3-single3 libfreeimage3 'libavformat[0-9]' 'libavcodec[0-9]' \
    'libswscale[0-9]' 'libavutil[0-9]' libv4l-0 libc6 'libstdc\+\+6'; do
    grep -Eq "(^|[ ,|])$library" <<< "$depends" || fail "Depends names no $library: $depends"
done
if grep -Eo '[a-z0-9.+-]+-dev\b' <<< "$depends"; then
    fail "Depends names a development package: $depends"
fi

# The files: each one a user needs, all under /usr, all root's.
dpkg-deb --contents "$deb" > "$work/contents" || fail "dpkg-deb --contents"
awk '{ print $6 }' "$work/contents" | sed 's|^\./|/|' > "$work/paths"
for path in /usr/bin/ostrane /usr/bin/ostrane-cli /usr/bin/hmr-sim \
    /usr/share/ostrane/help/ostranehelp.pdf /usr/share/ostrane/help/manual.md \
    /usr/share/applications/ostrane.desktop /usr/share/mime/packages/ostrane-vnl.xml \
    /usr/share/icons/hicolor/64x64/apps/ostrane.png /usr/share/man/man1/ostrane.1.gz \
    /usr/share/man/man1/ostrane-cli.1.gz /usr/share/man/man1/hmr-sim.1.gz \
    /usr/share/bash-completion/completions/ostrane-cli /usr/share/doc/ostrane/copyright \
    /usr/share/doc/ostrane/changelog.gz; do
    grep -qx "$path" "$work/paths" || fail "$path is not in the package"
done
for folder in /usr/share/ostrane/help/pictures/ /usr/share/ostrane/help/images/; do
    grep -q "^$folder.*\.png$" "$work/paths" || fail "no picture of the manual in $folder"
done
outside=$(grep -v -e '^/$' -e '^/usr/' "$work/paths")
[ -z "$outside" ] || fail "files outside /usr: $outside"
owners=$(awk '$2 != "root/root" { print $2, $6 }' "$work/contents")
[ -z "$owners" ] || fail "files not owned by root: $owners"

# lintian, where Debian's is installed: no error.
if command -v lintian > /dev/null; then
    lintian --fail-on error --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1
    lintian_rc=$?
    echo "lintian: $(grep -c '^E:' "$work/lintian") errors, $(grep -c '^W:' "$work/lintian") warnings"
    cat "$work/lintian"
    [ $lintian_rc -eq 0 ] || fail "lintian found errors: $(grep '^E:' "$work/lintian")"
else
    echo "lintian is not installed: not run"
fi

# Unpacked, the programs run from the package's files and answer without a display.
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
bin=$work/unpacked/usr/bin
# FFmpeg and FreeImage are opened when first needed, never linked (a start loads neither of
# them): the Depends above names them by hand.
for program in ostrane ostrane-cli; do
    needed=$(readelf -d "$bin/$program" | grep NEEDED) || fail "readelf -d $program"
    linked=$(grep -E 'libav|libswscale|libfreeimage' <<< "$needed") &&
        fail "$program links what it should open when needed: $linked"
done
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
expect_exit 0 "${headless[@]}" "$bin/ostrane-cli" version
[ "$out" = "ostrane-cli $version" ] || fail "ostrane-cli version printed: $out"
expect_exit 0 "${headless[@]}" "$bin/ostrane-cli" --version
[ "$out" = "ostrane-cli $version" ] || fail "ostrane-cli --version printed: $out"
expect_exit 0 "${headless[@]}" "$bin/ostrane" --version
[ "$out" = "Ostrane $version" ] || fail "ostrane --version printed: $out"
expect_exit 0 "${headless[@]}" "$bin/ostrane" --help
grep -q -- '--demo' <<< "$out" || fail "ostrane --help names no --demo: $out"
[ "${HOME:-/}" != / ] && grep -qF "$HOME/" <<< "$out" && fail "ostrane --help shows this user's home folder: $out"
expect_exit 1 "${headless[@]}" "$bin/ostrane"
grep -q 'no display found' <<< "$err" || fail "ostrane without a display said: $err"
expect_exit 0 "$bin/hmr-sim" --version
[ "$out" = "hmr-sim $version" ] || fail "hmr-sim --version printed: $out"

# The manual pages come from the programs' help: each names the options of its program.
page() { gzip -dc "$work/unpacked/usr/share/man/man1/$1.1.gz"; }
page ostrane | grep -q 'demo' || fail "ostrane(1) names no --demo"
page hmr-sim | grep -q 'heading' || fail "hmr-sim(1) names no --heading"
cli_page=$(page ostrane-cli)
for command in $("$bin/ostrane-cli" --help | sed -n 's/^  \([a-z][a-z0-9-]*\).*/\1/p'); do
    grep -q "^\.SS $command$" <<< "$cli_page" || fail "ostrane-cli(1) tells nothing of $command"
done
grep -q 'replay' <<< "$cli_page" || fail "ostrane-cli(1) names no option of measure"

# Installed into a scratch root with dpkg and removed again: nothing stays behind.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --log=/dev/null --force-not-root --force-depends
    --force-script-chrootless)
"${dpkg_root[@]}" -i "$deb" > "$work/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$work/dpkg.log")"
expect_exit 0 "${headless[@]}" "$root/usr/bin/ostrane-cli" version
[ "$out" = "ostrane-cli $version" ] || fail "the installed ostrane-cli version printed: $out"
"${dpkg_root[@]}" --purge ostrane > "$work/dpkg.log" 2>&1 ||
    fail "dpkg --purge: $(cat "$work/dpkg.log")"
left=$(find "$root" -mindepth 1 -path "$root/var" -prune -o -print)
[ -z "$left" ] || fail "removing the package left: $left"
echo "package: checks hold"
