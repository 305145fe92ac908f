#!/bin/bash
# No output replaces an input: every command of ostrane-cli that writes a file refuses to
# write it over a well, a recording or a file the same command reads (exit 2, the file named),
# and leaves every such file byte for byte; an older output of the same kind (a picture, a
# page, a table) is replaced as before.
# Usage: cli_outputs.sh OSTRANE_CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/program-checks.sh"
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini" XDG_STATE_HOME="$work/state"

# Two wells with a depth and a few points each, and a short recording of the scene.
two_wells "$cli"
expect_exit 0 "$cli" grab --card 1 --frames 3 --out rec
frame=$(ls rec/frame*.bmp | head -n 1)
[ -s rec/index.txt ] && [ -n "$frame" ] || fail "no recording: $(ls rec)"
echo "Azimuth 12.5" > rec/compass.txt
ln -s a.vnl a-link.png  # another name for a well
ln a.vnl a-hard.csv     # the same file under a name of an output's kind
ln -s rec recording-link

# The files no output may change, as checksums.
kept=(a.vnl b.vnl rec/*)
sums=$(md5sum "${kept[@]}")

# Each row: the file named in the refusal | the command.
while IFS='|' read -r named args; do
    # shellcheck disable=SC2086
    expect_exit 2 "$cli" $args
    grep -qF -- "will not write $named" <<<"$err" || fail "$args: refusal without the file: $err"
    [ "$(md5sum "${kept[@]}")" = "$sums" ] || fail "$args changed a well or the recording"
    [ -z "$out" ] || fail "$args printed before refusing: $out"
done << ROWS
a.vnl|graph a.vnl a.vnl
b.vnl|graph a.vnl b.vnl
a-link.png|graph a.vnl a-link.png
a-link.png|graph b.vnl a-link.png --rose --json
rec/index.txt|graph a.vnl rec/index.txt --rose
a.vnl|summary a.vnl --page a.vnl
b.vnl|summary a.vnl --json --page b.vnl
$frame|summary a.vnl --page $frame
b.vnl|profile a.vnl b.vnl --out b.vnl
b.vnl|profile a.vnl --json --out b.vnl
rec/compass.txt|profile a.vnl --out rec/compass.txt
a.vnl|export a.vnl a.vnl
b.vnl|export a.vnl b.vnl --csv
a-hard.csv|export a.vnl a-hard.csv --csv
rec|grab --card 1 --frames 2 --out rec
recording-link|grab --card 1 --frames 2 --out recording-link
$frame|track $frame test2 --image $frame
a-link.png|track test1 test2 --image a-link.png
ROWS

# Outputs of their own kind are replaced, as ever, and a new folder takes a new recording.
for round in 1 2; do
    expect_exit 0 "$cli" graph a.vnl graph.png
    expect_exit 0 "$cli" graph a.vnl rose.png --rose
    expect_exit 0 "$cli" summary a.vnl --page page.pdf
    expect_exit 0 "$cli" profile a.vnl b.vnl --out profile.png
    expect_exit 0 "$cli" export a.vnl table.csv --csv
    expect_exit 0 "$cli" export a.vnl a.log
done
expect_exit 0 "$cli" grab --card 1 --frames 2 --out rec2
[ "$(md5sum "${kept[@]}")" = "$sums" ] || fail "an allowed output changed a well or the recording"
echo "cli_outputs: no output replaced a well, a recording or an input"
