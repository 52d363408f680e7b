#!/usr/bin/env bash
# Serves the web build (build-web/, or the folder named by WEB_OUT_DIR) on
# 127.0.0.1 and prints its address; Ctrl+C stops it. Any static file server
# does as well: the page needs no special headers. (build-web/korvel.html, the
# same page in one file, needs no server at all.)
#   tools/serve_web.sh [PORT]      (default 8000; 0 for any free port)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
page=${WEB_OUT_DIR:-$root/build-web}
port=${1:-8000}
if [ ! -f "$page/index.html" ] || [ ! -f "$page/intro.wasm" ]; then
  echo "serve_web: no page in $page; build it with ./build.sh --web" >&2
  exit 1
fi
exec python3 - "$page" "$port" <<'PY'
import functools, http.server, sys
page, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=page)
handler.func.extensions_map = {**handler.func.extensions_map, ".wasm": "application/wasm", ".js": "text/javascript"}
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
print(f"serve_web: the show is at http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C stops)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
