# What an administrator would run instead of trashlist: the client's listing
# of deleted items (dir-d.txt) read once, each deleted project ("P") and
# file ("F") with its project's path written to the console and, with CR LF,
# to the list named by -v report=FILE, then the counts. Same rules as
# trashlist: a line "$...:" names the project of the lines below it, another
# line beginning with "$" is a deleted subproject, the client's "item(s)" and
# "No items found under" lines and empty lines are passed over.
#
#   awk -v report=trashlist.awk.txt -f trashlist.awk dir-d.txt > console.txt
{ sub(/\r$/, "") }
$0 == "" { next }
/^\$/ {
  if (match($0, /:[^:]*$/)) {
    project = substr($0, 1, RSTART - 1)
    if (project == "$/") project = "$"
    next
  }
  item("P  " project "/" substr($0, 2))
  projects++
  next
}
/item\(s\)|No items found under/ { next }
{ item("F  " project "/" $0); files++ }
function item(text) { print text; printf "%s\r\n", text >report }
END { printf "\r\n Total Files %d    Total Projects %d", files, projects >report; printf "\n Total Files %d    Total Projects %d", files, projects }
