#!/usr/bin/env bash
# Validates the AppStream metadata offline. appstreamcli fails on errors and
# warnings; info and pedantic notes (the id's capital letters) pass.
set -uo pipefail
metainfo=$1
output=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
status=$?
printf '%s\n' "$output"
if ((status != 0)) || ! grep -q 'Validation was successful' <<<"$output"; then
  echo "appstreamcli found problems in $metainfo"
  exit 1
fi
