# What an administrator would run instead of reconcile: the file counts of a
# tree report (first file) against a day report (second file), project by
# project without regard to case, the projects that differ written to the
# console and, with CR LF, to the report named by -v report=FILE. Same
# rules as reconcile: the tree report's first 10 lines and the day report's
# first 3 are skipped; a tree-report line with a "$" is a project, its count
# the first number on the line; a day-report line "P " with a "$" is a
# project, a line "F " a file of the project before it.
#
#   LC_ALL=C awk -v report=reconcile.awk.txt -f reconcile.awk treecount.txt physical.Thu
FNR == 1 { input++ }
{ sub(/\r$/, "") }
input == 1 {
  if (FNR <= 10) next
  dollar = index($0, "$")
  if (!dollar) next
  treeProjects++
  slot = lookup(substr($0, dollar))
  inTree[slot] = 1
  treeCount[slot] = match($0, /[0-9]+ /) ? substr($0, RSTART, RLENGTH - 1) + 0 : 0
  next
}
input == 2 {
  if (FNR <= 3 || substr($0, 2, 1) != " ") next
  kind = substr($0, 1, 1)
  if (kind == "P") {
    dollar = index($0, "$")
    if (!dollar) next
    dayProjects++
    current = lookup(substr($0, dollar))
    inDay[current] = 1
  } else if (kind == "F" && current) {
    dayCount[current]++
  }
}
END {
  both("\r\n\r\n<-- File Counts -->  Project\r\n  treecount   physical\r\n")
  for (slot = 1; slot <= used; slot++) {
    treeFiles += treeCount[slot]
    dayFiles += dayCount[slot]
    if (inTree[slot] != inDay[slot] || treeCount[slot] + 0 != dayCount[slot] + 0) {
      both(sprintf("\r\n%7d%s   %7d%s   %s", treeCount[slot], inTree[slot] ? "<" : " ", dayCount[slot],
                   inDay[slot] ? "<" : " ", path[slot]))
      treeDifferences += treeCount[slot]
      dayDifferences += dayCount[slot]
    }
  }
  both(sprintf("\r\n\r\n%7d    %7d    <--- Total Files (Differences)", treeDifferences, dayDifferences))
  both(sprintf("\r\n\r\n%7d    %7d    <--- Total Files", treeFiles, dayFiles))
  both(sprintf("\r\n%7d    %7d    <--- Total Projects", treeProjects, dayProjects))
}
function lookup(text,   key) {
  key = tolower(text)
  if (!(key in slots)) {
    slots[key] = ++used
    path[used] = text
  }
  return slots[key]
}
function both(text) {
  printf "%s", text > report
  printf "%s", text
}
