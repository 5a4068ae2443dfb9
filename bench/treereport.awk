# Makes a tree report in treecount's layout (without a journal) from a
# concordance day report of crosswalk: one line per project with the number
# of F lines after its P line. Only for the benchmark's input; not timed.
#
#   awk -f treereport.awk physical.Thu > treecount.txt
BEGIN {
  printf "\r\n Thu Jan 01 00:00:00 2026\r\n Analysis of Vault Project tree : $/\r\n\r\n"
  printf " For valid results you must have full access rights to this tree.\r\n\r\n"
  printf " Included in projects used in last 12 months:\r\n - Checkins, Adds, Deletes, and Destroy operations.\r\n"
  printf " - Indirect accesses to a project to share files from it.\r\n\r\n"
  printf " Excluded from projects used in last 12 months:\r\n - Read-only Get's.\r\n\r\n"
  printf "   File Last 12 Months  Project\r\n  Count Project Access\r\n\r\n"
}
{ sub(/\r$/, "") }
/^P  / { path[++n] = substr($0, index($0, "$")) }
/^F  / { count[n]++ }
END {
  for (i = 1; i <= n; i++) {
    printf "%7d %s\r\n", count[i], path[i]
    total += count[i]
  }
  printf "\r\n%7d Files            %d Projects  Thu Jan 01 00:00:00 2026\r\n", total, n
}
