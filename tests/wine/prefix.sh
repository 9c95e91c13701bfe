#!/bin/sh
# prefix.sh create|remove FOLDER: the Wine prefix the Windows tests run in.
# FOLDER holds the prefix (FOLDER/prefix) and Wine's temporary files and
# server socket (FOLDER/tmp), so that nothing of the user's (~/.wine, /tmp)
# is used or left. `remove` ends that prefix's server only, then removes it all.
# Without the menu builder Wine writes no menus or file types into HOME;
# without Mono and Gecko it asks for neither.
set -eu
action=$1
folder=$2
export WINEPREFIX="$folder/prefix" TMPDIR="$folder/tmp" WINEDEBUG=-all
export WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d
case $action in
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
    echo "usage: prefix.sh create|remove FOLDER" >&2
    exit 2
    ;;
esac
