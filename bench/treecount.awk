# What an administrator would write instead of treecount: the tree listing's
# projects and file counts, and the months of the last twelve in which each
# was used from the journal, by the same line classes and date rules.
#
#   awk -v now=200401 [-v indirect=0] -f bench/treecount.awk LISTING JOURNAL
#
# Prints one line per project: the file count, the month map, the path; then
# the totals and the number of future dates.
BEGIN {
  if (indirect == "") indirect = 1
  nowMonth = now % 100
  letters = "JFMAMJJASOND"
  blank = "            "
  rememberedMonth = nowMonth; rememberedWindow = now; toMark = nowMonth; recent = 0
}
FNR == 1 { part++ }
{ sub(/\r$/, "") }
part == 1 {
  if (substr($0, 1, 1) == "$") {
    if (index($0, "/") == 0) next
    if (!match($0, /.*:/)) { print "no colon: " $0; exit 250 }
    path = substr($0, 1, RLENGTH - 1)
    n++; paths[n] = path; files[n] = 0; map[n] = blank
    key = tolower(path)
    if (!(key in index_)) index_[key] = n
    next
  }
  if ($0 == "") next
  if (index($0, "item(s)") || index($0, "No items found under")) next
  if (n) files[n]++
  next
}
function mark(project, month,   i, pos) {
  if (month < 1 || month > 12) return
  if (!(tolower(project) in index_)) return
  i = index_[tolower(project)]
  pos = (month <= nowMonth) ? month - nowMonth + 11 : month - nowMonth - 1
  map[i] = substr(map[i], 1, pos) substr(letters, month, 1) substr(map[i], pos + 2)
}
function twoDigit(y) { return y > 70 ? 1900 + y : 2000 + y }
{
  lines++
  first = substr($0, 1, 1)
  if (first == "$" && index($0, "/")) {
    if (index($0, ".")) { match($0, /.*\//); project = substr($0, 1, RLENGTH - 1) } else project = $0
    next
  }
  p = index($0, "Date:")
  if (p) {
    d = substr($0, p + 6)
    if (length(d) < 8) next
    f1 = substr(d, 1, 2) + 0; f2 = substr(d, 4, 2) + 0; f3 = substr(d, 7, 2) + 0
    if (substr(d, 6, 1) == "/" && substr(d, 7, 4) ~ /^[0-9][0-9][0-9][0-9]$/) {
      year = substr(d, 7, 4) + 0; month = f1; kind = (year == 1970) ? 3 : 1
    } else if (substr(d, 1, 4) ~ /^[0-9][0-9][0-9][0-9]$/ && substr(d, 5, 1) == "/") {
      year = substr(d, 1, 4) + 0; month = substr(d, 6, 2) + 0; kind = 2
    } else if (f2 > 12) { kind = 1; month = f1; year = twoDigit(f3) }
    else if (f3 == 70) { kind = 3; month = f1; year = 1970 }
    else if (substr(d, 1, 1) == "0" || f1 > 31) { kind = 2; year = twoDigit(f1); month = f2 }
    else { kind = 1; month = f1; year = twoDigit(f3) }
    if (kind != 3 && (month < 1 || month > 12)) next
    value = year * 100 + month
    if (value > now) { future++; next }
    if (kind == 3) { toMark = rememberedMonth; window = rememberedWindow }
    else { window = value + 100; toMark = month; rememberedMonth = month; rememberedWindow = window }
    recent = window > now
    if (recent) mark(project, toMark)
    next
  }
  if (indirect) {
    q = index($0, "$")
    if (q <= 1 || !index($0, "/")) next
    if (index($0, ".")) { match($0, /.*\//); if (RLENGTH - 1 < q) next; project = substr($0, q, RLENGTH - q) }
    else project = substr($0, q)
    if (recent) mark(project, toMark)
  }
}
END {
  for (i = 1; i <= n; i++) { printf "%7d [%s] %s\n", files[i], map[i], paths[i]; total += files[i] }
  printf "%d files %d projects %d future %d journal lines\n", total, n, future, lines
}
