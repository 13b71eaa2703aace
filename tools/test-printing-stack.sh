#!/usr/bin/env bash
# Checks the exported printer descriptions with the printing system's own
# tools: cupstestppd -W all on `qdbq export ppd` (no error, no warning); the
# IPP attributes of `qdbq export ipp`, served by ippeveprinter -a, through
# ipptool's get-printer-attributes.test and ipp-everywhere.test (the
# "Required Printer Description Attributes" test must pass; every other
# failing test is listed with its output); then the read-back test compares
# the served attributes and the PPD with the library's answers.
#
# ippeveprinter needs D-Bus and avahi-daemon. They run as root inside a
# private network and mount namespace (unshare -n -m), on loopback only, so
# nothing is announced beyond this machine; every daemon is stopped by its
# pid. Without the privilege for that, the IPP part reports "not run" and
# the script fails.
#
# Usage: tools/test-printing-stack.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
qdbq=$build/tools/qdbq/qdbq
tests=$build/tests/qdb_tests

tools/install-deps.sh cups-client cups-ipp-utils avahi-daemon dbus libcups2-dev iproute2 \
  util-linux
if [ ! -x "$qdbq" ] || [ ! -x "$tests" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target qdbq qdb_tests
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

echo "--- cupstestppd -W all on qdbq export ppd"
"$qdbq" export ppd --output "$work/printer.ppd"
ppd_rc=0
cupstestppd -W all -v "$work/printer.ppd" >"$work/cupstestppd.txt" 2>&1 || ppd_rc=$?
grep -v '^        PASS' "$work/cupstestppd.txt" || true
if [ $ppd_rc -ne 0 ] || grep -q 'WARN' "$work/cupstestppd.txt"; then
  echo "test-printing-stack: cupstestppd reports errors or warnings"
  status=1
fi

echo "--- ippeveprinter -a on qdbq export ipp, ipptool"
"$qdbq" export ipp --output "$work/printer.conf"
if [ "$(id -u)" -ne 0 ] || ! unshare -n -m true 2>/dev/null; then
  echo "test-printing-stack: IPP tests not run: serving needs root and unshare -n -m" \
       "(a private network and mount namespace for D-Bus and avahi-daemon)"
  exit 1
fi

cat >"$work/avahi.conf" <<'EOF'
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes

[wide-area]
enable-wide-area=no

[publish]
publish-hinfo=no
publish-workstation=no
EOF

# Runs inside the namespace: the daemons, the printer, ipptool; writes the
# outputs into $work and stops every daemon by its pid.
cat >"$work/serve.sh" <<'EOF'
set -u
work=$1
port=8631
uri=ipp://localhost:$port/ipp/print
pids=()
stop() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap stop EXIT
ip link set lo up
mkdir -p /run/dbus /run/avahi-daemon
mount -t tmpfs tmpfs /run/dbus
mount -t tmpfs tmpfs /run/avahi-daemon
dbus-daemon --system --nofork --nopidfile 2>"$work/dbus.log" & pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
for _ in $(seq 50); do [ -S /run/dbus/system_bus_socket ] && break; sleep 0.1; done
avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$work/avahi.conf" \
  >"$work/avahi.log" 2>&1 & pids+=($!)
sleep 1
mkdir -p "$work/spool"
ippeveprinter -n localhost -p $port -d "$work/spool" -a "$work/printer.conf" \
  -c /usr/sbin/ippeveps "QDB Printer" >"$work/ippeveprinter.log" 2>&1 & pids+=($!)
up=0
for _ in $(seq 100); do
  if ipptool -q "$uri" get-printer-attributes.test 2>/dev/null; then up=1; break; fi
  sleep 0.1
done
if [ $up -eq 0 ]; then
  echo "ippeveprinter did not answer:"; cat "$work/ippeveprinter.log"; exit 2
fi
ipptool -tv "$uri" get-printer-attributes.test >"$work/gpa.txt" 2>&1; echo $? >"$work/gpa.rc"
ipptool -t "$uri" ipp-everywhere.test >"$work/everywhere.txt" 2>&1; echo $? >"$work/everywhere.rc"
ipptool --ippserver "$work/served.conf" "$uri" get-printer-attributes.test >/dev/null 2>&1
exit 0
EOF
if ! unshare -n -m bash "$work/serve.sh" "$work"; then
  echo "test-printing-stack: the printer could not be served"
  exit 1
fi

grep -E '\[(PASS|FAIL)\]' "$work/gpa.txt" || true
if [ "$(cat "$work/gpa.rc")" != 0 ]; then
  echo "test-printing-stack: get-printer-attributes.test failed:"; cat "$work/gpa.txt"
  status=1
fi
grep -E '\[(PASS|FAIL|SKIP)\]' "$work/everywhere.txt" || true
if ! grep -q 'Required Printer Description Attributes *\[PASS\]' "$work/everywhere.txt"; then
  echo "test-printing-stack: Required Printer Description Attributes did not pass"
  status=1
fi
# The other failing tests are listed with their output. Expected here: the
# Print-Job test sends no document format, which ippeveprinter refuses; the
# IPP Everywhere attribute test wants image/jpeg and overrides-supported,
# which ippeveprinter does not serve, and the raster, supply, device-id,
# media-source, content-optimize and rendering-intent attributes, of which
# the database describes nothing, so the exported file has none.
echo "--- failing tests of ipp-everywhere.test, with their output"
awk '/\[FAIL\]/{show=1; print; next} /\[(PASS|SKIP)\]/{show=0} show' "$work/everywhere.txt"

echo "--- read-back: the PPD through libcups, the served attributes"
if ! QDB_SERVED_IPP="$work/served.conf" "$tests" --gtest_filter='ExportReadBack.*'; then
  status=1
fi
exit $status
