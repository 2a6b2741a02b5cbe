// Backslash folder paths: normalising "." and ".." steps, and relative folders.
#include <gtest/gtest.h>

#include "KvPathNames.h"

namespace kvpathnamestest {

std::string narrow(const KvString& s) {
  std::string out;
  for (char16_t c : s.view()) out.push_back(char(c));
  return out;
}

TEST(KvPathNames, NormalisesDotSteps) {
  struct Case {
    const char16_t* path;
    bool ok;
    const char* expected;
  } cases[] = {
      {u"C:\\a\\b\\..\\c\\.\\d", true, "C:\\a\\c\\d"},
      {u"C:\\a\\.\\.\\b", true, "C:\\a\\b"},
      {u"C:\\a\\b\\c\\..\\..\\d\\", true, "C:\\a\\d\\"},
      {u"plain", true, "plain"},
      {u"\\..\\x", false, "\\..\\x"},
      // The first step takes "a" with it; what remains starts with no step to resolve.
      {u"a\\..\\..\\x", true, "..\\x"},
      {u"\\a\\..\\..\\x", false, "\\..\\x"},
  };
  for (const Case& c : cases) {
    KvString path(c.path);
    EXPECT_EQ(kvNormalizePath(path), c.ok) << narrow(KvString(c.path));
    EXPECT_EQ(narrow(path), c.expected) << narrow(KvString(c.path));
  }
}

TEST(KvPathNames, MakesRelativeFolders) {
  KvString result;
  ASSERT_TRUE(kvMakeRelativeFolder(KvString(u"C:\\a\\b\\"), KvString(u"C:\\a\\c\\"), result));
  EXPECT_EQ(narrow(result), "..\\c\\");
  ASSERT_TRUE(kvMakeRelativeFolder(KvString(u"C:\\a\\"), KvString(u"C:\\a\\c\\d"), result));
  EXPECT_EQ(narrow(result), ".\\c\\d\\");
  EXPECT_FALSE(kvMakeRelativeFolder(KvString(u"C:\\a\\"), KvString(u"D:\\a\\"), result));
}

}  // namespace kvpathnamestest
