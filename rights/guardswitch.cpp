#include "rights/guardswitch.h"

#include <cstdint>
#include <optional>

#include "platform/file.h"
#include "platform/text.h"
#include "rights/rightsfile.h"

namespace rights {

namespace {

constexpr const char* commandWord = kGuardswitchProgram.word;

struct ResultMessage {
  GuardswitchExit code;
  const char* text;
};

constexpr ResultMessage resultMessageTable[] = {
    {kGuardswitchSuccess, "Success"},
    {kGuardswitchRightsFileNotFound, "Rights.dat file not found"},
    {kGuardswitchPositionFailed, "Position in Rights file failed"},
    {kGuardswitchInvalidArgument, "Invalid argument"},
    {kGuardswitchFlagInvalid, "File flag invalid: not 0 or 1"},
    {kGuardswitchFlagReadFailed, "Flag read failed"},
    {kGuardswitchFlagWriteBackFailed, "Flag write back failed"},
};

enum class Action { Status, Enable, Disable };

std::optional<Action> actionOf(const std::string& word) {
  if (word.empty()) return std::nullopt;
  switch (word[0]) {
    case 'S': case 's': return Action::Status;
    case 'E': case 'e': return Action::Enable;
    case 'D': case 'd': return Action::Disable;
    default: return std::nullopt;
  }
}

void printErrorLine(std::ostream& out, GuardswitchExit code) {
  const int number = static_cast<int>(code);
  out << platform::formatText("\nERROR %d %s\n", number, resultMessageTable[number].text);
}

void printUsage(std::ostream& out) {
  out << runner::usageHeader(kGuardswitchProgram, ":", "");
  out << platform::formatText("\n\n %s [STATUS|ENABLE|DISABLE] [PathToVaultData]\n", commandWord);
  out << "\n May be used in a batch file to perform the equivalent";
  out << "\n of using the Vault admin GUI Tools/Options menu";
  out << "\n to access the Project Security Tab and check or";
  out << "\n uncheck the [] Enable Project Security checkbox.\n";
}

void printState(std::ostream& out, std::uint8_t flag) {
  out << (flag == kSecurityEnabled ? "\n Vault Security ENABLED\n" : "\n Vault Security DISABLED\n");
}

// The flag as it stands in the file now; nothing when it cannot be read or
// is neither 0 nor 1.
std::optional<std::uint8_t> flagOnDisk(platform::File& file) {
  unsigned char byte = 0;
  if (file.readAt(kProjectSecurityFlagOffset, &byte, 1) != 1) return std::nullopt;
  if (byte != kSecurityDisabled && byte != kSecurityEnabled) return std::nullopt;
  return byte;
}

// Writes the new flag into its byte, makes it durable and reads it back.
// False when any step fails or the byte read back is not the one written.
bool writeFlag(platform::File& file, std::uint8_t value) {
  const unsigned char byte = value;
  if (!file.writeAt(kProjectSecurityFlagOffset, &byte, 1)) return false;
  if (!file.flushToDisk()) return false;
  const std::optional<std::uint8_t> back = flagOnDisk(file);
  return back && *back == value;
}

}  // namespace

int runGuardswitch(const std::vector<std::string>& args, std::ostream& out, std::ostream&, const std::string&) {
  const std::optional<Action> action = args.size() >= 2 ? actionOf(args[0]) : std::nullopt;
  if (!action) {
    printErrorLine(out, kGuardswitchInvalidArgument);
    printUsage(out);
    return kGuardswitchInvalidArgument;
  }

  // STATUS only reads, so a rights.dat that may not be written still shows
  // its state.
  const std::string path = platform::databaseFilePath(args[1], "rights.dat");
  platform::File file = platform::File::openRegular(
      path, *action == Action::Status ? platform::OpenMode::ReadBinary : platform::OpenMode::ReadWriteBinary);
  if (!file.isOpen()) {
    printErrorLine(out, kGuardswitchRightsFileNotFound);
    return kGuardswitchRightsFileNotFound;
  }

  // The flag and the byte after it, which a valid file must hold.
  constexpr std::size_t flagBytes = kMinimumRightsFileSize - kProjectSecurityFlagOffset;
  unsigned char bytes[flagBytes] = {};
  if (file.readAt(kProjectSecurityFlagOffset, bytes, flagBytes) != static_cast<std::int64_t>(flagBytes)) {
    printErrorLine(out, kGuardswitchFlagReadFailed);
    return kGuardswitchFlagReadFailed;
  }
  const std::uint8_t current = bytes[0];
  if (current != kSecurityDisabled && current != kSecurityEnabled) {
    printErrorLine(out, kGuardswitchFlagInvalid);
    return kGuardswitchFlagInvalid;
  }

  GuardswitchExit code = kGuardswitchSuccess;
  std::optional<std::uint8_t> shown = current;
  if (*action != Action::Status) {
    const std::uint8_t wanted = *action == Action::Enable ? kSecurityEnabled : kSecurityDisabled;
    if (current != wanted) {
      const bool written = writeFlag(file, wanted);
      // After a failure the state shown is the one the file holds now, not
      // the one before or the one wanted.
      if (!written) shown = flagOnDisk(file);
      if (!file.close() || !written) {
        code = kGuardswitchFlagWriteBackFailed;
        if (written) shown = wanted;   // written, flushed and read back before the close failed
      } else {
        shown = wanted;
      }
    }
  }
  if (shown) printState(out, *shown);
  if (code != kGuardswitchSuccess) printErrorLine(out, code);
  return static_cast<int>(code);
}

}  // namespace rights
