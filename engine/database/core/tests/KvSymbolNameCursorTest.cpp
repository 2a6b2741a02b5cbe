#include "KvSymbolNameCursor.h"

#include <gtest/gtest.h>

#include <string>

#include "KvTestSupport.h"

namespace kvsymbolnamecursortest {

namespace {
constexpr KvCodePage kAnsi1252 = kvCodePageAnsi1252;
}

TEST(KvSymbolNameCursor, ReleaseTwelveNames) {
  const struct {
    const char16_t* name;
    int32_t codePage;
    const char16_t* r12;
  } cases[] = {
      {u"*Model_Space", 30, u"*MODEL_SPACE"},
      {u"**x", 30, u"*_X"},
      {u"a b.c", 30, u"A_B_C"},
      {u"$-_|", 30, u"$-_|"},
      {u"x\u4e2dy", 30, u"X_Y"},         // not in code page 1252
      {u"caf\u00e9", 30, u"CAF\u00c9"},  // in it, and upper-cased
      {u"\u03b1", 30, u"_"},             // a Greek letter is not in code page 1252
      {u"\u03b1", 32, u"\u0391"},        // but in code page 1253
      {u"", 30, u""},
      {u"*", 30, u"*"},
      {u"x*", 30, u"X_"},
      {u"Layer 1\t2", 30, u"LAYER_1_2"},
  };
  for (const auto& c : cases) {
    KvSymbolNameCursor cursor(KvString(c.name), KvCodePage(c.codePage));
    EXPECT_EQ(cursor.toR12Name(), KvString(c.r12)) << KvString(c.name).toAnsi();
    EXPECT_EQ(cursor.toR12Name(), KvString(c.r12)) << "a second run starts over";
  }
}

TEST(KvSymbolNameCursor, StringQuestions) {
  const KvSymbolNameCursor abc(KvString(u"ABCDEF"), kAnsi1252);
  EXPECT_EQ(abc.withSuffix(KvString(u"12")), KvString(u"ABCD12"));
  EXPECT_EQ(abc.withSuffix(KvString(u"1234567")), KvString(u"1234567"));
  EXPECT_EQ(abc.withSuffix(KvString(u"123456")), KvString(u"123456"));
  EXPECT_EQ(abc.left(2), KvString(u"AB"));
  EXPECT_EQ(abc.left(-1), KvString(u""));
  EXPECT_EQ(abc.left(99), KvString(u"ABCDEF"));
  EXPECT_EQ(abc.right(2), KvString(u"EF"));
  EXPECT_EQ(abc.right(-3), KvString(u""));
  EXPECT_EQ(abc.right(6), KvString(u"ABCDEF"));
  EXPECT_EQ(abc.indexOf(u'C'), 2);
  EXPECT_EQ(abc.indexOf(u'Z'), KvSymbolNameCursor::kNotFound);
  EXPECT_EQ(abc.replaced(u'C', u'_'), KvString(u"AB_DEF"));
  EXPECT_EQ(abc.concatenated(KvString(u"G")), KvString(u"ABCDEFG"));
  EXPECT_EQ(abc.length(), 6);

  const KvChar forbidden[] = u"<>/\\\":;?*|,=`";
  EXPECT_EQ(KvSymbolNameCursor(KvString(u"A|B"), kAnsi1252).findAnyOf(forbidden), 1);
  EXPECT_EQ(KvSymbolNameCursor(KvString(u"AB"), kAnsi1252).findAnyOf(forbidden),
            KvSymbolNameCursor::kNotFound);
}

TEST(KvSymbolNameCursor, WalkingTheName) {
  KvSymbolNameCursor empty(KvString(u""), kAnsi1252);
  EXPECT_EQ(empty.next(), 0);
  EXPECT_EQ(empty.current(), 0);

  KvSymbolNameCursor ab(KvString(u"a\u4e2d"), kAnsi1252);
  EXPECT_EQ(ab.current(), u'a');  // takes the first character
  EXPECT_EQ(ab.current(), u'a');
  bool exists = true;
  EXPECT_EQ(ab.nextChecked(exists), 0x4e2d);
  EXPECT_FALSE(exists);
  exists = true;
  EXPECT_EQ(ab.nextChecked(exists), 0);
  EXPECT_TRUE(exists);  // untouched at the end
  EXPECT_EQ(ab.next(), 0);

  const std::u16string tooLong(KvSymbolNameCursor::kMaxLength + 1, u'x');
  EXPECT_EQ(errorRaisedBy([&] { KvSymbolNameCursor c(KvString(tooLong), kAnsi1252); }),
            eInvalidInput);
  const std::u16string longest(KvSymbolNameCursor::kMaxLength, u'x');
  EXPECT_EQ(KvSymbolNameCursor(KvString(longest), kAnsi1252).length(), 65534);
}

}  // namespace kvsymbolnamecursortest
