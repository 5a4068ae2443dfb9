// rights.dat: the header with the project-security flag, one project record
// per project granted, and each user's chain of rights blocks.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/file.h"
#include "platform/text.h"
#include "tools/fixturedb/fixturedb.h"

namespace fixturedb {

std::string rightsFileHeader(std::uint8_t securityFlag) {
  std::string bytes(kRightsHeaderSize, '\0');
  bytes[kRightsFlagOffset] = static_cast<char>(securityFlag);
  return bytes;
}

// Entries beyond kRightsEntriesPerBlock are dropped, but entryCount is written as given, so a
// caller can make a block whose count disagrees with its entries.
std::string userRightsBlock(const UserRightsBlockFields& fields) {
  std::string bytes(kUserRightsBlockSize, '\0');
  bytes[0] = static_cast<char>(static_cast<std::int8_t>(fields.entryCount));
  bytes[1] = static_cast<char>(fields.lastBlockFlag);
  const std::size_t count = std::min<std::size_t>(fields.entries.size(), kRightsEntriesPerBlock);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kRightsEntriesOffset + kRightsEntrySize * i;
    putU32(bytes, at, fields.entries[i].projectRecordOffset);
    putU16(bytes, at + 4, fields.entries[i].rights);
  }
  putU32(bytes, kRightsNextBlockOffset, fields.nextBlockOffset);
  return bytes;
}

std::string rightsProjectRecord(std::uint32_t projectNumber) {
  std::string bytes(kRightsProjectRecordSize, '\0');
  putU32(bytes, kRightsProjectNumber, projectNumber);
  return bytes;
}

// Lays the file out as header, project records, then the blocks of each user in turn. The project
// records come first because the block entries hold their offsets.
WrittenRights composeRightsFile(const RightsModel& model) {
  WrittenRights written;
  written.bytes = rightsFileHeader(model.securityFlag);
  for (const RightsUser& user : model.users) {
    for (const RightsGrant& grant : user.grants) {
      // A project granted to several users gets one record, shared through the offset map. A grant
      // with its own recordOffset adds none.
      if (grant.recordOffset || written.projectRecordOffsets.count(grant.physical) != 0) continue;
      const std::uint64_t number = physicalNumber(grant.physical);
      // Eight letters count up to 208827064575, but the record keeps the number in 32 bits, which
      // end at 4294967295.
      if (number > 0xFFFFFFFFULL)
        throw Error(platform::formatText("the number of %s does not fit a rights project record",
                                         grant.physical.c_str()));
      written.projectRecordOffsets[grant.physical] = static_cast<std::uint32_t>(written.bytes.size());
      written.bytes += rightsProjectRecord(static_cast<std::uint32_t>(number));
    }
  }
  for (const RightsUser& user : model.users) {
    const std::size_t perBlock = std::clamp<std::size_t>(user.entriesPerBlock, 1, kRightsEntriesPerBlock);
    // Rounds up: 5 grants at 2 per block make (5 + 1) / 2 = 3 blocks. A user without grants still
    // gets one empty block, so that there is a first block to point to.
    const std::size_t blocks = std::max<std::size_t>(1, (user.grants.size() + perBlock - 1) / perBlock);
    std::vector<std::uint32_t>& offsets = written.blockOffsets.emplace_back();
    // The offsets of the whole chain are fixed before any block is appended, since each block
    // stores the offset of the one behind it. The size of the bytes must not change during this
    // loop.
    for (std::size_t b = 0; b < blocks; ++b) {
      const auto at = static_cast<std::uint32_t>(written.bytes.size() + kUserRightsBlockSize * b);
      offsets.push_back(at);
    }
    for (std::size_t b = 0; b < blocks; ++b) {
      UserRightsBlockFields fields;
      const std::size_t first = b * perBlock;
      const std::size_t end = std::min(user.grants.size(), first + perBlock);
      for (std::size_t i = first; i < end; ++i) {
        const RightsGrant& grant = user.grants[i];
        fields.entries.push_back(
            {grant.recordOffset.value_or(written.projectRecordOffsets.at(grant.physical)), grant.rights});
      }
      fields.entryCount = static_cast<int>(fields.entries.size());
      // The last block ends the chain twice over, with the flag set and a next offset of 0.
      fields.lastBlockFlag = b + 1 == blocks ? 1 : 0;
      fields.nextBlockOffset = b + 1 == blocks ? 0 : offsets[b + 1];
      written.bytes += userRightsBlock(fields);
    }
  }
  return written;
}

std::string rightsFilePath(const std::string& directory) { return platform::joinPath(directory, "rights.dat"); }

WrittenRights writeRightsFile(const std::string& directory, const RightsModel& model) {
  WrittenRights written = composeRightsFile(model);
  writeBytes(rightsFilePath(directory), written.bytes);
  return written;
}

// Users are matched to the rights by position, so both lists need the same order and length; a
// mismatch throws before either file is written. The rights go first because their block offsets
// are filled into the user records. The list is taken by value, so the caller's copy keeps its old
// offsets.
WrittenRights writeUsersAndRights(const std::string& directory, const RightsModel& model,
                                  std::vector<UserFields> users) {
  if (users.size() != model.users.size())
    throw Error(platform::formatText("%zu users in um.dat but %zu in the rights", users.size(), model.users.size()));
  WrittenRights written = writeRightsFile(directory, model);
  for (std::size_t i = 0; i < users.size(); ++i) users[i].rightsOffset = written.firstBlockOffset(i);
  writeUserFile(directory, users);
  return written;
}

// Finds projects by the type in their log headers, looking only in the subdirectories "a" to "z"
// that exist. The names are sorted at the end because a directory iterator promises no order.
std::vector<std::string> projectPhysicalNames(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::string sub = platform::joinPath(directory, std::string(1, letter));
    if (!platform::isDirectory(sub)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(sub, ec)) {
      const std::string name = entry.path().filename().string();
      if (!isPhysicalName(name)) continue;   // data files carry a letter behind a "."
      const std::string header = readBytes(entry.path().string()).substr(0, kLogHeaderSize);
      // The type is a 16-bit little-endian number at 32, so its high byte at 33 must be 0 as well.
      // A file shorter than a header is passed over.
      if (header.size() == kLogHeaderSize && static_cast<unsigned char>(header[32]) == kProjectLogType &&
          header[33] == 0)
        names.push_back(name);
    }
    // If the directory cannot be opened, the iterator stores the error in ec and equals the end,
    // so the loop body never runs and the failure shows up here.
    if (ec) throw Error(platform::formatText("cannot list %s: %s", sub.c_str(), ec.message().c_str()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fixturedb
