#!/usr/bin/env bash
# Refreshes the manual's pictures with the program itself: the demo is started in a scratch
# folder (its own profile, never the user's), photographed with --snapshot and closed.
# Usage: docs/refresh-pictures.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
program="$build/client/app/ostrane"
[ -x "$program" ] || { echo "refresh-pictures: build the program first ($program)" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" XDG_STATE_HOME="$scratch/state"
"$program" --demo "$scratch/demo" --quit-after-ms 2500 --snapshot docs/pictures/main-window.png
echo "refresh-pictures: docs/pictures/main-window.png"
