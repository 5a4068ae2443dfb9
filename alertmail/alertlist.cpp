// Alert distribution: one message per address of the alert list, in the
// list's order, stopping at the first address that cannot be mailed.

#include <algorithm>

#include "alertmail/alertmail.h"
#include "platform/text.h"
#include "runsupport/runsupport.h"

namespace alertmail {

namespace {

constexpr std::int32_t kInvalidArgument = 10022;  // WSAEINVAL

// The rooms count a closing NUL, so the comparison is strict: a list of 1023 characters fits
// kAlertListSize (1024), one of 1024 does not. Installing and distributing share this check.
bool fitsItsRoom(const AlertConfiguration& c) {
  return c.alertList.size() < kAlertListSize && c.sender.size() < kAlertSenderSize &&
         c.server.size() < kAlertServerSize;
}

void logNotSent(const std::string& address) {
  runsupport::traceLog("AlertUserList()",
                       platform::formatText("ERROR : Alert notification was not sent to %s", address.c_str()));
}

}  // namespace

std::optional<std::string> getNextToken(std::string& list, std::string_view delimiters) {
  if (delimiters.empty() || list.empty()) return std::nullopt;
  // In a list of nothing but delimiters the search gives npos. Clamped to the size, it makes
  // substr return an empty text instead of throwing, so ",,," yields one empty token and is then
  // cleared.
  const std::size_t start = std::min(list.find_first_not_of(delimiters), list.size());
  const std::size_t end = list.find_first_of(delimiters, start);
  if (end == std::string::npos) {
    std::string token = list.substr(start);
    list.clear();
    return token;
  }
  std::string token = list.substr(start, end - start);
  // Delimiters behind the token go with it; otherwise the trailing "," of "b@y,," would stay
  // behind and yield an extra empty token on the next call.
  const std::size_t rest = list.find_first_not_of(delimiters, end);
  list.erase(0, rest == std::string::npos ? list.size() : rest);
  return token;
}

int AlertUserList(const std::string& subject, const std::string& body, const AlertConfiguration* configuration,
                  std::uint32_t trace) {
  if (configuration == nullptr || configuration->alertList.empty()) return 1;
  if (!fitsItsRoom(*configuration)) {
    runsupport::traceLog("AlertUserList()",
                         platform::formatText("ERROR : %s", runsupport::winsockErrorText(kInvalidArgument)));
    return 0;
  }
  // getNextToken eats its argument, so the loop works on a copy and the configuration can serve
  // the next alert.
  std::string work = configuration->alertList;
  while (const std::optional<std::string> address = getNextToken(work, ",")) {
    if (address->size() >= kAlertAddressSize) {
      runsupport::traceLog("AlertUserList()",
                           platform::formatText("ERROR : %s", runsupport::winsockErrorText(kInvalidArgument)));
      logNotSent(*address);
      return 0;
    }
    MailMessage message;
    message.server = configuration->server;
    message.sender = configuration->sender;
    message.senderName = runsupport::programWord();
    // An assigned field counts as present even when empty, so an empty address passes
    // smtpPostwick's check for required fields.
    message.recipient = *address;
    message.subject = subject;
    message.body = body;
    message.trace = trace;
    message.port = configuration->port;
    message.timeoutMilliseconds = configuration->timeoutMilliseconds;
    std::int32_t result = 0;
    if (smtpPostwick(&message, result) == 0) {
      logNotSent(*address);
      return 0;
    }
  }
  return 1;
}

bool installAlertConfiguration(const AlertConfiguration& configuration) {
  if (!fitsItsRoom(configuration)) return false;
  // The hook holds its own copy of the configuration, so the caller's object may end before an
  // alert is sent. The result of AlertUserList is dropped there; a failure shows only in the
  // program log.
  runsupport::setAlertSender([configuration](const std::string& subject, const std::string& body) {
    AlertUserList(subject, body, &configuration, 0);
  });
  return true;
}

void removeAlertConfiguration() { runsupport::setAlertSender({}); }

}  // namespace alertmail
