// The user file as the board writes it, for the tests, the fuzz targets and
// the benchmark: records of 1024 bytes, each with the editor preference at
// offset 424 as a signed 16-bit integer, low byte first.  Written here apart
// from the product's own constants, so that a change to those shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t kRecordBytes = 1024;
inline constexpr std::size_t kEditorFieldOffset = 424;

// The two bytes of an editor preference as a record holds them.
inline std::string editorField(std::int16_t editorPreference) {
  const auto value = static_cast<std::uint16_t>(editorPreference);
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The editor preference of the record that starts at `record`.
inline std::int16_t editorPreferenceAt(const unsigned char* record) {
  const auto value =
      static_cast<std::uint16_t>(record[kEditorFieldOffset] | record[kEditorFieldOffset + 1] << 8);
  return static_cast<std::int16_t>(value);
}

// A record of `fill` bytes with only the editor preference set.
inline std::string userRecord(std::int16_t editorPreference, char fill = '\0') {
  std::string record(kRecordBytes, fill);
  record.replace(kEditorFieldOffset, 2, editorField(editorPreference));
  return record;
}

// A user file of records with these editor preferences, in order.
inline std::string userFile(const std::vector<std::int16_t>& editorPreferences, char fill = '\0') {
  std::string bytes;
  for (const std::int16_t value : editorPreferences) bytes += userRecord(value, fill);
  return bytes;
}
