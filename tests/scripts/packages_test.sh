#!/usr/bin/env bash
# scripts/lib/packages.sh against stub dpkg-query, dpkg, apt-get and id on
# PATH: what it installs as root, what it tells another user, and that
# scripts/run builds nothing while packages are missing.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
stub=$tmp/stub
mkdir -p "$stub/bin"

# installed: one package a line; uid: what id -u says; archs: dpkg's foreign
# architectures; calls: every apt-get, dpkg --add-architecture and cmake call.
cat >"$stub/bin/dpkg-query" <<'STUB'
#!/bin/sh
for name; do :; done  # the last argument
grep -qxF "$name" "$STUB/installed" && { printf 'install ok installed'; exit 0; }
echo "dpkg-query: no packages found matching $name" >&2; exit 1
STUB
cat >"$stub/bin/dpkg" <<'STUB'
#!/bin/sh
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) cat "$STUB/archs" ;;
  --add-architecture) echo "dpkg $*" >>"$STUB/calls"; echo "$2" >>"$STUB/archs" ;;
esac
STUB
cat >"$stub/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$STUB/calls"
[ ! -e "$STUB/apt-fails" ] || { echo "E: Unable to locate package" ; exit 100; }
STUB
printf '#!/bin/sh\ncat "$STUB/uid"\n' >"$stub/bin/id"
printf '#!/bin/sh\necho "cmake $*" >>"$STUB/calls"\n' >"$stub/bin/cmake"
chmod +x "$stub/bin/"*
export STUB=$stub PATH=$stub/bin:$PATH

cat >"$tmp/packages" <<'LIST'
# a list in the project's format
[core]
gcc-x      # comment after a name
libfoo-dev
[extra]

  wine-x   +recommends
wine32-x:i386 +recommends
tool-y
[empty]
LIST

passed=0 failed=0
# check NAME UID INSTALLED ARCHS COMMAND... : runs COMMAND (a need_packages or
# have_packages call) in a fresh directory, with $path for PATH if set; then
# expect STATUS OUTPUT CALLS compares its status, its output (stdout and
# stderr) and the calls made.
check() {
  name=$1 uid=$2 installed=$3 archs=$4; shift 4
  printf '%s\n' $installed >"$stub/installed"
  printf '%s\n' $archs >"$stub/archs"
  echo "$uid" >"$stub/uid"
  : >"$stub/calls"
  rm -rf "$tmp/work" && mkdir "$tmp/work"
  out=$(cd "$tmp/work" && PATH=${path:-$PATH} PACKAGES_FILE=$tmp/packages "$BASH" -c \
        'set -euo pipefail; source "$0"; "$@"' "$repo/scripts/lib/packages.sh" "$@" 2>&1)
  status=$?
}
expect() {
  local calls; calls=$(cat "$stub/calls")
  if [ "$status" = "$1" ] && [ "$out" = "$2" ] && [ "$calls" = "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s\n  status %s, wanted %s\n  output:\n%s\n  wanted:\n%s\n  calls:\n%s\n  wanted:\n%s\n' \
      "$name" "$status" "$1" "$out" "$2" "$calls" "$3"
  fi
}
all="gcc-x libfoo-dev wine-x wine32-x:i386 tool-y"
apt="apt-get -o DPkg::Lock::Timeout=900 -y -q"

check "root, nothing missing" 0 "$all" "i386" need_packages core --optional extra empty
expect 0 "" ""

check "root, required and optional missing" 0 "gcc-x" "" need_packages core --optional extra
expect 0 "packages: installing libfoo-dev wine-x wine32-x:i386 tool-y
packages: dpkg --add-architecture i386" "dpkg --add-architecture i386
$apt update
$apt install --no-install-recommends libfoo-dev tool-y
$apt install wine-x wine32-x:i386"

check "root, foreign architecture already there" 0 "gcc-x libfoo-dev tool-y" "i386" need_packages extra
expect 0 "packages: installing wine-x wine32-x:i386" "$apt update
$apt install wine-x wine32-x:i386"

touch "$stub/apt-fails"
check "root, apt-get fails" 0 "gcc-x" "i386" need_packages core
rm "$stub/apt-fails"
expect 1 "packages: installing libfoo-dev
E: Unable to locate package
packages: apt-get update failed (whole log: build/packages.log)" "$apt update"

check "user, required missing" 1000 "libfoo-dev tool-y" "" need_packages core extra --optional empty
expect 2 "packages: missing gcc-x wine-x wine32-x:i386; install them with
sudo dpkg --add-architecture i386 && sudo apt-get install gcc-x wine-x wine32-x:i386" ""

check "user, only optional missing" 1000 "gcc-x libfoo-dev" "" need_packages core --optional extra
expect 0 "" ""

check "unknown group" 0 "" "" need_packages core --optional extras
expect 1 "packages: no group [extras] in $tmp/packages" ""

check "optional stage, missing" 1000 "wine-x" "" have_packages win extra
expect 1 "=== win skipped: install wine32-x:i386 tool-y" ""

check "optional stage, present" 1000 "$all" "" have_packages win extra empty
expect 0 "" ""

# Not Debian: no dpkg-query; nothing is installed, the build goes on, the
# optional stages are skipped.
mkdir "$tmp/nodpkg"
for tool in cat cut grep mkdir paste; do ln -s "$(command -v $tool)" "$tmp/nodpkg/$tool"; done
ln -s "$stub/bin/id" "$stub/bin/apt-get" "$tmp/nodpkg/"
path=$tmp/nodpkg
check "no dpkg-query" 0 "$all" "" need_packages core
expect 0 "packages: no dpkg-query, so scripts/packages is not checked here" ""
check "no dpkg-query, optional stage" 0 "$all" "" have_packages win extra
expect 1 "=== win skipped: install wine-x wine32-x:i386 tool-y" ""
path=

# The project's own list: every group the scripts name, every flag known.
check "scripts/packages" 0 "" "" bash -c \
  'PACKAGES_FILE=$0/scripts/packages; source $0/scripts/lib/packages.sh; _packages_check build test windows platforms python bench packaging data' "$repo"
expect 0 "" ""

# scripts/run as another user, with a package missing: the command, then
# exit 2 before any build step.
: >"$stub/calls"; echo 1000 >"$stub/uid"; : >"$stub/installed"
out=$("$repo/scripts/run" 2>&1); status=$?
name="scripts/run, user, nothing installed"
expect 2 "$(printf '%s\n' "$out" | head -n 1)
sudo apt-get install $(PACKAGES_FILE=$repo/scripts/packages bash -c \
  'source "$0"; missing_packages build' "$repo/scripts/lib/packages.sh")" ""

echo "packages: $passed passed, $failed failed"
[ "$failed" = 0 ]
