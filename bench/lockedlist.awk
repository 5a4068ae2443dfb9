# What an administrator would run instead of lockedlist: the user names
# (users.txt, one a line) and then the client's status listing (status.txt)
# read once; each check-out written as a report line (marker, user, date,
# project/file) to the console and, with CR LF, to the report named by
# -v report=FILE with an empty line before each change of user; for a user
# who is not in the list an undo-checkout line into the batch named by
# -v undo=FILE; then the users not in the list with their counts. Same rules
# as lockedlist: a line beginning with "$" names the project before its last
# ":", a check-out line has its date's slashes at their places and reaches
# past the user's column.
#
#   awk -v report=lockedlist.awk.txt -v undo=unco.awk.bat -f lockedlist.awk users.txt status.txt > console.txt
FNR == NR { sub(/\r$/, ""); listed[$0] = 1; next }
{ sub(/\r$/, "") }
/No checked out files found/ { exit }
$0 == "" { next }
/^\$/ { if (match($0, /:[^:]*$/)) project = substr($0, 1, RSTART - 1); next }
{
  slash = index($0, "/")
  if (slash < 3 || substr($0, slash + 3, 1) != "/" || length($0) < 34 || slash + 6 > length($0)) next
  date = substr($0, slash - 2, 8)
  file = substr($0, 1, 19)
  user = substr($0, 21, 14)
  sub(/ .*/, "", user)
  if (user != previous) { printf "\r\n" >report; previous = user }
  line = sprintf("%3.3s %-20.20s %8.8s %s/%s", (user in listed) ? "" : "[N]", user, date, project, file)
  print line
  printf "%s\r\n", line >report
  if (user in listed) next
  if (!(user in count)) order[++others] = user
  count[user]++
  sub(/ +$/, "", file)
  printf "ss undocheckout \"%s/%s\" -Y%s,wren\r\n", project, file, user >undo
}
END {
  if (others) {
    print "\nUsers not in the user list with files checked out!"
    printf "\r\nUsers not in the user list with files checked out!\r\n" >report
  }
  for (i = 1; i <= others; i++) {
    line = sprintf("%3.3s %-20.20s %8.1d", "[N]", order[i], count[order[i]])
    print line
    printf "%s\r\n", line >report
  }
}
