#!/usr/bin/env bash
# The Windows tests, under Wine (tests/windows/prefix.sh prepares the prefix
# in build-windows/, or $1, and the printers):
#   - the installer, silently, for all users and per user (check_installer.sh);
#   - the server registered from the build folder, and the C++ client tests
#     (test_com.exe), the picture rows (test_wic_rows.exe);
#   - the script clients (run_scripts.sh) and the command-line client.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
win="${1:-$root/build-windows}"
native="${ORBANTIS_BUILD_DIR:-$root/build}"
start=$(date +%s)
echo "== Wine prefix and printers"
source "$root/tests/windows/prefix.sh"

status=0
if [ -f "$win/orbantis-setup.exe" ]; then
  echo "== installer"
  "$root/tests/windows/check_installer.sh" "$win" || status=1
fi

echo "== server registered from the build folder"
wine "$server" /RegServer

echo "== the Application event log"
# Registered for all users, the server names itself as the source's message
# file. Wine keeps no log: what ReportEventW is given shows on the eventlog
# channel, as a warning with the whole text.
source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\ORBANTIS'
if wine reg query "$source_key" /v EventMessageFile 2>/dev/null | tr -d '\r' | grep -qi 'orbantis\.exe'; then
  echo "ok the event source ORBANTIS has orbantis.exe for its messages"
else
  echo "FAIL no event source ORBANTIS naming orbantis.exe after /RegServer"; status=1
fi
probe="The whole receipt probe-$$ on printer OB00000001 needs a person: look at receipt 7 on the paper roll."
reported=$(cd "$win/tests/windows" && WINEDEBUG=warn+eventlog wine system_log_probe.exe "$probe" 2>&1 | tr -d '\r')
if grep -q 'fixme:advapi:ReportEventW (.*,0x0002,0x0000,0x000003e8,' <<<"$reported" &&
   grep -qF "warn:eventlog:ReportEventW L\"$probe\"" <<<"$reported"; then
  echo "ok a receipt that needs a person is a warning, event 1000, with its whole text"
else
  echo "FAIL the event log was not given the warning:"; printf '%s\n' "$reported" | grep -i event; status=1
fi

echo "== C++ clients"
# A hang is a failure with a name, not a run stopped by CI's time limit.
(cd "$win/tests/windows" && timeout 1500 wine test_com.exe --gtest_brief=1) || { echo "FAIL test_com.exe (status $?)"; status=1; }
(cd "$win/tests/windows" && wine test_wic_rows.exe --gtest_brief=1) || status=1

echo "== no interface is unregistered while the server serves"
# A release that hangs (ComServer.ReleasingTheLastObjectRightAfterACallNeverHangs)
# comes from a lost wake-up inside Wine's RPC layer, too rare to meet on
# demand; what the server does against it is checked instead. With Wine's
# RPC trace, the server of a fresh run (it inherits the client's settings)
# registers IKELMORA's interface, and no release of an object unregisters it
# with a wait for calls: the server keeps a stub of it for its whole life.
# The server of the tests above ends first (it would not be traced).
servers_of_this_prefix() {
  local pid
  for pid in $(pgrep -f 'orbantis\.exe -Embedding'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
for _ in $(seq 600); do [ -z "$(servers_of_this_prefix)" ] && break; sleep 0.1; done
if [ -n "$(servers_of_this_prefix)" ]; then
  echo "FAIL the server of the tests above still runs a minute after its last object"; status=1
else
  rpc_trace="$work/rpc-trace.txt"
  ikelmora='8e4f1a93-6c2d-4b57-a0e8-2f9d3c7b5e14'
  itypeinfo='00020401-0000-0000-c000-000000000046'
  (cd "$win/tests/windows" && ORBANTIS_RELEASE_CYCLES=50 WINEDEBUG=trace+rpc \
    wine test_com.exe --gtest_brief=1 --gtest_filter=ComServer.ReleasingTheLastObjectRightAfterACallNeverHangs) \
    >"$rpc_trace" 2>&1 || status=1
  registered=$(grep -ci "RpcServerRegisterIf3  interface id: {$ikelmora}" "$rpc_trace" || true)
  waited=$(grep -ci "RpcServerUnregisterIf (.*{$ikelmora}.*WaitForCallsToComplete == 1)" "$rpc_trace" || true)
  types_waited=$(grep -ci "RpcServerUnregisterIf (.*{$itypeinfo}.*WaitForCallsToComplete == 1)" "$rpc_trace" || true)
  if [ "$registered" -ge 1 ] && [ "$waited" -eq 0 ] && [ "$types_waited" -eq 0 ]; then
    echo "ok 50 objects released right after a call: IKELMORA registered $registered time(s), never unregistered with a wait, nor ITypeInfo"
  else
    echo "FAIL IKELMORA registered $registered time(s) (0: the server was not a fresh one), unregistered with a wait" \
      "$waited time(s); ITypeInfo unregistered with a wait $types_waited time(s)"
    status=1
  fi
fi

echo "== script clients"
PAPER="$work/paper.txt" "$root/tests/windows/run_scripts.sh" 5 || status=1

echo "== the C++ example"
if (cd "$win/examples/windows" && wine receipt.exe 5) >"$work/receipt-cpp.txt" 2>&1 &&
   grep -q 'CMD_56_0_0 -> 0' "$work/receipt-cpp.txt"; then
  echo "ok receipt.exe prints its receipt"
else
  echo "FAIL receipt.exe:"; cat "$work/receipt-cpp.txt"; status=1
fi

echo "== command-line client"
PAPER="$work/paper.txt" EMULATOR="$emulator" "$root/tests/windows/test_cli.sh" "$win/tools/cli-windows/orbantis-cli.exe" 5 || status=1

echo "== a server that COM started and nobody used"
# It ends 30 s after its start (the class is registered for real clients,
# so this runs last, with no client about).
log="$(winepath -u 'C:\users' 2>/dev/null)"
log="$(ls -d "${log%/}"/*/AppData/Local/ORBANTIS 2>/dev/null | head -1)/orbantis_log.txt"
began=$(date +%s)
if timeout 60 wine "$server" -Embedding && grep -q "No object was asked for within 30 s" "$log" 2>/dev/null; then
  echo "ok it ended by itself after $(( $(date +%s) - began )) s"
else
  echo "FAIL it did not end by itself within 60 s (or did not say why in $log)"; status=1
fi

echo "== Windows tests: $(( $(date +%s) - start )) s, $([ $status = 0 ] && echo passed || echo FAILED)"
exit $status
