#!/usr/bin/env bash
# Checks the Debian package as a user meets it: its name, version and
# dependencies (dpkg-deb -I), its file list (dpkg-deb -c), its desktop entry,
# metadata and manual pages; then installs it into a throw-away root, renumbers
# a small channel list with the installed program without a display, removes
# the package and checks that nothing of it is left.
#
#   check-package.sh DEB                the throw-away root is a dpkg --root
#                                       holding a copy of this system's package
#                                       database, so the package's dependencies
#                                       are checked against what is installed
#                                       here and the program runs on its libraries
#   check-package.sh --bare-debian DEB  the root is a bare Debian 12 made with
#                                       debootstrap (a few minutes, needs the
#                                       Debian mirror); the package is installed
#                                       there with apt, without recommended
#                                       packages, and its window is started
#                                       under Xvfb
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

bare=0
if [ "${1:-}" = --bare-debian ]; then
  bare=1
  shift
fi
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 [--bare-debian] velmora-numerate_<version>_<arch>.deb" >&2
  exit 2
fi
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-package.XXXXXX")
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# --- What dpkg-deb tells about the package -------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
arch=$(dpkg --print-architecture)
[ "$(field Package)" = velmora-numerate ] || fail "package name is $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture), not $arch"
[ "$(basename "$deb")" = "velmora-numerate_${version}_${arch}.deb" ] || fail "file name $(basename "$deb") does not follow version $version"
depends=$(field Depends)
# From the program's shared libraries (dpkg-shlibdeps), and Qt's Russian
# translations, which the program loads by name.
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 qt6-translations-l10n; do
  [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] || fail "Depends lacks $dep: $depends"
done
[[ "$depends" != *-dev* ]] || fail "Depends names a development package: $depends"
echo "Package: velmora-numerate $version ($arch), $(stat -c %s "$deb") bytes"
echo "Depends: $depends"

# Every file in its usual place, owned by root, and nothing else: no headers,
# static libraries or build leftovers.
expected_files="./usr/bin/velmora-numerate
./usr/share/applications/velmora-numerate.desktop
./usr/share/icons/hicolor/128x128/apps/velmora-numerate.png
./usr/share/icons/hicolor/16x16/apps/velmora-numerate.png
./usr/share/icons/hicolor/256x256/apps/velmora-numerate.png
./usr/share/icons/hicolor/32x32/apps/velmora-numerate.png
./usr/share/icons/hicolor/48x48/apps/velmora-numerate.png
./usr/share/icons/hicolor/64x64/apps/velmora-numerate.png
./usr/share/icons/hicolor/scalable/apps/velmora-numerate.svg
./usr/share/man/man1/velmora-numerate.1.gz
./usr/share/man/ru/man1/velmora-numerate.1.gz
./usr/share/metainfo/org.velmora.numerate.metainfo.xml
./usr/share/mime/packages/velmora-numerate.xml"
dpkg-deb -c "$deb" > "$work/contents"
files=$(awk '$1 !~ /^d/ { print $6 }' "$work/contents" | LC_ALL=C sort)
[ "$files" = "$(LC_ALL=C sort <<< "$expected_files")" ] ||
  fail "the package's files differ from the expected ones:
$(diff <(LC_ALL=C sort <<< "$expected_files") <(echo "$files") || true)"
awk '$2 != "root/root" { exit 1 }' "$work/contents" || fail "files not owned by root:
$(awk '$2 != "root/root"' "$work/contents")"
grep -q '^-rwxr-xr-x .* \./usr/bin/velmora-numerate$' "$work/contents" || fail "the program is not mode 755"
awk '$1 !~ /^d/ && $6 != "./usr/bin/velmora-numerate" && $1 != "-rw-r--r--" { exit 1 }' "$work/contents" ||
  fail "data files not mode 644"

# The files themselves: the desktop entry and metadata pass their validators,
# the manual pages render without a warning and name the package's version,
# the program carries no debugging symbols.
dpkg-deb -x "$deb" "$work/extracted"
x="$work/extracted/usr"
desktop-file-validate "$x/share/applications/velmora-numerate.desktop"
# The metadata, and that the menu entry it names is in the package.
appstreamcli validate-tree --no-net "$work/extracted" > "$work/appstream" 2>&1 ||
  fail "appstreamcli validate-tree: $(cat "$work/appstream")"
for page in "$x/share/man/man1/velmora-numerate.1.gz" "$x/share/man/ru/man1/velmora-numerate.1.gz"; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -E UTF-8 -l "$page" 2> "$work/man-warnings")
  [ ! -s "$work/man-warnings" ] || fail "man $page: $(cat "$work/man-warnings")"
  grep -q "velmora-numerate $version" <<< "$text" || fail "$page does not name version $version"
done
file "$x/bin/velmora-numerate" | grep -q ', stripped' || fail "the program is not stripped"

# --- A small channel list, and what numbering it must give -----------------------------
# One satellite (300, "Astra 19.2E") and three active channels in the order
# Zeta TV, Alpha, Mid, without numbers: numbered by name they get 3, 1, 2.
readonly header=13466 record=521
put() { # file offset printf-format [args]
  local file=$1 offset=$2
  shift 2
  # shellcheck disable=SC2059
  printf "$@" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}
make_list() { # file
  local file=$1 i name
  head -c $((header + 3 * record)) /dev/zero > "$file"
  put "$file" 26 '\x2c\x01\x00\x00%s' "Astra 19.2E"
  i=0
  for name in "Zeta TV" Alpha Mid; do
    put "$file" $((header + i * record)) '\x2c\x01\x01'
    put "$file" $((header + i * record + 11)) '%s' "$name"
    put "$file" $((header + i * record + 123)) '\xff\xff'
    i=$((i + 1))
  done
}
check_numbered() { # original numbered
  local expected=(3 1 2) i got
  for i in 0 1 2; do
    got=$(od -An -tu2 --endian=little -j $((header + i * record + 123)) -N2 "$2" | tr -d ' ')
    [ "$got" = "${expected[i]}" ] || fail "record $i has number $got, not ${expected[i]}"
  done
  # Nothing but the number bytes changed.
  local offset field
  while read -r offset _; do
    offset=$((offset - 1))
    field=$(((offset - header) % record))
    if [ "$offset" -lt "$header" ] || [ "$field" -lt 123 ] || [ "$field" -gt 124 ]; then
      fail "byte $offset changed, which is not a channel number"
    fi
  done < <(cmp -l "$1" "$2" || true)
}

# --- Install, run, remove -------------------------------------------------------------
root="$work/root"
if [ $bare -eq 0 ]; then
  # dpkg --root over a copy of this system's database: dpkg refuses the
  # package if a dependency is missing or too old here, and the installed
  # program then runs on this system's libraries.
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
  touch "$root/var/lib/dpkg/available"
  dpkg-query -W -f='${binary:Package}\n' | while read -r p; do : > "$root/var/lib/dpkg/info/$p.list"; done
  dpkg_root() { dpkg --root="$root" --log=/dev/null --no-triggers "$@"; }
  dpkg_root -i "$deb" > "$work/install.log" 2>&1 || fail "dpkg -i: $(cat "$work/install.log")"
  run_installed() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/velmora-numerate" "$@"; }
  data="$work/data"
  in_root_data="$data"
else
  install_missing debootstrap xvfb x11-utils
  echo "Making a bare Debian 12 with debootstrap..."
  debootstrap bookworm "$root" http://deb.debian.org/debian > "$work/debootstrap.log" 2>&1 ||
    fail "debootstrap: $(tail -20 "$work/debootstrap.log")"
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  cp "$deb" "$root/tmp/"
  chroot "$root" apt-get update -q > "$work/install.log" 2>&1 || fail "apt-get update: $(cat "$work/install.log")"
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "./tmp/$(basename "$deb")" \
    >> "$work/install.log" 2>&1 || fail "apt install: $(tail -30 "$work/install.log")"
  grep -E 'newly installed|Need to get|disk space' "$work/install.log"
  run_installed() { chroot "$root" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LANG=C.UTF-8 /usr/bin/velmora-numerate "$@"; }
  data="$root/tmp/data"
  in_root_data=/tmp/data
fi

[ "$(run_installed --version)" = "velmora-numerate $version" ] || fail "--version printed $(run_installed --version)"
# Qt's own texts are Russian: the help's heading comes from qtbase_ru.
help=$(run_installed --help)
grep -q '^Параметры:' <<< "$help" || fail "--help has no Russian heading (Qt's translation not found)"

mkdir -p "$data"
make_list "$data/chlist.chl"
cp "$data/chlist.chl" "$data/original.chl"
# In place: the list is numbered and the replaced file is kept as .bak.
output=$(cd "$data" && run_installed --renumber "$in_root_data/chlist.chl" 2>&1) || fail "--renumber failed: $output"
grep -q '^Спутник 300 «Astra 19.2E»: пронумерованы 3 канала$' <<< "$output" || fail "--renumber printed: $output"
check_numbered "$data/original.chl" "$data/chlist.chl"
cmp -s "$data/original.chl" "$data/chlist.chl.bak" || fail "chlist.chl.bak is not the original list"
# A wrong argument: exit 2, nothing written.
status=0
run_installed --renumber "$in_root_data/chlist.chl" --no-such-option > /dev/null 2>&1 || status=$?
[ $status -eq 2 ] || fail "a wrong argument gave exit status $status, not 2"

if [ $bare -eq 1 ]; then
  # The window starts on a display: an X server of its own, shared with the
  # root through its socket; the window's title appears in the tree.
  mkdir -p "$root/tmp/.X11-unix"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 150); do
    [ -s "$work/display" ] && break
    sleep 0.2
  done
  display=$(cat "$work/display")
  [ -n "$display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounted=("$root/tmp/.X11-unix" "${mounted[@]}")
  # chroot, env and sh each run the next in their own place: $! is the program.
  chroot "$root" env DISPLAY=":$display" LANG=C.UTF-8 sh -c 'cd /tmp/data && exec /usr/bin/velmora-numerate' \
    > "$work/window.log" 2>&1 &
  window=$!
  shown=0
  for _ in $(seq 150); do
    if DISPLAY=":$display" xwininfo -root -tree 2>/dev/null | grep -q '"Velmora numerate util"'; then
      shown=1
      break
    fi
    kill -0 "$window" 2>/dev/null || break
    sleep 0.2
  done
  kill "$window" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  umount "$root/tmp/.X11-unix"
  [ $shown -eq 1 ] || fail "the window did not appear: $(cat "$work/window.log")"
  echo "The window started under Xvfb."
fi

# Removing the package takes every file of it away.
if [ $bare -eq 0 ]; then
  dpkg_root -r velmora-numerate > "$work/remove.log" 2>&1 || fail "dpkg -r: $(cat "$work/remove.log")"
  dpkg_root -s velmora-numerate > /dev/null 2>&1 && fail "the package is still known after its removal"
else
  chroot "$root" apt-get remove -y velmora-numerate > "$work/remove.log" 2>&1 || fail "apt remove: $(cat "$work/remove.log")"
  chroot "$root" dpkg -s velmora-numerate > /dev/null 2>&1 && fail "the package is still known after its removal"
fi
while read -r path; do
  [ ! -e "$root/${path#./}" ] || fail "${path#.} is left after the removal"
done <<< "$expected_files"
echo "check-package: $(basename "$deb") installs, renumbers without a display and is removed cleanly"
