// One contract for every host's files: the same table of cases runs against
// a temporary directory on the real host and against the in-memory host, so
// that the two cannot drift apart.
#include "host/host_contract.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/host_files.h"
#include "host/host_native.h"
#include "host/replacement.h"
#include "host_result.h"
#include "staged_calls.h"

namespace {

using host::Access;
using host::FileError;

// Reads from the file's current position until a read gives 0 bytes, the end. A failed read is
// reported by the expectation and ends the loop as well, so the caller then gets only the bytes
// read before it.
std::string readAll(const host::File& file) {
  std::string bytes;
  // The 13 bytes of "0123456789abc" need at least three reads with data (5, 5 and 3), then one
  // more that gives 0.
  std::array<unsigned char, 5> block{};  // small, so that the reads come in pieces
  for (;;) {
    const host::Expected<std::size_t> read = host::readNext(file, block);
    EXPECT_EQ(errorOf(read), std::nullopt);
    if (!read || *read == 0) return bytes;
    // Only the first `*read` bytes are from this read; after a short one the rest of the block
    // still holds older bytes.
    bytes.append(reinterpret_cast<const char*>(block.data()), *read);
  }
}

// A view, not a copy: the text must outlive the span. The callers here pass string literals, which
// do.
std::span<const unsigned char> bytesOf(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The system's open and read, each interrupted by a signal `interruptions`
// times before it is made, for as long as it lives.
class Interrupted {
 public:
  // Both replacements capture `this` and count down the same `left_`, so the object has to stay
  // where it was made, and an open uses up interruptions that a later read would otherwise meet.
  explicit Interrupted(int interruptions) : left_(interruptions) {
    using host::native::Calls;
    calls_.replace(&Calls::openShown,
                   [this](const std::string& path) -> host::Expected<host::native::Opened> {
                     // With `left_` at 2, the calls see 1, 0 and -1: two are interrupted and the
                     // third goes through. The count then stays below zero, so nothing more is
                     // interrupted until again() sets it.
                     if (--left_ >= 0) return kInterrupted;
                     return calls_.original().openShown(path);
                   });
    calls_.replace(
        &Calls::readSome,
        [this](std::intptr_t handle, std::span<unsigned char> buffer) -> host::Expected<std::size_t> {
          if (--left_ >= 0) return kInterrupted;
          // The call goes on through `original()`, not through the replaced entry, which would
          // lead back into this lambda.
          return calls_.original().readSome(handle, buffer);
        });
  }
  // Sets the count anew and does not add to what is left; the next open or read, whichever comes
  // first, uses it up.
  void again(int interruptions) { left_ = interruptions; }

 private:
  static constexpr host::Failure kInterrupted{FileError::interrupted};
  int left_;
  host::native::ReplacedCalls calls_;
};

// StopsWaiting is a plain function pointer, so each fixed answer is a function of its own.
bool stopsWaiting() { return true; }
bool keepsWaiting() { return false; }

// `check` is a plain function pointer, so its lambda can capture nothing and has to make all the
// files it needs. `what` also becomes the test's name through caseName, so two cases must still
// differ once everything but letters and digits is dropped.
struct Case {
  const char* what;
  void (*check)();
};

// An ASSERT that fails returns from the case's lambda only; the fixture's TearDown still runs, and
// the other cases are not affected.
const Case kCases[] = {
    {"a missing file is not found, and made empty by createFile",
     [] {
       EXPECT_EQ(errorOf(host::openFile("NONE", Access::read)), FileError::notFound);
       // The failed open must not have left an empty file behind.
       EXPECT_EQ(contract::fileBytes("NONE"), std::nullopt);
       host::Expected<host::File> made = host::createFile("NEW");
       ASSERT_TRUE(made);
       // Closed by hand because the destructor would drop the result of the close.
       EXPECT_TRUE(host::closeFile(*made));
       EXPECT_EQ(contract::fileBytes("NEW"), "");
     }},
    {"a held name opens its file, and makes a missing one, as openFile and createFile do",
     [] {
       contract::putDirectory("DIR");
       contract::putFile("DIR/OLD", "kept");
       const host::Expected<host::HeldName> old = host::holdName("DIR/OLD", true);
       ASSERT_TRUE(old);
       EXPECT_EQ(old->last, "OLD");
       EXPECT_TRUE(old->exists);
       host::Expected<host::File> read = host::openHeld(*old, Access::read);
       ASSERT_TRUE(read);
       EXPECT_EQ(readAll(*read), "kept");
       // Holding a missing last part succeeds with `exists` false. The same held name is then used
       // twice, first to see that openHeld makes nothing, then to make the file.
       const host::Expected<host::HeldName> missing = host::holdName("DIR/NEW", true);
       ASSERT_TRUE(missing);
       EXPECT_EQ(missing->last, "NEW");
       EXPECT_FALSE(missing->exists);
       EXPECT_EQ(errorOf(host::openHeld(*missing, Access::read)), FileError::notFound);
       host::Expected<host::File> made = host::createHeld(*missing);
       ASSERT_TRUE(made);
       EXPECT_TRUE(host::closeFile(*made));
       EXPECT_EQ(contract::fileBytes("DIR/NEW"), "");
       // The name was held before the mark was set. The refusal must still come, because the mark
       // is looked up at each open and not remembered from holdName.
       contract::markReadOnly("DIR/OLD");
       EXPECT_EQ(errorOf(host::openHeld(*old, Access::write)), FileError::accessDenied);
       // A directory can be held like any other name; it is the open that refuses it.
       const host::Expected<host::HeldName> directory = host::holdName("DIR", true);
       ASSERT_TRUE(directory);
       EXPECT_EQ(errorOf(host::openHeld(*directory, Access::read)), FileError::accessDenied);
     }},
    {"createFile opens an existing file without emptying it",
     [] {
       contract::putFile("OLD", "kept");
       host::Expected<host::File> opened = host::createFile("OLD");
       ASSERT_TRUE(opened);
       // The close result does not matter here, only that opening left the bytes alone.
       static_cast<void>(host::closeFile(*opened));
       EXPECT_EQ(contract::fileBytes("OLD"), "kept");
     }},
    {"a directory is refused, whatever the access",
     [] {
       contract::putDirectory("DIR");
       // Reading is in the list because a directory is refused before the access is looked at.
       for (const Access access : {Access::read, Access::write, Access::readWrite}) {
         const host::Expected<host::File> opened = host::openFile("DIR", access);
         // An ASSERT, since asking a successful result for its failure() in the next line would
         // throw.
         ASSERT_EQ(errorOf(opened), FileError::accessDenied);
         EXPECT_EQ(host::reasonText(opened.failure().reason), "Is a directory");
       }
     }},
    {"a read-only mark refuses writing, for everybody, and not reading",
     [] {
       contract::putFile("RO", "kept");
       contract::markReadOnly("RO");
       // Both kinds of access that can write are refused, and with the shared rule's own words,
       // not a system message that could differ from host to host.
       for (const Access access : {Access::write, Access::readWrite}) {
         const host::Expected<host::File> opened = host::openFile("RO", access);
         ASSERT_EQ(errorOf(opened), FileError::accessDenied);
         EXPECT_EQ(host::reasonText(opened.failure().reason), "Marked read-only, for every user");
       }
       // createFile opens for writing, and the file was there before, so the exception for a file
       // just made does not apply.
       EXPECT_EQ(errorOf(host::createFile("RO")), FileError::accessDenied);
       host::Expected<host::File> read = host::openFile("RO", Access::read);
       ASSERT_TRUE(read);
       EXPECT_EQ(readAll(*read), "kept");
     }},
    {"reads in pieces to the end, at a position, and the length",
     [] {
       contract::putFile("TEXT", "0123456789abc");
       host::Expected<host::File> opened = host::openFile("TEXT", Access::read);
       ASSERT_TRUE(opened);
       const host::Expected<std::uint64_t> length = host::fileLength(*opened);
       ASSERT_TRUE(length);
       EXPECT_EQ(*length, 13u);
       EXPECT_EQ(readAll(*opened), "0123456789abc");
       // A read at a position may move the position (it does on Windows):
       // a file is read one way or the other, never both.
       std::array<unsigned char, 4> four{};
       // The file has 13 bytes and the buffer 4: at 10 there are 3 left, at 13 none, and at 1000,
       // far past the end, a read gives 0 bytes as well and is no failure.
       for (const auto& [at, count] : {std::pair{10u, 3u}, {13u, 0u}, {1000u, 0u}}) {
         const host::Expected<std::size_t> inside = host::readAt(*opened, at, four);
         ASSERT_TRUE(inside) << at;
         EXPECT_EQ(*inside, count) << at;
       }
       // Read once more, since the loop's last two reads brought no bytes. Only three of the four
       // bytes come from the file, so only those are compared.
       static_cast<void>(host::readAt(*opened, 10, four));
       EXPECT_EQ(std::string(four.begin(), four.begin() + 3), "abc");
     }},
    {"a file opened to be shown is refused as openFile refuses it",
     [] {
       contract::putDirectory("DIR");
       // openToShow opens by another native call than openFile, so this shows that its result
       // passes the same checks.
       const host::Expected<host::File> directory = host::openToShow("DIR", nullptr);
       ASSERT_EQ(errorOf(directory), FileError::accessDenied);
       EXPECT_EQ(host::reasonText(directory.failure().reason), "Is a directory");
       EXPECT_EQ(errorOf(host::openToShow("NONE", nullptr)), FileError::notFound);
     }},
    {"an open and a read that a signal interrupts are made again, unless their caller stops waiting",
     [] {
       contract::putFile("TEXT", "kept");
       // Two interruptions: openShown is called three times, and the caller that keeps waiting
       // never sees a failure.
       Interrupted interrupted(2);
       host::Expected<host::File> opened = host::openToShow("TEXT", keepsWaiting);
       ASSERT_TRUE(opened);
       // One interruption is enough, because the caller says stop when asked after it.
       interrupted.again(1);
       EXPECT_EQ(errorOf(host::openToShow("TEXT", stopsWaiting)), FileError::interrupted);
       std::array<unsigned char, 8> block{};
       // The open above used up its one interruption, so without setting the count again this read
       // would go through.
       interrupted.again(1);
       EXPECT_EQ(errorOf(host::readNext(*opened, block, stopsWaiting)), FileError::interrupted);
       // No StopsWaiting is passed, so three interrupted reads are made again and the fourth
       // brings the data. The interrupted ones never reached the file, so its position is still at
       // the start and "kept" comes whole.
       interrupted.again(3);
       const host::Expected<std::size_t> read = host::readNext(*opened, block);
       ASSERT_TRUE(read);
       EXPECT_EQ(std::string(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*read)), "kept");
     }},
    {"writes all the bytes, and a cut empties the file",
     [] {
       contract::putFile("OUT", "old contents, longer than the new");
       host::Expected<host::File> opened = host::openFile("OUT", Access::write);
       ASSERT_TRUE(opened);
       // Opening for writing does not empty the file. Without the cut, "new" would replace only
       // "old" and leave " contents, longer than the new" after it.
       EXPECT_TRUE(host::truncateToZero(*opened));
       std::size_t written = 0;
       EXPECT_TRUE(host::writeAll(*opened, bytesOf("new"), written));
       EXPECT_EQ(written, 3u);
       EXPECT_TRUE(host::flushFile(*opened));
       EXPECT_TRUE(host::closeFile(*opened));
       // closeFile takes the handle out of the File, so the destructor will not close it a second
       // time.
       EXPECT_FALSE(opened->isOpen());
       EXPECT_EQ(contract::fileBytes("OUT"), "new");
     }},
    {"a name's status tells a file from a directory, and a missing name",
     [] {
       contract::putFile("TEXT", "four");
       contract::putDirectory("DIR");
       // The status is asked by name; the case opens no file for it.
       const host::Expected<host::NameStatus> file = host::statusOfName("TEXT");
       ASSERT_TRUE(file);
       EXPECT_EQ(file->kind, host::FileKind::regular);
       EXPECT_EQ(file->id.length, 4u);
       const host::Expected<host::NameStatus> directory = host::statusOfName("DIR");
       ASSERT_TRUE(directory);
       EXPECT_EQ(directory->kind, host::FileKind::directory);
       EXPECT_EQ(errorOf(host::statusOfName("NONE")), FileError::notFound);
     }},
    {"a write the system takes in part, without an error, is continued to its last byte",
     [] {
       contract::putFile("OUT", "");
       const auto inPieces = staged::shortWrites(2);
       host::Expected<host::File> opened = host::openFile("OUT", Access::write);
       ASSERT_TRUE(opened);
       std::size_t written = 0;
       // writeAll has to go on from where each short write stopped. The count of 7 and the file's
       // bytes together show that no piece was lost or written twice.
       EXPECT_TRUE(host::writeAll(*opened, bytesOf("seven b"), written));
       EXPECT_EQ(written, 7u);
       EXPECT_TRUE(host::closeFile(*opened));
       EXPECT_EQ(contract::fileBytes("OUT"), "seven b");
     }},
    {"one file by two opens, two files apart, and their bytes",
     [] {
       contract::putFile("A", "same");
       contract::putFile("B", "same");
       contract::putFile("C", "diff");
       // All three files stay open while their ids are compared, so none of the numbers can pass
       // to another file meanwhile.
       const host::Expected<host::File> a = host::openFile("A", Access::read);
       const host::Expected<host::File> again = host::openFile("A", Access::read);
       const host::Expected<host::File> b = host::openFile("B", Access::read);
       ASSERT_TRUE(a && again && b);
       EXPECT_TRUE(host::sameFile(a->id(), again->id()));
       // Equal contents do not make one file: sameFile looks at volume and index only.
       EXPECT_FALSE(host::sameFile(a->id(), b->id()));
       EXPECT_TRUE(host::sameBytes("A", "B"));
       EXPECT_FALSE(host::sameBytes("A", "C"));
       // A file that cannot be opened counts as different, not as an error.
       EXPECT_FALSE(host::sameBytes("A", "NONE"));
     }},
    {"a replacement takes the old file's place whole, and leaves nothing else",
     [] {
       contract::putFile("BULLETIN", "old");
       host::Expected<host::File> old = host::openFile("BULLETIN", Access::write);
       ASSERT_TRUE(old);
       host::Expected<host::HeldName> target = host::holdName("BULLETIN", false);
       ASSERT_TRUE(target);
       host::Replacement replacement;
       // begin() takes over both the held name and the open file; `target` and `old` are not used
       // after this.
       ASSERT_TRUE(replacement.begin(std::move(*target), std::move(*old)));
       // The checks below hold only for a replacement that is not made in place: written in place,
       // the old file would change before the commit.
       ASSERT_EQ(replacement.inPlace(), host::InPlace::no);
       EXPECT_TRUE(replacement.write(bytesOf("new bulletin")));
       // Until commit() the name must still lead to the old bytes, though the new ones are already
       // written.
       EXPECT_EQ(contract::fileBytes("BULLETIN"), "old");
       EXPECT_TRUE(replacement.commit());
       EXPECT_EQ(contract::fileBytes("BULLETIN"), "new bulletin");
       EXPECT_EQ(contract::fileBytes(host::newFileName("BULLETIN")), std::nullopt);
     }},
    {"a replacement dropped leaves the old file and nothing else",
     [] {
       contract::putFile("BULLETIN", "old");
       host::Expected<host::HeldName> target = host::holdName("BULLETIN", false);
       ASSERT_TRUE(target);
       {
         // The inner block destroys the replacement without a commit, so that the checks after it
         // see what the destructor leaves.
         host::Replacement replacement;
         // A File that is not open stands for no old file opened beforehand.
         ASSERT_TRUE(replacement.begin(std::move(*target), host::File{}));
         EXPECT_TRUE(replacement.write(bytesOf("new")));
         EXPECT_EQ(replacement.inPlace(), host::InPlace::no);
       }
       EXPECT_EQ(contract::fileBytes("BULLETIN"), "old");
       EXPECT_EQ(contract::fileBytes(host::newFileName("BULLETIN")), std::nullopt);
     }},
    {"names: either slash a separator, a name from the root kept, a plain name its own final name",
     [] {
       // The literal holds a single backslash; both spellings must come out as the same native
       // name.
       const host::Expected<std::string> backslashed = host::pathFor("data\\USERS.DAT");
       const host::Expected<std::string> slashed = host::pathFor("data/USERS.DAT");
       ASSERT_TRUE(backslashed && slashed);
       EXPECT_EQ(*backslashed, *slashed);
       const host::Expected<std::string> absolute = host::absoluteName("USERS.DAT");
       ASSERT_TRUE(absolute);
       const std::string& relative = *absolute;
       // "USERS.DAT" has 9 characters, so a longer name shows that a directory was put before it.
       // Despite its name, `relative` is the result of absoluteName.
       EXPECT_TRUE(relative.ends_with("USERS.DAT") && relative.size() > 9) << relative;
       // A current directory that already ends in a separator must not be given a second one.
       EXPECT_EQ(relative.find("//"), std::string::npos) << relative;
       EXPECT_EQ(relative.find("\\\\"), std::string::npos) << relative;
       // The file has to exist, because openFile makes none and the two opens below are compared
       // by file id.
       contract::putFile("USERS.DAT", "");
       const host::Expected<host::HeldName> held = host::holdName("USERS.DAT", true);
       ASSERT_TRUE(held);
       const host::Expected<host::File> byName = host::openFile("USERS.DAT", Access::read);
       const host::Expected<host::File> byFinalName = host::openFile(held->text, Access::read);
       ASSERT_TRUE(byName && byFinalName) << held->text;
       EXPECT_TRUE(host::sameFile(byName->id(), byFinalName->id())) << held->text;
     }},
};

// Every case starts in an empty directory, so cases can use the same names, such as "DIR" or
// "TEXT", and run in any order or alone.
class HostContract : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { contract::freshDirectory(); }
  void TearDown() override { contract::removeDirectory(); }
};

TEST_P(HostContract, Holds) { GetParam().check(); }

// "a directory is refused" -> ADirectoryIsRefused
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest refuses names with spaces or punctuation, so only ASCII letters and digits are
  // kept, and the first one after a gap becomes a capital.
  std::string name;
  bool upper = true;
  for (const char c : std::string_view(info.param.what)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) {
      upper = true;
      continue;
    }
    // Capitals and digits pass unchanged. An apostrophe is a gap like a space: "a name's status"
    // gives ANameSStatus.
    name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name;
}

// Makes one test for each entry, so a new case needs only a new line in the table.
INSTANTIATE_TEST_SUITE_P(Cases, HostContract, ::testing::ValuesIn(kCases), caseName);

}  // namespace
