#!/usr/bin/env bash
# Installs the build into a temporary prefix and tries the installation as a user would: every file in its
# place, the installed program started from another directory finds its data in the share folder and plays,
# without a data file it names the places it looked, the manual pages read cleanly and list every option of
# --help, and the desktop entry starts the installed program.
# Usage: install_test.sh BUILD_DIR CMAKE
set -euo pipefail
build=$1
cmake=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zorvante bin/zorvante-mod2wav share/zorvante/zorvante.exe share/man/man6/zorvante.6 \
         share/man/man6/zorvante-mod2wav.6 share/applications/zorvante.desktop; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/zorvante.png
  [ -f "$icon" ] || fail "the ${size}x${size} icon is not installed"
  # The PNG's own header says its size: width and height at bytes 16..23.
  [ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
    fail "the ${size}x${size} icon has another size"
done

# From another directory, with no data file in it: the share folder's is found.
mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
status=0
"$prefix/bin/zorvante" --headless --sound=silent --esc-at-frame=5 >out.txt 2>err.txt || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status: $(cat err.txt)"
grep -q "Thank You For Enjoying" out.txt || fail "the installed program did not play to its exit message"
[ ! -s err.txt ] || fail "the installed program complained: $(cat err.txt)"

# The places, named when none has the file.
mv "$prefix/share/zorvante/zorvante.exe" "$tmp/data.exe"
status=0
"$prefix/bin/zorvante" --headless --sound=silent >out.txt 2>err.txt || status=$?
[ "$status" -eq 1 ] || fail "without a data file the status is $status, not 1"
[ "$(wc -l <err.txt)" -eq 1 ] || fail "without a data file the error is not one line: $(cat err.txt)"
for place in "./zorvante.exe" "$prefix/bin/zorvante.exe" "$prefix/share/zorvante/zorvante.exe"; do
  grep -qF "$place" err.txt || fail "the error does not name $place: $(cat err.txt)"
done
[ ! -s out.txt ] || fail "without a data file the prompt appeared"
# --data still wins.
"$prefix/bin/zorvante" --headless --sound=silent --esc-at-frame=5 --data "$tmp/data.exe" >out.txt ||
  fail "--data did not find $tmp/data.exe"
mv "$tmp/data.exe" "$prefix/share/zorvante/zorvante.exe"

# The manual pages read without warnings, and zorvante's lists every option --help has.
for page in zorvante zorvante-mod2wav; do
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man6/$page.6" 2>&1)
  [ -z "$warnings" ] || fail "$page.6: $warnings"
done
manual=$(sed 's/\\-/-/g' "$prefix/share/man/man6/zorvante.6")
for option in $("$prefix/bin/zorvante" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -qF -- "$option" <<<"$manual" || fail "zorvante.6 does not describe $option, which --help lists"
done
grep -qF "$prefix/share/zorvante" "$prefix/share/man/man6/zorvante.6" ||
  grep -qF "/share/zorvante" "$prefix/share/man/man6/zorvante.6" || fail "zorvante.6 does not name the share folder"

# The desktop entry: valid where the validator is installed, and its command is the installed program.
desktop=$prefix/share/applications/zorvante.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "zorvante.desktop is not a valid desktop entry"
fi
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -n "$exec_line" ] || fail "zorvante.desktop has no Exec line"
grep -q '^Icon=zorvante$' "$desktop" || fail "zorvante.desktop does not name the installed icon"
command=${exec_line%% *}
[ -x "$prefix/bin/$command" ] || fail "the desktop entry's command $command is not an installed program"
echo "install test: passed"
