#!/usr/bin/env bash
# The PostgreSQL extension against a real PostgreSQL 15 server that this
# script starts: the server's installation is mirrored into a temporary
# directory with the extension added (PostgreSQL finds its share and lib
# directories relative to its own binary), initdb makes a cluster there,
# pg_ctl starts it on a private socket directory with no TCP port, as an
# unprivileged user when run as root, and the trap stops it and removes
# everything whatever happens.
#
#   run.sh EXTENSION_BUILD_DIR TABLES_DIR [PG_BINDIR [COMMAND...]]
# runs test_postgresql.py, with TINTL_CLI, TINTL_LIBRARY, PYTHONPATH (the
# Python package, the reference) and PYTHON3 set for it; or COMMAND (the
# benchmarks) with the same environment.
set -euo pipefail
ext=$1 tables=$2
bindir=${3:-/usr/lib/postgresql/15/bin}
shift $(($# < 3 ? $# : 3))
here=$(cd "$(dirname "$0")" && pwd)

for f in postgres initdb pg_ctl psql pg_config; do
  [ -x "$bindir/$f" ] || { echo "skipped: install postgresql-15 postgresql-server-dev-15 ($bindir/$f missing)"; exit 0; }
done

work=$(mktemp -d /tmp/tintl-pg.XXXXXX)
chmod 755 "$work"
as=()
if [ "$(id -u)" = 0 ]; then
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
stop() {
  if [ -f "$work/data/postmaster.pid" ]; then
    "${as[@]}" "$pg/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

# The mirror: the binaries copied (they find their directories from their
# own path), every other file linked.
sharedir=$("$bindir/pg_config" --sharedir)
pkglibdir=$("$bindir/pg_config" --pkglibdir)
root=$work/install
pg=$root$bindir
mkdir -p "$pg" "$root$pkglibdir" "$root$sharedir/extension"
cp "$bindir/postgres" "$bindir/initdb" "$bindir/pg_ctl" "$pg/"
ln -s "$pkglibdir"/* "$root$pkglibdir/"
for f in "$sharedir"/*; do
  [ "$(basename "$f")" = extension ] || ln -s "$f" "$root$sharedir/"
done
ln -s "$sharedir"/extension/* "$root$sharedir/extension/"
cp "$ext/tintl.so" "$root$pkglibdir/"
cp "$here/../tintl.control" "$here/../tintl--0.1.sql" "$root$sharedir/extension/"

mkdir "$work/data" "$work/socket"
[ ${#as[@]} -eq 0 ] || chown nobody:nogroup "$work/data" "$work/socket"
"${as[@]}" "$pg/initdb" -D "$work/data" -U tintl --no-sync -E UTF8 --locale=C.UTF-8 --auth=trust >"$work/initdb.log" 2>&1 ||
  { cat "$work/initdb.log"; exit 1; }
env -u TINTL_TABLES "${as[@]}" "$pg/pg_ctl" -D "$work/data" -l "$work/socket/server.log" -w -t 30 \
  -o "-k $work/socket -c listen_addresses= -c fsync=off" start >/dev/null ||
  { cat "$work/socket/server.log"; exit 1; }

# The server has no TINTL_TABLES: the tests name the table file through
# the setting tintl.tables.
[ $# -gt 0 ] || set -- "${PYTHON3:-python3}" "$here/test_postgresql.py" -v
PGHOST=$work/socket PGUSER=tintl PGDATABASE=postgres PSQL=$bindir/psql TINTL_TABLES=$tables "$@"
