#!/bin/bash
# The command line one way: every --json output of ostrane-cli comes from one writer (members
# in their order, spaced as {"key": value, "key": [a, b]}, objects inside the same way), and
# hmr-sim reads its options with the shared reader and refuses as it does.
# Usage: cli_one_way.sh OSTRANE_CLI HMR_SIM
set -u
cli=$1
sim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/program-checks.sh"
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini" XDG_STATE_HOME="$work/state"

# Two wells with depths and a few points each.
two_wells "$cli"

# layout NAME FIRST_KEY: each line of $out is JSON in the writer's layout, and the first
# member of the first line is FIRST_KEY.
layout() {
    local line
    [ -n "$out" ] || fail "$1: no output"
    while IFS= read -r line; do
        jq -e . > /dev/null 2>&1 <<<"$line" || fail "$1: not JSON: $line"
        # Outside strings: no key without a space after its colon, no member without one
        # after its comma (numbers inside an inner list stay compact).
        local bare
        bare=$(sed 's/"[^"]*"/S/g' <<<"$line")
        grep -Eq ':[^ ]|,S' <<<"$bare" && fail "$1: not the writer's layout: $line"
    done <<<"$out"
    [[ $(head -n 1 <<<"$out") == *"{\"$2\": "* ]] || fail "$1: does not begin with $2: $out"
}
expect_exit 0 "$cli" summary a.vnl --json
layout summary points
grep -q '"direction": {"average": ' <<<"$out" || fail "summary: nested object: $out"
expect_exit 0 "$cli" graph a.vnl rose.png --rose --json
layout "graph --rose" sectorDegrees
grep -q '"sectors": \[{"from": 0, "to": 15, ' <<<"$out" || fail "rose sectors: $out"
expect_exit 0 "$cli" profile a.vnl b.vnl --json
layout profile file
[ "$(jq length <<<"$out")" -eq 2 ] || fail "profile: $out"
expect_exit 0 "$cli" info a.vnl --json
out=$(tr -d '\n' <<<"$out") layout info wellName
expect_exit 0 "$cli" track test1 test2 --json
layout track method
expect_exit 0 "$cli" devices --json
[ -z "$out" ] || layout devices kind

# hmr-sim: its help on standard output when asked for (on standard error after a refusal),
# its version, refusals in the shared reader's words, exit code 2.
expect_exit 0 "$sim" --help
grep -q "^Usage: hmr-sim \[--heading DEG\]" <<<"$out" || fail "help: $out"
grep -q "^  --exit-after S " <<<"$out" || fail "help without the options: $out"
expect_exit 0 "$sim" --version
grep -qx "hmr-sim [0-9]*\.[0-9]*\.[0-9]*" <<<"$out" || fail "version: $out"
while IFS='|' read -r args message; do
    # shellcheck disable=SC2086
    expect_exit 2 "$sim" $args
    grep -qxF "hmr-sim: $message" <<<"$(head -n 1 <<<"$err")" || fail "hmr-sim $args: $err"
    grep -q "^Usage: hmr-sim" <<<"$err" || fail "hmr-sim $args: no usage: $err"
done << 'ROWS'
--bogus|unknown option --bogus
--heading north|option --heading: degrees expected, not 'north'
--rate|option --rate needs a value
--rate inf|option --rate: lines per second expected, not 'inf'
stray|unexpected argument 'stray'
--rate 0|the rate must lie in (0, 1000]
ROWS
expect_exit 0 "$sim" --heading -10.5 --turn -3 --rate 50 --exit-after 0.2
[[ $out == /dev/pts/* ]] || fail "hmr-sim did not print its terminal: $out"
echo "cli_one_way: one JSON layout, one option reader"
