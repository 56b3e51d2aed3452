#!/usr/bin/env bash
# Builds Zelmar and runs the whole test suite headless.
#   ZELMAR_BUILD_DIR   build directory (default: build)
#   ZELMAR_BUILD_TARGET  build only this target (default: everything)
#   ZELMAR_CTEST_ARGS  extra ctest arguments (e.g. -L threads)
#   extra arguments    passed to the CMake configuration (e.g. -DZELMAR_SANITIZE=address,undefined)
set -euo pipefail
ZELMAR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ZELMAR_ROOT/scripts/deps.sh"
# Graphviz the map graph the core writes.
zelmar_ensure_packages octave gnuplot-nox fonts-freefont-otf graphviz

build=${ZELMAR_BUILD_DIR:-$ZELMAR_ROOT/build}
zelmar_configure_build "$build" "$@"
cd "$build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j"$(nproc)" ${ZELMAR_CTEST_ARGS:-}
