#!/usr/bin/env bash
# The command line as a newcomer meets it: each case is an exit status, a text the output
# must hold, and the arguments. Runs in a scratch home, so a case that wrongly fell back to
# the player's own data folder shows up as files there.
set -u
groundwork=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_DATA_HOME=
mkdir -p "$HOME" "$scratch/empty"
touch "$scratch/a-file"
failures=0

expect() {
  local status=$1 text=$2
  shift 2
  local out
  out=$("$groundwork" "$@" 2>&1)
  local got=$?
  if [ "$got" -ne "$status" ] || [[ "$out" != *"$text"* ]]; then
    echo "FAILED: groundwork $* -> status $got (expected $status), output:"
    echo "$out" | head -20
    echo "(expected it to contain: $text)"
    failures=$((failures + 1))
  fi
}

# No command and no display: the help, as a success.
DISPLAY= WAYLAND_DISPLAY= expect 0 "usage: groundwork <command>"
# A data folder given as an empty name (an unset variable) or as a file is refused before
# anything runs.
expect 2 "--data-dir needs a folder, got an empty name" run --frames 2 --data-dir ""
expect 2 "--data-dir $scratch/a-file is not a folder" replay loader_level1 --data-dir "$scratch/a-file"
# Each command refuses what it does not take.
expect 2 "groundwork check does not take --seed" check --seed 3
expect 2 "groundwork check does not take --data-dir" check --data-dir "$scratch"
expect 2 "groundwork replay does not take --scene" replay --scene gameplay
expect 2 "groundwork monkey does not take --frames" monkey --frames 10
expect 2 "groundwork run does not take --minutes" run --minutes 1
expect 2 "unknown option --fast" run --fast
# The gameplay scene needs a level, said once, before the run.
expect 2 "give --level N (1 to 5) or a script that sets SelectedLevel" run --scene gameplay
expect 2 "--level needs a level from 1 to 5" run --scene gameplay --level 6
expect 0 "run ended after 2 frames (0.033 s unscaled, 0.033 s game): no failures" \
  run --scene gameplay --level 1 --frames 2 --data-dir "$scratch/data"
# A content folder without solutions has nothing to replay.
expect 1 "no solutions in $scratch/empty/solutions" replay --content "$scratch/empty"
expect 1 "1 problem ($scratch/empty)" check --content "$scratch/empty"

if [ -e "$HOME/.local/share/groundwork" ]; then
  echo "FAILED: a case wrote to the player's data folder $HOME/.local/share/groundwork"
  failures=$((failures + 1))
fi

# A default data folder that cannot be made: the game plays on unsaved with one line.
XDG_DATA_HOME=$scratch/a-file out=$("$groundwork" run --frames 3 2>&1)
lines=$(grep -c "prefs: could not create the folder $scratch/a-file/groundwork" <<<"$out")
if [ "$lines" -ne 1 ] || [[ "$out" != *"run ended after 3 frames"* ]]; then
  echo "FAILED: an unusable default data folder should cost one error line, not the run:"
  echo "$out" | head -20
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
