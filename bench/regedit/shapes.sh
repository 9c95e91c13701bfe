#!/bin/bash
# Times our regedit on inputs whose shape, not size, makes the work: a key
# many levels deep (imported, and exported from a user.reg that holds it),
# one key with many values at the deepest level allowed, and many sibling
# keys written in sorted and in reverse order (exported, and imported), and
# a key written in many sections with an import that deletes many values,
# and an import that deletes the parent of many keys again and again.
# Each row: the median wall time of RUNS runs (3 unless set), the peak memory
# (GNU time's maximum resident set size, 0 without it) and the exit status
# (a refused depth exits 1) of the last. A run is stopped after 120 s.
#   bench/regedit/shapes.sh PATH/TO/regedit
set -uo pipefail

regedit=${1:-}
if [[ ! -x "$regedit" ]]; then
    echo "usage: $0 PATH/TO/regedit" >&2
    exit 2
fi
regedit=$(realpath "$regedit")
work=$(mktemp -d /tmp/lumvex-bench-shapes-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Writes the input files of every row (python3 makes them quickly).
/usr/bin/python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
header = ('WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n'
          '\n#arch=win64\n')

def write(name, text, encoding='ascii'):
    with open(os.path.join(work, name), 'w', encoding=encoding, newline='') as f:
        f.write(text)

def deep_import(depth):
    return 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Deep\\' + '\\'.join(['k'] * depth) + ']\r\n"v"="1"\r\n'

def deep_hive(depth):
    return header + '\n[Deep\\\\' + '\\\\'.join(['k'] * depth) + '] 1798693145\n#time=1dd98e3a91a37d6\n"v"="1"\n'

def siblings_hive(count, reverse):
    order = range(count - 1, -1, -1) if reverse else range(count)
    parts = [header]
    for i in order:
        parts.append('\n[Wide\\\\Key%06d] 1798693145\n#time=1dd98e3a91a37d6\n"v"=dword:%08x\n' % (i, i))
    return ''.join(parts)

def siblings_import(count, reverse):
    order = range(count - 1, -1, -1) if reverse else range(count)
    parts = ['REGEDIT4\r\n\r\n']
    for i in order:
        parts.append('[HKEY_CURRENT_USER\\Wide\\Key%06d]\r\n"v"=dword:%08x\r\n' % (i, i))
    return ''.join(parts)

def many_values(depth, count):
    lines = ['REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Deep\\' + '\\'.join(['k'] * (depth - 1)) + ']\r\n']
    lines += ['"value%06d"="%d"\r\n' % (i, i) for i in range(count)]
    return ''.join(lines)

def sections_of_one_key(count):
    return header + ''.join('\n[Many] 1798693145\n#time=1dd98e3a91a37d6\n"x%d"="1"\n' % i for i in range(count))

def deletions(count):
    return ('REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Many]\r\n' + ''.join('"y%d"=-\r\n' % i for i in range(count)) +
            '"x5"=-\r\n')

def deleted_again(count):
    parts = ['REGEDIT4\r\n\r\n']
    parts += ['[HKEY_CURRENT_USER\\Tree\\Key%05d]\r\n' % i for i in range(count)]
    parts += ['[-HKEY_CURRENT_USER\\Tree]\r\n[HKEY_CURRENT_USER\\Tree\\Again]\r\n'] * count
    return ''.join(parts)

write('empty.reg', header)
write('again.import', deleted_again(20000))
write('sections.hive', sections_of_one_key(20000))
write('deletions.import', deletions(20000))
for depth in (511, 10000, 30000):
    write('deep-%d.import' % depth, deep_import(depth))
    write('deep-%d.hive' % depth, deep_hive(depth))
write('values.import', many_values(512, 20000))
write('sorted.hive', siblings_hive(100000, False))
write('reverse.hive', siblings_hive(100000, True))
write('sorted.import', siblings_import(100000, False))
write('reverse.import', siblings_import(100000, True))
PY

# once HIVE ARGS...: one run of regedit on a fresh copy of HIVE; sets ns and status.
once() {
    local hive=$1
    shift
    cp "$work/$hive" "$work/user.reg"
    rm -f "$work/user.reg.lock"
    local start=$(date +%s%N)
    if [[ -x /usr/bin/time ]]; then
        (cd "$work" && LUMVEX_REGISTRY="$work/user.reg" HOME="$work" \
            /usr/bin/time -f %M -o "$work/peak" timeout 120 "$regedit" "$@" >/dev/null 2>"$work/err")
        status=$?
    else
        (cd "$work" && LUMVEX_REGISTRY="$work/user.reg" HOME="$work" timeout 120 "$regedit" "$@" \
            >/dev/null 2>"$work/err")
        status=$?
        echo 0 > "$work/peak"
    fi
    ns=$(($(date +%s%N) - start))
}

# run NAME HIVE ARGS...: the median time of $runs runs, the peak and message of the last.
runs=${RUNS:-3}
run() {
    local name=$1 hive=$2
    shift 2
    local input_bytes=$(stat -c %s "$work/$hive")
    if [[ -n ${INPUT:-} ]]; then input_bytes=$((input_bytes + $(stat -c %s "$work/$INPUT"))); fi
    local times=() i
    for ((i = 0; i < runs; i++)); do
        once "$hive" "$@"
        times+=("$ns")
    done
    local median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
    local peak=$(grep -E '^[0-9]+$' "$work/peak" | tail -n 1)
    local said=$(grep -v -E '^[0-9]+$|^Command' "$work/err" | head -c 70 | head -n 1)
    printf '%-52s %9s %10s %9s %6s  %s\n' "$name" "$((input_bytes / 1024))" \
        "$(awk -v t="$median" 'BEGIN { printf "%.1f", t / 1e6 }')" "${peak:-0}" "$status" "$said"
}

key='HKEY_CURRENT_USER\Deep'
printf '%-52s %9s %10s %9s %6s  %s\n' shape "input KB" "ms" "peak KB" status message
INPUT=deep-511.import run "import, key 512 levels deep" empty.reg deep-511.import
INPUT=deep-10000.import run "import, key 10,001 levels deep" empty.reg deep-10000.import
INPUT=deep-30000.import run "import, key 30,001 levels deep" empty.reg deep-30000.import
INPUT=values.import run "import, 20,000 values at level 512" empty.reg values.import
run "export, key 512 levels deep" deep-511.hive /e out.reg "$key"
run "export, key 10,001 levels deep" deep-10000.hive /e out.reg "$key"
run "export, key 30,001 levels deep" deep-30000.hive /e out.reg "$key"
run "export, 100,000 siblings sorted" sorted.hive /e out.reg 'HKEY_CURRENT_USER\Wide'
run "export, 100,000 siblings reversed" reverse.hive /e out.reg 'HKEY_CURRENT_USER\Wide'
INPUT=sorted.import run "import, 100,000 siblings sorted" empty.reg sorted.import
INPUT=reverse.import run "import, 100,000 siblings reversed" empty.reg reverse.import
INPUT=reverse.import run "import, same again into them" sorted.hive reverse.import
INPUT=again.import run "import, 20,000 keys, their parent deleted 20,000 x" empty.reg again.import
INPUT=deletions.import run "import, 20,000 deletions, key in 20,000 sections" sections.hive deletions.import
