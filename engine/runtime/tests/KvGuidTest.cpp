#include <gtest/gtest.h>

#include "KvError.h"
#include "KvGuid.h"
#include "KvString.h"

namespace kvguidtest {

namespace {
std::string utf8(const KvString& s) { return std::string(s.toAnsi()); }
}  // namespace

TEST(KvGuid, TextStyles) {
  const KvGuid g = KvGuid::fromString("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  const std::pair<int, const char*> styles[] = {
      {0, "6b29fc40ca471067b31d00dd010662da"},
      {1, "6b29fc40-ca47-1067-b31d-00dd010662da"},
      {2, "{6b29fc40-ca47-1067-b31d-00dd010662da}"},
      {3, "(6b29fc40-ca47-1067-b31d-00dd010662da)"},
      {4, "{6b29fc40,ca47,1067,{b3,1d,00,dd,01,06,62,da}}"},
  };
  for (auto [style, text] : styles)
    EXPECT_EQ(utf8(g.toString(style)), text) << style;
  EXPECT_EQ(utf8(KvGuid().toString(1)), "00000000-0000-0000-0000-000000000000");
  try {
    (void)g.toString(5);
    FAIL() << "style 5 must raise";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotHandled);
  }
}

TEST(KvGuid, ParsingIgnoresPunctuationAndCase) {
  const KvGuid a = KvGuid::fromString("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  const KvGuid b = KvGuid::fromString("6b29fc40ca471067b31d00dd010662da");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.data1(), 0x6B29FC40u);
  EXPECT_EQ(a.data2(), 0xCA47);
  EXPECT_EQ(a.bytes()[0], 0x40);  // the first field is stored little-endian
  EXPECT_EQ(a.data4()[7], 0xDA);
  // Fields the text does not supply stay 0.
  const KvGuid partial = KvGuid::fromString("0000000a-0b");
  EXPECT_EQ(partial.data1(), 0xAu);
  EXPECT_EQ(partial.data2(), 0xB);
  EXPECT_EQ(partial.data3(), 0);
  EXPECT_TRUE(KvGuid::fromString("not a guid").isNull());
}

TEST(KvGuid, OrderFollowsTheStoredBytes) {
  const uint8_t zero[8] = {};
  const KvGuid a = KvGuid::fromParts(0x00000100, 0, 0, zero);
  const KvGuid b = KvGuid::fromParts(0x00000001, 0, 0, zero);
  EXPECT_TRUE(a < b);  // byte 0 is 0x00 against 0x01
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a == b);
}

}  // namespace kvguidtest
