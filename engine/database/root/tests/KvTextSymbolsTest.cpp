#include "KvTextSymbols.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

#include "KvFont.h"

namespace kvtextsymbolstest {

namespace {

class FakeFont : public KvStaticRxObject<KvFont> {
 public:
  FakeFont(uint32_t kind, std::initializer_list<uint32_t> codes) : kind_(kind), codes_(codes) {}
  bool isShxFont() const override { return (kind_ & KvFontKind::kTrueType) == 0; }
  uint32_t kindFlags() const override { return kind_; }
  bool hasCharacter(uint32_t code) const override { return codes_.count(code) != 0; }

 private:
  uint32_t kind_;
  std::set<uint32_t> codes_;
};

}  // namespace

TEST(KvTextSymbols, SymbolCodesByFontKind) {
  const struct {
    const char* what;
    uint32_t kind;
    std::initializer_list<uint32_t> codes;
    KvChar degree, plusMinus, diameter;
  } cases[] = {
      {"kind 0", 0, {}, 256, 257, 258},
      {"0x4 without 127 or 129", 0x4, {}, 248, 128, 237},
      {"0x4 with 127 and 129", 0x4, {127, 129}, 127, 128, 129},
      {"0x4 with 258", 0x4, {258}, 248, 128, 258},
      {"0x40 before 0x10", 0x50, {}, 126, 96, 110},
      {"0x10", 0x10, {}, 248, 241, 237},
      {"0x20 without 8709", 0x20, {}, 176, 177, 216},
      {"0x2 with 8709", 0x2, {8709}, 176, 177, 8709},
      {"0x200", 0x200, {}, 94, 200, 201},
      {"0x80 decides only plus-minus", 0x80 | 0x40, {}, 126, 177, 110},
      {"0x80 alone", 0x80, {}, 256, 177, 258},
  };
  for (const auto& c : cases) {
    const FakeFont font(c.kind, c.codes);
    EXPECT_EQ(kvDegreeSymbolCode(&font), c.degree) << c.what;
    EXPECT_EQ(kvPlusMinusSymbolCode(&font), c.plusMinus) << c.what;
    EXPECT_EQ(kvDiameterSymbolCode(&font), c.diameter) << c.what;
  }
  EXPECT_EQ(kvDegreeSymbolCode(nullptr), 256);
  EXPECT_EQ(kvPlusMinusSymbolCode(nullptr), 257);
  EXPECT_EQ(kvDiameterSymbolCode(nullptr), 258);
}

TEST(KvTextSymbols, MapSymbolCharacter) {
  const FakeFont shapes(0x4, {177});
  const FakeFont trueType(0x20, {216});
  const struct {
    const FakeFont* font;
    KvChar code;
    KvChar mapped;
    bool isSymbol;
  } cases[] = {
      {nullptr, 176, 256, true},      {nullptr, 0xF8FE, 256, true},   {nullptr, 177, 257, true},
      {nullptr, 0xF8FC, 258, true},   {&shapes, 177, 177, true},      {&shapes, 0xF8FD, 128, true},
      {&shapes, 176, 248, true},      {&trueType, 216, 216, true},    {&trueType, 8709, 216, true},
      {&trueType, 0xF8FD, 177, true}, {&trueType, u'A', u'A', false}, {nullptr, 175, 175, false},
  };
  for (const auto& c : cases) {
    bool isSymbol = !c.isSymbol;
    EXPECT_EQ(kvMapSymbolCharacter(c.font, c.code, isSymbol), c.mapped) << int(c.code);
    EXPECT_EQ(isSymbol, c.isSymbol) << int(c.code);
  }
}

TEST(KvTextSymbols, CjkCharactersAndEscapes) {
  const struct {
    KvChar code;
    bool cjk;
  } cases[] = {{0x4E00, true}, {0x9FFF, true},  {0x3000, true},  {0x3001, false}, {0x3002, false},
               {0x3003, true}, {0x30FF, true},  {0x3100, false}, {0xFF10, true},  {0xFF1A, false},
               {0xFF3A, true}, {0xFF3B, false}, {0xFF40, true},  {0xFF5A, true},  {0xAC00, true},
               {0xD7A3, true}, {0xD7A4, false}, {0xF900, true},  {0xFAFF, true},  {u'A', false}};
  for (const auto& c : cases)
    EXPECT_EQ(kvIsCjkCharacter(c.code), c.cjk) << std::hex << int(c.code);

  char buffer[8] = "-------";
  EXPECT_EQ(kvUnicodeEscapeText(0x00E9, buffer, 6), 0u);
  EXPECT_EQ(std::string(buffer), "-------");
  EXPECT_EQ(kvUnicodeEscapeText(0x00E9, buffer, 7), 7u);
  EXPECT_EQ(std::string(buffer, 7), "\\U+00E9");
  EXPECT_EQ(buffer[7], 0);  // untouched
  EXPECT_EQ(kvUnicodeEscapeText(0xABCD, buffer, 8), 7u);
  EXPECT_EQ(std::string(buffer, 7), "\\U+ABCD");

  const char16_t digits[] = u"123450a";
  const int32_t pages[] = {38, 41, 40, 42, 39, 0, 0};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(kvCodePageOfMifDigit(digits[i]), pages[i]) << i;
}

}  // namespace kvtextsymbolstest
