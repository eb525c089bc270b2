#!/usr/bin/env bash
# Tries the Windows build under Wine, as a user meets it, in a Wine prefix
# of its own:
#  - the console program renumbers a list with Cyrillic names in place and
#    writes the same bytes, and the same .bak, as the Linux build;
#  - with the system's ANSI code page at 1252 it reads the names as
#    windows-1252, as the Linux build does with --codepage windows-1252;
#  - the window opens on Xvfb (the first free display of :140..:159), a
#    screenshot is kept;
#  - the installer installs silently, the Start menu entry, the .chl type and
#    the uninstall entry are there, the installed program works, a .chl
#    run with the command registered for its type is imported, and the
#    uninstaller removes every installed file and leaves the
#    working tables.
#
#   bash scripts/windows/check-wine.sh PROGRAM-FOLDER SETUP.EXE [LINUX-PROGRAM]
#
# PROGRAM-FOLDER is the unpacked zip; LINUX-PROGRAM defaults to
# build/ui/velmora-numerate. Screenshots go to PROGRAM-FOLDER/../wine-screens.
source "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
install_missing wine64 xvfb imagemagick
PROGRAM=$(cd "$1" && pwd)
SETUP=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
LINUX=${3:-$ROOT/build/ui/velmora-numerate}
SCREENS="$(dirname "$PROGRAM")/wine-screens"
DISPLAY_NUMBER=$(free_display)

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all HOME="$work/home"
mkdir -p "$HOME" "$SCREENS"
WINE=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
xvfb_pid=
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-wine: $*" >&2; exit 1; }
# Wine takes its ANSI code page from the locale: ru_RU gives 1251.
wine_ru() { LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 "$WINE" "$@"; }

"$WINE" wineboot -i >/dev/null 2>&1 || true

# --- A list with Cyrillic names (windows-1251 bytes) -------------------------
readonly header=13466 record=521
put() { # file offset printf-format [args]
  local file=$1 offset=$2
  shift 2
  # shellcheck disable=SC2059
  printf "$@" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}
cp1251() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }
# One satellite (300) and eight active channels without numbers, most of
# them with Cyrillic names (Ё sorts as Е), two with Latin ones.
make_list() { # file
  local names=("Звезда" "Первый канал" "НТВ" "Россия 1" "Ёлки ТВ" "Яхта ТВ" "Cafe" "Tango")
  head -c $((header + ${#names[@]} * record)) /dev/zero >"$1"
  put "$1" 26 '\x2c\x01\x00\x00%s' "$(cp1251 "Экспресс АМ6")"
  local i=0 name
  for name in "${names[@]}"; do
    put "$1" $((header + i * record)) '\x2c\x01\x01'
    put "$1" $((header + i * record + 11)) '%s' "$(cp1251 "$name")"
    put "$1" $((header + i * record + 123)) '\xff\xff'
    i=$((i + 1))
  done
}

# --- The console program against the Linux build ----------------------------
mkdir -p "$work/linux" "$work/wine" "$work/linux1252" "$work/wine1252"
make_list "$work/original.chl"
for d in linux wine linux1252 wine1252; do cp "$work/original.chl" "$work/$d/chlist.chl"; done
(cd "$work/linux" && env -u DISPLAY -u WAYLAND_DISPLAY "$LINUX" --renumber chlist.chl >linux.out)
(cd "$work/wine" && wine_ru "$PROGRAM/velmora-numerate.com" --renumber chlist.chl >wine.out) ||
  fail "--renumber under Wine failed"
cmp "$work/linux/chlist.chl" "$work/wine/chlist.chl" || fail "Wine's list differs from Linux's"
cmp "$work/linux/chlist.chl.bak" "$work/wine/chlist.chl.bak" || fail "Wine's .bak differs from Linux's"
cmp -s "$work/original.chl" "$work/wine/chlist.chl" && fail "--renumber under Wine changed nothing"
tr -d '\r' <"$work/wine/wine.out" | diff "$work/linux/linux.out" - || fail "Wine printed otherwise"
echo "check-wine: --renumber writes the Linux build's bytes: $(head -1 "$work/linux/linux.out")"

(cd "$work/linux1252" && env -u DISPLAY "$LINUX" --renumber chlist.chl --codepage windows-1252 >/dev/null)
(cd "$work/wine1252" && LANG=C.UTF-8 LC_ALL=C.UTF-8 "$WINE" "$PROGRAM/velmora-numerate.com" --renumber chlist.chl >/dev/null)
cmp "$work/linux1252/chlist.chl" "$work/wine1252/chlist.chl" ||
  fail "with ANSI code page 1252 Wine does not read the names as windows-1252"
cmp -s "$work/linux/chlist.chl" "$work/wine1252/chlist.chl" &&
  fail "the code page made no difference: the check proves nothing"
echo "check-wine: ANSI code page 1252 reads the names as windows-1252"

help=$(wine_ru "$PROGRAM/velmora-numerate.com" --help | tr -d '\r')
grep -q '^Параметры:' <<<"$help" || fail "--help has no Russian heading (Qt's translation not found)"

# --- The window ---------------------------------------------------------------
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 2
(cd "$work/wine" && DISPLAY=":$DISPLAY_NUMBER" wine_ru "$PROGRAM/velmora-numerate.exe" chlist.chl >/dev/null 2>&1 &)
sleep 15
DISPLAY=":$DISPLAY_NUMBER" import -window root "$SCREENS/window.png"
echo "check-wine: the window's screenshot: $SCREENS/window.png"
"$WINESERVER" -k 2>/dev/null || true
sleep 1

# --- The installer ----------------------------------------------------------
wine_ru "$SETUP" /S
"$WINESERVER" -w
local_app="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local"
[ -d "$local_app" ] || local_app=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Local' | head -1)
installed="$local_app/Programs/Velmora numerate util"
(cd "$PROGRAM" && find . -type f | sort) >"$work/packed"
(cd "$installed" && find . -type f ! -name uninstall.exe | sort) >"$work/installed"
diff "$work/packed" "$work/installed" || fail "the installer installed other files than the zip holds"
find "$WINEPREFIX/drive_c/users" -name 'Velmora numerate util.lnk' | grep -q . || fail "no Start menu entry"
"$WINE" reg query 'HKCU\Software\Classes\.chl' 2>/dev/null | grep -q VelmoraNumerate.chlist ||
  fail ".chl is not this program's"
"$WINE" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraNumerate' >/dev/null 2>&1 ||
  fail "no uninstall entry"
cp "$work/original.chl" "$work/installed.chl"
wine_ru "$installed/velmora-numerate.com" --renumber "$("$WINE" winepath -w "$work/installed.chl" | tr -d '\r')" --data-folder >/dev/null ||
  fail "the installed program does not renumber"
cmp "$work/linux/chlist.chl" "$work/installed.chl" || fail "the installed program numbers otherwise"
[ -f "$local_app/velmora-numerate/CHBASE.DB" ] || fail "--data-folder did not keep the tables in %LOCALAPPDATA%"
echo "check-wine: installed into $installed, tables in %LOCALAPPDATA%\\velmora-numerate"

# --- A .chl opened by its type -----------------------------------------------
# The Explorer opens a double-clicked .chl with the command the installer
# registered for the type. Wine 8 does not show the user's classes
# (HKCU\Software\Classes, where a per-user install registers them) under
# HKEY_CLASSES_ROOT, so its start (ShellExecute) finds no program for a .chl
# here. The registered command is checked for its form and run as Windows
# runs it, %1 replaced by the file's path; the program imports the list, and
# so keeps it among the recent lists.
command=$("$WINE" reg query 'HKCU\Software\Classes\VelmoraNumerate.chlist\shell\open\command' /ve 2>/dev/null |
  tr -d '\r' | sed -n 's/^.*REG_SZ *//p')
form='^"([^"]+)" --data-folder "%1"$'
[[ $command =~ $form ]] || fail "the open command for .chl files is not \"program\" --data-folder \"%1\": $command"
[ "$("$WINE" winepath -u "${BASH_REMATCH[1]}" | tr -d '\r')" -ef "$installed/velmora-numerate.exe" ] ||
  fail "the open command for .chl files names another program: ${BASH_REMATCH[1]}"
cp "$work/original.chl" "$work/opened by type.chl"
# The program gets a Wine session of its own, begun with the display.
"$WINESERVER" -k 2>/dev/null || true
sleep 1
(cd "$work" && DISPLAY=":$DISPLAY_NUMBER" wine_ru "${BASH_REMATCH[1]}" --data-folder \
  "$("$WINE" winepath -w "$work/opened by type.chl" | tr -d '\r')" >/dev/null 2>&1 &)
opened=
for _ in $(seq 1 40); do
  sleep 1
  if DISPLAY=":$DISPLAY_NUMBER" "$WINE" reg query 'HKCU\Software\velmora\velmora-numerate' /s 2>/dev/null |
    grep -qF 'opened by type.chl'; then
    opened=yes
    break
  fi
done
"$WINESERVER" -k 2>/dev/null || true
sleep 1
[ -n "$opened" ] || fail "a .chl run with its type's command was not imported"
echo "check-wine: a .chl run with its type's command is imported (it is among the recent lists)"

wine_ru "$installed/uninstall.exe" /S
"$WINESERVER" -w
sleep 2
[ ! -e "$installed" ] || fail "the uninstaller left: $(cd "$installed" && find . | head)"
find "$WINEPREFIX/drive_c/users" -name 'Velmora numerate util.lnk' | grep -q . && fail "the Start menu entry stays"
"$WINE" reg query 'HKCU\Software\Classes\VelmoraNumerate.chlist' >/dev/null 2>&1 && fail "the file type stays"
[ -f "$local_app/velmora-numerate/CHBASE.DB" ] || fail "the uninstaller removed the working tables"
echo "check-wine: the uninstaller removed every installed file and kept the working tables"
