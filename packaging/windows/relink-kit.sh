#!/usr/bin/env bash
# The relink kit of the Windows programs: their own object files and archives, as this
# build linked them, and relink.sh, which links them again with libgcrypt and libgpg-error
# archives of the user's choice (what the LGPL asks of a static link).
#
#   packaging/windows/relink-kit.sh BUILD_DIR KIT_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR KIT_DIR" >&2; exit 2; }
build="$(cd "$1" && pwd)"
kit="$2"
rm -rf "$kit"
mkdir -p "$kit/objects"
kit="$(cd "$kit" && pwd)"

script="$kit/relink.sh"
cat >"$script" <<'EOF'
#!/usr/bin/env bash
# Links qx-vantorix.exe and qx-vantorix-cli.exe again from the objects in objects/, with
# the libgcrypt and libgpg-error archives named by GCRYPT_A and GPG_ERROR_A (default:
# Debian's libgcrypt-mingw-w64-dev and libgpg-error-mingw-w64-dev). Needs the mingw-w64
# cross compiler (Debian: g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev).
#
#   GCRYPT_A=/my/libgcrypt.a GPG_ERROR_A=/my/libgpg-error.a ./relink.sh [OUT_DIR]
set -euo pipefail
kit="$(cd "$(dirname "$0")" && pwd)"
out="$(mkdir -p "${1:-.}" && cd "${1:-.}" && pwd)"
CXX="${CXX:-x86_64-w64-mingw32-g++-posix}"
GCRYPT_A="${GCRYPT_A:-/usr/x86_64-w64-mingw32/lib/libgcrypt.a}"
GPG_ERROR_A="${GPG_ERROR_A:-/usr/x86_64-w64-mingw32/lib/libgpg-error.a}"
ZLIB_A="${ZLIB_A:-/usr/x86_64-w64-mingw32/lib/libz.a}"
cd "$kit/objects"
EOF
for exe in src/app/qx-vantorix.exe src/cli/qx-vantorix-cli.exe; do
    name="$(basename "$exe")"
    line="$(ninja -C "$build" -t commands "$exe" | tail -n 1 |
        sed -e 's/^: && //' -e 's/ && :$//' -e 's/ -Wl,--out-implib,[^ ]*//')"
    args=()
    skip_next=0
    for word in $line; do
        if [ $skip_next = 1 ]; then
            args+=("\"\$out/$name\"")
            skip_next=0
            continue
        fi
        case "$word" in
            */x86_64-w64-mingw32-g++*) args+=('"$CXX"') ;;
            -o) args+=(-o); skip_next=1 ;;
            */libgcrypt.a) args+=('"$GCRYPT_A"') ;;
            */libgpg-error.a) args+=('"$GPG_ERROR_A"') ;;
            */libz.a) args+=('"$ZLIB_A"') ;;
            -*) args+=("$word") ;;
            /*) echo "relink-kit: $exe links $word, which the kit does not know" >&2; exit 1 ;;
            *)
                mkdir -p "$kit/objects/$(dirname "$word")"
                cp "$build/$word" "$kit/objects/$word"
                args+=("$word")
                ;;
        esac
    done
    {
        echo "echo \"== linking \$out/$name\""
        echo "${args[*]}"
    } >>"$script"
done
echo 'SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip "$out/qx-vantorix.exe" "$out/qx-vantorix-cli.exe"' >>"$script"
chmod +x "$script"
sed 's/$/\r/' "$here/RELINK.txt" >"$kit/RELINK.txt"
sed 's/$/\r/' /usr/share/common-licenses/LGPL-2.1 >"$kit/COPYING.LGPL-2.1.txt"
echo "== $kit: relink kit ($(find "$kit/objects" -type f | wc -l) object files and archives)"
