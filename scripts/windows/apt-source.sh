# Debian source packages through an apt configuration of our own: a sources
# list with deb-src lines for the mirror and release the system already uses,
# and state and cache folders under the given folder. The system's apt
# configuration and lists stay as they are.

# Prints deb-src lines for the system's configured Debian suites (both the
# one-line and the deb822 format).
debian_src_lines() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v cn="$codename" '$1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
        if ($(i + 1) ~ "^" cn) { $1 = "deb-src"; print }
      }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v cn="$codename" 'BEGIN { RS = ""; FS = "\n" }
      {
        uris = ""; suites = ""; comps = ""; signed = ""; enabled = "yes"; deb = 0
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^#/) continue
          key = tolower(substr(line, 1, index(line, ":") - 1))
          val = substr(line, index(line, ":") + 1); gsub(/^[ \t]+|[ \t]+$/, "", val)
          if (key == "types" && val ~ /(^| )deb( |$)/) deb = 1
          if (key == "uris") uris = val
          if (key == "suites") suites = val
          if (key == "components") comps = val
          if (key == "signed-by") signed = val
          if (key == "enabled") enabled = tolower(val)
        }
        if (!deb || enabled == "no" || suites !~ "(^| )" cn) next
        n = split(uris, u, " "); m = split(suites, s, " ")
        for (a = 1; a <= n; a++) for (b = 1; b <= m; b++)
          printf "deb-src%s %s %s %s\n", (signed != "" ? " [signed-by=" signed "]" : ""), u[a], s[b], comps
      }' "$f"
  done
}

# apt-get with the private configuration in folder $APT_HOME.
private_apt() {
  apt-get -o Dir::Etc::SourceList="$APT_HOME/sources.list" \
    -o Dir::Etc::SourceParts="$APT_HOME/sources.list.d" \
    -o Dir::State="$APT_HOME/state" -o Dir::State::status=/var/lib/dpkg/status \
    -o Dir::Cache="$APT_HOME/cache" -o Debug::NoLocking=1 "$@"
}

# Sets up the private configuration and reads the mirror's source indexes.
private_apt_update() { # folder
  APT_HOME="$1"
  mkdir -p "$APT_HOME/sources.list.d" "$APT_HOME/state/lists/partial" "$APT_HOME/cache/archives/partial"
  debian_src_lines >"$APT_HOME/sources.list"
  [ -s "$APT_HOME/sources.list" ] || { echo "No Debian suite in the system's apt sources" >&2; exit 1; }
  private_apt -q update >&2
}

# Downloads and unpacks one source package at an exact version into the
# current folder; prints the unpacked folder's name.
fetch_source() { # package version
  private_apt -q -y --download-only source "$1=$2" >&2
  local dsc
  dsc=$(ls "${1}_${2#*:}".dsc)
  dpkg-source --no-check -x "$dsc" >&2
  ls -d "$1"-*/ | head -1 | tr -d /
}
