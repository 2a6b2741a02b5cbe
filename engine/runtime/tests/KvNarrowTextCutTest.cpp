#include <gtest/gtest.h>

#include <string>

#include "KvNarrowTextCut.h"

namespace kvnarrowtextcuttest {

TEST(KvNarrowTextCut, CutsOnlyBetweenCharacters) {
  const KvCodePage ansi1252 = KvCodePage(30), ansi932 = KvCodePage(38);
  const struct {
    const char* what;
    KvCodePage codePage;
    std::string text;
    int32_t maxBytes;
    int32_t expected;
  } cases[] = {
      {"fits", ansi1252, "abc", 255, 3},
      {"single-byte text at any byte", ansi1252, "abc\xE9", 3, 3},
      {"nothing allowed", ansi1252, "abc", 0, 0},
      {"negative limit", ansi1252, "abc", -4, 0},
      {"double-byte character kept whole", ansi932, "a\x82\xA0", 2, 1},
      {"double-byte character fits", ansi932, "a\x82\xA0z", 3, 3},
      // 0x5C as a trail byte is no backslash: no escape starts inside the character.
      {"backslash as trail byte", ansi932, "\x95\x5CU+4E2Dxx", 3, 3},
      {"lead byte cut off by the end", ansi932, "ab\x82", 2, 2},
      {"unicode escape is one character", ansi1252, "ab\\U+4E2Dc", 5, 2},
      {"unicode escape fits", ansi1252, "ab\\U+4E2Dc", 9, 9},
      {"multibyte escape is one character", ansi1252, "\\M+18140x", 7, 0},
      {"multibyte escape fits", ansi1252, "\\M+18140x", 8, 8},
      {"backslash without hex digits", ansi1252, "\\U+4G2Dxx", 2, 2},
      {"UTF-8 sequence kept whole", kvCodePageUtf8, "a\xE4\xB8\xAD" "b", 3, 1},
      {"UTF-8 sequence fits", kvCodePageUtf8, "a\xE4\xB8\xAD" "b", 4, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kvrxNarrowTextCut(c.text.data(), int32_t(c.text.size()), c.maxBytes, c.codePage),
              c.expected)
        << c.what;
  }
}

}  // namespace kvnarrowtextcuttest
