#!/bin/bash
# The load check of ostrane-cli measure: a run of SECONDS (600) at the default settings, with
# the resident memory sampled every 10 s, then every printed point compared with the file.
# Usage: bench/run/long-run.sh BUILD_DIR WORK_DIR [SECONDS]
set -u
cli="$(cd "$1" && pwd)/tools/ostrane-cli/ostrane-cli"
work="$2"
seconds="${3:-600}"
mkdir -p "$work"
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini"
rm -f long.vnl rss.txt
"$cli" measure --out long.vnl --seconds "$seconds" --card 1 --azimuth 0 --json \
    > measure.txt 2> measure.err &
pid=$!
while kill -0 $pid 2> /dev/null; do
    echo "$(date +%s) $(awk '/VmRSS/ {print $2}' /proc/$pid/status 2> /dev/null)" >> rss.txt
    sleep 10
done
wait $pid
code=$?
echo "exit code $code"
[ $code -eq 0 ] || exit 1
"$cli" info long.vnl --json > info.txt || exit 1
python3 - measure.txt info.txt rss.txt <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
points, summary = lines[:-1], lines[-1]
records = json.load(open(sys.argv[2]))["records"]
print("summary:", summary)
same = points == records
print(f"printed {len(points)} points, file holds {len(records)} records, identical and in order: {same}")
rss = [int(l.split()[1]) for l in open(sys.argv[3]) if len(l.split()) == 2]
if rss:
    n = len(rss)
    print(f"RSS kB: first {rss[0]}, after 1 min {rss[min(6, n-1)]}, middle {rss[n//2]}, last {rss[-1]}, max {max(rss)}")
sys.exit(0 if same and points and summary["points"] == len(points) else 1)
PY
