#!/bin/bash
# Times the dialog's import and export while the game runs: our regedit with a
# persistent Wine server for the prefix (`wineserver -p`), which hands the work
# to Wine's regedit and reads the import back through it, against Wine's
# regedit alone on the same server. The first import after the server started
# is timed apart (Wine's programs are not yet in the page cache, the server
# loads its devices); the rest are medians of RUNS runs with min and max.
#   bench/regedit/through_server.sh PATH/TO/regedit [RUNS]
set -euo pipefail

regedit=${1:-}
runs=${2:-9}
if [[ ! -x "$regedit" ]] || ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 5)); then
    echo "usage: $0 PATH/TO/regedit [RUNS, at least 5]" >&2
    exit 2
fi
for tool in wine wineboot wineserver; do
    command -v $tool >/dev/null || { echo "through_server.sh: needs $tool (Debian package wine)" >&2; exit 2; }
done
regedit=$(realpath "$regedit")
here=$(cd "$(dirname "$0")" && pwd)
key='HKEY_CURRENT_USER\Software\Valve\Half-Life\Player Profiles\Player\CVAR\'
work=$(mktemp -d /tmp/lumvex-bench-through-XXXXXX)
export WINEPREFIX=$work/prefix HOME=$work WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR=$work
unset DISPLAY
# Ends the server of the prefix made here, by its prefix, and nothing else.
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cc -static -O2 -o "$work/launch" "$here/../common/launch.c"
timed() {  # NAME COMMAND...: appends the command's time in ns to NAME.ns
    local name=$1 start end peak
    shift
    (cd "$work" && "$work/launch" "$work/report" "$@") >/dev/null 2>"$work/errors" </dev/null ||
        { cat "$work/errors" >&2; echo "through_server.sh: $name failed" >&2; exit 1; }
    read -r start end peak < "$work/report"
    echo $((end - start)) >> "$work/$name.ns"
}
spread() {
    sort -n "$1" | awk '{ v[NR] = $1 / 1e6 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.0f [%.0f-%.0f]", m, v[1], v[NR] }'
}
profile() {  # values that alternate, so every import changes the registry
    printf 'REGEDIT4\r\n\r\n[%s]\r\n"brightness"="%s"\r\n"gamma"="%s"\r\n' "$key" "$1" "$2" > "$work/HALFLIFE.REG"
}

echo "making a Wine prefix (wineboot -i)..." >&2
wineboot -i >/dev/null 2>&1
wineserver -w
wineserver -p
sleep 1
profile 1 2.5
timed first-import "$regedit" HALFLIFE.REG
for ((run = 0; run < runs; run++)); do
    profile $((run % 2 + 2)) 1.5
    timed ours-import "$regedit" HALFLIFE.REG
    timed wine-import wine regedit /S HALFLIFE.REG
    timed ours-export "$regedit" /e out.reg "$key"
    timed wine-export wine regedit /e wine.reg "$key"
done
grep -q "\"brightness\"=\"$(( (runs - 1) % 2 + 2 ))\"" "$work/out.reg" ||
    { echo "through_server.sh: the last import is not in the export" >&2; exit 1; }

echo
echo "With the server running; ms, medians of $runs runs [min-max]."
printf '%-8s %-22s %-22s\n' "" "ours (through Wine)" "Wine's regedit alone"
printf '%-8s %-22s %-22s\n' import "$(spread "$work/ours-import.ns")" "$(spread "$work/wine-import.ns")"
printf '%-8s %-22s %-22s\n' export "$(spread "$work/ours-export.ns")" "$(spread "$work/wine-export.ns")"
printf 'the first import after the server started: %s ms\n' "$(spread "$work/first-import.ns")"
