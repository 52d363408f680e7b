# Sourced by the scripts that build libraries from Debian's source packages
# (tools/build_windows_deps.sh, tools/build_web.sh): fetches and unpacks a source package at the
# version of an installed binary package, from the Debian mirror this system
# already uses, through a source list of our own; the system's apt
# configuration is left alone.
#   debian_source_version PACKAGE      the source version behind an installed package
#   debian_source_tree DIR SRC VERSION  unpacks SRC=VERSION into DIR/, prints the tree's path

debian_source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

debian_source_tree() {
  local dir=$1 src=$2 version=$3 upstream tree
  upstream=${version#*:}
  upstream=${upstream%-*}
  tree=$dir/$src-$upstream
  if [ ! -d "$tree" ]; then
    local apt_dir=$dir/apt suite list keyring log
    local apt_options=(
      -o "Dir::Etc::SourceList=$apt_dir/sources.list"
      -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
      -o "Dir::State::Lists=$apt_dir/lists"
      -o "Dir::Cache=$apt_dir/cache"
      -o "APT::Sandbox::User=$(id -un)"
    )
    # The suite and its updates and security suites, from the mirrors the
    # system uses: a package updated by a security release (FFmpeg often is)
    # has its source there only.
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$suite" ] || { echo "cannot tell this system's Debian suite" >&2; return 1; }
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    list=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' "Origin: Debian" "Target-Of: deb" |
             awk -v suite="$suite" -v keyring="$keyring" \
               '$2 == suite || index($2, suite "-") == 1 { print "deb-src [signed-by=" keyring "] " $1 " " $2 " main" }' |
             sort -u)
    [ -n "$list" ] || { echo "no Debian mirror for $suite in the system's sources" >&2; return 1; }
    if [ "$(cat "$apt_dir/sources.list" 2>/dev/null)" != "$list" ]; then
      mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
      echo "$list" > "$apt_dir/sources.list"
      apt-get "${apt_options[@]}" -qq update
    fi
    (cd "$dir" && apt-get "${apt_options[@]}" -qq source --download-only "$src=$version") >&2
    # apt has checked the files against the suite's signed index; dpkg-source
    # checks them against the .dsc again (its note that it cannot check the
    # uploader's signature is shown only if unpacking fails).
    log=$(mktemp)
    if ! (cd "$dir" && dpkg-source -x "${src}_${version#*:}.dsc") >"$log" 2>&1; then
      cat "$log" >&2; rm -f "$log"; return 1
    fi
    rm -f "$log"
  fi
  echo "$tree"
}
