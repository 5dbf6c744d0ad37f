#!/bin/sh
# Installs the Debian packages named on the command line that are missing, when we may;
# otherwise says exactly what to run. Recommended packages stay out: polyglot recommends other engines.
missing=""
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing="$missing $pkg"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing >/dev/null || exit 1
  exit 0
fi
echo "Missing packages:$missing"
echo "Install them with: sudo apt-get install -y --no-install-recommends$missing"
exit 1
