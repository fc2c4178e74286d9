// A text file of the in-memory host holding `bytes`, open for reading line by
// line: for the line reader's tests and fuzz target, which link that host.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "host/host_files.h"
#include "host/host_files_fake.h"
#include "input/text_line_reader.h"

inline TextInputFile inMemoryText(const std::string& bytes, std::uint64_t mostLineInput = kMostLineInput) {
  host::fake::putFile("TEXT.IN", bytes);
  host::Expected<host::File> opened = host::openFile("TEXT.IN", host::Access::read);
  return TextInputFile(std::move(*opened), "TEXT.IN", mostLineInput);
}
