#!/bin/bash
# scripts/structure: the graph library of this tree has no include cycle among its components,
# and a cycle planted in a small tree is found, named and fails only for a library held to it.
# Usage: structure.sh STRUCTURE
set -u
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

out=$("$script" graph) || fail "this tree's graph library has a cycle: $out"

mkdir -p "$work/scripts" "$work/client/graph/core" "$work/client/video"
cp "$script" "$work/scripts/structure"
printf '#include "graph/core/B.h"\n' > "$work/client/graph/core/A.h"
printf '#include "graph/core/C.h"\n' > "$work/client/graph/core/B.cpp"
printf '' > "$work/client/graph/core/B.h"
printf '#include "graph/core/A.h"\n' > "$work/client/graph/core/C.h"
printf '#include "video/Y.h"\n' > "$work/client/video/X.h"
printf '#include "video/X.h"\n' > "$work/client/video/Y.cpp"
printf '' > "$work/client/video/Y.h"

if out=$("$work/scripts/structure" graph); then
    fail "a planted cycle in graph passed: $out"
fi
grep -qx 'cycle (not allowed): graph/core/A <-> graph/core/B <-> graph/core/C' <<< "$out" ||
    fail "the planted cycle is not named: $out"
grep -qx 'cycle: video/X <-> video/Y' <<< "$out" || fail "the video cycle is not listed: $out"
out=$("$work/scripts/structure" video graph) && fail "two held libraries with cycles passed"
"$work/scripts/structure" > /dev/null || fail "no library held, yet it failed"
rm "$work/client/graph/core/C.h"
out=$("$work/scripts/structure" graph) || fail "graph without its cycle failed: $out"
echo "structure: checks hold"
