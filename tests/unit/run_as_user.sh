#!/bin/sh
# Runs a test program as the ordinary user nobody when started as root: root
# reads every file, so a test of what an unreadable file does would prove
# nothing. Started by anyone else, it runs the program as it is.
if [ "$(id -u)" -eq 0 ]; then
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
fi
exec "$@"
