#!/bin/sh
# Writes the manual page of a command line program from its own --help, so the page
# never drifts from the options: help2man formats the program's help, and the help of
# every subcommand is added as a section of its own.
#
#   make_man_page.sh PROGRAM VERSION DESCRIPTION OUTPUT [SUBCOMMAND...]
set -eu
program="$1"
version="$2"
description="$3"
output="$4"
shift 4

include="$(mktemp)"
trap 'rm -f "$include"' EXIT
if [ $# -gt 0 ]; then
    echo "[COMMANDS]" >"$include"
    for sub in "$@"; do
        {
            echo ".SS $sub"
            echo ".nf"
            # Backslashes and a leading dot would be taken for roff requests, a leading
            # bracket for a section of the include file.
            "$program" "$sub" --help | sed -e 's/\\/\\e/g' -e 's/^\([.[]\)/\\\&\1/'
            echo ".fi"
        } >>"$include"
    done
fi
help2man --no-info --no-discard-stderr --version-string="$version" --name="$description" \
    --include="$include" --output="$output" "$program"
