#!/usr/bin/env bash
# Builds Zelmar and runs the main job: the detector on the demonstration
# sequence, in the window (offscreen, with screen captures, without a display),
# then a summary. Arguments replace the default ones (see: run.sh --help).
set -euo pipefail
ZELMAR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ZELMAR_ROOT/scripts/deps.sh"
zelmar_ensure_packages

build=${ZELMAR_BUILD_DIR:-$ZELMAR_ROOT/build}
zelmar_configure_build "$build"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
if [ $# -eq 0 ]; then
  set -- --demo --exit-at-end --captures
fi
exec "$build/app/zelmar" "$@"
