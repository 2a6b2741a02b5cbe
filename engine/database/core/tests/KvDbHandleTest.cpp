#include "KvDbHandle.h"

#include <gtest/gtest.h>

#include "KvString.h"
#include "KvTestSupport.h"

namespace kvdbhandletest {

TEST(KvDbHandleTest, HexTextHasNoLeadingZeros) {
  const struct {
    uint64_t value;
    const char16_t* text;
  } cases[] = {{0, u"0"},
               {0xA, u"A"},
               {0x1F, u"1F"},
               {0x100, u"100"},
               {0x1A4, u"1A4"},
               {0x9A0F, u"9A0F"},
               {0xABCDEF0, u"ABCDEF0"},
               {0xFFFFFFFF, u"FFFFFFFF"},
               {0x100000000, u"100000000"},
               {0x123456789ABCDEF, u"123456789ABCDEF"},
               {~0ull, u"FFFFFFFFFFFFFFFF"}};
  for (const auto& c : cases) {
    EXPECT_EQ(KvDbHandle(c.value).toHexText(), KvString(c.text)) << c.value;
    char narrow[KvDbHandle::kMaxHexTextLength + 1];
    const int n = KvDbHandle(c.value).writeHexText(narrow);
    EXPECT_EQ(n, static_cast<int>(std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(KvString(narrow, kvCodePageUtf8), KvString(c.text)) << c.value;
    EXPECT_EQ(KvDbHandle::fromHexText(narrow), KvDbHandle(c.value));
  }
}

TEST(KvDbHandleTest, FromHexTextSkipsBlanksAndRejectsOtherCharacters) {
  const struct {
    const char* text;
    uint64_t value;
  } cases[] = {{" 1f", 0x1F}, {"\t 2A", 0x2A}, {"1G", 0},
               {"", 0},       {"1F ", 0},      {"12345678901234567", 0x2345678901234567}};
  for (const auto& c : cases) {
    EXPECT_EQ(KvDbHandle::fromHexText(c.text).value(), c.value) << c.text;
    const std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
    EXPECT_EQ(KvDbHandle::fromHexText(wide.c_str()).value(), c.value) << c.text;
  }
  EXPECT_TRUE(KvDbHandle::fromHexText(static_cast<const char*>(nullptr)).isNull());
  EXPECT_TRUE(KvDbHandle::fromHexText(static_cast<const KvChar*>(nullptr)).isNull());
}

TEST(KvDbHandleTest, HexDigitValue) {
  EXPECT_EQ(kvdbHexDigitValue(u'0'), 0);
  EXPECT_EQ(kvdbHexDigitValue(u'9'), 9);
  EXPECT_EQ(kvdbHexDigitValue(u'a'), 10);
  EXPECT_EQ(kvdbHexDigitValue(u'F'), 15);
  EXPECT_EQ(kvdbHexDigitValue(u'g'), 0);
}

}  // namespace kvdbhandletest
