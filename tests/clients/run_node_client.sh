#!/bin/sh
# Runs the node-uci client script. Skips (exit 77) only when its library could
# not be installed because no package source was reachable.
# Usage: run_node_client.sh CLIENTS_DIR SCRIPT ENGINE [MODE]
dir=$1
if command -v node >/dev/null 2>&1 && [ -f "$dir/node_modules/node-uci/package.json" ]; then
  exec node "$2" "$3" "$dir/node_modules" ${4:+"$4"}
fi
if [ -f "$dir/unreachable" ]; then
  echo "Skipped: $(cat "$dir/unreachable")"
  exit 77
fi
echo "node-uci is not installed in $dir: run scripts/ensure-clients.sh $dir (make test does)"
exit 1
