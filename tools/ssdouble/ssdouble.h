// ssdouble: a stand-in for the database's command-line client ss, for
// tests and demonstrations. Point VAULT_SS_CLIENT at it.
//
// It answers the commands the client-driven programs put into their
// batches, from a database directory made by the fixture writer, or from
// listing files:
//
//   dir PROJECT [-I-] -r [-oFILE]    the recursive listing of PROJECT: per
//                                    project "PATH:", its subprojects as
//                                    "$NAME", its files, an empty line; a
//                                    project without items gets "No items
//                                    found under PATH"; the last line is
//                                    "N item(s)". Deleted items are left out.
//   dir -d -r [-oFILE] [PROJECT]     the same shape for deleted items: per
//                                    live project its deleted subprojects
//                                    ("$NAME") and deleted files (default
//                                    project "$/")
//   physical PROJECT -r [-oFILE]     the physical listing of PROJECT (what an
//                                    administrator makes for crosswalk): per
//                                    project "PATH PHYSICAL", "PATH:", one
//                                    line "NAME PHYSICAL" per file and an
//                                    empty line, then its subprojects.
//                                    Deleted items are left out.
//   cp PROJECT                       nothing (the current project is "$/")
//   status PROJECT -r [-I-]          status.txt of the listing directory,
//                                    else "No checked out files found."
//   history PROJECT ... -YUSER,PW -oFILE   appended to FILE: for a project
//                                    refused to USER a line that ends with
//                                    the project's path, else a line that
//                                    names the project followed by more text
//
// Output goes to the -o file (created or emptied; history appends) or to
// standard output. Settings (environment):
//   VAULT_SS_DOUBLE_DATABASE   the database directory to list
//   VAULT_SS_DOUBLE_LISTINGS   a directory of answers given as they are:
//                              dir.txt, dir-d.txt, physical.txt, status.txt,
//                              history.txt;
//                              and refused.txt, lines "USER PROJECT" of the
//                              projects the history command refuses
//   VAULT_SS_DOUBLE_LOG        a file to which each run appends one line of
//                              its arguments, each in brackets
//   VAULT_SS_DOUBLE_HOLD=PORT  write the first half of the output, connect
//                              to 127.0.0.1:PORT and wait until the other
//                              end closes that connection (a minute at
//                              most), then write the rest
//   VAULT_SS_DOUBLE_FAIL=1     write nothing, a message on standard error,
//                              exit status 1
//   VAULT_SS_DOUBLE_SILENT=1   write nothing, exit status 0 (a client that
//                              succeeds without its output)
//   VAULT_SS_DOUBLE_LF=1       LF line ends instead of CR LF
// Exit status 0, or 1 with a message on standard error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/batch.h"

namespace ssdouble {

int runClientDouble(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                    const std::string& workingDirectory);

// Runs a started batch's commands here, as the batch runner runs them in a
// process of its own, for platform::setBatchCommandsRunnerForTesting: one
// after the other in the batch's directory, each command's words after the
// client's path handed to the double, its standard output sent to its
// redirection's file (created or emptied first; a command whose file cannot
// be made does not run) or to nothing, its errors to nothing. The client's
// file operations are another process's to the program: they meet no
// failure chosen for the program, count towards none, and leave the
// program's last error as it was. False when the batch's directory could
// not be entered or the program's entered again.
bool answerBatchHere(const std::vector<platform::BatchCommand>& commands, const std::string& directory);

}  // namespace ssdouble
