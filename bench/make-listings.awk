# The client's listings for bench/run-listing-bench, as the client writes
# them (CR LF line ends), made by awk so that their size is set exactly.
#
#   awk -v kind=status  -v lines=N -f make-listings.awk >status.txt
#       check-outs of 40 users (bench01..bench40), eight to a project
#   awk -v kind=deleted -v lines=N -f make-listings.awk >dir-d.txt
#       deleted subprojects and files, twelve to a project
#   awk -v kind=tree -v projects=N -v refused=R [-v files=F] -f make-listings.awk
#       the tree listing of $/Bench into dir.txt: four subprojects to a
#       project, every fourth project without files, the others with F
#       files (default 6); and into refused.txt
#       the projects without files whose history the client refuses to the
#       user bench (one in R of them), and into history-answers.txt the
#       client's answers to the history commands of those projects, in order
function pad(text, width) { return sprintf("%-" width "s", text) }

function statusListing(   p, i, n, user) {
  n = 0
  for (p = 1; n < lines; p++) {
    printf "$/Area%d/Project%d:\r\n", p % 97, p; n++
    for (i = 1; i <= 8 && n < lines; i++) {
      user = sprintf("bench%02d", (p * 7 + i) % 40 + 1)
      printf "%s %s %2d/%02d/%02d  9:30a  C:\\work\\project%d\r\n", pad("file" i "_" p ".c", 19), pad(user, 14),
        (p + i) % 12 + 1, (p * 3 + i) % 28 + 1, (p + 3) % 10, p; n++
    }
    if (n < lines) { printf "\r\n"; n++ }
  }
}

function deletedListing(   p, i, n) {
  n = 0
  for (p = 1; n < lines - 1; p++) {
    printf "$/Area%d/Project%d:\r\n", p % 97, p; n++
    for (i = 1; i <= 2 && n < lines - 1; i++) { printf "$Gone%d\r\n", i; n++ }
    for (i = 1; i <= 10 && n < lines - 1; i++) { printf "removed%d_%d.txt\r\n", i, p; n++ }
    if (n < lines - 1) { printf "\r\n"; n++ }
  }
  printf "%d item(s)\r\n", n
}

# One project of the tree and, depth first, its subprojects.
function treeProject(k, path,   c, f, child, first) {
  first = 4 * k + 1
  printf "%s:\r\n", path >tree
  for (c = first; c < first + 4 && c < projects; c++) printf "$P%d\r\n", c >tree
  if (k % 4 != 3) {
    for (f = 1; f <= files; f++) printf "source%d_%d.c\r\n", f, k >tree
  } else if (++fileless % refused == 0) {
    printf "bench %s\r\n", path >refusals
    printf "User bench has no access rights to %s\r\n", path >answers
  } else {
    printf "History of %s (no entries shown)\r\n", path >answers
  }
  if (first >= projects && k % 4 == 3) printf "No items found under %s\r\n", path >tree
  printf "\r\n" >tree
  for (c = first; c < first + 4 && c < projects; c++) treeProject(c, path "/P" c)
}

BEGIN {
  if (kind == "status") statusListing()
  else if (kind == "deleted") deletedListing()
  else if (kind == "tree") {
    tree = "dir.txt"; refusals = "refused.txt"; answers = "history-answers.txt"; fileless = 0
    if (files == "") files = 6
    printf "" >refusals; printf "" >answers
    treeProject(0, "$/Bench")
    printf "%d item(s)\r\n", projects * files >tree
  }
}
