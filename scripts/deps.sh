#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (when root), or
# says which single command installs them. Sourced by run.sh and test.sh.

ZELMAR_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools libgl-dev
  # Qt's own translations (standard buttons and dialogs follow the language).
  qt6-translations-l10n
  # The C library's locales: the tests run under fr_FR and de_DE as a French
  # or German desktop does (without them the C library quietly parses in "C").
  locales-all
  libopencv-dev libsqlite3-dev
  # Real photographs of the route the detector is evaluated on (--demo-real).
  mate-backgrounds plasma-workspace-wallpapers
  ros-core-dev librosbag-dev libcv-bridge-dev libimage-transport-dev libsensor-msgs-dev libstd-msgs-dev
  python3-rosmaster
  # The node's own messages are generated at build time.
  python3-genmsg python3-gencpp python3-genpy
)

zelmar_missing_packages() {
  local missing=() p
  for p in "${ZELMAR_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  echo "${missing[@]}"
}

# zelmar_ensure_packages [extra packages...]
zelmar_ensure_packages() {
  local missing
  missing=$(zelmar_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing packages: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing >/dev/null || {
      echo "error: installing the packages failed" >&2
      return 1
    }
  else
    echo "error: missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
}

# zelmar_configure_build BUILD_DIR [cmake options...]
zelmar_configure_build() {
  local dir=$1
  shift
  # Debian's ROS CMake packages run Python while configuring: Debian's own
  # interpreter, which has their modules, must come first.
  PATH=/usr/bin:$PATH cmake -S "$ZELMAR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null &&
    cmake --build "$dir" -j"$(nproc)" ${ZELMAR_BUILD_TARGET:+--target "$ZELMAR_BUILD_TARGET"}
}
