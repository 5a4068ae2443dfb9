// Little-endian fields: the byte order of the database's files and of the
// working file, read and written whatever the machine's own order. The one
// such helper of the tree; the record readers, the working file, the
// fixture writer and the tests all use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Fields at a pointer the caller has checked holds them.
inline std::uint16_t getU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t getU32(const unsigned char* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline void putU16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putU32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Fields in a byte string, at an offset: a field read must lie wholly inside
// (std::out_of_range otherwise); a field written grows the string with NUL
// bytes to hold it.
inline const unsigned char* fieldAt(std::string_view bytes, std::size_t offset, std::size_t width) {
  if (offset > bytes.size() || bytes.size() - offset < width) throw std::out_of_range("field beyond the bytes");
  return reinterpret_cast<const unsigned char*>(bytes.data() + offset);
}
inline std::uint16_t getU16(std::string_view bytes, std::size_t offset) { return getU16(fieldAt(bytes, offset, 2)); }
inline std::uint32_t getU32(std::string_view bytes, std::size_t offset) { return getU32(fieldAt(bytes, offset, 4)); }
inline void putU16(std::string& bytes, std::size_t offset, std::uint16_t value) {
  if (bytes.size() < offset + 2) bytes.resize(offset + 2, '\0');
  putU16(reinterpret_cast<unsigned char*>(bytes.data() + offset), value);
}
inline void putU32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
  putU32(reinterpret_cast<unsigned char*>(bytes.data() + offset), value);
}

}  // namespace platform
