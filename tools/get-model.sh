#!/usr/bin/env bash
# The download is the program's own now (meru --get-model, see meru --help); this stays for old habits.
exec "${MERU_BIN:-$(dirname "$0")/../build/meru}" --get-model "$@"
