#!/usr/bin/env bats
# Every code block of README.md and docs/ says whether it is run, and every
# example it names is run by a test here, so no command reaches the manual
# untested.

load docs

pages() {
  cd "$TROTVANE_SOURCE"
  { echo README.md; find docs -name '*.md'; } | sort
}

blocks() {
  local page
  for page in $(pages); do
    awk -v mode=list -f "$TROTVANE_SOURCE/tests/docs/blocks.awk" "$TROTVANE_SOURCE/$page" |
      sed "s#^#$page #"
  done
}

@test "every code block carries an example or not-run marker" {
  run blocks
  [ "$status" -eq 0 ]
  unmarked=$(printf '%s\n' "$output" | awk '$3 == "unmarked" { print $1 ":" $2 }')
  [ -z "$unmarked" ] || { echo "code blocks without a marker:"; echo "$unmarked"; false; }
}

@test "example names are unique and each is run by a test in tests/docs" {
  run blocks
  [ "$status" -eq 0 ]
  names=$(printf '%s\n' "$output" | awk '$3 == "example" { print $4 }' | sort)
  [ -n "$names" ]
  dup=$(printf '%s\n' "$names" | uniq -d)
  [ -z "$dup" ] || { echo "examples named twice: $dup"; false; }
  missing=
  for n in $names; do
    grep -Eq "(^|[[:space:]])$n([[:space:]]|\$)" "$TROTVANE_SOURCE"/tests/docs/*.bats ||
      missing="$missing $n"
  done
  [ -z "$missing" ] || { echo "examples no test runs:$missing"; false; }
}
