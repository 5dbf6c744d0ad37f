#!/bin/sh
# Installs what the client tests drive the engine with: Node and npm from Debian's packages
# when missing, and the node-uci library into DIR (a build folder, never the repository).
# When no package source can be reached it leaves DIR/unreachable, and the tests skip.
# Usage: ensure-clients.sh DIR
dir=${1:?usage: ensure-clients.sh DIR}
version=1.3.4
mkdir -p "$dir" && rm -f "$dir/unreachable"

unreachable() {
  echo "$1" >"$dir/unreachable"
  echo "Client tests will be skipped: $1"
  exit 0
}

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  [ "$(id -u)" = 0 ] || exec "$(dirname "$0")/ensure-node.sh"  # says what to run
  "$(dirname "$0")/ensure-node.sh" || unreachable "nodejs and npm could not be installed from Debian's packages"
fi

installed=$(cd "$dir" && node -p "require('./node_modules/node-uci/package.json').version" 2>/dev/null)
[ "$installed" = "$version" ] && exit 0
echo "Installing node-uci $version into $dir"
npm install --prefix "$dir" --no-save --no-audit --no-fund "node-uci@$version" >"$dir/npm.log" 2>&1 && exit 0
npm ping >/dev/null 2>&1 || unreachable "the npm registry could not be reached (see $dir/npm.log)"
cat "$dir/npm.log"
exit 1
