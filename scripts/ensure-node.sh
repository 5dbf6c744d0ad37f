#!/bin/sh
# Makes sure Node and npm are on the PATH, installing Debian's packages when either is missing
# (a machine may have both from elsewhere: then nothing is installed). Says what to run when it may not install.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 && exit 0
exec "$(dirname "$0")/ensure-packages.sh" nodejs npm
