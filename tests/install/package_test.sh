#!/usr/bin/env bash
# Makes the Debian package of the build (cpack -G DEB, into a temporary folder) and checks it as a
# distribution does: lintian --pedantic shows no tag at all, the AppStream metainfo validates offline, the
# programs carry the hardening flags, and the unpacked package plays from its /usr/games with the data in its
# share folder. Skipped (status 77) where the Debian tools are missing.
# Usage: package_test.sh BUILD_DIR CPACK COMPILER_ID
set -euo pipefail
build=$1
cpack=$2
compiler=$3
# What a build with clang keeps, and why: clang does not turn printf into glibc's checked __printf_chk (it has
# no __builtin_va_arg_pack), so zorvante-mod2wav, which calls no other fortifiable function, has none; lintian
# notes that as an info tag and hardening-check as no fortify. The package is built with GCC.
kept=()
hardening_options=(--nocfprotection)
if [ "$compiler" = Clang ]; then
  kept=("I: zorvante: hardening-no-fortify-functions [usr/games/zorvante-mod2wav]")
  hardening_options+=(--nofortify)
fi
fail() {
  echo "package test: $*" >&2
  exit 1
}
for tool in dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "package test: skipped, $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$build" && "$cpack" -G DEB -B "$tmp/out" >"$tmp/cpack.txt" 2>&1) || fail "cpack failed: $(cat "$tmp/cpack.txt")"
deb=$(ls "$tmp"/out/zorvante_*.deb)

# Every tag lintian knows, at every level; none is expected but those kept above.
lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "$deb" >"$tmp/lintian.txt" 2>&1 ||
  fail "lintian failed: $(cat "$tmp/lintian.txt")"
tags=$(grep -E '^[EWIPXO]: ' "$tmp/lintian.txt" || true)
for tag in "${kept[@]}"; do tags=$(grep -vxF "$tag" <<<"$tags" || true); done
[ -z "$tags" ] || fail "lintian reports: $tags"

dpkg-deb -x "$deb" "$tmp/root"
listing=$(cd "$tmp/root" && find . -type f | sort)
for f in usr/games/zorvante usr/games/zorvante-mod2wav usr/share/man/man6/zorvante.6.gz \
         usr/share/man/man6/zorvante-mod2wav.6.gz usr/share/doc/zorvante/changelog.gz \
         usr/share/doc/zorvante/copyright usr/share/doc/zorvante/README.md \
         usr/share/metainfo/invalid.zorvante.zorvante.metainfo.xml \
         usr/share/bash-completion/completions/zorvante usr/share/bash-completion/completions/zorvante-mod2wav \
         usr/share/zorvante/zorvante.exe usr/share/zorvante/screenshot.png; do
  grep -qx "\./$f" <<<"$listing" || fail "the package lacks /$f"
done
! grep -q '^\./usr/bin/' <<<"$listing" || fail "the package has programs in /usr/bin and its section is games"
# The changelog's version is the package's.
version=$(dpkg-deb -f "$deb" Version)
zcat "$tmp/root/usr/share/doc/zorvante/changelog.gz" | head -1 | grep -qF "zorvante ($version)" ||
  fail "the changelog does not begin with version $version"

if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$tmp/root/usr/share/metainfo/invalid.zorvante.zorvante.metainfo.xml" \
    >"$tmp/appstream.txt" 2>&1 || fail "the metainfo is not valid: $(cat "$tmp/appstream.txt")"
fi
# Control-flow protection needs a C library built with it, which Debian 12's is not.
if command -v hardening-check >/dev/null; then
  hardening-check "${hardening_options[@]}" "$tmp/root/usr/games/zorvante" "$tmp/root/usr/games/zorvante-mod2wav" \
    >"$tmp/hardening.txt" 2>&1 || fail "the programs lack hardening: $(cat "$tmp/hardening.txt")"
fi

# The unpacked package plays: the program in /usr/games finds the data in /usr/share/zorvante.
mkdir "$tmp/elsewhere"
(cd "$tmp/elsewhere" && "$tmp/root/usr/games/zorvante" --headless --sound=silent --esc-at-frame=5 >out.txt 2>err.txt) ||
  fail "the packaged program did not play: $(cat "$tmp/elsewhere/err.txt")"
grep -q "Thank You For Enjoying" "$tmp/elsewhere/out.txt" || fail "the packaged program did not play to its exit"
echo "package test: passed"
