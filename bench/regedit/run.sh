#!/bin/bash
# Times our regedit against Wine's and against the floors of the same work, on
# hives of about 25 KB (a real Wine user.reg), 1 MB, 10 MB and 50 MB (the same
# file grown with copies of its own keys, bench/regedit/make_hive.py):
#
#   export   `regedit /e` of the player-profile key, against `cat` of the hive
#   import   the dialog's five-line profile file (values that alternate, so every
#            import changes the hive), against the durable-replace floor: read
#            the hive, write the same bytes beside it, fsync, rename, fsync the
#            folder (bench/regedit/durable_replace.c)
#
# Wine's regedit runs cold (no server for its prefix: it starts one, which reads
# the hive) and with a server already running (`wineserver -p`), each on a prefix
# of its own. Its time is the `wine regedit` process; a cold import's change
# reaches the disk only when that server ends, later.
#
# Every command runs through bench/common/launch.c, which gives its own run time
# and its peak resident set (KiB); the figures are medians of RUNS runs (at least
# 5), with the minimum and maximum, the measurements of one size taking turns. A
# timed command that fails, or an export that holds no profile, stops the run.
# Peaks are the process's VmHWM (ru_maxrss): with the hive read into memory,
# they count its bytes.
#   bench/regedit/run.sh [--compare OTHER/regedit] PATH/TO/regedit [RUNS]
# --compare times a second build in the same interleaved run, on a copy of the
# hive of its own, and prints its rows beside ours (the figures before and after
# a change, measured together).
# The hive comes from LUMVEX_BENCH_HIVE, or else shared/fixtures/registry/
# wine-user-before.reg beside the repository, or else the tests' copy of it.
set -euo pipefail

other=""
if [[ ${1:-} == --compare ]]; then
    other=${2:-}
    shift 2 || true
    if [[ ! -x "$other" ]]; then
        echo "run.sh: --compare needs a regedit to run" >&2
        exit 2
    fi
    other=$(realpath "$other")
fi
regedit=${1:-}
runs=${2:-7}
if [[ ! -x "$regedit" ]] || ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 5)); then
    echo "usage: $0 [--compare OTHER/regedit] PATH/TO/regedit [RUNS, at least 5]" >&2
    exit 2
fi
regedit=$(realpath "$regedit")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source_hive=${LUMVEX_BENCH_HIVE:-$root/../shared/fixtures/registry/wine-user-before.reg}
if [[ -z ${LUMVEX_BENCH_HIVE:-} && ! -f $source_hive ]]; then
    source_hive=$root/tests/regedit/fixtures/wine-user-before.reg  # the tests' copy of that file
fi
if [[ ! -f $source_hive ]]; then
    echo "run.sh: no Wine user.reg at $source_hive (set LUMVEX_BENCH_HIVE)" >&2
    exit 2
fi
key='HKEY_CURRENT_USER\Software\Valve\Half-Life\Player Profiles\Player\CVAR\'
work=$(mktemp -d /tmp/lumvex-bench-regedit-XXXXXX)

have_wine=no
if command -v wine >/dev/null && command -v wineboot >/dev/null && command -v wineserver >/dev/null; then
    have_wine=yes
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Ends the servers of the prefixes made here, each by its prefix, and nothing else.
cleanup() {
    if [[ $have_wine == yes ]]; then
        for prefix in "$work"/wine-*; do
            if [[ -d $prefix ]]; then WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; fi
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "run.sh: $*" >&2
    exit 1
}

mkdir "$work/bin"
for tool in common/launch regedit/durable_replace; do
    cc -static -O2 -o "$work/bin/${tool#*/}" "$here/../$tool.c" || fail "cc -static could not build $tool.c"
done
launch=$work/bin/launch

# The five-line file the dialog writes.
profile_file() {
    printf 'REGEDIT4\r\n\r\n[%s]\r\n"brightness"="%s"\r\n"gamma"="%s"\r\n' "$key" "$1" "$2"
}
profile_file 1 2.5 > "$work/a.reg"
profile_file 2 1.5 > "$work/b.reg"
profile() { ((run % 2)) && echo "$work/b.reg" || echo "$work/a.reg"; }
brightness() { ((run % 2)) && echo 2 || echo 1; }

# timed NAME COMMAND...: runs the command once, its output thrown away; appends
# its time (ns) to NAME.ns and its peak (KiB) to NAME.kb. A failure ends the run.
timed() {
    local name=$1 start end peak
    shift
    if ! "$launch" "$work/report" "$@" >/dev/null 2>"$work/errors" </dev/null; then
        cat "$work/errors" >&2
        fail "$name failed: $*"
    fi
    read -r start end peak < "$work/report"
    echo $((end - start)) >> "$work/$name.ns"
    echo "$peak" >> "$work/$name.kb"
}

# The profile's brightness in an export (Wine's is UTF-16); the check that an
# export really exported.
exported_brightness() {
    tr -d '\000\r' < "$1" | sed -n 's/^"brightness"="\(.*\)"$/\1/p' | head -n 1
}
check_export() {
    [[ -s $1 ]] || fail "$2 wrote no export"
    [[ -n $(exported_brightness "$1") ]] || fail "$2: the export holds no brightness"
}

# median [min-max] of a file of numbers, divided by $2.
spread() {
    sort -n "$1" | awk -v scale="$2" '{ v[NR] = $1 / scale }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.2f [%.2f-%.2f]", m, v[1], v[NR] }'
}
median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { printf "%.2f", a / b }'; }

if [[ $have_wine == yes ]]; then
    echo "making a Wine prefix (wineboot -i)..." >&2
    WINEPREFIX=$work/wine-base wineboot -i >/dev/null 2>&1
    WINEPREFIX=$work/wine-base wineserver -w
fi

wine_cold() {  # action: waits until the prefix's last server has ended, then times one
    WINEPREFIX=$work/wine-cold wineserver -w
    case $1 in
        export) rm -f "$work/wine-cold.reg"
                WINEPREFIX=$work/wine-cold timed wine-cold-export wine regedit /e "$work/wine-cold.reg" "$key"
                check_export "$work/wine-cold.reg" "Wine's cold export" ;;
        import) WINEPREFIX=$work/wine-cold timed wine-cold-import wine regedit "$(profile)" ;;
    esac
}
wine_warm() {
    case $1 in
        export) rm -f "$work/wine-warm.reg"
                WINEPREFIX=$work/wine-warm timed wine-warm-export wine regedit /e "$work/wine-warm.reg" "$key"
                check_export "$work/wine-warm.reg" "Wine's export with its server" ;;
        import) WINEPREFIX=$work/wine-warm timed wine-warm-import wine regedit "$(profile)" ;;
    esac
}
# After the imports: the last one's brightness is in the registry.
check_import() {  # name, command that exports to $work/check.reg
    local name=$1
    shift
    rm -f "$work/check.reg"
    "$@" >/dev/null 2>&1 </dev/null || true
    [[ $(exported_brightness "$work/check.reg") == $(run=$((runs - 1)) brightness) ]] ||
        fail "$name: the last import's brightness is not in the registry"
}

"$launch" "$work/report" "$regedit" >/dev/null 2>&1 </dev/null || true  # prints its usage
base_kb=$(awk '{ print $3 }' "$work/report")
exports="" imports="" other_exports="" other_imports=""
for size in 25K 1M 10M 50M; do
    case $size in
        25K) bytes=0 ;;
        1M) bytes=1048576 ;;
        10M) bytes=10485760 ;;
        50M) bytes=52428800 ;;
    esac
    echo "hive of $size..." >&2
    /usr/bin/python3 "$here/make_hive.py" "$source_hive" "$work/hive.reg" "$bytes"
    hive_kb=$(( $(stat -c %s "$work/hive.reg") / 1024 ))
    rm -rf "$work/ours" "$work/other" "$work/floor" "$work/wine-cold" "$work/wine-warm" "$work"/*.ns "$work"/*.kb
    mkdir "$work/ours" "$work/other" "$work/floor"
    cp "$work/hive.reg" "$work/ours/user.reg"
    cp "$work/hive.reg" "$work/other/user.reg"
    cp "$work/hive.reg" "$work/floor/user.reg"
    if [[ $have_wine == yes ]]; then
        for kind in cold warm; do
            cp -a "$work/wine-base" "$work/wine-$kind"
            cp "$work/hive.reg" "$work/wine-$kind/user.reg"
        done
        WINEPREFIX=$work/wine-warm wineserver -p
        # The server reads the hive on the first connection; that is not timed.
        WINEPREFIX=$work/wine-warm wine regedit /e "$work/wine-warm.reg" "$key" >/dev/null 2>&1
    fi
    # One untimed round warms the caches.
    (cd "$work" && LUMVEX_REGISTRY=$work/ours/user.reg HOME=$work "$regedit" /e "$work/ours.reg" "$key") >/dev/null 2>&1 || true
    cat "$work/ours/user.reg" > /dev/null

    for ((run = 0; run < runs; run++)); do
        timed cat cat "$work/floor/user.reg"
        timed durable "$work/bin/durable_replace" "$work/floor/user.reg"
        rm -f "$work/ours.reg"
        LUMVEX_REGISTRY=$work/ours/user.reg HOME=$work timed ours-export "$regedit" /e "$work/ours.reg" "$key"
        check_export "$work/ours.reg" "our export"
        LUMVEX_REGISTRY=$work/ours/user.reg HOME=$work timed ours-import "$regedit" "$(profile)"
        if [[ -n $other ]]; then
            rm -f "$work/other.reg"
            LUMVEX_REGISTRY=$work/other/user.reg HOME=$work timed other-export "$other" /e "$work/other.reg" "$key"
            check_export "$work/other.reg" "the other build's export"
            LUMVEX_REGISTRY=$work/other/user.reg HOME=$work timed other-import "$other" "$(profile)"
        fi
        if [[ $have_wine == yes ]]; then
            wine_warm export
            wine_warm import
            wine_cold export
            wine_cold import
        fi
    done
    LUMVEX_REGISTRY=$work/ours/user.reg HOME=$work check_import "our import" "$regedit" /e "$work/check.reg" "$key"
    if [[ -n $other ]]; then
        LUMVEX_REGISTRY=$work/other/user.reg HOME=$work check_import "the other build's import" "$other" /e "$work/check.reg" "$key"
    fi
    if [[ $have_wine == yes ]]; then
        WINEPREFIX=$work/wine-warm check_import "Wine's import with its server" \
            wine regedit /e "$work/check.reg" "$key"
        WINEPREFIX=$work/wine-warm wineserver -k
        WINEPREFIX=$work/wine-cold wineserver -w
        WINEPREFIX=$work/wine-cold check_import "Wine's cold import" wine regedit /e "$work/check.reg" "$key"
        WINEPREFIX=$work/wine-cold wineserver -w
    fi

    wine_cells() {  # action
        if [[ $have_wine == yes ]]; then
            printf '%-26s %-26s %-8s' "$(spread "$work/wine-cold-$1.ns" 1e6)" "$(spread "$work/wine-warm-$1.ns" 1e6)" \
                "$(ratio "$work/ours-$1.ns" "$work/wine-warm-$1.ns")"
        else
            printf '%-26s %-26s %-8s' - - -
        fi
    }
    peak_cells() {  # action [build]
        local peak
        peak=$(median "$work/${2:-ours}-$1.kb")
        printf '%-8s %-8s' "$peak" "$(awk -v p="$peak" -v h="$hive_kb" 'BEGIN { printf "%d", p - h }')"
    }
    exports+=$(printf '%-8s %-26s %-26s %-7s %s %s' "${hive_kb}" "$(spread "$work/ours-export.ns" 1e6)" \
        "$(spread "$work/cat.ns" 1e6)" "$(ratio "$work/ours-export.ns" "$work/cat.ns")" \
        "$(wine_cells export)" "$(peak_cells export)")$'\n'
    imports+=$(printf '%-8s %-26s %-26s %-7s %s %s' "${hive_kb}" "$(spread "$work/ours-import.ns" 1e6)" \
        "$(spread "$work/durable.ns" 1e6)" "$(ratio "$work/ours-import.ns" "$work/durable.ns")" \
        "$(wine_cells import)" "$(peak_cells import)")$'\n'
    if [[ -n $other ]]; then
        other_exports+=$(printf '%-8s %-26s %-26s %-7s %s' "${hive_kb}" "$(spread "$work/other-export.ns" 1e6)" \
            "$(spread "$work/cat.ns" 1e6)" "$(ratio "$work/other-export.ns" "$work/cat.ns")" \
            "$(peak_cells export other)")$'\n'
        other_imports+=$(printf '%-8s %-26s %-26s %-7s %s' "${hive_kb}" "$(spread "$work/other-import.ns" 1e6)" \
            "$(spread "$work/durable.ns" 1e6)" "$(ratio "$work/other-import.ns" "$work/durable.ns")" \
            "$(peak_cells import other)")$'\n'
    fi
done

echo
echo "Medians of $runs runs, in ms, [min-max]; peaks in KiB (a run that only prints its usage: ${base_kb:-?})."
echo "ratios: ours / the floor, ours / Wine with its server running; over: our peak less the hive's size."
echo
printf '%-8s %-26s %-26s %-7s %-26s %-26s %-8s %-8s %s\n' "hive KiB" "export, ours" "cat" "/cat" \
    "Wine cold" "Wine, server running" "/Wine" "peak" "over"
printf '%s' "$exports"
echo
printf '%-8s %-26s %-26s %-7s %-26s %-26s %-8s %-8s %s\n' "hive KiB" "import, ours" "durable replace" "/floor" \
    "Wine cold" "Wine, server running" "/Wine" "peak" "over"
printf '%s' "$imports"
if [[ -n $other ]]; then
    echo
    echo "The other build ($other), in the same run:"
    printf '%-8s %-26s %-26s %-7s %-8s %s\n' "hive KiB" "export, other" "cat" "/cat" "peak" "over"
    printf '%s' "$other_exports"
    echo
    printf '%-8s %-26s %-26s %-7s %-8s %s\n' "hive KiB" "import, other" "durable replace" "/floor" "peak" "over"
    printf '%s' "$other_imports"
fi
