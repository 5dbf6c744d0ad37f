#!/bin/sh
# Installs the web page's pinned npm packages (web/page/package-lock.json) into web/page/node_modules: the page's
# libraries, its bundler, the browser driver of its tests and the JavaScript formatter and linter. A second run
# does nothing while the lock file is unchanged; npm's cache serves what it holds without the network.
set -eu
page_dir=$(cd "$(dirname "$0")/../web/page" && pwd)
"$(dirname "$0")/ensure-node.sh"
stamp="$page_dir/node_modules/.package-lock.json"
if [ ! -f "$stamp" ] || [ "$page_dir/package-lock.json" -nt "$stamp" ]; then
  (cd "$page_dir" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
fi
