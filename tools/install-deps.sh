#!/bin/sh
# Installs the Debian packages that building and testing Korva need.
# With --32bit it also installs what a 32-bit x86 build needs (the target
# board is 32-bit, so the tests run once with 32-bit pointers too); when
# those cannot be installed it says so and the 32-bit build is skipped.
set -eu
PACKAGES="cmake make g++ pkg-config git ca-certificates \
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libglx-mesa0 \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  xvfb xauth"
PACKAGES_32="g++-multilib libsdl2-dev:i386 libegl-dev:i386 libgles-dev:i386 \
  libegl-mesa0:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386 libgtest-dev:i386"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
WANT_32=0
if [ "${1:-}" = --32bit ] && [ "$(dpkg --print-architecture)" = amd64 ]; then
  WANT_32=1
  $SUDO dpkg --add-architecture i386
fi
# Every package already installed (for each architecture dpkg lists it
# under): nothing to fetch, so the package lists are not updated either.
# dpkg-query fails when a name is not known at all.
all_installed() {
  status="$(dpkg-query -W -f='${db:Status-Status}\n' "$@" 2>/dev/null)" || return 1
  [ -z "$(printf '%s\n' "$status" | grep -v '^installed$')" ]
}
WANTED="$PACKAGES"
if [ "$WANT_32" = 1 ]; then WANTED="$WANTED $PACKAGES_32"; fi
if all_installed $WANTED; then exit 0; fi
if ! $SUDO apt-get update; then
  # A mirror without i386 lists must not stop the 64-bit builds.
  [ "$WANT_32" = 1 ] || exit 1
  echo "install-deps: no i386 package lists; the 32-bit build will be skipped" >&2
  WANT_32=0
  $SUDO dpkg --remove-architecture i386 || true
  $SUDO apt-get update
fi
$SUDO apt-get install -y --no-install-recommends $PACKAGES
if [ "$WANT_32" = 1 ]; then
  if ! $SUDO apt-get install -y --no-install-recommends $PACKAGES_32; then
    echo "install-deps: the 32-bit packages could not be installed; the 32-bit build will be skipped" >&2
  fi
fi
