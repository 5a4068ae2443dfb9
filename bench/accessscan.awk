# What an administrator would run instead of accessscan, once the client has
# written its listings: the tree listing (dir.txt) read once for each
# project's files, then the history output (one line for each project without
# files) for the projects the client refused; the refused projects with their
# counts written to the console and, with CR LF, to the report named by
# -v report=FILE, then the count. Same rules as accessscan: a project header
# begins with "$" and holds a "/", its path is the text before its last ":";
# a refused project's path ends a history line from its first "$"; paths
# match without regard to letter case.
#
#   awk -v report=accessscan.awk.txt -f accessscan.awk dir.txt history.txt > console.txt
FNR == NR {
  sub(/\r$/, "")
  if (/^\$/) {
    if (index($0, "/") && match($0, /:[^:]*$/)) {
      path = substr($0, 1, RSTART - 1)
      key = tolower(path)
      if (!(key in files)) { order[++projects] = path; files[key] = 0 }
      current = key
    }
    next
  }
  if ($0 == "" || /item\(s\)|No items found under/) next
  if (projects) files[current]++
  next
}
{ sub(/\r$/, ""); if ((dollar = index($0, "$"))) refused[tolower(substr($0, dollar))] = 1 }
END {
  for (i = 1; i <= projects; i++) {
    key = tolower(order[i])
    if (!(key in refused)) continue
    line = sprintf(" %7.1d  %s", files[key], order[i])
    print line
    printf "%s\r\n", line >report
    listed++
  }
  printf "\n bench does not have access rights to %d out of %d projects\n", listed, projects
  printf "\r\n bench does not have access rights to %d out of %d projects\r\n", listed, projects >report
}
