#!/usr/bin/env bash
# Builds Zelmar and runs the main job.
set -euo pipefail
ZELMAR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ZELMAR_ROOT/scripts/deps.sh"
zelmar_ensure_packages

build=${ZELMAR_BUILD_DIR:-$ZELMAR_ROOT/build}
zelmar_configure_build "$build"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build/app/zelmar" "$@"
