#!/usr/bin/env bash
# The Debian packages as a user meets them.  Makes the source archive,
# builds the packages from it with dpkg-buildpackage (no .git, the
# tests left to the other stages), runs lintian on them, compares their
# TUINTL.TB with REFERENCE (the checkout's build), then installs them with
# apt into a fresh Debian 12 root (debootstrap minbase under WORK) and uses
# them there as an ordinary user: tintl converts and sorts, a C program
# builds with pkg-config and with CMake's find_package, Python decodes a
# page, Python's sqlite3 module loads the SQLite extension and orders by its
# collation (the PostgreSQL one, which would bring a server into the root,
# is built and checked by lintian only).  Last it purges them and finds
# nothing left behind.
#
#   tests/release/install_test.sh WORK [REFERENCE_TUINTL.TB]
#
# Needs root (debootstrap, chroot), the [packaging] packages of
# scripts/packages and Debian's archive (DEBIAN_MIRROR, deb.debian.org by
# default).  WORK is emptied first; the root file system is removed at the
# end, whatever happens; the packages and logs stay in WORK.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 WORK [REFERENCE_TUINTL.TB]" >&2; exit 2; }
work=$(realpath -m "$1")
reference=${2:-}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
jobs=${JOBS:-$(nproc)}
root=$work/root
packages=(libtintl1 libtintl-dev tintl tintl-data python3-tintl libsqlite3-mod-tintl)
built=("${packages[@]}" postgresql-15-tintl)

# The test mounts nothing in the root; whatever debootstrap may have left
# mounted there (/proc, /dev in a container) is unmounted first, and the
# removal never leaves the root's own file system.
remove_root() {
  [ -d "$root" ] || return 0
  local mount
  findmnt -rn -o TARGET | while read -r mount; do
    case $mount in "$root" | "$root"/*) echo "$mount" ;; esac
  done | sort -r | xargs -r -n 1 umount -l || true
  rm -rf --one-file-system "$root"
}
trap remove_root EXIT
rm -rf "$work"
mkdir -p "$work"
start=$SECONDS
step() { echo "--- $* ($((SECONDS - start)) s)"; }
fail() { echo "install: $*" >&2; exit 1; }
# A command's output goes to a log, shown only when it fails.
logged() {
  local log=$work/$1.log; shift
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "$* failed (whole log: $log)"; }
}

step "source archive and dpkg-buildpackage"
archive=$("$src/scripts/source-archive" "$work")
version=$(basename "$archive" .tar.gz)
version=${version#tintl-}
tar -xzf "$archive" -C "$work"
tree=$work/tintl-$version
[ ! -e "$tree/.git" ] || fail "the source archive holds .git"
(cd "$tree" && logged build env DEB_BUILD_OPTIONS="nocheck parallel=$jobs" DEB_BUILD_PROFILES=nocheck \
   dpkg-buildpackage -us -uc -b)
debs=()
for package in "${built[@]}"; do
  deb=$(find "$work" -maxdepth 1 -name "${package}_${version}_*.deb")
  [ -n "$deb" ] || fail "no package ${package}_${version}"
  case " ${packages[*]} " in *" $package "*) debs+=("$deb") ;; esac
done

step "lintian"
lintian --fail-on error,warning \
  "$work/tintl_${version}_$(dpkg --print-architecture).changes"

if [ -n "$reference" ]; then
  step "TUINTL.TB against $reference"
  cmp "$tree/debian/tintl-data/usr/share/tintl/TUINTL.TB" "$reference" ||
    fail "the package's TUINTL.TB, built from the source archive, differs from $reference"
fi

step "debootstrap"
logged debootstrap debootstrap --variant=minbase bookworm "$root" "$mirror"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
as_user() { chroot --userspec="$user" "$root" env -i HOME=/home/user LC_ALL=C.UTF-8 PATH=/usr/bin:/bin "$@"; }
# What a user builds with: there before the packages, so that purging
# them leaves the system as it was.
logged apt in_root sh -c 'apt-get update && apt-get install -y --no-install-recommends gcc libc6-dev cmake make pkg-config python3'
in_root useradd -m user
user=$(in_root id -u user):$(in_root id -g user)

# Every path but the ones apt and dpkg rewrite as they work.
snapshot() {
  chroot "$root" find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg/triggers \
    -o -path '/var/lib/dpkg/*-old' -o -path /var/lib/dpkg/status -o -path /var/lib/dpkg/available \) -prune \
    -o -printf '%y %p\n' | LC_ALL=C sort
}
snapshot >"$work/before.txt"

step "apt install"
mkdir -p "$root/tmp/debs"
cp "${debs[@]}" "$root/tmp/debs/"
logged install in_root sh -c 'apt-get install -y /tmp/debs/*.deb'
for package in "${packages[@]}"; do
  [ "$(in_root dpkg-query -W -f '${Version}' "$package")" = "$version" ] || fail "$package is not version $version"
done

step "used as a user"
mkdir -p "$root/tmp/use"
cp "$src/examples/hello.c" "$root/tmp/use/"
cat >"$root/tmp/use/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(hello C)
find_package(tintl ${version%.*} REQUIRED)
add_executable(hello hello.c)
target_link_libraries(hello PRIVATE tintl::tintl)
target_compile_definitions(hello PRIVATE TINTL_TABLES_DIR="\${TINTL_TABLES_DIR}")
EOF
chmod -R a+rwX "$root/tmp/use"
expect() {  # expect WHAT WANTED GOT
  [ "$2" = "$3" ] || fail "$1: got '$3', want '$2'"
  echo "ok: $1"
}
expect "tintl --version" "tintl $version" "$(as_user tintl --version)"
expect "tintl converts UTF-8 to cp850" "47 72 81 e1 65 0a" \
  "$(printf 'Grüße\n' | as_user tintl -f utf-8 -t cp850 | od -An -tx1 | xargs)"
expect "tintl tables chart (through tintl-views)" "windows-1252 (code page 1252)" \
  "$(as_user tintl tables chart cp1252 --format text | sed -n 1p)"
expect "tintl sorts German, case folded" "Abend apfel Äpfel Ärger Zebra" \
  "$(printf 'Zebra\nÄpfel\napfel\nÄrger\nAbend\n' | as_user tintl sort -f -l de | xargs)"
as_user sh -c 'cd /tmp/use && cc -Wall -Werror -DTINTL_TABLES_DIR="\"$(pkg-config --variable=tablesdir tintl)\"" \
  hello.c $(pkg-config --cflags --libs tintl) -o hello-pc' || fail "hello.c does not build with pkg-config"
expect "pkg-config --cflags --libs tintl" "-ltintl -ltfile" "$(as_user pkg-config --cflags --libs tintl | xargs)"
expect "a C program built with pkg-config" 'tuIntlInit("/usr/share/tintl"): open' "$(as_user /tmp/use/hello-pc)"
logged cmake as_user sh -c 'cmake -S /tmp/use -B /tmp/use/build && cmake --build /tmp/use/build'
expect "a C program built with find_package(tintl ${version%.*})" 'tuIntlInit("/usr/share/tintl"): open' \
  "$(as_user /tmp/use/build/hello)"
expect "python3 -c 'import tintl'" "Grüße $version" \
  "$(as_user python3 -c "import tintl; print(tintl.open().decode(b'Gr\\x81\\xe1e', 'cp850'), tintl.__version__)")"
sqlite_ext=/usr/lib/$(in_root gcc -print-multiarch)/tintl/tintl_sqlite
expect "the SQLite extension from Python's sqlite3" "aal Äpfel Zebra 477281e165" "$(as_user python3 -c "
import sqlite3
db = sqlite3.connect(':memory:')
db.enable_load_extension(True)
db.load_extension('$sqlite_ext')
db.execute('CREATE TABLE t (name TEXT)')
db.executemany('INSERT INTO t VALUES (?)', [('Zebra',), ('Äpfel',), ('aal',)])
words = [r[0] for r in db.execute('SELECT name FROM t ORDER BY name COLLATE tintl_de')]
print(*words, db.execute(\"SELECT hex(tintl_encode('Grüße', 'cp850'))\").fetchone()[0].lower())
")"

step "apt purge"
rm -rf "$root/tmp/use" "$root/tmp/debs"
logged purge in_root sh -c "apt-get purge -y ${packages[*]} && apt-get autoremove --purge -y"
snapshot >"$work/after.txt"
if ! diff "$work/before.txt" "$work/after.txt" >"$work/left.txt"; then
  cat "$work/left.txt" >&2
  fail "purging the packages left this behind (or took it away)"
fi
step "packages built, installed, used and purged"
