// One contract for every host's files: the same table of cases runs against
// a temporary directory on the real host and against the in-memory host, so
// that the two cannot drift apart.
#include "host/host_contract.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/host.h"
#include "host/host_native.h"
#include "host/replacement.h"

namespace {

using host::Access;
using host::FileError;

std::string readAll(const host::File& file) {
  std::string bytes;
  std::array<unsigned char, 5> block{};  // small, so that the reads come in pieces
  for (;;) {
    const host::ReadResult read = host::readNext(file, block);
    EXPECT_EQ(read.error, FileError::none);
    if (read.count == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(block.data()), read.count);
  }
}

std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The system's open and read, each interrupted by a signal `interruptions`
// times before it is made, for as long as it lives.
class Interrupted {
 public:
  explicit Interrupted(int interruptions) : saved_(host::native::calls()) {
    left = interruptions;
    system = saved_;
    host::native::calls().openShown = [](const std::string& path) {
      return --left >= 0 ? host::native::Opened{host::File::kNoHandle, FileError::interrupted}
                         : system.openShown(path);
    };
    host::native::calls().readSome = [](std::intptr_t handle, std::span<unsigned char> buffer) {
      return --left >= 0 ? host::native::Count{0, FileError::interrupted} : system.readSome(handle, buffer);
    };
  }
  ~Interrupted() { host::native::calls() = saved_; }
  Interrupted(const Interrupted&) = delete;
  Interrupted& operator=(const Interrupted&) = delete;
  void again(int interruptions) { left = interruptions; }

 private:
  static inline int left = 0;
  static inline host::native::Calls system{};
  host::native::Calls saved_;
};

bool stopsWaiting() { return true; }
bool keepsWaiting() { return false; }

struct Case {
  const char* what;
  void (*check)();
};

const Case kCases[] = {
    {"a missing file is not found, and made empty by createFile",
     [] {
       EXPECT_EQ(host::openFile("NONE", Access::read).error, FileError::notFound);
       EXPECT_EQ(contract::fileBytes("NONE"), std::nullopt);
       host::OpenResult made = host::createFile("NEW");
       ASSERT_EQ(made.error, FileError::none);
       EXPECT_EQ(host::closeFile(made.file), FileError::none);
       EXPECT_EQ(contract::fileBytes("NEW"), "");
     }},
    {"createFile opens an existing file without emptying it",
     [] {
       contract::putFile("OLD", "kept");
       host::OpenResult opened = host::createFile("OLD");
       ASSERT_EQ(opened.error, FileError::none);
       static_cast<void>(host::closeFile(opened.file));
       EXPECT_EQ(contract::fileBytes("OLD"), "kept");
     }},
    {"a directory is refused, whatever the access",
     [] {
       contract::putDirectory("DIR");
       for (const Access access : {Access::read, Access::write, Access::readWrite}) {
         const host::OpenResult opened = host::openFile("DIR", access);
         EXPECT_EQ(opened.error, FileError::accessDenied);
         EXPECT_EQ(host::reasonText(opened.reason), "Is a directory");
       }
     }},
    {"a read-only mark refuses writing, for everybody, and not reading",
     [] {
       contract::putFile("RO", "kept");
       contract::markReadOnly("RO");
       for (const Access access : {Access::write, Access::readWrite}) {
         const host::OpenResult opened = host::openFile("RO", access);
         EXPECT_EQ(opened.error, FileError::accessDenied);
         EXPECT_EQ(host::reasonText(opened.reason), "Marked read-only, for every user");
       }
       EXPECT_EQ(host::createFile("RO").error, FileError::accessDenied);
       host::OpenResult read = host::openFile("RO", Access::read);
       ASSERT_EQ(read.error, FileError::none);
       EXPECT_EQ(readAll(read.file), "kept");
     }},
    {"reads in pieces to the end, at a position, and the length",
     [] {
       contract::putFile("TEXT", "0123456789abc");
       host::OpenResult opened = host::openFile("TEXT", Access::read);
       ASSERT_EQ(opened.error, FileError::none);
       EXPECT_EQ(host::fileLength(opened.file).length, 13u);
       EXPECT_EQ(readAll(opened.file), "0123456789abc");
       // A read at a position may move the position (it does on Windows):
       // a file is read one way or the other, never both.
       std::array<unsigned char, 4> four{};
       const host::ReadResult inside = host::readAt(opened.file, 10, four);
       EXPECT_EQ(inside.count, 3u);
       EXPECT_EQ(std::string(four.begin(), four.begin() + 3), "abc");
       EXPECT_EQ(host::readAt(opened.file, 13, four).count, 0u);
       EXPECT_EQ(host::readAt(opened.file, 1000, four).count, 0u);
     }},
    {"a file opened to be shown is refused as openFile refuses it",
     [] {
       contract::putDirectory("DIR");
       const host::OpenResult directory = host::openToShow("DIR", nullptr);
       EXPECT_EQ(directory.error, FileError::accessDenied);
       EXPECT_EQ(host::reasonText(directory.reason), "Is a directory");
       EXPECT_EQ(host::openToShow("NONE", nullptr).error, FileError::notFound);
     }},
    {"an open and a read that a signal interrupts are made again, unless their caller stops waiting",
     [] {
       contract::putFile("TEXT", "kept");
       Interrupted interrupted(2);
       host::OpenResult opened = host::openToShow("TEXT", keepsWaiting);
       ASSERT_EQ(opened.error, FileError::none);
       interrupted.again(1);
       EXPECT_EQ(host::openToShow("TEXT", stopsWaiting).error, FileError::interrupted);
       std::array<unsigned char, 8> block{};
       interrupted.again(1);
       const host::ReadResult stopped = host::readNext(opened.file, block, stopsWaiting);
       EXPECT_EQ(stopped.error, FileError::interrupted);
       EXPECT_EQ(stopped.count, 0u);
       interrupted.again(3);
       const host::ReadResult read = host::readNext(opened.file, block);
       EXPECT_EQ(read.error, FileError::none);
       EXPECT_EQ(std::string(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(read.count)), "kept");
     }},
    {"writes all the bytes, and a cut empties the file",
     [] {
       contract::putFile("OUT", "old contents, longer than the new");
       host::OpenResult opened = host::openFile("OUT", Access::write);
       ASSERT_EQ(opened.error, FileError::none);
       EXPECT_EQ(host::truncateToZero(opened.file), FileError::none);
       std::size_t written = 0;
       EXPECT_EQ(host::writeAll(opened.file, bytesOf("new"), written), FileError::none);
       EXPECT_EQ(written, 3u);
       EXPECT_EQ(host::flushFile(opened.file), FileError::none);
       EXPECT_EQ(host::closeFile(opened.file), FileError::none);
       EXPECT_FALSE(opened.file.isOpen());
       EXPECT_EQ(contract::fileBytes("OUT"), "new");
     }},
    {"one file by two opens, two files apart, and their bytes",
     [] {
       contract::putFile("A", "same");
       contract::putFile("B", "same");
       contract::putFile("C", "diff");
       const host::OpenResult a = host::openFile("A", Access::read);
       const host::OpenResult again = host::openFile("A", Access::read);
       const host::OpenResult b = host::openFile("B", Access::read);
       EXPECT_TRUE(host::sameFile(a.file.id(), again.file.id()));
       EXPECT_FALSE(host::sameFile(a.file.id(), b.file.id()));
       EXPECT_TRUE(host::sameBytes("A", "B"));
       EXPECT_FALSE(host::sameBytes("A", "C"));
       EXPECT_FALSE(host::sameBytes("A", "NONE"));
     }},
    {"a replacement takes the old file's place whole, and leaves nothing else",
     [] {
       contract::putFile("BULLETIN", "old");
       host::OpenResult old = host::openFile("BULLETIN", Access::write);
       ASSERT_EQ(old.error, FileError::none);
       const host::Path target = host::finalName("BULLETIN", false);
       ASSERT_EQ(target.error, FileError::none);
       host::Replacement replacement;
       ASSERT_EQ(replacement.begin(target.path, &old.file), FileError::none);
       ASSERT_TRUE(replacement.active());
       static_cast<void>(host::closeFile(old.file));
       std::size_t written = 0;
       EXPECT_EQ(host::writeAll(replacement.file(), bytesOf("new bulletin"), written), FileError::none);
       EXPECT_EQ(contract::fileBytes("BULLETIN"), "old");
       EXPECT_EQ(replacement.commit(), FileError::none);
       EXPECT_EQ(contract::fileBytes("BULLETIN"), "new bulletin");
       EXPECT_EQ(contract::fileBytes(host::newFileName("BULLETIN")), std::nullopt);
     }},
    {"a replacement dropped leaves the old file and nothing else",
     [] {
       contract::putFile("BULLETIN", "old");
       const host::Path target = host::finalName("BULLETIN", false);
       {
         host::Replacement replacement;
         ASSERT_EQ(replacement.begin(target.path, nullptr), FileError::none);
         std::size_t written = 0;
         EXPECT_EQ(host::writeAll(replacement.file(), bytesOf("new"), written), FileError::none);
         EXPECT_NE(contract::fileBytes(host::newFileName("BULLETIN")), std::nullopt);
       }
       EXPECT_EQ(contract::fileBytes("BULLETIN"), "old");
       EXPECT_EQ(contract::fileBytes(host::newFileName("BULLETIN")), std::nullopt);
     }},
    {"names: either slash a separator, a name from the root kept, a plain name its own final name",
     [] {
       EXPECT_EQ(host::pathFor("data\\USERS.DAT").path, host::pathFor("data/USERS.DAT").path);
       const std::string relative = host::absoluteName("USERS.DAT").name;
       EXPECT_TRUE(relative.ends_with("USERS.DAT") && relative.size() > 9) << relative;
       EXPECT_EQ(relative.find("//"), std::string::npos) << relative;
       EXPECT_EQ(relative.find("\\\\"), std::string::npos) << relative;
       contract::putFile("USERS.DAT", "");
       const host::Path final = host::finalName("USERS.DAT", true);
       EXPECT_EQ(final.error, FileError::none);
       const host::OpenResult byName = host::openFile("USERS.DAT", Access::read);
       const host::OpenResult byFinalName = host::openFile(final.path, Access::read);
       EXPECT_TRUE(host::sameFile(byName.file.id(), byFinalName.file.id())) << final.path;
     }},
};

class HostContract : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { contract::freshDirectory(); }
  void TearDown() override { contract::removeDirectory(); }
};

TEST_P(HostContract, Holds) { GetParam().check(); }

// "a directory is refused" -> ADirectoryIsRefused
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  bool upper = true;
  for (const char c : std::string_view(info.param.what)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) {
      upper = true;
      continue;
    }
    name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostContract, ::testing::ValuesIn(kCases), caseName);

}  // namespace
