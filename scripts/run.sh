#!/usr/bin/env bash
# Builds the program and starts it: on the unit's port once one is chosen (on the command line,
# or in "Settings", which keeps it in daq.ini), else on the simulated unit (daq-demo), so that a
# fresh machine shows it working instead of opening a serial port that is not the unit's.
#   scripts/run.sh                       # the simulated unit until a port is chosen in Settings
#   scripts/run.sh --port /dev/ttyUSB0   # the real unit on that port; any option of daq
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

setup="${XDG_CONFIG_HOME:-$HOME/.config}/daq/daq.ini"
port_chosen() {
  [[ -f "$setup" ]] && awk '/^\[/ { section = $0 } section == "[port]" && /^device=./ { found = 1 }
                            END { exit !found }' "$setup"
}
if [[ $# -gt 0 ]] || port_chosen; then
  exec build/bin/daq "$@"
fi
echo "run.sh: no port chosen yet, so the program runs on the simulated unit (daq-demo)." \
     "Start it on the unit with: scripts/run.sh --port /dev/ttyS0 (or the unit's port)," \
     "or choose the port in Settings." >&2
exec build/bin/daq-demo
