#!/bin/bash
# Times our regedit against Wine's on hives of about 25 KB (a fresh Wine
# prefix), 1 MB and 50 MB: an import of the dialog's five-line profile file
# and an export of the profile key, each averaged over several runs, with our
# peak memory (maximum resident set size from GNU time) and that peak less the
# peak of a run that only prints its usage (the program itself). Wine's column is
# filled where Wine is installed; its time is the `wine regedit` process, not
# the server's save afterwards.
#   bench/regedit/run.sh PATH/TO/regedit
set -euo pipefail

regedit=${1:-}
if [[ ! -x "$regedit" ]]; then
    echo "usage: $0 PATH/TO/regedit" >&2
    exit 2
fi
regedit=$(realpath "$regedit")
here=$(cd "$(dirname "$0")" && pwd)
fixture=$here/../../tests/regedit/fixtures/wine-user-before.reg
key='HKEY_CURRENT_USER\Software\Valve\Half-Life\Player Profiles\Player\CVAR\'
work=$(mktemp -d /tmp/lumvex-bench-regedit-XXXXXX)

have_wine=no
if command -v wine >/dev/null && command -v wineboot >/dev/null && command -v wineserver >/dev/null; then
    have_wine=yes
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

cleanup() {
    if [[ $have_wine == yes ]]; then
        for prefix in "$work"/prefix-*; do
            [[ -d $prefix ]] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }

# The five-line file the dialog writes, with values that alternate so that
# every import really changes the registry.
profile_file() {
    printf 'REGEDIT4\r\n\r\n[%s]\r\n"brightness"="%s"\r\n"gamma"="%s"\r\n' "$key" "$1" "$2"
}
profile_file 1 2.5 > "$work/a.reg"
profile_file 2 1.5 > "$work/b.reg"

# Pads a user.reg with keys that sort after every key of a fresh prefix.
pad_hive() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
path, target = sys.argv[1], int(sys.argv[2])
with open(path, 'a') as f:
    size, i = f.tell(), 0
    while size < target:
        block = ('\n[ZZBench\\\\Key%07d] 1798693145\n#time=1dd98e3a91a37d6\n'
                 '"Name"="some text of a filler value"\n"Number"=dword:00000064\n') % i
        f.write(block)
        size += len(block)
        i += 1
PY
}

base=$work/base
if [[ $have_wine == yes ]]; then
    WINEPREFIX=$base wineboot -i >/dev/null 2>&1
    WINEPREFIX=$base wineserver -w
else
    mkdir -p "$base"
    cp "$fixture" "$base/user.reg"
fi

# mean milliseconds of `$@` over $runs runs; the command may use $run.
mean_ms() {
    local runs=$1 start end
    shift
    start=$(now_ns)
    for ((run = 0; run < runs; run++)); do "$@"; done
    end=$(now_ns)
    awk -v t=$((end - start)) -v n="$runs" 'BEGIN { printf "%.2f", t / n / 1e6 }'
}

ours_import() { (cd "$work" && WINEPREFIX=$prefix HOME=$work "$regedit" "$( ((run % 2)) && echo b.reg || echo a.reg)"); }
ours_export() { (cd "$work" && WINEPREFIX=$prefix HOME=$work "$regedit" /e out.reg "$key"); }
wine_import() {
    WINEPREFIX=$prefix wineserver -w
    local start=$(now_ns)
    (cd "$work" && WINEPREFIX=$prefix wine regedit "$( ((run % 2)) && echo b.reg || echo a.reg)" >/dev/null 2>&1)
    wine_ns=$((wine_ns + $(now_ns) - start))
}
wine_export() {
    WINEPREFIX=$prefix wineserver -w
    local start=$(now_ns)
    (cd "$work" && WINEPREFIX=$prefix wine regedit /e wine-out.reg "$key" >/dev/null 2>&1)
    wine_ns=$((wine_ns + $(now_ns) - start))
}
wine_mean_ms() {
    local runs=$1 run
    wine_ns=0
    for ((run = 0; run < runs; run++)); do "$2"; done
    awk -v t=$wine_ns -v n="$runs" 'BEGIN { printf "%.2f", t / n / 1e6 }'
}
# GNU time (Debian package time) measures the peak; without it the column reads 0.
peak_kb() {
    if [[ ! -x /usr/bin/time ]]; then echo 0; return; fi
    /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/peak"
}

base_kb=$(peak_kb "$regedit")
printf 'a run that only prints its usage peaks at %s KB\n' "$base_kb"
printf '%-8s %-7s %10s %10s %8s %9s %9s %10s\n' hive action "ours ms" "Wine ms" ratio "peak KB" "extra KB" "extra/hive"
for size in 25K 1M 50M; do
    prefix=$work/prefix-$size
    cp -a "$base" "$prefix"
    case $size in
        25K) runs=40 wine_runs=5 ;;
        1M) pad_hive "$prefix/user.reg" 1048576; runs=20 wine_runs=3 ;;
        50M) pad_hive "$prefix/user.reg" 52428800; runs=5 wine_runs=1 ;;
    esac
    hive_kb=$(( $(stat -c %s "$prefix/user.reg") / 1024 ))
    run=0
    ours_import  # the first import makes the key; the timed ones change it
    for action in import export; do
        ours=$(mean_ms $runs ours_$action)
        if [[ $action == import ]]; then
            peak=$(cd "$work" && WINEPREFIX=$prefix HOME=$work peak_kb "$regedit" a.reg)
        else
            peak=$(cd "$work" && WINEPREFIX=$prefix HOME=$work peak_kb "$regedit" /e out.reg "$key")
        fi
        wine=- ratio=-
        if [[ $have_wine == yes ]]; then
            wine=$(wine_mean_ms $wine_runs wine_$action)
            ratio=$(awk -v w="$wine" -v o="$ours" 'BEGIN { printf "%.0fx", w / o }')
            WINEPREFIX=$prefix wineserver -w
        fi
        printf '%-8s %-7s %10s %10s %8s %9s %9s %10s\n' "${hive_kb}KB" "$action" "$ours" "$wine" "$ratio" \
            "$peak" "$((peak - base_kb))" "$(awk -v e=$((peak - base_kb)) -v h="$hive_kb" 'BEGIN { printf "%.2f", e / h }')"
    done
done
