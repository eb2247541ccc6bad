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
relocate_suppressions() {
    eval "options=\${$1:-}"
    [ -n "$options" ] || return 0
    rewritten=""
    old_ifs=$IFS
    IFS=:
    for option in $options; do
        case $option in
        suppressions=*)
            cp "${option#suppressions=}" "$copy/$1.supp"
            option="suppressions=$copy/$1.supp"
            ;;
        esac
        rewritten="${rewritten:+$rewritten:}$option"
    done
    IFS=$old_ifs
    export "$1=$rewritten"
}
for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    relocate_suppressions "$name"
done
cd "$copy"
status=0
LD_LIBRARY_PATH="$copy" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$copy/$(basename "$program")" "$@" || status=$?
exit $status
