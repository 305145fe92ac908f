#!/bin/bash
# The files beside a recording and a well (a recording's compass record, a well's summary
# period file) that are not small regular files: a FIFO nobody writes, a link to /dev/zero, a
# huge file, a folder, a damaged line. Every command that needs one refuses it at once, naming
# it, within 10 s (a hang is killed by timeout and fails); a command that does not need it
# runs; the files stay byte for byte.
# Usage: cli_side_files.sh OSTRANE_CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/program-checks.sh"
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini" XDG_STATE_HOME="$work/state"
printf '[Simulator]\nSeed=424242\nFlowSpeed=160\nFlowDirection=250\nParticles=100\n' > profile.ini

# refused ARGS...: ostrane-cli refuses (exit 2) within 10 s of its start.
refused() { expect_exit 2 timeout -k 2 10 "$cli" "$@"; }
# runs ARGS...: ostrane-cli does its work (a measuring run under the sanitizers takes a while).
runs() { expect_exit 0 timeout -k 2 300 "$cli" "$@"; }
# fingerprint PATH...: the kinds, sizes and contents of the paths.
fingerprint() {
    find "$@" -printf '%p %y %s\n' | sort
    find "$@" -type f -size -64M -exec md5sum {} + | sort
}
# make_bad KIND PATH: PATH becomes a side file of that kind.
make_bad() {
    rm -rf "$2"
    case $1 in
    fifo) mkfifo "$2" ;;
    zero) ln -s /dev/zero "$2" ;;
    huge) truncate -s 280M "$2" ;;
    folder) mkdir "$2" ;;
    damaged) printf 'Ostrane compass 1\n0 9O.00\n' > "$2" ;;
    header) printf 'Ostrane compass 1\n' > "$2" ;;
    esac
}

runs grab --card 1 --frames 40 --out rec

# The compass record: measure --replay refuses it, makes no well; --azimuth needs none.
for kind in fifo zero huge folder damaged header; do
    rm -rf r && cp -r rec r
    make_bad $kind r/compass.txt
    before=$(fingerprint r)
    refused measure --replay r --out w.vnl
    echo "$err" | grep -q "r/compass.txt" || fail "compass record $kind: $err"
    [ -e w.vnl ] && fail "compass record $kind: a well was made"
    [ "$(fingerprint r)" = "$before" ] || fail "compass record $kind: the recording changed"
done
runs measure --replay r --azimuth 0 --out w.vnl
[ "$(fingerprint r)" = "$before" ] || fail "--azimuth: the recording changed"

# The summary period: summary, graph --rose and profile refuse it (profile leaves that well
# out and lists the other); the whole log's summary and the graph need none.
runs new W.vnl --name W --depth "12 m"
runs measure --replay rec --azimuth 0 --out W.vnl
runs new V.vnl --name V --depth "20 m"
runs measure --replay rec --azimuth 0 --out V.vnl
for kind in fifo zero huge folder; do
    make_bad $kind W.VTP
    before=$(fingerprint W.vnl V.vnl W.VTP)
    refused summary W.vnl
    echo "$err" | grep -q "W.VTP" || fail "summary, period $kind: $err"
    refused graph W.vnl rose.png --rose
    echo "$err" | grep -q "W.VTP" || fail "graph --rose, period $kind: $err"
    refused profile W.vnl
    echo "$err" | grep -q "W.VTP" || fail "profile, period $kind: $err"
    runs profile W.vnl V.vnl --json
    echo "$err" | grep -q "W.VTP" || fail "profile of two, period $kind: $err"
    [ "$(echo "$out" | jq length)" -eq 1 ] || fail "profile of two, period $kind: $out"
    runs summary W.vnl --whole-log
    runs graph W.vnl graph.png
    [ "$(fingerprint W.vnl V.vnl W.VTP)" = "$before" ] || fail "period $kind: a file changed"
done
echo "PASS"
