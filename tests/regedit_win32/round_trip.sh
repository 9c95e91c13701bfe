#!/bin/bash
# round_trip.sh WINE REGEDIT.EXE: our regedit.exe under wine on the prefix's real
# registry, end to end: an import, the values read back by Wine's own `reg`,
# an export of the same key, an import stopped by a faulty second file, and
# an export of a key that does not exist. Runs in a folder of its own under
# TMPDIR, removed at the end, and removes its key from the registry.
set -euo pipefail
wine=$1
exe=$(realpath "$2")
wine() { "$wine" "$@"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/lumvex-round-trip-XXXXXX")
key='HKEY_CURRENT_USER\Software\LumvexRoundTrip'
remove_key() { wine reg delete 'HKCU\Software\LumvexRoundTrip' /f >/dev/null 2>&1 || true; }
trap 'remove_key; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }
crlf() { sed 's/$/\r/'; }

wine "$exe" --version | grep -q '^regedit (lumvex) ' || fail "wine did not run our regedit.exe"
wine "$exe" --which-registry | tr -d '\r' | grep -qx 'registry: HKEY_CURRENT_USER' ||
    fail "--which-registry does not name HKEY_CURRENT_USER"
remove_key

# Values in the order the registry keeps them, by name, so that the export
# gives back this very text.
crlf > profile.reg <<REG
REGEDIT4

[$key]

[$key\\CVAR]
@="default"
"bin"=hex:00,01,fe,ff
"brightness"="1.250000"
"count"=dword:0000002a
"gamma"="2.5"

REG
wine "$exe" profile.reg || fail "the import exited $?"
query=$(wine reg query 'HKCU\Software\LumvexRoundTrip\CVAR' | tr -d '\r')
grep -Eq '^ +brightness +REG_SZ +1\.250000$' <<<"$query" || fail "reg query does not show brightness: $query"
grep -Eq '^ +count +REG_DWORD +0x2a$' <<<"$query" || fail "reg query does not show count: $query"

wine "$exe" /e export.reg "$key" || fail "the export exited $?"
cmp profile.reg export.reg || fail "the export differs from the import: $(cat -A export.reg)"

# A second file with a fault: nothing of the first is made.
crlf > first.reg <<REG
REGEDIT4

[$key\\First]
"made"="no"
REG
crlf > broken.reg <<REG
REGEDIT4

[$key\\Second
REG
if wine "$exe" first.reg broken.reg 2>err.txt; then fail "an import with a broken file succeeded"; fi
grep -q 'broken.reg: line 3: .*; nothing was imported' err.txt || fail "no message for the broken file: $(cat err.txt)"
if wine reg query 'HKCU\Software\LumvexRoundTrip\First' >/dev/null 2>&1; then
    fail "the first file was imported although the second was broken"
fi

# A key that does not exist: exit 3, the file holds only the header.
status=0
wine "$exe" /e missing.reg "$key\\Nothing" 2>err.txt || status=$?
[ "$status" = 3 ] || fail "the export of a missing key exited with $status, not 3"
grep -q 'does not exist in the registry (HKEY_CURRENT_USER)' err.txt || fail "no message for the missing key: $(cat err.txt)"
[ "$(cat missing.reg)" = $'REGEDIT4\r\n\r' ] || fail "the missing key's export is not the header alone: $(cat -A missing.reg)"
echo "round trip through the registry: import, reg query, export, a refused import, a missing key"
