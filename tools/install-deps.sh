#!/bin/sh
# Installs the Debian packages that building and testing Korva need.
set -eu
PACKAGES="cmake make g++ pkg-config git ca-certificates \
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libglx-mesa0 \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  xvfb xauth"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends $PACKAGES
