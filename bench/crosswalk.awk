# What an administrator would run instead of crosswalk: the physical listing
# physical.txt read in pairs of lines, each project and file written as a
# line of the concordance (to the console and, with CR LF, to the report
# named by -v report=FILE), then the counts. Same rules as crosswalk: empty
# lines before a pair are passed over, a pair whose second line begins with
# "$" is a project and its header, otherwise both lines are files of the
# current project; lines too short for a name and a physical name are
# skipped.
#
#   awk -v report=physical.awk -f crosswalk.awk physical.txt > console.txt
BEGIN { expectingFirst = 1 }
{ sub(/\r$/, "") }
expectingFirst {
  if ($0 == "") next
  first = $0
  expectingFirst = 0
  next
}
{
  if (substr($0, 1, 1) == "$") {
    colon = index($0, ":")
    project = colon ? substr($0, 1, colon - 1) : $0
    haveProject = 1
    if (length(first) >= 9) item("P  " substr(first, length(first) - 7) "   " project)
    if (length(first) >= 9) projects++
  } else if ($0 == "") {
    file(first)
  } else {
    file(first)
    file($0)
  }
  expectingFirst = 1
}
END {
  if (!expectingFirst) file(first)
  printf "\r\n %7d Files  %d Projects %d  Total\r\n\r\n\r\n[End Report]", files, projects, files + projects > report
  printf "\n\n%7d Files  %d Projects\n", files, projects
}
function file(line,   separator) {
  if (length(line) < 9 || !haveProject) return
  separator = substr(project, length(project)) == "/" ? "" : "/"
  item("F  " substr(line, length(line) - 7) "   " project separator substr(line, 1, length(line) - 9))
  files++
}
function item(text) {
  print text
  printf "%s\r\n", text > report
}
