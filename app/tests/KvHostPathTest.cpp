#include "KvHostPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every name the system can give comes back as the same bytes, and is shown with what is not
// UTF-8 escaped.
TEST(KvHostPath, NamesOfAnyBytesComeBackUnchangedAndShowTheirStrayBytes) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plan.dwg", "plan.dwg"},
      {"x \xff.dxf", "x \\xFF.dxf"},
      {"caf\xc3\xa9/d\xe9j\xe0", "caf\xc3\xa9/d\\xE9j\\xE0"},
      // Overlong forms, an encoded surrogate and a code point past U+10FFFF are not UTF-8.
      {"\xc0\xaf", "\\xC0\\xAF"},
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
      {"\xed\xb3\xbf", "\\xED\\xB3\\xBF"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      // A sequence cut short, and a lone continuation byte.
      {"a\xe2\x82", "a\\xE2\\x82"},
      {"\x80z", "\\x80z"},
      {"\xf0\x9f\x93\x90 \xe2\x82\xac", "\xf0\x9f\x93\x90 \xe2\x82\xac"},
  };
  for (const auto& c : cases) {
    const KvString text = kvHostText(c.bytes.c_str());
    std::string back;
    ASSERT_TRUE(kvHostBytes(text, back));
    EXPECT_EQ(back, c.bytes) << c.shown;
    EXPECT_EQ(kvHostShown(text), c.shown);
    EXPECT_EQ(kvHostShown(c.bytes), c.shown);
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string bytes = {'/', char(byte), '/'};
    std::string back;
    ASSERT_TRUE(kvHostBytes(kvHostText(bytes.c_str()), back));
    EXPECT_EQ(back, bytes) << byte;
  }
}

TEST(KvHostPath, PathsReadBackslashesAsSeparatorsAndRefuseZeroUnits) {
  std::string path;
  ASSERT_TRUE(kvHostPath(kvHostText("..\\images\\\xff.png"), path));
  EXPECT_EQ(path, "../images/\xff.png");
  path = "kept";
  EXPECT_FALSE(kvHostPath(KvString(u"a\0b", 3), path));
  EXPECT_EQ(path, "kept");
}

}  // namespace
