# The counting that monthtally does, in awk: for every "User:" line with a
# user and a date (month/day/year, a year of fewer than four digits read as
# 19yy from 70 and 20yy up to 69), one count for the user and the month's
# column when the date lies in the twelve months from the start month.
# Prints the grand total and the number of users counted.
#   awk -v start=072003 -f monthtally-count.awk transaction.log
BEGIN {
  FS = " "
  startMonth = substr(start, 1, 2) + 0
  startYear = substr(start, 3, 4) + 0
}
$1 == "User:" && NF >= 2 {
  date = ""
  for (i = 2; i <= NF; i++) if (index($i, "/")) { date = $i; break }
  if (date == "") next
  split(date, part, "/")
  month = part[1] + 0
  if (month < 1 || month > 12) next
  year = part[3] + 0
  if (length(part[3]) < 4) year += (year <= 69) ? 2000 : 1900
  if (year == startYear && month >= startMonth) column = month - startMonth + 1
  else if (year == startYear + 1 && month < startMonth) column = month - startMonth + 13
  else next
  user = $2
  if (!(user in total)) users++
  total[user]++
  count[user, column]++
  grand++
}
END { printf "counted %d records of %d users\n", grand, users }
