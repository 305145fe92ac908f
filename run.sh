#!/usr/bin/env bash
# Installs what is missing, builds Ostrane (Release) and starts the desktop application.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTRANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: Ostrane is built (build/release/client/app/ostrane), but there is no display" >&2
    echo "to show it on: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
    echo "Start it from a desktop session, or try: xvfb-run ./run.sh" >&2
    exit 1
fi
# Without arguments: the demo. Any arguments go to the program instead.
if [ $# -eq 0 ]; then
    exec build/release/client/app/ostrane --demo
fi
exec build/release/client/app/ostrane "$@"
