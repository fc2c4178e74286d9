// The contract test's files on the real host: a temporary directory of the
// test's own, which is the current directory while the test runs.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/host_contract.h"

namespace contract {

namespace fs = std::filesystem;

namespace {

fs::path directory() {
  const char* temporary = std::getenv("TMPDIR");
  return fs::path(temporary ? temporary : "/tmp") / ("zelvik-contract-" + std::to_string(::getpid()));
}

}  // namespace

void freshDirectory() {
  removeDirectory();
  fs::create_directories(directory());
  fs::current_path(directory());
}

// A file marked read-only cannot be removed on Windows.
void removeDirectory() {
  fs::current_path(directory().parent_path());
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(directory(), error)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
  }
  fs::remove_all(directory());
}

void putFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

void putDirectory(const std::string& name) { fs::create_directory(name); }

void markReadOnly(const std::string& name) {
  fs::permissions(name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

std::optional<std::string> fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace contract
