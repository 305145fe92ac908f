#!/bin/bash
# Checks that every relative link and picture of the Markdown pages in the help folder (the
# manual and the pages it links to) names a file of that folder: a link to a page that was not
# shipped blanks the help window.
# Usage: help_links.sh HELP_DIR
set -u
help=$1
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$help/manual.md" ] || fail "no manual.md in $help"
pages=0
for page in "$help"/*.md; do
    pages=$((pages + 1))
    # Targets of [text](target) and ![alt](target), without an anchor; web addresses and
    # anchors within the page are not files.
    while read -r target; do
        [ -z "$target" ] && continue
        case "$target" in http:* | https:* | mailto:* | \#*) continue ;; esac
        [ -e "$help/${target%%#*}" ] || fail "$(basename "$page") links to $target, which is not in $help"
    done < <(grep -o '](\([^) ]*\))' "$page" | sed 's/^](//; s/)$//')
done
[ "$pages" -ge 2 ] || fail "the pages the manual links to are missing"
echo PASS
