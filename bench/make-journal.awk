# A journal for the benchmark: `lines` lines in records of four lines (the
# item's path, its version, the "User:" line and a comment), spread over
# `users` users (user0001 ...) and, in time order, over the 48 months of the
# years 2002 to 2005; every other record has a four-digit year.
#   awk -v lines=5000000 -v users=499 -f make-journal.awk > transaction.log
BEGIN {
  srand(1)
  for (n = 0; n < lines; n += 4) {
    u = int(rand() * users) + 1
    step = int(n * 48 / lines)
    m = step % 12 + 1
    y = 2 + int(step / 12)
    d = int(rand() * 28) + 1
    h = int(rand() * 12) + 1
    mi = int(rand() * 60)
    year = (n % 8 == 0) ? sprintf("20%02d", y) : sprintf("%02d", y)
    printf "$/Projects/Area%d/Source/file%d.c\r\n", u % 17, n % 1000
    printf "Version: %d\r\n", n % 50 + 1
    printf "User: user%04d     Date: %2d/%02d/%s   Time: %2d:%02d%s\r\n", u, m, d, year, h, mi, (n % 3 ? "a" : "p")
    printf "Checked in\r\n"
  }
}
