# The project's packages: reads scripts/packages, finds what is missing and
# installs it.  Sourced by scripts/run and scripts/check.
#   need_packages GROUP... [--optional GROUP...]
#   have_packages STAGE GROUP...
#   missing_packages GROUP...
# PACKAGES_FILE names another list (the tests use that).

PACKAGES_FILE=${PACKAGES_FILE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/packages}

# The lines of GROUP... as "name [+recommends]", in the file's order.
_packages_of() {
  local want=" $* " group= line words
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%%#*}
    read -r -a words <<<"$line"
    [ ${#words[@]} -gt 0 ] || continue
    if [[ ${words[0]} == \[*\] ]]; then
      group=${words[0]:1:${#words[0]}-2}
    elif [[ $want == *" $group "* ]]; then
      echo "${words[*]}"
    fi
  done <"$PACKAGES_FILE"
}

# Stops the script on a group the file lacks or a flag it does not know: a
# typo must not pass for "nothing to install".
_packages_check() {
  local group line name flag
  for group; do
    grep -qE "^[[:space:]]*\[$group\][[:space:]]*(#.*)?$" "$PACKAGES_FILE" ||
      { echo "packages: no group [$group] in $PACKAGES_FILE" >&2; exit 1; }
  done
  while read -r name flag; do
    case $flag in
      '' | +recommends) ;;
      *) echo "packages: $name: unknown flag '$flag' in $PACKAGES_FILE" >&2; exit 1 ;;
    esac
  done < <(_packages_of "$@")
}

# The lines of GROUP... whose package is not installed (all of them where
# there is no dpkg-query).
_packages_missing() {
  local name flag
  _packages_of "$@" | while read -r name flag; do
    [ "$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null)" = "install ok installed" ] ||
      echo "$name${flag:+ $flag}"
  done
}

# The names of the packages of GROUP... that are not installed, on one line.
missing_packages() {
  _packages_check "$@"
  _packages_missing "$@" | cut -d ' ' -f 1 | paste -s -d ' '
}

# True when every package of GROUP... is installed; otherwise says that
# STAGE is skipped and what it lacks.
have_packages() {
  local stage=$1; shift
  local missing; missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "=== $stage skipped: install $missing"
  return 1
}

# The foreign architectures that the name:arch packages among NAME... need
# and dpkg does not have yet.
_packages_archs() {
  local name arch native added=()
  native=$(dpkg --print-architecture)
  for name; do
    [[ $name == *:* ]] || continue
    arch=${name##*:}
    [ "$arch" = "$native" ] && continue
    [[ " ${added[*]} " == *" $arch "* ]] && continue
    dpkg --print-foreign-architectures | grep -qx "$arch" && continue
    added+=("$arch")
  done
  echo "${added[*]}"
}

# apt-get, its output added to build/packages.log and shown only on failure.
_packages_apt() {
  if ! DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -y -q "$@" \
      >>build/packages.log 2>&1; then
    tail -n 40 build/packages.log >&2
    echo "packages: apt-get $1 failed (whole log: build/packages.log)" >&2
    exit 1
  fi
}

# As root: installs the missing packages of every GROUP (apt-get update once,
# then apt-get install of those packages only).  As another user: when the
# groups before --optional lack packages, prints the one command that
# installs them and exits 2; optional groups are left to the stages that
# use them.
need_packages() {
  local required=() all=() group optional=
  for group; do
    if [ "$group" = --optional ]; then optional=1; continue; fi
    all+=("$group")
    [ -n "$optional" ] || required+=("$group")
  done
  _packages_check "${all[@]}"
  # Not Debian: the required packages go unchecked (the build says what it
  # lacks) and the optional stages are skipped.
  if ! command -v dpkg-query >/dev/null; then
    echo "packages: no dpkg-query, so scripts/packages is not checked here" >&2
    return 0
  fi

  local lines name flag names=() plain=() recommends=() archs arch
  if [ "$(id -u)" != 0 ]; then
    lines=$(_packages_missing "${required[@]}")
    [ -n "$lines" ] || return 0
    while read -r name flag; do names+=("$name"); done <<<"$lines"
    archs=$(_packages_archs "${names[@]}")
    echo "packages: missing ${names[*]}; install them with" >&2
    for arch in $archs; do printf 'sudo dpkg --add-architecture %s && ' "$arch" >&2; done
    echo "sudo apt-get install ${names[*]}" >&2
    exit 2
  fi

  lines=$(_packages_missing "${all[@]}")
  [ -n "$lines" ] || return 0
  while read -r name flag; do
    names+=("$name")
    if [ "$flag" = +recommends ]; then recommends+=("$name"); else plain+=("$name"); fi
  done <<<"$lines"
  echo "packages: installing ${names[*]}"
  mkdir -p build && : >build/packages.log
  for arch in $(_packages_archs "${names[@]}"); do
    echo "packages: dpkg --add-architecture $arch"
    dpkg --add-architecture "$arch"
  done
  _packages_apt update
  [ ${#plain[@]} -eq 0 ] || _packages_apt install --no-install-recommends "${plain[@]}"
  [ ${#recommends[@]} -eq 0 ] || _packages_apt install "${recommends[@]}"
}
