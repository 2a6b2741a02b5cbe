#include "KvAnsiString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "KvError.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvansistringtest {

// Failure messages show the bytes (non-printable ones escaped) and the code page.
namespace {

std::string bytes(const KvAnsiString& s) { return std::string(s.c_str(), size_t(s.length())); }

bool isTheEmptyRep(const KvAnsiString& s) {
  return s.sharesBufferWith(KvAnsiString()) && s.referenceCount() == -1 && s.length() == 0 &&
         s.codePage() == kvCodePageUndefined;
}

// ------------------------------------------------------------------------------------------
// Construction

TEST(KvAnsiStringEmpty, EmptyResultsAreTheSharedEmptyRep) {
  const KvAnsiString abc("abc", kvCodePageAnsi1252);
  const struct {
    const char* what;
    KvAnsiString value;
  } cases[] = {
      {"default", KvAnsiString()},
      {"null text", KvAnsiString(static_cast<const char*>(nullptr))},
      {"empty text", KvAnsiString("")},
      {"null text in a code page", KvAnsiString(nullptr, kvCodePageAnsi1252)},
      {"empty text in a code page", KvAnsiString("", kvCodePageAnsi1252)},
      {"zero bytes", KvAnsiString("abc", 0)},
      {"zero bytes in a code page", KvAnsiString("abc", 0, kvCodePageUtf8)},
      {"zero copies", KvAnsiString('x', 0)},
      {"negative copies", KvAnsiString('x', -2)},
      {"substring past the end", abc.substring(5)},
      {"substring of no bytes", abc.substring(1, 0)},
      {"substring at the length", abc.substring(3, 1)},
      {"no first bytes", abc.firstChars(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(isTheEmptyRep(c.value));
    EXPECT_TRUE(c.value.isEmpty());
    EXPECT_STREQ(c.value.c_str(), "");
  }
  const KvAnsiString empties[] = {KvAnsiString() + KvAnsiString(),
                                  KvAnsiString() + static_cast<const char*>(nullptr),
                                  KvAnsiString(KvString(), kvCodePageAnsi1252)};
  for (const KvAnsiString& s : empties) {
    EXPECT_EQ(s.length(), 0);
    EXPECT_STREQ(s.c_str(), "");
  }
}

TEST(KvAnsiStringConstruction, NegativeLengthsRaiseInvalidInput) {
  EXPECT_EQ(errorRaisedBy([] { KvAnsiString s("abc", -1); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([] { KvAnsiString s("abc", -1, kvCodePageUtf8); }), eInvalidInput);
  KvAnsiString s("abc", kvCodePageUtf8);
  const KvAnsiString copy(s);
  EXPECT_EQ(errorRaisedBy([&] { s.writableBuffer(-1); }), eInvalidInput);
  EXPECT_EQ(s, "abc");
  EXPECT_TRUE(s.sharesBufferWith(copy));
}

TEST(KvAnsiStringConstruction, NewBlocksAreExactAndCarryTheirCodePage) {
  const struct {
    const char* what;
    KvAnsiString value;
    std::string_view text;
    KvCodePage codePage;
  } cases[] = {
      {"text", KvAnsiString("abc"), "abc", kvCodePageUndefined},
      {"text in a code page", KvAnsiString("abc", kvCodePageAnsi1252), "abc", kvCodePageAnsi1252},
      {"counted bytes", KvAnsiString("abcdef", 2), "ab", kvCodePageUndefined},
      {"counted bytes in a code page", KvAnsiString("abcdef", 4, kvCodePageUtf8), "abcd",
       kvCodePageUtf8},
      {"embedded zero", KvAnsiString("a\0b", 3), std::string_view("a\0b", 3), kvCodePageUndefined},
      {"copies", KvAnsiString('z', 3), "zzz", kvCodePageUndefined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bytes(c.value), c.text);
    EXPECT_EQ(c.value.length(), int32_t(c.text.size()));
    EXPECT_EQ(c.value.allocatedLength(), int32_t(c.text.size()));
    EXPECT_EQ(c.value.c_str()[c.value.length()], 0);
    EXPECT_EQ(c.value.codePage(), c.codePage);
    EXPECT_EQ(c.value.referenceCount(), 1);
  }
}

// ------------------------------------------------------------------------------------------
// Code pages

TEST(KvAnsiStringCodePage, SettingOneOnTheEmptyStringGivesAPrivateBlock) {
  KvAnsiString s;
  s.setCodePage(kvCodePageAnsi1252);
  EXPECT_EQ(s.codePage(), kvCodePageAnsi1252);
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.allocatedLength(), 1);
  EXPECT_EQ(s.referenceCount(), 1);
  EXPECT_FALSE(s.sharesBufferWith(KvAnsiString()));
  EXPECT_TRUE(isTheEmptyRep(KvAnsiString()));
  EXPECT_EQ(KvAnsiString("", kvCodePageUtf8).codePage(), kvCodePageUndefined);

  s += "ab";  // the block keeps its code page as it grows
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(s.codePage(), kvCodePageAnsi1252);
}

TEST(KvAnsiStringCodePage, SettingOneOnASharedBlockIsSeenByEverySharer) {
  KvAnsiString a("abc", kvCodePageAnsi1252);
  const KvAnsiString b(a);
  a.setCodePage(kvCodePageUtf8);
  EXPECT_TRUE(a.sharesBufferWith(b));
  EXPECT_EQ(b.codePage(), kvCodePageUtf8);
}

// ------------------------------------------------------------------------------------------
// Sharing and copy-on-write

TEST(KvAnsiStringSharing, CopiesAndAssignmentsShareTheBlockAndItsCodePage) {
  const KvAnsiString a("abc", kvCodePageAnsi1252);
  const KvAnsiString b(a);
  EXPECT_TRUE(b.sharesBufferWith(a));
  EXPECT_EQ(b.codePage(), kvCodePageAnsi1252);
  EXPECT_EQ(a.referenceCount(), 2);

  KvAnsiString c("other", kvCodePageUtf8);
  c = a;
  EXPECT_TRUE(c.sharesBufferWith(a));
  EXPECT_EQ(c.codePage(), kvCodePageAnsi1252);
  EXPECT_EQ(a.referenceCount(), 3);
  {
    // Through an alias, as self-assignment happens in real code.
    const auto& self = c;
    c = self;
  }
  EXPECT_EQ(a.referenceCount(), 3);
  c = KvAnsiString();
  EXPECT_EQ(c.length(), 0);
  EXPECT_EQ(a.referenceCount(), 2);
  {
    const KvAnsiString d(b);
    EXPECT_EQ(a.referenceCount(), 3);
  }
  EXPECT_EQ(a.referenceCount(), 2);
}

TEST(KvAnsiStringSharing, AppendingToACopyLeavesTheFirstAndKeepsTheCodePage) {
  const struct {
    const char* what;
    int32_t room;  // room made in the first string before it is copied
    std::function<void(KvAnsiString&)> append;
    const char* expected;
  } cases[] = {
      {"text, no room", 0, [](KvAnsiString& s) { s += "de"; }, "abcde"},
      {"text, room", 16, [](KvAnsiString& s) { s += "de"; }, "abcde"},
      {"string, no room", 0, [](KvAnsiString& s) { s += KvAnsiString("de", kvCodePageUtf8); },
       "abcde"},
      {"string, room", 16, [](KvAnsiString& s) { s += KvAnsiString("de", kvCodePageUtf8); },
       "abcde"},
      {"byte, no room", 0, [](KvAnsiString& s) { s += 'd'; }, "abcd"},
      {"byte, room", 16, [](KvAnsiString& s) { s += 'd'; }, "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvAnsiString a("abc", kvCodePageAnsi1252);
    if (c.room) a.writableBuffer(c.room);
    KvAnsiString b = a;
    c.append(b);
    EXPECT_EQ(b, c.expected);
    EXPECT_EQ(b.codePage(), kvCodePageAnsi1252);
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(a.length(), 3);
    EXPECT_EQ(a.codePage(), kvCodePageAnsi1252);
    EXPECT_EQ(a.referenceCount(), 1);
    EXPECT_FALSE(b.sharesBufferWith(a));
  }
}

TEST(KvAnsiStringSharing, ModifyingACopyLeavesTheFirst) {
  const struct {
    const char* what;
    std::function<void(KvAnsiString&)> modify;
    const char* expected;
  } cases[] = {
      {"replace bytes", [](KvAnsiString& s) { s.replaceAll('a', 'z'); }, "zbcA"},
      {"replace text", [](KvAnsiString& s) { s.replaceAll("bc", "BC"); }, "aBCA"},
      {"remove bytes", [](KvAnsiString& s) { s.removeAll('a'); }, "bcA"},
      {"lower case", [](KvAnsiString& s) { s.toLower(); }, "abca"},
      {"buffer", [](KvAnsiString& s) { s.writableBuffer(2)[0] = 'Q'; }, "QbcA"},
      {"commit", [](KvAnsiString& s) { s.commitWritableBuffer(2); }, "ab"},
      {"buffer of length", [](KvAnsiString& s) { s.writableBufferOfLength(1); }, "a"},
      {"assign text", [](KvAnsiString& s) { s = "new"; }, "new"},
      {"format", [](KvAnsiString& s) { s.setFormatted("%d", 5); }, "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvAnsiString a("abcA", kvCodePageAnsi1252);
    KvAnsiString b = a;
    c.modify(b);
    EXPECT_EQ(b, c.expected);
    EXPECT_EQ(a, "abcA");
    EXPECT_EQ(a.referenceCount(), 1);
    EXPECT_EQ(a.codePage(), kvCodePageAnsi1252);
  }
}

TEST(KvAnsiStringSharing, AppendWritesInPlaceWhenPrivateWithRoom) {
  KvAnsiString s("ab", kvCodePageUtf8);
  char* buffer = s.writableBuffer(8);
  s += "cd";
  s += 'e';
  s += KvAnsiString("f");
  EXPECT_EQ(s, "abcdef");
  EXPECT_EQ(s.c_str(), buffer);
  EXPECT_EQ(s.allocatedLength(), 8);
  EXPECT_EQ(s.codePage(), kvCodePageUtf8);
  s += "ghi";  // no room: a new exact block
  EXPECT_EQ(s, "abcdefghi");
  EXPECT_EQ(s.allocatedLength(), 9);
  EXPECT_EQ(s.codePage(), kvCodePageUtf8);
  s += s;
  EXPECT_EQ(s, "abcdefghiabcdefghi");
  s += s.c_str() + 15;  // text inside the string's own block, which has to grow
  EXPECT_EQ(s, "abcdefghiabcdefghighi");
  s.writableBuffer(40);
  s += s.c_str() + 18;  // and in place
  EXPECT_EQ(s, "abcdefghiabcdefghighighi");
}

// ------------------------------------------------------------------------------------------
// Assignment from text and from wide strings

TEST(KvAnsiStringAssign, AssigningTextCopiesIt) {
  KvAnsiString s;
  s = "abc";
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.referenceCount(), 1);
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.length(), 0);
  EXPECT_STREQ(s.c_str(), "");
  KvAnsiString t("abcdef");
  t = t.c_str() + 2;  // the text may lie inside the string
  EXPECT_EQ(t, "cdef");
}

TEST(KvAnsiStringAssign, ClearReleasesTheBlock) {
  KvAnsiString s("abc", kvCodePageAnsi1252);
  const KvAnsiString copy(s);
  s.clear();
  EXPECT_TRUE(isTheEmptyRep(s));
  EXPECT_EQ(copy.referenceCount(), 1);
  s.clear();
  EXPECT_TRUE(isTheEmptyRep(s));
}

TEST(KvAnsiStringFromWide, SharesANarrowFormInTheSameOrAnUndefinedCodePage) {
  const KvString undefined(KvAnsiString("abc"));
  const KvString latin(KvAnsiString("abc", kvCodePageAnsi1252));
  const struct {
    const char* what;
    const KvString& source;
    KvCodePage asked, expected;
  } cases[] = {
      {"undefined form, code page asked", undefined, kvCodePageUtf8, kvCodePageUndefined},
      {"undefined form, none asked", undefined, kvCodePageUndefined, kvCodePageUndefined},
      {"same code page", latin, kvCodePageAnsi1252, kvCodePageAnsi1252},
      {"none asked", latin, kvCodePageUndefined, kvCodePageAnsi1252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvAnsiString s(c.source, c.asked);
    EXPECT_EQ(s.c_str(), c.source.narrowFormIfAny());
    EXPECT_EQ(s.codePage(), c.expected);
    EXPECT_EQ(s, "abc");
  }
}

TEST(KvAnsiStringFromWide, ConvertsIntoTheAskedCodePage) {
  const KvString latin("\xE4\x62", kvCodePageAnsi1252);
  const KvAnsiString utf8(latin, kvCodePageUtf8);
  EXPECT_NE(utf8.c_str(), latin.narrowFormIfAny());
  EXPECT_EQ(bytes(utf8), "\xC3\xA4\x62");
  EXPECT_EQ(utf8.codePage(), kvCodePageUtf8);

  const KvString wide(u"\u00E4b\u20AC");
  const KvAnsiString wideAsUtf8(wide, kvCodePageUtf8);
  EXPECT_EQ(bytes(wideAsUtf8), "\xC3\xA4\x62\xE2\x82\xAC");
  EXPECT_EQ(wideAsUtf8.codePage(), kvCodePageUtf8);
  EXPECT_EQ(wideAsUtf8.allocatedLength(), 6);
  const KvAnsiString wideAsLatin(KvString(u"\u00E4b"), kvCodePageAnsi1252);
  EXPECT_EQ(bytes(wideAsLatin), "\xE4\x62");
  EXPECT_EQ(wideAsLatin.codePage(), kvCodePageAnsi1252);
}

TEST(KvAnsiStringFromWide, AssignmentSharesANarrowFormOrConvertsKeepingTheCodePage) {
  const KvString narrowOnly(KvAnsiString("abc", kvCodePageUtf8));
  KvAnsiString shared("zz", kvCodePageAnsi1252);
  shared = narrowOnly;
  EXPECT_EQ(shared.c_str(), narrowOnly.narrowFormIfAny());
  EXPECT_EQ(shared.codePage(), kvCodePageUtf8);

  KvAnsiString kept("wxyz", kvCodePageUtf8);
  kept = KvString(u"ab");
  EXPECT_EQ(kept, "ab");
  EXPECT_EQ(kept.codePage(), kvCodePageUtf8);

  KvAnsiString fresh;
  fresh = KvString(u"ab");
  EXPECT_EQ(fresh, "ab");
  EXPECT_EQ(fresh.codePage(), kvCodePageUndefined);

  fresh = KvString();
  EXPECT_EQ(fresh.length(), 0);
}

// ------------------------------------------------------------------------------------------
// Reading, searching and pieces

TEST(KvAnsiStringSearch, IndexOf) {
  const KvAnsiString s("abcabc");
  const struct {
    char c;
    int32_t start, expected;
  } units[] = {
      {'b', 0, 1},  {'b', 2, 4},   {'b', -5, 1}, {'c', 5, 5},
      {'a', 6, -1}, {'a', 99, -1}, {'z', 0, -1},
  };
  for (const auto& c : units) {
    SCOPED_TRACE(testing::Message() << c.c << " from " << c.start);
    EXPECT_EQ(s.indexOf(c.c, c.start), c.expected);
  }
  const struct {
    const char* text;
    int32_t start, expected;
  } texts[] = {
      {"ca", 0, 2}, {"bc", 2, 4}, {"bc", -1, 1}, {"cab", 3, -1},
      {"x", 0, -1}, {"c", 7, -1}, {"", 6, 6},    {"", 1, 1},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(testing::Message() << c.text << " from " << c.start);
    EXPECT_EQ(s.indexOf(c.text, c.start), c.expected);
  }
  EXPECT_EQ(KvAnsiString().indexOf('a'), -1);
}

TEST(KvAnsiStringCompare, ComparesBytesAsUnsigned) {
  const KvAnsiString s("abc");
  EXPECT_EQ(s.compare("abc"), 0);
  EXPECT_EQ(s.compare("abd"), -1);
  EXPECT_EQ(s.compare("ab"), 1);
  EXPECT_EQ(KvAnsiString("\xE4").compare("z"), 1);
  EXPECT_TRUE(KvAnsiString("abc") == KvAnsiString("abc", kvCodePageUtf8));
  EXPECT_FALSE(KvAnsiString("abc") == KvAnsiString("abd"));
}

TEST(KvAnsiStringPieces, SubstringClampsAndCarriesTheCodePage) {
  const KvAnsiString s("abcdef", kvCodePageAnsi1252);
  const struct {
    int32_t start, count;
    const char* expected;
  } cases[] = {
      {1, 100, "bcdef"}, {0, 2, "ab"}, {-3, 2, "ab"}, {2, 2, "cd"}, {5, 1, "f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "substring(" << c.start << ", " << c.count << ")");
    const KvAnsiString piece = s.substring(c.start, c.count);
    EXPECT_EQ(piece, c.expected);
    EXPECT_EQ(piece.codePage(), kvCodePageAnsi1252);
    EXPECT_EQ(piece.allocatedLength(), piece.length());
  }
  EXPECT_EQ(s.substring(4), "ef");
  EXPECT_EQ(s.firstChars(2), "ab");
  EXPECT_EQ(s.firstChars(2).codePage(), kvCodePageAnsi1252);
  EXPECT_TRUE(isTheEmptyRep(s.firstChars(-1)));
  EXPECT_TRUE(isTheEmptyRep(s.substring(2, -1)));
  EXPECT_EQ(s.referenceCount(), 1);
}

TEST(KvAnsiStringPieces, WholeTextPiecesShareTheBlock) {
  const KvAnsiString s("abc", kvCodePageUtf8);
  const KvAnsiString pieces[] = {s.substring(0, 3), s.substring(0, 50), s.substring(-1, 9),
                                 s.substring(0),    s.firstChars(3),    s.firstChars(40)};
  for (const KvAnsiString& piece : pieces)
    EXPECT_TRUE(piece.sharesBufferWith(s));
  EXPECT_EQ(s.referenceCount(), 1 + int32_t(std::size(pieces)));
}

TEST(KvAnsiStringPieces, ConcatenationIsExactWithNoCodePage) {
  const KvAnsiString a("ab", kvCodePageUtf8);
  const KvAnsiString b("cde", kvCodePageAnsi1252);
  const KvAnsiString sums[] = {a + b, a + "cde"};
  for (const KvAnsiString& s : sums) {
    EXPECT_EQ(s, "abcde");
    EXPECT_EQ(s.allocatedLength(), 5);
    EXPECT_EQ(s.codePage(), kvCodePageUndefined);
  }
  EXPECT_EQ(KvAnsiString() + b, "cde");
  EXPECT_EQ((KvAnsiString() + b).codePage(), kvCodePageUndefined);
}

// ------------------------------------------------------------------------------------------
// Modification

TEST(KvAnsiStringModify, ReplaceAllBytes) {
  KvAnsiString s("aXa", kvCodePageUtf8);
  EXPECT_EQ(s.replaceAll('a', 'b'), 2);
  EXPECT_EQ(s, "bXb");
  EXPECT_EQ(s.codePage(), kvCodePageUtf8);

  const KvAnsiString copy(s);
  EXPECT_EQ(s.replaceAll('b', 'b'), 0);
  EXPECT_TRUE(s.sharesBufferWith(copy));
  // A different pair makes the block private even when nothing is replaced.
  EXPECT_EQ(s.replaceAll('q', 'r'), 0);
  EXPECT_FALSE(s.sharesBufferWith(copy));
  EXPECT_EQ(s, "bXb");
  EXPECT_EQ(copy.referenceCount(), 1);

  KvAnsiString empty;
  EXPECT_EQ(empty.replaceAll('a', 'b'), 0);
  EXPECT_TRUE(isTheEmptyRep(empty));
}

TEST(KvAnsiStringModify, ReplaceAllText) {
  const struct {
    const char *text, *from, *to, *expected;
    int32_t count;
  } cases[] = {
      {"aXa", "a", "bb", "bbXbb", 2}, {"aXa", "", "bb", "aXa", 0}, {"aXa", nullptr, "b", "aXa", 0},
      {"aXa", "a", nullptr, "X", 2},  {"aaa", "aa", "b", "ba", 1}, {"abcabc", "bc", "", "aa", 2},
      {"xyz", "q", "r", "xyz", 0},    {"abc", "abc", "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    KvAnsiString s(c.text, kvCodePageAnsi1252);
    const KvAnsiString copy(s);
    EXPECT_EQ(s.replaceAll(c.from, c.to), c.count);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(s.codePage(), kvCodePageAnsi1252);
    EXPECT_EQ(copy, c.text);
    if (c.count > 0) {
      EXPECT_EQ(s.allocatedLength(), s.length());
    }
  }
  KvAnsiString pieces("a\0a", 3, kvCodePageUtf8);
  EXPECT_EQ(pieces.replaceAll("a", "bb"), 2);
  EXPECT_EQ(bytes(pieces), std::string("bb\0bb", 5));
  EXPECT_EQ(pieces.codePage(), kvCodePageUtf8);
}

TEST(KvAnsiStringModify, RemoveAllBytes) {
  KvAnsiString s("-a-b--c-", kvCodePageUtf8);
  EXPECT_EQ(s.removeAll('-'), 5);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.length(), 3);
  EXPECT_EQ(s.removeAll('-'), 0);
  EXPECT_EQ(s.codePage(), kvCodePageUtf8);
}

TEST(KvAnsiStringModify, LowerCaseMapsAsciiLettersOnly) {
  KvAnsiString s("AbC-1\xC4Z");
  s.toLower();
  EXPECT_EQ(bytes(s), "abc-1\xC4z");
}

TEST(KvAnsiStringModify, LowerCaseStopsAtTheFirstZeroByte) {
  const struct {
    const char* what;
    std::string source;
    std::string expected;
  } cases[] = {
      {"letters behind a zero keep their case", std::string("AB\0CD", 5), std::string("ab\0CD", 5)},
      {"a leading zero lowers nothing", std::string("\0XY", 3), std::string("\0XY", 3)},
      {"no zero lowers the whole text", "XyZ", "xyz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvAnsiString s(c.source.data(), int32_t(c.source.size()));
    s.toLower();
    EXPECT_EQ(std::string(s.c_str(), size_t(s.length())), c.expected);
  }
}

// ------------------------------------------------------------------------------------------
// Writable buffers

TEST(KvAnsiStringBuffer, BufferKeepsTextLengthAndCodePage) {
  KvAnsiString s("abcdef", kvCodePageAnsi1252);
  const KvAnsiString copy(s);
  char* w = s.writableBuffer(2);
  EXPECT_FALSE(s.sharesBufferWith(copy));
  EXPECT_EQ(s.allocatedLength(), 6);
  EXPECT_EQ(s, "abcdef");
  EXPECT_EQ(s.codePage(), kvCodePageAnsi1252);
  EXPECT_EQ(s.writableBuffer(5), w);

  w = s.writableBuffer(10);
  EXPECT_EQ(s.allocatedLength(), 10);
  EXPECT_EQ(s.length(), 6);
  EXPECT_EQ(s.codePage(), kvCodePageAnsi1252);
  w[6] = 'g';
  w[7] = 0;
  EXPECT_EQ(s.commitWritableBuffer(-1), 7);
  EXPECT_EQ(s, "abcdefg");
  EXPECT_EQ(s.commitWritableBuffer(3), 3);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.codePage(), kvCodePageAnsi1252);
  EXPECT_EQ(copy, "abcdef");
}

TEST(KvAnsiStringBuffer, BufferOfLengthSetsTheLengthAndClearsTheCodePage) {
  KvAnsiString s("abcdef", kvCodePageAnsi1252);
  char* w = s.writableBufferOfLength(3);
  EXPECT_EQ(s.length(), 3);
  EXPECT_EQ(w[3], 0);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.codePage(), kvCodePageUndefined);

  KvAnsiString empty;
  w = empty.writableBufferOfLength(2);
  w[0] = 'h';
  w[1] = 'i';
  EXPECT_EQ(empty, "hi");
  EXPECT_EQ(empty.codePage(), kvCodePageUndefined);
  EXPECT_TRUE(isTheEmptyRep(KvAnsiString()));
}

// ------------------------------------------------------------------------------------------
// Formatting

TEST(KvAnsiStringFormat, FormatsNarrowAndWideArguments) {
  KvAnsiString s;
  s.setFormatted("%d-%s", 42, "x");
  EXPECT_EQ(s, "42-x");
  s.setFormatted("%s|%hs|%S|%ls|%lS|%5.1f|%-3d|%c|%%", "n", "h", "S", u"w", u"W", 2.25, 9, 'q');
  EXPECT_EQ(s, "n|h|S|w|W|  2.2|9  |q|%");
  s.setFormatted("%s", static_cast<const char*>(nullptr));
  EXPECT_EQ(s, "(null)");
  s.setFormatted("");
  EXPECT_EQ(s.length(), 0);
}

TEST(KvAnsiStringFormat, OutputBeyondTheEstimateIsFormattedWhole) {
  // A character counts 2 towards the estimate whatever its width, so these widths cross the
  // size of the first buffer one byte at a time.
  for (int width : {0, 1, 2, 3, 4, 5, 8, 33, 500}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    KvAnsiString s("previous", kvCodePageAnsi1252);
    s.setFormatted("%*c", width, 'q');
    std::string expected(width > 1 ? size_t(width - 1) : 0, ' ');
    expected += 'q';
    EXPECT_EQ(bytes(s), expected);
    EXPECT_EQ(s.length(), int32_t(expected.size()));
    s.setFormatted("%-*c|", width, 'q');
    EXPECT_EQ(bytes(s), "q" + std::string(expected.size() - 1, ' ') + "|");
  }

  KvAnsiString many;
  many.setFormatted("%300c%300c", 'a', 'b');
  EXPECT_EQ(bytes(many), std::string(299, ' ') + "a" + std::string(299, ' ') + "b");

  char expected[512];
  const int n = std::snprintf(expected, sizeof expected, "%.400e", 2.0 / 3.0);
  ASSERT_GT(n, 400);
  KvAnsiString precise;
  precise.setFormatted("%.400e", 2.0 / 3.0);
  EXPECT_EQ(bytes(precise), std::string(expected, size_t(n)));
}

TEST(KvAnsiStringFormat, FormattingASharedStringLeavesTheCopy) {
  KvAnsiString s("abc", kvCodePageAnsi1252);
  const KvAnsiString copy(s);
  s.setFormatted("%05d", 42);
  EXPECT_EQ(s, "00042");
  EXPECT_EQ(copy, "abc");
  EXPECT_EQ(copy.referenceCount(), 1);
}

}  // namespace

}  // namespace kvansistringtest
