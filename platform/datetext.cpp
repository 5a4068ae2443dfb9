// Date texts in the C locale, independent of the system's own formatter
// (whose ctime pads the day with a blank where the programs' runtime gave a
// zero).
#include <string>

#include "platform/clock.h"
#include "platform/text.h"

namespace platform {

namespace {
const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Index 0 is January while LocalTime::month counts from 1, so lookups subtract 1; kWeekdays needs
// no shift, as weekday 0 is Sunday.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
}  // namespace

const char* weekdayAbbreviation(int weekday) {
  static const char* const abbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // The remainder of a negative number is negative in C++, so 7 is added before the second
  // remainder: -1 gives 6, "Sat", and no value indexes outside the table.
  return abbreviations[((weekday % 7) + 7) % 7];
}

const char* monthAbbreviation(int month) {
  static const char* const abbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Wraps the same way after the shift to base 0: month 13 gives "Jan" and month 0 gives "Dec".
  return abbreviations[(((month - 1) % 12) + 12) % 12];
}

std::string formatTime(const char* format, const LocalTime& t) {
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    // A "%" that ends the format is copied as text; without this test the step below would land on
    // the terminator and the loop would run past it.
    if (*p != '%' || p[1] == '\0') {
      out.push_back(*p);
      continue;
    }
    switch (*++p) {
      case 'a': out += weekdayAbbreviation(t.weekday); break;
      case 'A': out += kWeekdays[((t.weekday % 7) + 7) % 7]; break;
      case 'b': out += monthAbbreviation(t.month); break;
      case 'B': out += kMonths[(((t.month - 1) % 12) + 12) % 12]; break;
      case 'd': out += formatText("%02d", t.day); break;
      case 'H': out += formatText("%02d", t.hour); break;
      // The 12-hour clock has no hour 0: hours 0 and 12 both print 12, and 13 prints 01.
      case 'I': out += formatText("%02d", (t.hour % 12 == 0) ? 12 : t.hour % 12); break;
      // yearDay counts from 0, so January 1 prints 001.
      case 'j': out += formatText("%03d", t.yearDay + 1); break;
      case 'm': out += formatText("%02d", t.month); break;
      case 'M': out += formatText("%02d", t.minute); break;
      case 'p': out += t.hour < 12 ? "AM" : "PM"; break;
      case 'S': out += formatText("%02d", t.second); break;
      case 'y': out += formatText("%02d", t.year % 100); break;
      case 'Y': out += formatText("%d", t.year); break;
      case '%': out.push_back('%'); break;
      default:
        // An unsupported letter is kept together with its "%".
        out.push_back('%');
        out.push_back(*p);
        break;
    }
  }
  return out;
}

std::string dateText(std::time_t t) {
  // Goes through the replaceable conversion, so a test's local time shows in the text.
  LocalTime lt = localTime(t);
  return formatText("%s %s %02d %02d:%02d:%02d %d\n", weekdayAbbreviation(lt.weekday), monthAbbreviation(lt.month),
                    lt.day, lt.hour, lt.minute, lt.second, lt.year);
}

}  // namespace platform
