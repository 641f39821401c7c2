#!/bin/bash
# Installs the Debian packages the build and the tests need. Quiet, and quick when
# everything is already there. Run as root on Debian 12.
set -euo pipefail

BUILD_PKGS="cmake ninja-build g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libfreetype-dev libfontconfig-dev
  fonts-dejavu-core fonts-liberation liblcms2-dev lld python3-numpy python3-pil
  libx11-dev libxext-dev libxfixes-dev libxrender-dev libxi-dev libxtst-dev libcups2-dev libcairo2-dev libsane-dev"
# What the run command needs without a display: a virtual X server and a screenshot.
RUN_PKGS="xvfb x11-apps x11-utils netpbm"
# Independent readers and writers of the formats, used by the tests.
TEST_PKGS="openbox xdotool python3-xlib python3-pil python3-numpy x11-utils xterm locales libtiff-tools libopenjp2-tools grokj2k-tools python3-jpylyzer imagemagick netpbm pngcheck python3-scipy libvips-tools python3-pil unrtf python3-shapely liblcms2-utils xvfb x11-apps xclip poppler-utils ghostscript cups-daemon cups-client python3-numpy crudini python3-psd-tools icoutils gcc-mingw-w64-i686 gcc-mingw-w64-x86-64 binutils-mingw-w64 python3-pefile python3-skimage desktop-file-utils xdg-utils gifsicle giflib-tools python3-html5lib libjpeg-turbo-progs sane-utils libimage-exiftool-perl"

want="$BUILD_PKGS $RUN_PKGS"
if [ "${1:-}" = "--tests" ]; then want="$want $TEST_PKGS"; fi

# One query for all of them: a query a package took most of a second on a busy machine.
declare -A installed=()
while read -r p status; do
  if [ "$status" = "install ok installed" ]; then installed[$p]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' $want 2>/dev/null || true)
missing=()
for p in $want; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale with a decimal comma, so the tests can show that settings numbers are read and
# written in the C locale whatever locale the process runs in.
if [ "${1:-}" = "--tests" ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || echo "note: could not make the de_DE.UTF-8 locale"
fi
