#!/bin/bash
# Runs a program as a CTest entry and passes only when it ends with exactly the exit code
# given, writes no sanitizer report and (with --stdout-has) prints the text given.
# Usage: expect-exit.sh CODE [--stdout-has TEXT] -- PROGRAM [ARGS...]
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/program-checks.sh"
code=$1
shift
want=
if [ "$1" = --stdout-has ]; then
    want=$2
    shift 2
fi
[ "$1" = -- ] || fail "usage: expect-exit.sh CODE [--stdout-has TEXT] -- PROGRAM [ARGS...]"
shift
expect_exit "$code" "$@"
printf '%s\n' "$out"
if [ -n "$want" ]; then
    grep -qF -- "$want" "$work/stdout" || fail "$*: the output lacks: $want"
fi
echo PASS
