#!/bin/sh
# Runs the browser tests against the built page:
#   tests/web/run_browser_tests.sh DIST_WEB_DIR [TEST_FILE...]
# Serves a copy of DIST_WEB_DIR (plus the bare worker test page) with
# web/serve.mjs on a free port, runs tests/web/browser_*.test.mjs in headless
# chromium, stops the server; the exit status is the tests' result.
# Screenshots go to build/web-screenshots/. Test files given run instead of all.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 DIST_WEB_DIR [TEST_FILE...]" >&2
  exit 2
fi
tests_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$tests_dir/../.." && pwd)
dist=$(cd "$1" && pwd)
shift
if [ $# -eq 0 ]; then set -- "$tests_dir"/browser_*.test.mjs; fi

chromium=${CHROMIUM:-$(command -v chromium || true)}
if [ -z "$chromium" ]; then
  echo "$0: chromium not found (install Debian's chromium or set CHROMIUM)" >&2
  exit 1
fi
"$repo/scripts/ensure-page-modules.sh"

site=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$site"
}
trap cleanup EXIT INT TERM

cp -R "$dist/." "$site/"
cp "$tests_dir/browser_worker_page.html" "$site/worker-test.html"

# The log exists before the server starts, so reading it never races its creation;
# the server's shell drops the cleanup traps before it becomes node, so an early
# signal cannot run them twice.
: >"$site.log"
(trap - EXIT INT TERM; PORT=0 exec node "$repo/web/serve.mjs" "$site") >"$site.log" 2>&1 &
server_pid=$!
url=
for _ in $(seq 100); do
  url=$(sed -n 's/^Serving .* at \(http:[^ ]*\)$/\1/p' "$site.log" || true)
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  echo "$0: the server did not start:" >&2
  cat "$site.log" >&2
  rm -f "$site.log"
  exit 1
fi
rm -f "$site.log"

mkdir -p "$repo/build/web-screenshots"
status=0
ORMOLITH_WEB_URL=$url ORMOLITH_DIST_WEB="$dist" CHROMIUM=$chromium ORMOLITH_SCREENSHOTS="$repo/build/web-screenshots" \
  node --test --test-concurrency=1 "$@" || status=$?
exit $status
