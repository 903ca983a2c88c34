#!/usr/bin/env bash
# Installs the build into a temporary prefix and tries the installation as a user would: every file in its
# place, the installed program started from another directory finds its data in the share folder and plays,
# without a data file it names the places it looked, the manual pages read cleanly and list every option of
# --help, the desktop entry starts the installed program, the AppStream metainfo is valid and names what is
# installed, and the bash completion offers every option and only values the program takes.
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

metainfo=share/metainfo/invalid.zorvante.zorvante.metainfo.xml
completions=share/bash-completion/completions
for f in bin/zorvante bin/zorvante-mod2wav share/zorvante/zorvante.exe share/man/man6/zorvante.6 \
         share/man/man6/zorvante-mod2wav.6 share/applications/zorvante.desktop share/zorvante/screenshot.png \
         $metainfo $completions/zorvante $completions/zorvante-mod2wav share/doc/zorvante/README.md \
         share/doc/zorvante/copyright; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/zorvante.png
  [ -f "$icon" ] || fail "the ${size}x${size} icon is not installed"
  # The PNG's own header says its size: width and height at bytes 16..23.
  [ "$(od -An -tx1 -j16 -N8 "$icon" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
    fail "the ${size}x${size} icon has another size"
done

# The screenshot is a frame as shown at 4:3.
[ "$(od -An -tx1 -j16 -N8 "$prefix/share/zorvante/screenshot.png" | tr -d ' \n')" = "$(printf '%08x%08x' 1600 1200)" ] ||
  fail "the screenshot is not 1600x1200"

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
for section in ENVIRONMENT SOUND; do
  grep -q "^\.SH $section" "$prefix/share/man/man6/zorvante.6" || fail "zorvante.6 has no $section section"
done
for variable in SDL_AUDIODRIVER SDL_VIDEODRIVER; do
  grep -qF "$variable" "$prefix/share/man/man6/zorvante.6" || fail "zorvante.6 does not name $variable"
done
grep -qF "close button" "$prefix/share/man/man6/zorvante.6" || fail "zorvante.6 does not say what the close button does"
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
# The metainfo: valid (offline) where the validator is installed, for the installed desktop entry, programs and
# version.
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$prefix/$metainfo" >"$tmp/appstream.txt" 2>&1 ||
    fail "the metainfo is not valid: $(cat "$tmp/appstream.txt")"
fi
grep -qF '<launchable type="desktop-id">zorvante.desktop</launchable>' "$prefix/$metainfo" ||
  fail "the metainfo does not launch the installed desktop entry"
for program in zorvante zorvante-mod2wav; do
  grep -qF "<binary>$program</binary>" "$prefix/$metainfo" || fail "the metainfo does not provide $program"
done
version=$("$prefix/bin/zorvante" --version | sed 's/^zorvante //')
grep -qF "<release version=\"$version\"" "$prefix/$metainfo" || fail "the metainfo has no release $version"

# The bash completion: what the completion function puts in COMPREPLY for the words of a command line, the
# last being the one under the cursor.
offered() {
  local script=$1
  shift
  bash -c 'source "$1"; shift; fn=$(complete -p "$1" | sed -E "s/.*-F ([^ ]+).*/\1/"); COMP_WORDS=("$@");
           COMP_CWORD=$(($# - 1)); "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" ""; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$script" "$@"
}
for program in zorvante zorvante-mod2wav; do
  script=$prefix/$completions/$program
  help_options=$("$prefix/bin/$program" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
  completed=$(offered "$script" "$program" -- | sed 's/=$//' | sort -u)
  [ "$help_options" = "$completed" ] ||
    fail "the $program completion offers other options than --help lists: $(diff <(echo "$help_options") <(echo "$completed") | tr '\n' ' ')"
done
script=$prefix/$completions/zorvante
for option in --sound --gus-card --scale --aspect --wav-rate --start-at --video-size --video-rate --video-crf; do
  values=$(offered "$script" zorvante "$option" "")
  [ -n "$values" ] || fail "the completion offers no value for $option"
  [ "$(offered "$script" zorvante "$option" = "")" = "$values" ] || fail "the completion of $option= differs"
  while read -r value; do
    "$prefix/bin/zorvante" "$option=$value" --version >/dev/null 2>&1 ||
      fail "the completion offers $option=$value, which zorvante refuses"
  done <<<"$values"
done
steps=0
for n in $(seq 1 30); do
  if "$prefix/bin/zorvante" --start-at=$n --version >/dev/null 2>&1; then steps=$((steps + 1)); fi
done
[ "$(offered "$script" zorvante --start-at "" | wc -l)" -eq "$steps" ] ||
  fail "the completion does not offer the names of all $steps steps"
[ "$(offered "$script" zorvante --start-at tu)" = tunnel ] || fail "the completion does not complete a step's name"
echo "install test: passed"
