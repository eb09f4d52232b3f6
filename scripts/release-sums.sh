#!/usr/bin/env bash
# Writes SHA256SUMS for the release artefacts in one folder and, when QXV_SIGNING_KEY names
# a minisign secret key, a FILE.minisig beside each artefact (and beside SHA256SUMS).
#
#   scripts/release-sums.sh DIR FILE...      # FILE: names inside DIR
#
# The key's password, if it has one, is asked for on the terminal by minisign (or read
# from standard input). No key lives in the repository; without the variable the release
# is unsigned and this says so.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 DIR FILE..." >&2; exit 2; }
dir="$1"
shift
cd "$dir"
for f in "$@"; do
    [ -f "$f" ] || { echo "release-sums: $dir/$f is missing" >&2; exit 1; }
done
rm -f SHA256SUMS SHA256SUMS.minisig
for f in "$@"; do rm -f "$f.minisig"; done
sha256sum -- "$@" >SHA256SUMS
echo "== $dir/SHA256SUMS: $# artefacts (check with: sha256sum -c SHA256SUMS)"

if [ -z "${QXV_SIGNING_KEY:-}" ]; then
    echo "== no signatures: QXV_SIGNING_KEY does not name a minisign secret key"
    exit 0
fi
[ -r "$QXV_SIGNING_KEY" ] || { echo "release-sums: cannot read QXV_SIGNING_KEY=$QXV_SIGNING_KEY" >&2; exit 1; }
version="${QXV_RELEASE_VERSION:-}"
for f in "$@" SHA256SUMS; do
    minisign -S -s "$QXV_SIGNING_KEY" -m "$f" -x "$f.minisig" \
        -t "QX_Vantorix ${version:+$version }release file: $f"
done
echo "== signed with $QXV_SIGNING_KEY: a .minisig beside each artefact and SHA256SUMS"
