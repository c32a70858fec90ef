#!/usr/bin/env bash
# Builds the programs, starts the QuelmDB stand-in server on 127.0.0.1:9472
# with a fresh in-memory database, runs `setup_vuskforum --dev` in a fresh
# directory and then `quelmdb_adapter_check`, and stops the server. Stops
# before sending anything when another server already listens on 9472.
# Installs what it needs first (needs root on a fresh machine).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Opens and closes a connection, sending nothing.
listening() { (exec 3<>/dev/tcp/127.0.0.1/9472) 2>/dev/null; }

refuse_taken_port() {
  echo "run.sh: another server already listens on 127.0.0.1:9472; stop it and run this again." >&2
  echo "run.sh: the programs always talk to port 9472, and this script runs them only against" >&2
  echo "run.sh: a stand-in server of its own with a fresh database." >&2
  exit 1
}

# Checked first to fail before a long build; the start below checks again.
listening && refuse_taken_port

bash scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target quelmdb_standin setup_vuskforum quelmdb_adapter_check

server_pid=""
rundir=$(mktemp -d "${TMPDIR:-/tmp}/quelmdb_standin.XXXXXX")
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$rundir"
}
trap stop_server EXIT

echo "== starting the QuelmDB stand-in server on 127.0.0.1:9472"
# The port file appears only once this server listens: a server that
# someone else started in the meantime cannot pass for it.
"$root/build/release/tools/quelmdb_standin/quelmdb_standin" --port-file "$rundir/port" &
server_pid=$!
for _ in $(seq 1 100); do
  [ -f "$rundir/port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    server_pid=""
    listening && refuse_taken_port
    echo "run.sh: the stand-in server did not start" >&2
    exit 1
  fi
  sleep 0.1
done
[ -f "$rundir/port" ] || { echo "run.sh: the stand-in server is not listening" >&2; exit 1; }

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
