#!/bin/bash
# The desktop program and the signals that end it: SIGTERM or SIGINT while a box waits for an
# answer (here the refusal of a damaged well given on the command line, before the program's
# own event loop runs) ends it, and a settings profile that is no regular file is refused
# before anything waits on it.
# Usage: app_signals.sh OSTRANE
set -u
app=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 $pid 2> /dev/null; rm -rf "$work"' EXIT
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini" XDG_STATE_HOME="$work/state" QT_QPA_PLATFORM=offscreen
fail() { echo "FAIL: $*"; exit 1; }

printf 'no well at all' > damaged.vnl
for sig in TERM INT; do
    printf '[LOGGER]\nLEVEL=0\n[VideoCard]\nCardType=1\n' > profile.ini
    rm -f state/Ostrane/logger.log
    "$app" damaged.vnl > out.txt 2> err.txt &
    pid=$!
    for _ in $(seq 600); do
        grep -q "Box shown: .*damaged.vnl" state/Ostrane/logger.log 2> /dev/null && break
        kill -0 $pid 2> /dev/null || fail "SIG$sig: the program ended by itself: $(cat err.txt)"
        sleep 0.1
    done
    grep -q "Box shown: .*damaged.vnl" state/Ostrane/logger.log || fail "SIG$sig: no box"
    kill -$sig $pid
    for _ in $(seq 100); do kill -0 $pid 2> /dev/null || break; sleep 0.1; done
    kill -0 $pid 2> /dev/null && fail "SIG$sig with a box up: still running after 10 s"
    wait $pid
    rc=$?
    pid=
    [ $rc -eq 0 ] || fail "SIG$sig: exit code $rc: $(cat err.txt)"
    grep -Eq 'runtime error: |Sanitizer' err.txt && fail "SIG$sig: $(cat err.txt)"
done

mkfifo fifo.ini
OSTRANE_PROFILE="$work/fifo.ini" timeout 20 "$app" > out.txt 2> err.txt
rc=$?
[ $rc -eq 1 ] || fail "FIFO profile: exit code $rc: $(cat err.txt)"
grep -q "is not a regular file" err.txt || fail "FIFO profile: $(cat err.txt)"
echo PASS
