#!/bin/bash
# The completion of ostrane-cli in bash: commands and options as the program's help lists
# them, the choices an option names, and file names by what an argument takes (wells,
# recording folders, any file), in a small folder of each kind of file.
# Usage: completion.sh COMPLETION OSTRANE_CLI
set -u
completion=$(realpath "$1")
cli=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../support/program-checks.sh"
source "$completion"
complete -p ostrane-cli > /dev/null || fail "the completion does not register ostrane-cli"

mkdir -p "$work/files/recording" "$work/files/other"
touch "$work/files/well.vnl" "$work/files/Old Well.vnl" "$work/files/notes.txt"
cd "$work/files"

# complete LINE: the completions of the last word of LINE (empty when LINE ends in a space),
# one a line and sorted, in $got.
complete_line() {
    read -r -a COMP_WORDS <<< "$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$cli
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _ostrane_cli
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
}
# expect LINE WORD...: the completions of LINE are exactly the WORDs.
expect() {
    local line=$1
    shift
    complete_line "$line"
    local want
    want=$(printf '%s\n' "$@" | sort)
    [ "$got" = "$want" ] || fail "'$line' completes to [$got], expected [$want]"
}
# expect_has LINE WORD...: the completions of LINE hold every WORD.
expect_has() {
    local line=$1
    shift
    complete_line "$line"
    local word
    for word in "$@"; do
        grep -qxF -- "$word" <<< "$got" || fail "'$line' completes to [$got], without $word"
    done
}

# Commands: every one the program lists, and the program's own options.
commands=$("$cli" --help | sed -n 's/^  \([a-z][a-z0-9-]*\).*/\1/p')
[ -n "$commands" ] || fail "ostrane-cli --help lists no command"
# shellcheck disable=SC2086
expect "ostrane-cli " $commands --help --version
expect "ostrane-cli me" measure
expect "ostrane-cli --v" --version
expect "ostrane-cli nonsense " # an unknown command: nothing to offer

# Options of a command, from its help; the choices an option spells out.
expect_has "ostrane-cli measure --" --out --replay --card --compass --json --help
expect "ostrane-cli measure --rep" --replay
expect "ostrane-cli track --method " particles correlation
expect "ostrane-cli track --particles b" bright
expect "ostrane-cli summary --units " US metric
expect "ostrane-cli summary --json --units m" metric

# File names: wells for a document, folders for a recording, any file for an output.
expect "ostrane-cli info " "Old Well.vnl" other recording well.vnl
expect "ostrane-cli info w" well.vnl
expect "ostrane-cli measure --out " "Old Well.vnl" other recording well.vnl
expect "ostrane-cli grab --out " other recording
expect "ostrane-cli grab --out r" recording
expect "ostrane-cli export well.vnl " "Old Well.vnl" notes.txt other recording well.vnl
expect "ostrane-cli export --csv well.vnl n" notes.txt
expect "ostrane-cli profile well.vnl " "Old Well.vnl" other recording well.vnl
expect "ostrane-cli measure --seconds " # a number: nothing to offer
expect "ostrane-cli measure --seconds 5 --out w" well.vnl
echo "completion: checks hold"
