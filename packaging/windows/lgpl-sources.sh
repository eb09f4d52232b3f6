#!/usr/bin/env bash
# The complete source of the LGPL libraries linked into the Windows programs, as built:
# Debian's source packages of exactly the installed libgcrypt-mingw-w64-dev and
# libgpg-error-mingw-w64-dev, fetched by apt (signed indexes, checked hashes) from the
# mirrors this machine's own package sources name.
#
#   packaging/windows/lgpl-sources.sh OUT_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUT_DIR" >&2; exit 2; }
out="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/parts" "$tmp/lists/partial" "$tmp/cache/archives/partial" "$out"
# The system's package sources, for source packages.
touch "$tmp/sources.list"
if [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^deb( |\t)/deb-src\1/p' /etc/apt/sources.list >"$tmp/sources.list"
fi
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$tmp/parts/$(basename "$f")"
done
for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^deb( |\t)/deb-src\1/p' "$f" >"$tmp/parts/$(basename "$f")"
done
opts=(-o "Dir::Etc::SourceList=$tmp/sources.list" -o "Dir::Etc::SourceParts=$tmp/parts"
      -o "Dir::State::Lists=$tmp/lists" -o "Dir::Cache=$tmp/cache"
      -o "APT::Sandbox::User=root" -qq)
apt-get "${opts[@]}" update
wanted=()
for p in libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev; do
    wanted+=("$(dpkg-query -W -f='${source:Package}=${source:Version}' "$p")")
done
(cd "$out" && apt-get "${opts[@]}" source --download-only "${wanted[@]}")
echo "== $out: the source packages ${wanted[*]}"
