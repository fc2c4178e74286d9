// The DOS name rules, checked before any file is touched.
#include "names/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "failure/failure_detail.h"
#include "raised_error.h"

namespace {

std::optional<ErrorNumber> nameError(const std::string& name) {
  const std::optional<RunTimeError> error =
      raisedBy([&] { checkedPath(name, FileRole::bulletin, Location::nameBulletin); });
  if (!error) return std::nullopt;
  EXPECT_EQ(error->location, Location::nameBulletin);
  return error->errorNumber;
}

TEST(CheckedPath, RefusesEveryForbiddenByte) {
  for (const char forbidden : std::string("\"|+,;<=>[]*?\x01\x1F\t")) {
    EXPECT_EQ(nameError(std::string("BUL") + forbidden + "X.BBS"), ErrorNumber::badFileName)
        << static_cast<int>(forbidden);
  }
}

TEST(CheckedPath, AllowsAColonOnlyAfterALeadingDriveLetter) {
  EXPECT_EQ(nameError("AB:X.BBS"), ErrorNumber::badFileName);
  EXPECT_EQ(nameError(":X.BBS"), ErrorNumber::badFileName);
  EXPECT_EQ(nameError("1:X.BBS"), ErrorNumber::badFileName);
  EXPECT_EQ(nameError("C:X:Y.BBS"), ErrorNumber::badFileName);
}

// An error says what it was raised with for as long as it lives, whatever
// fails after it.
TEST(CheckedPath, EachErrorKeepsItsOwnFileAndReason) {
  const std::optional<RunTimeError> first =
      raisedBy([] { checkedPath("A;B.BBS", FileRole::bulletin, Location::nameBulletin); });
  const std::optional<RunTimeError> second =
      raisedBy([] { checkedPath("DATA\x01USERS.DAT", FileRole::userFile, Location::nameUserFile); });
  ASSERT_TRUE(first && second);
  EXPECT_EQ(failureDetail(*first), "zelvik: A;B.BBS: \";\" is a character no file name may hold\n");
  EXPECT_EQ(failureDetail(*second), "zelvik: DATA\\x01USERS.DAT: holds a control character, code 1\n");
}

const char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// The name written with the host's own separator.
std::string native(std::string name) {
  for (char& c : name) {
    if (c == '/') c = kSeparator;
  }
  return name;
}

TEST(CheckedPath, TakesEitherSlashAsASeparator) {
  EXPECT_EQ(checkedPath("BBS\\GEN\\EDIT.BBS", FileRole::bulletin, Location::nameBulletin),
            native("BBS/GEN/EDIT.BBS"));
  EXPECT_EQ(checkedPath("/tmp\\A .BBS", FileRole::bulletin, Location::nameBulletin), native("/tmp/A .BBS"));
}

TEST(CheckedPath, BoundsTheAbsoluteNameAt129Bytes) {
  // A name from the root is its own absolute name ("/" here, a drive and a
  // backslash where there are drives).
  const std::string root = std::filesystem::current_path().root_path().string();
  EXPECT_EQ(nameError(root + std::string(129 - root.size(), 'a')), std::nullopt);
  EXPECT_EQ(nameError(root + std::string(130 - root.size(), 'a')), ErrorNumber::badFileName);

  // A relative name has the current directory and a separator put in front.
  std::string current = std::filesystem::current_path().string();
  if (current.back() != kSeparator) current += kSeparator;
  if (current.size() >= 128u) GTEST_SKIP() << "the current directory alone is too long: " << current;
  EXPECT_EQ(nameError(std::string(129 - current.size(), 'a')), std::nullopt);
  EXPECT_EQ(nameError(std::string(130 - current.size(), 'a')), ErrorNumber::badFileName);
}

}  // namespace
