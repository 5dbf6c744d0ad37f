#!/bin/sh
# Builds the web page: web/page/build.sh NPM_DIR OUT_DIR
# Installs the page's pinned npm libraries (inside web/page/node_modules),
# bundles its script and style sheet with esbuild, and copies the engine's
# worker files from NPM_DIR next to them, so the page needs nothing else.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 NPM_DIR OUT_DIR" >&2
  exit 2
fi
page_dir=$(cd "$(dirname "$0")" && pwd)
npm_dir=$1
out_dir=$2

if [ ! -f "$npm_dir/ormolith.js" ]; then
  echo "$0: $npm_dir/ormolith.js is missing; build the engine first" >&2
  exit 1
fi

# A second build reuses node_modules when the lock file has not changed.
"$page_dir/../../scripts/ensure-page-modules.sh"

mkdir -p "$out_dir"
"$page_dir/node_modules/.bin/esbuild" "$page_dir/src/main.js" --bundle --minify \
  --format=iife --target=es2020 --legal-comments=linked --log-level=warning --outfile="$out_dir/page.js"
"$page_dir/node_modules/.bin/esbuild" "$page_dir/src/page.css" --bundle --minify \
  --log-level=warning --outfile="$out_dir/page.css"
cp "$page_dir/index.html" "$out_dir/index.html"

# The bundle holds the page's runtime libraries; their licence texts go with it.
node - "$page_dir" "$out_dir/THIRD-PARTY-LICENSES.txt" <<'SCRIPT'
const fs = require('node:fs');
const path = require('node:path');
const [pageDir, outFile] = process.argv.slice(2);
const lock = JSON.parse(fs.readFileSync(path.join(pageDir, 'package-lock.json'), 'utf8'));
const parts = [];
for (const [where, info] of Object.entries(lock.packages)) {
  if (!where || info.dev) continue;
  const dir = path.join(pageDir, where);
  const file = fs.readdirSync(dir).find((name) => /^(licen[cs]e|copying)/i.test(name));
  const text = file ? fs.readFileSync(path.join(dir, file), 'utf8').trim() : `License: ${info.license}`;
  parts.push(`${where.replace(/^.*node_modules\//, '')} ${info.version} (${info.license})\n\n${text}\n`);
}
fs.writeFileSync(outFile, parts.join(`\n${'='.repeat(78)}\n\n`));
SCRIPT

# The engine: the worker script and everything it loads (module, helper workers).
for file in "$npm_dir"/*.js "$npm_dir"/*.wasm "$npm_dir"/LICENSE*; do
  [ -f "$file" ] && cp "$file" "$out_dir/"
done
echo "Web page built in $out_dir"
