#!/usr/bin/env bash
# Validates the desktop entry; errors and warnings fail, hints pass.
set -uo pipefail
entry=$1
output=$(desktop-file-validate "$entry" 2>&1)
status=$?
[[ -n "$output" ]] && printf '%s\n' "$output"
if ((status != 0)) || grep -qE ': (error|warning): ' <<<"$output"; then
  echo "desktop-file-validate found problems in $entry"
  exit 1
fi
echo "desktop entry is valid: $entry"
