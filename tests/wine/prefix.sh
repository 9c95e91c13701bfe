#!/bin/sh
# prefix.sh create|prepare|remove FOLDER: the Wine prefix the Windows tests
# run in, or (prepare) the one the tests against Wine's own regedit copy.
# FOLDER holds the prefix (FOLDER/prefix) and Wine's temporary files and
# server socket (FOLDER/tmp), so that nothing of the user's (~/.wine, /tmp)
# is used or left. `prepare` is `create` with the prefix's server ended after
# it (the registry files written out, ready to copy), and nothing at all
# where Wine is not installed (those tests are then skipped). `remove` ends
# that prefix's server only, then removes it all.
# Without the menu builder Wine writes no menus or file types into HOME;
# without Mono and Gecko it asks for neither.
set -eu
action=$1
folder=$2
export WINEPREFIX="$folder/prefix" TMPDIR="$folder/tmp" WINEDEBUG=-all
export WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d
case $action in
prepare)
    if ! command -v wineboot >/dev/null || ! command -v wineserver >/dev/null; then
        echo "Wine is not installed: no prefix prepared"
        exit 0
    fi
    "$0" create "$folder"
    wineserver -w
    ;;
create)
    if [ -d "$folder" ]; then
        # Left by a run that was stopped: its server may still be up.
        wineserver -k 2>/dev/null || true
        rm -rf "$folder"
    fi
    mkdir -p "$WINEPREFIX" "$TMPDIR"
    # wineboot fills the prefix; Wine's notes about the missing 32-bit half go.
    wineboot --init >/dev/null 2>&1 || { echo "wineboot failed for $WINEPREFIX" >&2; exit 1; }
    ;;
remove)
    if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
    rm -rf "$folder"
    ;;
*)
    echo "usage: prefix.sh create|prepare|remove FOLDER" >&2
    exit 2
    ;;
esac
