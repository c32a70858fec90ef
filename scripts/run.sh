#!/usr/bin/env bash
# Builds the programs, starts the QuelmDB stand-in server on 127.0.0.1:9472
# unless something already listens there, runs `setup_vuskforum --dev` in a
# fresh directory and then `quelmdb_adapter_check`, and stops the server it
# started. Installs what it needs first (needs root on a fresh machine).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target quelmdb_standin setup_vuskforum quelmdb_adapter_check

listening() { (exec 3<>/dev/tcp/127.0.0.1/9472) 2>/dev/null; }

server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

if listening; then
  echo "== a server already listens on 127.0.0.1:9472: using it"
else
  echo "== starting the QuelmDB stand-in server on 127.0.0.1:9472"
  "$root/build/release/tools/quelmdb_standin/quelmdb_standin" &
  server_pid=$!
  for _ in $(seq 1 100); do
    listening && break
    kill -0 "$server_pid" 2>/dev/null || { echo "the stand-in server did not start" >&2; exit 1; }
    sleep 0.1
  done
  listening || { echo "the stand-in server is not listening" >&2; exit 1; }
fi

workdir=$(mktemp -d "${TMPDIR:-/tmp}/vuskforum.XXXXXX")
status=0
echo "== setup_vuskforum --dev (in $workdir)"
(cd "$workdir" && "$root/build/release/src/setup_vuskforum/setup_vuskforum" --dev) || status=$?
echo "== exit code: $status"
if [ -f "$workdir/forum.json" ]; then
  echo "== forum.json written to $workdir/forum.json"
fi

check_status=0
echo "== quelmdb_adapter_check"
"$root/build/release/src/quelmdb_adapter_check/quelmdb_adapter_check" || check_status=$?
echo "== exit code: $check_status"

[ "$status" -eq 0 ] && [ "$check_status" -eq 0 ]
