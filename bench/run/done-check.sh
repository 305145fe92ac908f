#!/bin/sh
# The end-to-end check of ostrane-cli measure on each card: 20 s of the synthetic scene at
# 80 um/s towards 250 degrees, then the file read back with ostrane-cli info.
# Usage: bench/run/done-check.sh BUILD_DIR [WORK_DIR]
set -u
failed=0
cli="$(cd "$1" && pwd)/tools/ostrane-cli/ostrane-cli"
work="${2:-$(mktemp -d)}"
mkdir -p "$work"
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini"
for card in 1 0 2; do
    rm -f w.vnl
    if ! "$cli" measure --out w.vnl --seconds 20 --card $card --flow-speed 80 \
        --flow-direction 250 --azimuth 0 --json > measure$card.txt 2> measure$card.err ||
        ! "$cli" info w.vnl --json > info$card.txt; then
        echo "card $card: FAIL: $(cat measure$card.err)"
        failed=1
        continue
    fi
    # The printed points and the file's records, compared field by field.
    python3 - "$card" measure$card.txt info$card.txt <<'PY'
import json, sys
card, measured, info = sys.argv[1], sys.argv[2], sys.argv[3]
lines = [json.loads(l) for l in open(measured)]
points, summary = lines[:-1], lines[-1]
records = json.load(open(info))["records"]
same = points == records
print(f"card {card}: {summary}; file has {len(records)} records, same as printed: {same}")
ok = same and summary["points"] == len(points) and \
    abs((summary["meanDirection"] - 250 + 180) % 360 - 180) <= 5 and \
    abs(summary["meanVelocity"] - 80) <= 8
print("  PASS" if ok else "  FAIL")
sys.exit(0 if ok else 1)
PY
    [ $? -eq 0 ] || failed=1
done
exit $failed
