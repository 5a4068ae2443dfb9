/*
 * Checks journals from the single record up to the finished program. The first test compares
 * record text and dates directly, and the next shows how line ends are applied when records are
 * written to a file. The last two generate journals, from a model in memory and through the
 * vaultfixture program over a built database, and look at the items named, the number of records
 * and whether a second run gives the same bytes.
 */
#include <gtest/gtest.h>

#include <set>

#include "tools/fixturedb/fixturedb.h"
#include "tools/testsupport/testsupport.h"

namespace fixturedb {
namespace {

class FixtureJournal : public testsupport::TempDirTest {};

// One entry is changed step by step, so each expectation rests on the values set before it. The
// month and the hour are padded with a blank, the day and the minute with a zero.
TEST_F(FixtureJournal, RecordLinesInEachDateForm) {
  JournalEntry entry;
  entry.item = "$/A/b.c";
  entry.user = "alice";
  entry.year = 2004;
  entry.month = 1;
  entry.day = 5;
  entry.hour = 9;
  entry.minute = 7;
  entry.indirect = {"$/S", "$/T/u.c"};
  EXPECT_EQ(journalRecord(entry),
            "$/A/b.c\nVersion: 1\nUser: alice            Date:  1/05/04  Time:  9:07a\nChecked in\n"
            "Shared from $/S\nShared from $/T/u.c\n\n");
  entry.form = JournalDateForm::MonthDayFourDigitYear;
  EXPECT_EQ(journalDate(entry), " 1/05/2004");
  entry.form = JournalDateForm::YearMonthDay;
  entry.year = 1999;
  entry.month = 12;
  EXPECT_EQ(journalDate(entry), "99/12/05");
  // The clock has twelve hours: hour 0 prints as 12 with "a", hour 13 as 1 with "p".
  entry.hour = 0;
  EXPECT_NE(journalRecord(entry).find("Time: 12:07a"), std::string::npos);
  entry.hour = 13;
  EXPECT_NE(journalRecord(entry).find("Time:  1:07p"), std::string::npos);
}

// Records are composed with LF alone, and CR LF is the default of the writer. The expected CR LF
// text is made from the LF file by widening each line end.
TEST_F(FixtureJournal, WrittenWithCrLfOrLf) {
  JournalEntry entry;
  entry.item = "$/A";
  writeJournal(path("crlf.log"), {entry, entry});
  writeJournal(path("lf.log"), {entry, entry}, false);
  std::string lf = testsupport::readFile(path("lf.log"));
  EXPECT_EQ(lf, journalRecord(entry) + journalRecord(entry));
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(testsupport::readFile(path("crlf.log")), crlf);
}

TEST_F(FixtureJournal, GeneratedJournalIsReproducibleAndNamesTheModelsItems) {
  GeneratorSettings model;
  model.projects = 20;
  model.files = 100;
  Database db = generateDatabase(model);
  JournalSettings settings;
  settings.records = 300;
  generateJournal(db, settings, path("one.log"));
  generateJournal(db, settings, path("two.log"));
  std::string text = testsupport::readFile(path("one.log"));
  EXPECT_EQ(text, testsupport::readFile(path("two.log")));
  std::size_t records = 0;
  // Searching for the whole line with its line ends counts one hit per record; the ++at steps off
  // the hit so that the next search moves on.
  for (std::size_t at = 0; (at = text.find("\r\nVersion: 1\r\n", at)) != std::string::npos; ++at) ++records;
  EXPECT_EQ(records, 300u);
  // The first line of a journal is the item of its first record, and it must be a path the model
  // knows.
  std::size_t first = text.find("\r\n");
  EXPECT_TRUE(db.find(text.substr(0, first)).has_value()) << text.substr(0, first);
  EXPECT_NE(text.find("/2003  Time:"), std::string::npos);   // some four-digit years
  EXPECT_NE(text.find("Shared from $/"), std::string::npos);
}

// The journal over a built database names that database's items only, and
// its file's directory is made; the same command names them in the same order.
TEST_F(FixtureJournal, BuiltProgramWritesAJournalOverTheItemsOfABuiltDatabase) {
  const std::string sample = std::string(VAULT_SOURCE_DIR) + "/tools/sample/sample-database.txt";
  const std::string vaultfixture = testsupport::programPath("vaultfixture");
  // The journal command reads the directory "db", so the build has to succeed before anything else
  // is worth checking.
  ASSERT_EQ(testsupport::runProgram(vaultfixture, {"build", sample, "db"}, dir_.path()).exitCode, fixtureDone);
  const std::vector<std::string> args = {"journal", "logs/new/transaction.log", "db", "records=200",
                                         "end=200401", "journalseed=7"};
  testsupport::RunResult r = testsupport::runProgram(vaultfixture, args, dir_.path());
  ASSERT_EQ(r.exitCode, fixtureDone) << r.err;
  EXPECT_NE(r.out.find("200 journal records written to"), std::string::npos) << r.out;
  const std::string text = testsupport::readFile(path("logs/new/transaction.log"));
  const Database sampleDb = readDescriptionFile(sample);
  std::set<std::string> named;
  std::size_t records = 0;
  // Walks the text line by line and requires a CR LF behind the last line too.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(at, end - at);
    // Only the item line of a record starts with "$/"; a "Shared from" line does not, so its path
    // is not checked here.
    if (line.starts_with("$/")) {
      EXPECT_TRUE(sampleDb.find(line).has_value()) << line;
      named.insert(line);
    }
    if (line == "Version: 1") ++records;
    at = end + 2;
  }
  EXPECT_EQ(records, 200u);
  EXPECT_TRUE(named.count("$/Website/images/logo.png"));
  // This name is longer than the 33 characters of a short name, so finding it whole shows that
  // long names reach the journal.
  EXPECT_TRUE(named.count("$/Design notes for the inventory of the whole database.doc"));
  ASSERT_EQ(testsupport::runProgram(vaultfixture, {"journal", "again.log", "db", "records=200", "end=200401",
                                                   "journalseed=7"}, dir_.path()).exitCode, fixtureDone);
  EXPECT_EQ(testsupport::readFile(path("again.log")), text);
  // The two failures have different exit codes: a model setting given together with a database is
  // a usage error, a directory that does not exist is a failed run.
  EXPECT_EQ(testsupport::runProgram(vaultfixture, {"journal", "x.log", "db", "projects=3"}, dir_.path()).exitCode,
            fixtureUsage);
  EXPECT_EQ(testsupport::runProgram(vaultfixture, {"journal", "x.log", "nodb"}, dir_.path()).exitCode,
            fixtureFailed);
}

}  // namespace
}  // namespace fixturedb
