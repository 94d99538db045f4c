# The code blocks of a Markdown page and the marker comment before each.
#   mode=list: one line a block: LINE KIND NAME (KIND is example, not-run
#              or unmarked; NAME is the example's name or "-")
#   mode=text: the block of the example named `want`, its indent removed
# A block is fenced (```), or indented four columns past the text it
# belongs to (a list item's text, or the margin).
function indent_of(s) { match(s, /^ */); return RLENGTH }
function flush(   i) {
  if (!inblock) return
  while (n > 0 && lines[n] ~ /^[ \t]*$/) n--
  if (mode == "list") print start, kind, name
  if (mode == "text" && kind == "example" && name == want)
    for (i = 1; i <= n; i++) print substr(lines[i], cut + 1)
  inblock = 0; n = 0
}
function begin(line_no) {
  inblock = 1; start = line_no; n = 0
  kind = "unmarked"; name = "-"
  if (marker ~ /^<!-- example: [A-Za-z0-9_.-]+ -->$/) {
    kind = "example"; name = marker
    sub(/^<!-- example: /, "", name); sub(/ -->$/, "", name)
  } else if (marker ~ /^<!-- not run: .+ -->$/) {
    kind = "not-run"
  }
}
BEGIN { inblock = 0; fenced = 0; blank = 1; list = 0; marker = "" }
{
  line = $0
  trimmed = line; sub(/^ +/, "", trimmed)
  if (fenced) {
    if (trimmed ~ /^```/) { fenced = 0; flush(); blank = 0; marker = ""; next }
    lines[++n] = line
    next
  }
  if (inblock && !fenced) {
    if (line ~ /^[ \t]*$/ || indent_of(line) >= cut) { lines[++n] = line; next }
    flush()
  }
  if (trimmed ~ /^```/) {
    begin(NR); fenced = 1; cut = indent_of(line); next
  }
  if (line ~ /^[ \t]*$/) { blank = 1; next }
  if (blank && indent_of(line) >= list + 4) {
    begin(NR); cut = indent_of(line); lines[++n] = line; next
  }
  # A list item's text sets the indent its code blocks are measured from;
  # text at the margin ends the list.
  if (match(line, /^ *([-*]|[0-9]+\.) +/)) list = RLENGTH
  else if (indent_of(line) == 0) list = 0
  if (trimmed ~ /^<!-- /) marker = trimmed
  else marker = ""
  blank = 0
}
END { flush() }
