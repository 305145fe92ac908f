#!/bin/bash
# Writes the section "COMMANDS IN DETAIL" of the manual page ostrane-cli(1), as help2man
# includes it, from the program's own help: for every command its usage, what it does and its
# options, so the page says what the installed program does.
# Usage: cli-commands.sh OSTRANE_CLI OUT
set -euo pipefail
cli=$1
out=$2

# Text as roff takes it: backslashes and hyphens escaped, no line taken for a request.
roff() {
    sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

commands=$("$cli" --help | sed -n 's/^  \([a-z][a-z0-9-]*\)\( .*\)\{0,1\}$/\1/p')
[ -n "$commands" ] || {
    echo "cli-commands.sh: $cli --help lists no command" >&2
    exit 1
}
{
    echo "[COMMANDS IN DETAIL]"
    echo "Every command answers \\fB\\-\\-help\\fR with its usage and options as below."
    for command in $commands; do
        help=$("$cli" "$command" --help)
        echo ".SS $command"
        echo ".B ostrane\\-cli $(sed -n '1s/^usage: ostrane-cli //p' <<< "$help" | roff)"
        echo ".br"
        sed -n '2p' <<< "$help" | roff
        # "  --name ARG   what it takes", the help option left out: an item a line.
        sed -n 's/^  \(--[^ ]*\( [^ ][^ ]*\)\{0,1\}\)  *\(.*\)$/\1\t\3/p' <<< "$help" |
            while IFS=$'\t' read -r option text; do
                echo ".TP"
                echo ".B $(roff <<< "$option")"
                roff <<< "$text"
            done
    done
} > "$out.tmp"
mv "$out.tmp" "$out"
