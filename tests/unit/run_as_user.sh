#!/bin/sh
# Runs a test program as the ordinary user nobody when started as root: root
# reads every file, so a test of what an unreadable file does would prove
# nothing. Started by anyone else, it runs the program as it is.
# Usage: run_as_user.sh [--lib LIBRARY]... PROGRAM [ARGUMENTS...]
#
# The build tree may lie where nobody cannot reach it (a clone under /root),
# so the program and the libraries it loads from the build are copied into a
# folder of their own that nobody can read, and run from there.
set -eu
libs=""
while [ "${1:-}" = "--lib" ]; do
    libs="$libs $2"
    shift 2
done
program=$1
shift
if [ "$(id -u)" -ne 0 ]; then
    exec "$program" "$@"
fi
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
chmod 755 "$copy"
cp "$program" $libs "$copy/"
# A sanitiser's suppressions file may lie there too: it goes with them.
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    eval "options=\${$name:-}"
    file=$(printf '%s' "$options" | sed -n 's/.*suppressions=\([^:]*\).*/\1/p')
    [ -n "$file" ] || continue
    cp "$file" "$copy/$name.supp"
    eval "export $name=\$(printf '%s' \"\$options\" | sed \"s|suppressions=[^:]*|suppressions=$copy/$name.supp|\")"
done
cd "$copy"
status=0
LD_LIBRARY_PATH="$copy" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$copy/$(basename "$program")" "$@" || status=$?
exit $status
