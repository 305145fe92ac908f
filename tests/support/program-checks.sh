# Shell helpers for the tests that run programs (sourced; needs $work, a scratch folder).
# A program's run counts as a whole: its exact exit code and a standard error without any
# sanitizer report. A crash, a leak or undefined behaviour on an error path never passes as
# "refused", and a refusal's message is kept for the checks that follow.

fail() {
    echo "FAIL: $*"
    exit 1
}

# True when the file holds a report of AddressSanitizer, LeakSanitizer or UBSan.
sanitizer_report() {
    grep -Eq '(ERROR|WARNING|SUMMARY): [A-Za-z]*Sanitizer|runtime error: ' "$1"
}

# check_ended CODE GOT ERRFILE WHAT: the exit code GOT is exactly CODE and ERRFILE is clean.
check_ended() {
    if sanitizer_report "$3"; then
        fail "$4: sanitizer report: $(cat "$3")"
    fi
    [ "$2" -eq "$1" ] || fail "$4: exit code $2, expected $1: $(cat "$3")"
}

# expect_exit CODE COMMAND...: runs COMMAND; its standard output is then in $out (and the
# file $work/stdout), its standard error in $err (and $work/stderr).
expect_exit() {
    local code=$1
    shift
    "$@" > "$work/stdout" 2> "$work/stderr" < /dev/null
    check_ended "$code" $? "$work/stderr" "$*"
    out=$(cat "$work/stdout")
    err=$(cat "$work/stderr")
}

# two_wells CLI: the wells a.vnl (depth 10) and b.vnl (depth 20) of six points each, in the
# current folder.
two_wells() {
    local well i
    for well in a:10 b:20; do
        "$1" new "${well%:*}.vnl" --name "Well ${well%:*}" --date "Dec 13, 2026" \
            --depth "${well#*:}" > /dev/null || fail "new $well"
        for i in 1 2 3 4 5 6; do
            echo "\"12-13-2026 01:2$i:00\",2$i.0,1$i.5,2$i"
        done > points.txt
        "$1" import "${well%:*}.vnl" points.txt > /dev/null || fail "import $well"
    done
}
