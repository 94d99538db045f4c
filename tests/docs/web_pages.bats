#!/usr/bin/env bats
# docs/web-pages.md: once tvweb.ini names a directory, the next race day
# writes the pages there.

load docs

setup() { set_up_game; }

@test "the pages appear at the next race day once tvweb.ini names a directory" {
  cd "$GAME"
  example docs/web-pages.md web-pages-turn-on
  [ "$status" -eq 0 ]
  grep -q "^webdir=$ROOT/bbs/www/trotvane\$" "$GAME/tvweb.ini"
  example_runner=(at_offset +1d)
  example docs/raceday-cron.md raceday-by-hand
  [ "$status" -eq 0 ] || { echo "$output"; cat "$GAME/tverror.log"; false; }
  output_has "Race day run."
  for f in index.html standings-1.html results.html horses.html months.html \
           standings.json raceday.json horses.json trotvane.css; do
    [ -s "$ROOT/bbs/www/trotvane/$f" ] || { echo "no $f"; false; }
  done
  grep -q 'My BBS' "$ROOT/bbs/www/trotvane/index.html"
  [ ! -e "$GAME/tverror.log" ]
}
