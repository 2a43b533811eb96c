#!/bin/sh
# Runs the GUI tests in a virtual X server with their own session and
# accessibility buses.  run-gui-tests.sh BIN_DIR SCREENSHOT_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# Debian's python3 has dogtail and the accessibility bindings; a python
# earlier on PATH may not.
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  dbus-run-session -- /usr/bin/python3 "$here/gui_test.py" "$1" "$2"
