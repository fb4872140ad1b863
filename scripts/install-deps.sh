#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the program and the tests need and this
# machine lacks. Run as root, or as a user who may use sudo.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-serialport-dev qt6-pdf-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite
  # the trend saved as SVG
  qt6-svg-dev
  # the operator's texts extracted for translators (lupdate) and built into .qm files (lrelease)
  qt6-l10n-tools qt6-tools-dev
  fonts-liberation sqlite3 libsqlite3-dev
  # the benchmarks' stand-in for a user's own logging script
  python3-serial
  # fuzzing and sanitizer builds of the tests
  clang libclang-rt-14-dev
  # screenshots of the program as an operator sees it
  # a session bus of the tests' own for the desktop's notifications
  dbus-daemon
  xvfb xauth x11-apps imagemagick openbox xdotool
  # the manual pages made from each program's --help, and the checks of the Debian package
  help2man lintian desktop-file-utils
  # the desktop icons that resources/make-images.py renders from resources/daq.svg
  librsvg2-bin
  # publishing to an MQTT broker; the tests' own broker, its clients and their TLS certificates
  libmosquitto-dev mosquitto mosquitto-clients openssl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
