#include "KvString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvstringtest {

namespace {

std::u16string text(const KvString& s) { return std::u16string(s.view()); }

bool isTheEmptyRep(const KvString& s) {
  return s.sharesRepWith(KvString()) && s.referenceCount() == -1 && s.charCount() == 0;
}

// ------------------------------------------------------------------------------------------
// Construction and the empty rep

TEST(KvStringEmpty, EmptyResultsAreTheSharedEmptyRep) {
  const KvString abc(u"abc");
  const struct {
    const char* what;
    KvString value;
  } cases[] = {
      {"default", KvString()},
      {"null text", KvString(static_cast<const KvChar*>(nullptr))},
      {"empty text", KvString(u"")},
      {"zero units", KvString(u"abc", 0)},
      {"zero copies", KvString(u'x', 0)},
      {"negative copies", KvString(u'x', -3)},
      {"null narrow text", KvString(static_cast<const char*>(nullptr), kvCodePageAnsi1252)},
      {"null narrow bytes", KvString(static_cast<const char*>(nullptr), 4, kvCodePageAnsi1252)},
      {"empty narrow string", KvString(KvAnsiString())},
      {"substring past the end", abc.substring(5)},
      {"substring of no units", abc.substring(1, 0)},
      {"substring at the length", abc.substring(3, 2)},
      {"no last units", abc.lastChars(0)},
      {"sum of two empties", KvString() + KvString()},
      {"empty plus empty text", KvString() + u""},
      {"empty text plus empty", u"" + KvString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(isTheEmptyRep(c.value));
    EXPECT_TRUE(c.value.isEmpty());
    EXPECT_EQ(c.value.wideText()[0], 0);
    EXPECT_STREQ(c.value.toAnsi(), "");
    EXPECT_FALSE(c.value.hasNarrowForm());
  }
}

TEST(KvStringConstruction, NegativeLengthsRaiseInvalidInput) {
  EXPECT_EQ(errorRaisedBy([] { KvString s(u"abc", -1); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([] { KvString s("abc", -1, kvCodePageAnsi1252); }), eInvalidInput);
}

TEST(KvStringConstruction, NegativeBufferSizeRaisesAndLeavesTheStringAlone) {
  KvString s(u"abc");
  const KvString copy(s);
  EXPECT_EQ(errorRaisedBy([&] { s.writableBuffer(-1); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { s.writableBufferOfLength(-1); }), eInvalidInput);
  EXPECT_EQ(s, u"abc");
  EXPECT_TRUE(s.sharesRepWith(copy));
  EXPECT_EQ(s.referenceCount(), 2);
}

TEST(KvStringConstruction, NewRepsHoldExactlyTheirUnits) {
  const KvString counted(u"a\0b", 3);  // copied without looking for a terminator
  EXPECT_EQ(counted.charCount(), 3);
  EXPECT_EQ(counted.wideText()[1], 0);
  EXPECT_EQ(counted.wideText()[2], u'b');
  EXPECT_EQ(counted.wideText()[3], 0);
  EXPECT_EQ(counted.allocatedLength(), 3);

  const KvString prefix(u"abcdef", 2);
  EXPECT_EQ(prefix, u"ab");
  EXPECT_EQ(prefix.allocatedLength(), 2);

  const KvString repeated(u'z', 4);
  EXPECT_EQ(repeated, u"zzzz");
  EXPECT_EQ(repeated.allocatedLength(), 4);

  const KvString hello(u"hello");
  EXPECT_EQ(hello.charCount(), 5);
  EXPECT_EQ(hello.allocatedLength(), 5);
  EXPECT_EQ(hello.referenceCount(), 1);
}

// ------------------------------------------------------------------------------------------
// Sharing and copy-on-write

TEST(KvStringSharing, CopiesShareOneRep) {
  KvString a(u"abc");
  KvString b(a);
  EXPECT_TRUE(b.sharesRepWith(a));
  EXPECT_EQ(a.referenceCount(), 2);
  KvString c;
  c = a;
  EXPECT_TRUE(c.sharesRepWith(a));
  EXPECT_EQ(a.referenceCount(), 3);
  c = KvString(u"other");  // releases its share of a's rep
  EXPECT_EQ(a.referenceCount(), 2);
  {
    const KvString d(b);
    EXPECT_EQ(a.referenceCount(), 3);
  }
  EXPECT_EQ(a.referenceCount(), 2);
  {
    // Through an alias, as self-assignment happens in real code.
    const auto& self = a;
    a = self;
  }
  EXPECT_EQ(a.referenceCount(), 2);
  EXPECT_EQ(a, u"abc");
}

TEST(KvStringSharing, ModifyingACopyLeavesTheOriginalAndItsCount) {
  const struct {
    const char* what;
    std::function<void(KvString&)> modify;
    const KvChar* expected;
  } cases[] = {
      {"append text", [](KvString& s) { s += u"!"; }, u"abcA!"},
      {"append string", [](KvString& s) { s += KvString(u"!"); }, u"abcA!"},
      {"append narrow", [](KvString& s) { s += "!"; }, u"abcA!"},
      {"append unit", [](KvString& s) { s += u'!'; }, u"abcA!"},
      {"insert text", [](KvString& s) { s.insert(1, u"-"); }, u"a-bcA"},
      {"insert unit", [](KvString& s) { s.insert(0, u'-'); }, u"-abcA"},
      {"remove range", [](KvString& s) { s.removeRange(1, 2); }, u"aA"},
      {"set unit", [](KvString& s) { s.setCharAt(0, u'z'); }, u"zbcA"},
      {"replace units", [](KvString& s) { s.replaceAll(u'a', u'z'); }, u"zbcA"},
      {"replace text", [](KvString& s) { s.replaceAll(u"bc", u"BC"); }, u"aBCA"},
      {"remove units", [](KvString& s) { s.removeAll(u'a'); }, u"bcA"},
      {"upper case", [](KvString& s) { s.toUpper(); }, u"ABCA"},
      {"lower case", [](KvString& s) { s.toLower(); }, u"abca"},
      {"trim leading unit", [](KvString& s) { s.trimLeading(u'a'); }, u"bcA"},
      {"trim trailing unit", [](KvString& s) { s.trimTrailing(u'A'); }, u"abc"},
      {"trim leading set", [](KvString& s) { s.trimLeading(u"ba"); }, u"cA"},
      {"trim trailing set", [](KvString& s) { s.trimTrailing(u"Ac"); }, u"ab"},
      {"buffer of length", [](KvString& s) { s.writableBufferOfLength(2); }, u"ab"},
      {"commit", [](KvString& s) { s.commitWritableBuffer(3); }, u"abc"},
      {"format", [](KvString& s) { s.setFormatted(u"%d", 7); }, u"7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvString a(u"abcA");
    KvString b = a;
    ASSERT_EQ(a.referenceCount(), 2);
    c.modify(b);
    EXPECT_EQ(b, c.expected);
    EXPECT_EQ(a, u"abcA");
    EXPECT_EQ(a.referenceCount(), 1);
    EXPECT_EQ(b.referenceCount(), 1);
    EXPECT_FALSE(b.sharesRepWith(a));
  }
}

TEST(KvStringSharing, WritingThroughAPrivateBufferTouchesNoCopy) {
  KvString a(u"abc");
  const KvString b = a;
  KvChar* w = a.writableBuffer(3);
  w[0] = u'X';
  EXPECT_EQ(a, u"Xbc");
  EXPECT_EQ(b, u"abc");
}

TEST(KvStringSharing, LockedBufferIsCopiedAndSharedAgainAfterUnlock) {
  KvString a(u"abc");
  KvChar* buffer = a.lockBuffer();
  EXPECT_EQ(a.referenceCount(), -1);

  const KvString copied(a);
  EXPECT_FALSE(copied.sharesRepWith(a));
  EXPECT_EQ(copied, u"abc");
  EXPECT_EQ(copied.referenceCount(), 1);
  KvString assigned;
  assigned = a;
  EXPECT_FALSE(assigned.sharesRepWith(a));
  EXPECT_EQ(assigned.referenceCount(), 1);

  buffer[0] = u'X';  // the caller owns the buffer while it is locked
  EXPECT_EQ(a, u"Xbc");
  EXPECT_EQ(copied, u"abc");
  EXPECT_EQ(assigned, u"abc");
  EXPECT_EQ(a.referenceCount(), -1);

  a.unlockBuffer();
  EXPECT_EQ(a.referenceCount(), 1);
  const KvString shared(a);
  EXPECT_TRUE(shared.sharesRepWith(a));
  EXPECT_EQ(a.referenceCount(), 2);
  EXPECT_EQ(shared, u"Xbc");
}

TEST(KvStringSharing, LockingASharedStringGivesItAPrivateBuffer) {
  KvString a(u"abc");
  const KvString b = a;
  KvChar* buffer = a.lockBuffer();
  EXPECT_FALSE(a.sharesRepWith(b));
  EXPECT_EQ(b.referenceCount(), 1);
  buffer[1] = u'Y';
  EXPECT_EQ(a, u"aYc");
  EXPECT_EQ(b, u"abc");
  a.unlockBuffer();
}

TEST(KvStringSharing, AssigningToALockedStringWritesIntoItsBuffer) {
  KvString target(u"abcdef");
  KvChar* buffer = target.lockBuffer();
  const KvString source(u"xy");
  target = source;
  EXPECT_EQ(target, u"xy");
  EXPECT_FALSE(target.sharesRepWith(source));
  EXPECT_EQ(target.referenceCount(), -1);
  EXPECT_EQ(target.wideText(), buffer);
  EXPECT_EQ(source.referenceCount(), 1);
  target.unlockBuffer();
}

TEST(KvStringSharing, UnlockingTheEmptyStringLeavesTheEmptyRep) {
  KvString s;
  s.unlockBuffer();
  EXPECT_TRUE(isTheEmptyRep(s));
  EXPECT_TRUE(isTheEmptyRep(KvString()));
}

// ------------------------------------------------------------------------------------------
// Pieces

TEST(KvStringPieces, SubstringClampsItsArguments) {
  const KvString abc(u"abc");
  const struct {
    int32_t start, count;
    const KvChar* expected;
  } cases[] = {
      {1, 100, u"bc"}, {0, 2, u"ab"}, {1, 1, u"b"}, {-1, 2, u"ab"},
      {1, -1, u""},    {5, 1, u""},   {3, 1, u""},  {2, 1, u"c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "substring(" << c.start << ", " << c.count << ")");
    EXPECT_EQ(abc.substring(c.start, c.count), c.expected);
  }
  EXPECT_EQ(abc.substring(1), u"bc");
  EXPECT_EQ(abc.substring(2), u"c");
  EXPECT_EQ(abc, u"abc");
  EXPECT_EQ(abc.referenceCount(), 1);
}

TEST(KvStringPieces, WholeTextPiecesShareTheSourceRep) {
  const KvString abc(u"abc");
  const struct {
    const char* what;
    KvString piece;
  } cases[] = {
      {"substring(0, 3)", abc.substring(0, 3)},
      {"substring(0, 9)", abc.substring(0, 9)},
      {"substring(-2, 9)", abc.substring(-2, 9)},
      {"substring(0)", abc.substring(0)},
      {"firstChars(3)", abc.firstChars(3)},
      {"firstChars(9)", abc.firstChars(9)},
      {"lastChars(3)", abc.lastChars(3)},
      {"lastChars(9)", abc.lastChars(9)},
      {"prefixBeforeAny", abc.prefixBeforeAny(u"xyz")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.piece.sharesRepWith(abc));
  }
  EXPECT_EQ(abc.referenceCount(), 1 + int32_t(std::size(cases)));
}

TEST(KvStringPieces, FirstLastAndPrefixPieces) {
  const KvString s(u"ab;cd,ef");
  EXPECT_EQ(s.firstChars(2), u"ab");
  EXPECT_EQ(s.firstChars(-1), u"");
  EXPECT_EQ(s.firstChars(0), u"");
  EXPECT_EQ(s.lastChars(2), u"ef");
  EXPECT_EQ(s.lastChars(-4), u"");
  EXPECT_EQ(s.prefixBeforeAny(u",;"), u"ab");
  EXPECT_EQ(s.prefixBeforeAny(u","), u"ab;cd");
  EXPECT_EQ(s.prefixBeforeAny(u"a"), u"");
}

TEST(KvStringPieces, ConcatenationBuildsOneExactRep) {
  const KvString a(u"ab");
  const KvString b(u"cde");
  const KvString sums[] = {a + b, a + u"cde", u"ab" + b, (a + u'c') + u"de"};
  for (const KvString& s : sums) {
    EXPECT_EQ(s, u"abcde");
    EXPECT_EQ(s.allocatedLength(), 5);
    EXPECT_EQ(s.referenceCount(), 1);
  }
  EXPECT_EQ(KvString() + b, u"cde");
  EXPECT_EQ(a + KvString(), u"ab");
  EXPECT_EQ(a, u"ab");
  EXPECT_EQ(b, u"cde");
}

// ------------------------------------------------------------------------------------------
// Searching and comparison

TEST(KvStringSearch, IndexOfUnit) {
  const KvString s(u"abcabc");
  const struct {
    KvChar c;
    int32_t start, expected;
  } cases[] = {
      {u'b', 0, 1},  {u'b', 2, 4},   {u'b', -7, 1}, {u'c', 5, 5},
      {u'a', 6, -1}, {u'a', 60, -1}, {u'z', 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start);
    EXPECT_EQ(s.indexOf(c.c, c.start), c.expected);
  }
  EXPECT_EQ(s.indexOf(u'c'), 2);
  EXPECT_EQ(KvString().indexOf(u'a'), -1);
  EXPECT_EQ(KvString().indexOf(u'a', 0), -1);
  EXPECT_EQ(s.findLast(u'a'), 3);
  EXPECT_EQ(s.findLast(u'z'), -1);
  EXPECT_EQ(KvString().findLast(u'a'), -1);
}

TEST(KvStringSearch, IndexOfText) {
  const KvString s(u"abcabc");
  const struct {
    const KvChar* text;
    int32_t start, expected;
  } cases[] = {
      {u"ca", 0, 2}, {u"bc", 2, 4}, {u"bc", -3, 1}, {u"abc", 1, 3}, {u"cab", 3, -1},
      {u"x", 0, -1}, {u"", 6, 6},   {u"", 2, 2},    {u"c", 7, -1},  {u"abcabcd", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start);
    EXPECT_EQ(s.indexOf(c.text, c.start), c.expected);
  }
  EXPECT_EQ(s.indexOf(u"ca"), 2);
  EXPECT_EQ(s.indexOfAny(u"xc"), 2);
  EXPECT_EQ(s.indexOfAny(u"xyz"), -1);
  EXPECT_EQ(s.indexOfAny(u""), -1);
}

const KvChar kHighSurrogate[] = {0xD800, 0};

TEST(KvStringCompare, CodeUnitsCompareAsUnsigned16BitValues) {
  const struct {
    const KvChar *a, *b;
    int expected;
  } cases[] = {
      {u"a", u"b", -1},
      {u"b", u"a", 1},
      {u"abc", u"abc", 0},
      {u"ab", u"abc", -1},
      {u"abc", u"ab", 1},
      {u"", u"", 0},
      {u"", u"a", -1},
      {u"\u00E9", u"z", 1},
      {u"\uFFFF", u"\u7FFF", 1},
      {u"B", u"a", -1},
      {kHighSurrogate, u"\uE000", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(KvString(c.a).compareCodeUnits(KvString(c.b)), c.expected);
    EXPECT_EQ(KvString(c.a).compareOrdinal(c.b), c.expected);
    EXPECT_EQ(KvString(c.a) == c.b, c.expected == 0);
  }
}

TEST(KvStringCompare, ComparisonStopsAtTheFirstZeroUnit) {
  const KvString embedded(u"a\0b", 3);
  EXPECT_EQ(embedded.compareOrdinal(u"a"), 0);
  EXPECT_TRUE(embedded == u"a");
  EXPECT_EQ(embedded.compareIgnoringCase(u"A"), 0);
}

TEST(KvStringCompare, IgnoringCase) {
  const struct {
    const KvChar *a, *b;
    int expected;
  } cases[] = {
      {u"abc", u"ABC", 0},
      {u"abc", u"ABD", -1},
      {u"b", u"A", 1},
      {u"\u03B1\u03B2", u"\u0391\u0392", 0},
      {u"\u00E9t\u00E9", u"\u00C9T\u00C9", 0},
      {u"ab", u"ABC", -1},
      {u"", u"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(KvString(c.a).compareIgnoringCase(KvString(c.b)), c.expected);
    EXPECT_EQ(KvString(c.a).compareIgnoringCase(c.b), c.expected);
  }
}

TEST(KvStringCompare, NarrowComparisonUsesUnsignedBytes) {
  const KvString s(u"abc");
  EXPECT_EQ(s.compareAnsi("abc"), 0);
  EXPECT_EQ(s.compareAnsi("abd"), -1);
  EXPECT_EQ(s.compareAnsi("ab"), 1);
  // U+00E9 is one byte above 0x7F in the system code page and must sort after ASCII.
  EXPECT_EQ(KvString(u"\u00E9").compareAnsi("z"), 1);
  EXPECT_EQ(KvString().compareAnsi(""), 0);
}

// ------------------------------------------------------------------------------------------
// Modification

TEST(KvStringModify, AppendingAZeroUnitChangesNothing) {
  KvString s(u"abc");
  const KvString copy(s);
  s += KvChar(0);
  EXPECT_EQ(s, u"abc");
  EXPECT_EQ(s.charCount(), 3);
  EXPECT_TRUE(s.sharesRepWith(copy));
}

TEST(KvStringModify, AppendWritesInPlaceOnlyWhenPrivateWithRoom) {
  KvString s(u"ab");
  s.writableBuffer(10);
  const KvChar* buffer = s.wideText();
  s += u"cd";
  s += u'e';
  s += KvString(u"f");
  s += "g";
  EXPECT_EQ(s, u"abcdefg");
  EXPECT_EQ(s.wideText(), buffer);
  EXPECT_EQ(s.allocatedLength(), 10);

  // A shared rep, or one without room, is replaced by one with half as much room again as the
  // old length, or exactly the new length when that is more.
  const KvString copy(s);
  s += u"hijk";
  EXPECT_EQ(s, u"abcdefghijk");
  EXPECT_EQ(s.allocatedLength(), 11);
  EXPECT_EQ(copy, u"abcdefg");
  s += u"l";
  EXPECT_EQ(s.allocatedLength(), 16);
  buffer = s.wideText();
  s += u"mnop";
  EXPECT_EQ(s.wideText(), buffer);
}

// Text joined piece by piece, as the DXF readers join chunks, must cost linear time: a million
// single-unit appends may move the text only a few dozen times.
TEST(KvStringModify, AppendingPieceByPieceGrowsGeometrically) {
  KvString wide;
  KvAnsiString narrow;
  int wideMoves = 0, narrowMoves = 0;
  for (int i = 0; i < 1000000; ++i) {
    const KvChar* before = wide.wideText();
    const char* narrowBefore = narrow.c_str();
    wide += KvChar(u'a' + i % 26);
    narrow += char('a' + i % 26);
    wideMoves += wide.wideText() != before;
    narrowMoves += narrow.c_str() != narrowBefore;
  }
  EXPECT_EQ(wide.charCount(), 1000000);
  EXPECT_EQ(wide.wideText()[999999], KvChar(u'a' + 999999 % 26));
  EXPECT_EQ(narrow.length(), 1000000);
  EXPECT_LT(wideMoves, 40);
  EXPECT_LT(narrowMoves, 40);
}

TEST(KvStringModify, AppendingAStringToItself) {
  KvString s(u"ab");
  s += s;
  EXPECT_EQ(s, u"abab");
  s.writableBuffer(20);
  s += s.wideText();
  EXPECT_EQ(s, u"abababab");
}

TEST(KvStringModify, AppendingToTheEmptyStringAllocates) {
  KvString s;
  s += u'x';
  EXPECT_EQ(s, u"x");
  EXPECT_EQ(s.referenceCount(), 1);
  EXPECT_TRUE(isTheEmptyRep(KvString()));
}

TEST(KvStringModify, InsertClampsThePosition) {
  const struct {
    int32_t index;
    const KvChar* text;
    const KvChar* expected;
  } cases[] = {
      {99, u"x", u"abx"}, {-5, u"x", u"xab"}, {1, u"xy", u"axyb"},
      {2, u"x", u"abx"},  {0, u"", u"ab"},    {1, nullptr, u"ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "insert at " << c.index);
    KvString s(u"ab");
    const int32_t length = s.insert(c.index, c.text);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(length, s.charCount());
  }
  KvString s(u"ab");
  EXPECT_EQ(s.insert(-5, u'x'), 3);
  EXPECT_EQ(s, u"xab");
  EXPECT_EQ(s.insert(99, u'y'), 4);
  EXPECT_EQ(s, u"xaby");
  EXPECT_EQ(s.allocatedLength(), 4);  // each growth is exact
  KvString empty;
  EXPECT_EQ(empty.insert(3, u"q"), 1);
  EXPECT_EQ(empty, u"q");
}

TEST(KvStringModify, InsertingAStringIntoItself) {
  KvString s(u"ab");
  s.insert(1, s.wideText());
  EXPECT_EQ(s, u"aabb");
  s.writableBuffer(20);
  s.insert(0, s.wideText() + 2);
  EXPECT_EQ(s, u"bbaabb");
}

TEST(KvStringModify, InsertKeepsABufferWithRoom) {
  KvString s(u"ac");
  s.writableBuffer(8);
  const KvChar* buffer = s.wideText();
  EXPECT_EQ(s.insert(1, u'b'), 3);
  EXPECT_EQ(s, u"abc");
  EXPECT_EQ(s.wideText(), buffer);
}

TEST(KvStringModify, RemoveRangeClampsAndCuts) {
  const struct {
    int32_t index, count;
    const KvChar* expected;
  } cases[] = {
      {1, 2, u"adef"},   {-3, 1, u"bcdef"}, {1, 0, u"abcdef"}, {1, -1, u"abcdef"},
      {6, 1, u"abcdef"}, {9, 1, u"abcdef"}, {2, 100, u"ab"},   {0, 6, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "removeRange(" << c.index << ", " << c.count << ")");
    KvString s(u"abcdef");
    const int32_t length = s.removeRange(c.index, c.count);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(length, s.charCount());
    EXPECT_EQ(s.wideText()[s.charCount()], 0);
  }
}

TEST(KvStringModify, ReplaceAllUnits) {
  const struct {
    const KvChar* text;
    KvChar from, to;
    const KvChar* expected;
    int32_t count;
  } cases[] = {
      {u"aXa", u'a', u'b', u"bXb", 2}, {u"abc", u'z', u'y', u"abc", 0},   {u"", u'a', u'b', u"", 0},
      {u"aa", u'a', u'a', u"aa", 0},   {u"abca", u'c', u'C', u"abCa", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    KvString s(c.text);
    const KvString copy(s);
    EXPECT_EQ(s.replaceAll(c.from, c.to), c.count);
    EXPECT_EQ(s, c.expected);
    // Without a replacement the rep is left shared.
    EXPECT_EQ(s.sharesRepWith(copy), c.count == 0);
    EXPECT_EQ(copy, c.text);
  }
}

TEST(KvStringModify, ReplaceAllText) {
  const struct {
    const KvChar *text, *from, *to, *expected;
    int32_t count;
  } cases[] = {
      {u"aXa", u"a", u"bb", u"bbXbb", 2},     {u"aXa", u"", u"bb", u"aXa", 0},
      {u"aXa", nullptr, u"bb", u"aXa", 0},    {u"aXa", u"a", nullptr, u"X", 2},
      {u"aaa", u"aa", u"b", u"ba", 1},        {u"abcabc", u"bc", u"", u"aa", 2},
      {u"xyz", u"q", u"r", u"xyz", 0},        {u"abab", u"ab", u"ab", u"abab", 2},
      {u"abc", u"abc", u"", u"", 1},          {u"", u"a", u"b", u"", 0},
      {u"a.b.c", u".", u"::", u"a::b::c", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    KvString s(c.text);
    const KvString copy(s);
    EXPECT_EQ(s.replaceAll(c.from, c.to), c.count);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(s.wideText()[s.charCount()], 0);
    EXPECT_EQ(copy, c.text);
    if (c.count == 0) {
      EXPECT_TRUE(s.sharesRepWith(copy));
    }
  }
}

TEST(KvStringModify, ReplaceAllTextWalksZeroTerminatedPieces) {
  KvString s(u"a\0a", 3);
  EXPECT_EQ(s.replaceAll(u"a", u"bb"), 2);
  ASSERT_EQ(s.charCount(), 5);
  EXPECT_EQ(text(s), std::u16string(u"bb\0bb", 5));
  EXPECT_EQ(s.allocatedLength(), 5);

  KvString trailing(u"ab\0", 3);
  EXPECT_EQ(trailing.replaceAll(u"b", u"cd"), 1);
  EXPECT_EQ(text(trailing), std::u16string(u"acd\0", 4));
}

TEST(KvStringModify, ReplaceAllTextMayUseItsOwnText) {
  KvString s(u"abab");
  EXPECT_EQ(s.replaceAll(s.wideText() + 2, s.wideText() + 1), 2);
  EXPECT_EQ(s, u"babbab");
}

TEST(KvStringModify, ReplaceAllTextThatFitsRewritesThePrivateBuffer) {
  // Enough room and no sharer: the occurrences are replaced where the text lies.
  KvString s(u"a--b--c");
  s.writableBuffer(16);
  const KvChar* buffer = s.wideText();
  EXPECT_EQ(s.replaceAll(u"--", u"+"), 2);
  EXPECT_EQ(s, u"a+b+c");
  EXPECT_EQ(s.wideText(), buffer);
  EXPECT_EQ(s.allocatedLength(), 16);
}

TEST(KvStringModify, EditsThatNeedNoRoomKeepALockedBufferInPlace) {
  // A locked buffer belongs to a caller who keeps writing through its pointer until unlocking.
  const struct {
    const char* what;
    const KvChar* text;
    std::function<void(KvString&)> edit;
    const KvChar* expected;
  } cases[] = {
      {"replace text, same length", u"x-y", [](KvString& s) { s.replaceAll(u"-", u"+"); }, u"x+y"},
      {"replace text, shorter", u"x--y", [](KvString& s) { s.replaceAll(u"--", u"+"); }, u"x+y"},
      {"replace units", u"x-y", [](KvString& s) { s.replaceAll(u'-', u'+'); }, u"x+y"},
      {"remove units", u"x-y", [](KvString& s) { s.removeAll(u'-'); }, u"xy"},
      {"remove range", u"x-y", [](KvString& s) { s.removeRange(1, 1); }, u"xy"},
      {"set unit", u"x-y", [](KvString& s) { s.setCharAt(1, u'+'); }, u"x+y"},
      {"upper case", u"x-y", [](KvString& s) { s.toUpper(); }, u"X-Y"},
      {"trim part", u"x-y  ", [](KvString& s) { s.trimTrailingSpace(); }, u"x-y"},
      {"trim everything", u"   ", [](KvString& s) { s.trimLeadingSpace(); }, u""},
      {"assign shorter text", u"x-y", [](KvString& s) { s = u"z"; }, u"z"},
      {"format", u"x-y", [](KvString& s) { s.setFormatted(u"%ls", u"z"); }, u"z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvString s(c.text);
    s.writableBuffer(16);  // room to spare, so no edit here has a reason to move the text
    KvChar* buffer = s.lockBuffer();
    c.edit(s);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(s.wideText(), buffer);
    EXPECT_EQ(s.referenceCount(), -1);
    s.unlockBuffer();
  }
}

TEST(KvStringModify, ReplaceAllTextGrowsIntoAnExactRep) {
  KvString s(u"aXa");
  const KvString copy(s);
  EXPECT_EQ(s.replaceAll(u"a", u"bb"), 2);
  EXPECT_EQ(s, u"bbXbb");
  EXPECT_EQ(s.allocatedLength(), 5);
  EXPECT_EQ(copy, u"aXa");
  EXPECT_EQ(copy.referenceCount(), 1);
}

TEST(KvStringModify, RemoveAllUnits) {
  KvString s(u"-a-b--c-");
  EXPECT_EQ(s.removeAll(u'-'), 5);
  EXPECT_EQ(s, u"abc");
  EXPECT_EQ(s.charCount(), 3);
  const KvString copy(s);
  EXPECT_EQ(s.removeAll(u'-'), 0);
  EXPECT_TRUE(s.sharesRepWith(copy));
  EXPECT_EQ(s.removeAll(u'a'), 1);
  EXPECT_EQ(s, u"bc");
  EXPECT_EQ(copy, u"abc");
}

TEST(KvStringModify, SetCharAt) {
  KvString s(u"abc");
  s.setCharAt(2, u'Z');
  EXPECT_EQ(s, u"abZ");
  EXPECT_EQ(s.charAt(2), u'Z');
  EXPECT_EQ(s.charAt(3), 0);
  EXPECT_EQ(s[0], u'a');
}

TEST(KvStringModify, CaseMappingCoversLatinAndGreek) {
  KvString s(u"ab\u00E9\u03B1-1Z");
  s.toUpper();
  EXPECT_EQ(s, u"AB\u00C9\u0391-1Z");
  s.toLower();
  EXPECT_EQ(s, u"ab\u00E9\u03B1-1z");
  KvString upper(u"ABC-1");
  const KvString copy(upper);
  upper.toUpper();
  EXPECT_EQ(upper, u"ABC-1");
  EXPECT_EQ(copy, u"ABC-1");
}

TEST(KvStringModify, CaseMappingStopsAtTheFirstZeroUnit) {
  const struct {
    const char* what;
    std::u16string source;
    bool upper;
    std::u16string expected;
  } cases[] = {
      {"upper before an embedded zero only", std::u16string(u"ab\0cd", 5), true,
       std::u16string(u"AB\0cd", 5)},
      {"lower before an embedded zero only", std::u16string(u"AB\0CD", 5), false,
       std::u16string(u"ab\0CD", 5)},
      {"a leading zero maps nothing", std::u16string(u"\0xy", 3), true, std::u16string(u"\0xy", 3)},
      {"no zero maps the whole text", u"xY", true, u"XY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvString s(c.source.data(), int32_t(c.source.size()));
    if (c.upper)
      s.toUpper();
    else
      s.toLower();
    EXPECT_EQ(text(s), c.expected);
    EXPECT_EQ(s.charCount(), int32_t(c.expected.size()));
  }
}

TEST(KvStringModify, TrimsRemoveRuns) {
  const struct {
    const char* what;
    const KvChar* text;
    std::function<void(KvString&)> trim;
    const KvChar* expected;
  } cases[] = {
      {"trailing set", u"ab \t ", [](KvString& s) { s.trimTrailing(u" \t"); }, u"ab"},
      {"leading set", u" \t ab ", [](KvString& s) { s.trimLeading(u" \t"); }, u"ab "},
      {"leading unit", u"xxaxb", [](KvString& s) { s.trimLeading(u'x'); }, u"axb"},
      {"trailing unit", u"axbxx", [](KvString& s) { s.trimTrailing(u'x'); }, u"axb"},
      {"leading space", u" \t\r\n\v\fab c ", [](KvString& s) { s.trimLeadingSpace(); }, u"ab c "},
      {"trailing space", u" ab c\t\r\n\v\f ", [](KvString& s) { s.trimTrailingSpace(); }, u" ab c"},
      {"everything", u"  \t", [](KvString& s) { s.trimTrailingSpace(); }, u""},
      {"whole set", u"abba", [](KvString& s) { s.trimLeading(u"ab"); }, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvString s(c.text);
    const KvString copy(s);
    c.trim(s);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(s.wideText()[s.charCount()], 0);
    EXPECT_EQ(copy, c.text);
  }
}

TEST(KvStringModify, TrimsWithNothingToRemoveLeaveTheRepShared) {
  const struct {
    const char* what;
    std::function<void(KvString&)> trim;
  } cases[] = {
      {"trailing set", [](KvString& s) { s.trimTrailing(u" \t"); }},
      {"leading set", [](KvString& s) { s.trimLeading(u" \t"); }},
      {"null set", [](KvString& s) { s.trimLeading(static_cast<const KvChar*>(nullptr)); }},
      {"empty set", [](KvString& s) { s.trimTrailing(u""); }},
      {"leading unit", [](KvString& s) { s.trimLeading(u'x'); }},
      {"trailing unit", [](KvString& s) { s.trimTrailing(u'x'); }},
      {"leading space", [](KvString& s) { s.trimLeadingSpace(); }},
      {"trailing space", [](KvString& s) { s.trimTrailingSpace(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvString s(u"ab");
    const KvString copy(s);
    c.trim(s);
    EXPECT_EQ(s, u"ab");
    EXPECT_TRUE(s.sharesRepWith(copy));
  }
}

// ------------------------------------------------------------------------------------------
// Writable buffers

TEST(KvStringBuffer, SharedOrSmallRepIsReplacedWithRoomForTheLarger) {
  KvString s(u"abcdef");
  const KvString copy(s);
  KvChar* w = s.writableBuffer(2);  // shared: a new rep holding the text, room for 6
  EXPECT_FALSE(s.sharesRepWith(copy));
  EXPECT_EQ(s, u"abcdef");
  EXPECT_EQ(s.allocatedLength(), 6);
  EXPECT_EQ(s.wideText(), w);

  EXPECT_EQ(s.writableBuffer(4), w);  // private with room: the same buffer
  w = s.writableBuffer(12);
  EXPECT_EQ(s.allocatedLength(), 12);
  EXPECT_EQ(s, u"abcdef");
  for (int i = 6; i < 12; ++i)
    w[i] = KvChar(u'g' + (i - 6));
  EXPECT_EQ(s.commitWritableBuffer(12), 12);
  EXPECT_EQ(s, u"abcdefghijkl");
  EXPECT_EQ(copy, u"abcdef");
}

TEST(KvStringBuffer, CommitMeasuresUpToTheFirstZero) {
  KvString s;
  KvChar* w = s.writableBuffer(8);
  w[0] = u'h';
  w[1] = u'i';
  w[2] = 0;
  EXPECT_EQ(s.commitWritableBuffer(-1), 2);
  EXPECT_EQ(s, u"hi");
  EXPECT_EQ(s.charCount(), 2);
  EXPECT_EQ(s.commitWritableBuffer(1), 1);
  EXPECT_EQ(s, u"h");
}

TEST(KvStringBuffer, BufferOfLengthSetsLengthAndTerminator) {
  KvString s(u"abcdef");
  KvChar* w = s.writableBufferOfLength(3);
  EXPECT_EQ(s.charCount(), 3);
  EXPECT_EQ(w[3], 0);
  EXPECT_EQ(s, u"abc");
  w = s.writableBufferOfLength(5);
  w[3] = u'x';
  w[4] = u'y';
  EXPECT_EQ(s, u"abcxy");
  KvString empty;
  empty.writableBufferOfLength(0);
  EXPECT_EQ(empty.charCount(), 0);
  EXPECT_TRUE(isTheEmptyRep(KvString()));
}

TEST(KvStringBuffer, WritableBufferDropsTheNarrowForm) {
  KvString s(u"abc");
  EXPECT_STREQ(s.toAnsi(), "abc");
  KvChar* w = s.writableBuffer(3);
  EXPECT_FALSE(s.hasNarrowForm());
  w[0] = u'X';
  EXPECT_STREQ(s.toAnsi(), "Xbc");
}

TEST(KvStringBuffer, BufferOfACopyLeavesTheOriginalsNarrowForm) {
  // The narrow text handed out by toAnsi stays valid and unchanged while the string is: a copy
  // taking a buffer of its own must not drop it from the rep they shared.
  const struct {
    const char* what;
    std::function<void(KvString&)> write;
  } cases[] = {
      {"buffer", [](KvString& s) { s.writableBuffer(8); }},
      {"buffer of length", [](KvString& s) { s.writableBufferOfLength(1); }},
      {"lock",
       [](KvString& s) {
         s.lockBuffer();
         s.unlockBuffer();
       }},
      {"format", [](KvString& s) { s.setFormatted(u"%d", 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvString original("\xC3\xA4x", kvCodePageUtf8);
    const char* narrow = original.toAnsi();
    EXPECT_EQ(original.charCount(), 2);
    KvString copy(original);
    c.write(copy);
    EXPECT_TRUE(original.hasNarrowForm());
    EXPECT_EQ(original.toAnsi(), narrow);
    EXPECT_EQ(KvAnsiString(original, kvCodePageUndefined).codePage(), kvCodePageUtf8);
  }
}

// ------------------------------------------------------------------------------------------
// Narrow text

TEST(KvStringNarrow, NarrowOnlyStringReportsItsWideLengthAndKeepsTheNarrowForm) {
  const struct {
    const char* bytes;
    KvCodePage codePage;
    const KvChar* wide;
    int32_t ansiLength;
  } cases[] = {
      {"\xE4\x62\xE9", kvCodePageAnsi1252, u"\u00E4b\u00E9", 3},
      {"\xC3\xA4x", kvCodePageUtf8, u"\u00E4x", 3},
      {"\xE2\x82\xAC!", kvCodePageUtf8, u"\u20AC!", 4},
      {"\xF0\x9D\x84\x9E", kvCodePageUtf8, u"\U0001D11E", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    KvString s(c.bytes, c.codePage);
    EXPECT_TRUE(s.hasNarrowForm());
    EXPECT_FALSE(s.isEmpty());
    const char* narrow = s.narrowFormIfAny();
    EXPECT_EQ(s.charCount(), int32_t(std::char_traits<KvChar>::length(c.wide)));
    EXPECT_EQ(s, c.wide);
    EXPECT_EQ(s.narrowFormIfAny(), narrow);  // the narrow form stays as the cache
    EXPECT_EQ(s.toAnsi(), narrow);
    EXPECT_EQ(s.ansiLength(), c.ansiLength);
    EXPECT_EQ(KvAnsiString(s, kvCodePageUndefined).codePage(), c.codePage);

    const KvString copy(s);
    s += u"!";
    EXPECT_FALSE(s.hasNarrowForm());
    EXPECT_EQ(text(s), std::u16string(c.wide) + u"!");
    EXPECT_EQ(copy, c.wide);
    EXPECT_EQ(copy.narrowFormIfAny(), narrow);
  }
}

TEST(KvStringNarrow, CountedBytesTakeOnlyTheGivenLength) {
  const KvString s("abcdef", 3, kvCodePageAnsi1252);
  EXPECT_EQ(s, u"abc");
  EXPECT_EQ(s.ansiLength(), 3);
}

TEST(KvStringNarrow, CopiesOfANarrowOnlyStringShareItsConversion) {
  const KvString a("abc", kvCodePageAnsi1252);
  const KvString b(a);
  EXPECT_EQ(a.referenceCount(), 2);
  EXPECT_EQ(b.charCount(), 3);
  EXPECT_EQ(a.wideText(), b.wideText());
  EXPECT_TRUE(a.sharesRepWith(b));
}

TEST(KvStringNarrow, StringFromANarrowStringSharesItsBlock) {
  const KvAnsiString narrow("abc", kvCodePageAnsi1252);
  const KvString s(narrow);
  EXPECT_EQ(s.narrowFormIfAny(), narrow.c_str());
  EXPECT_EQ(narrow.referenceCount(), 2);
  EXPECT_EQ(s, u"abc");
  KvString assigned;
  assigned = narrow;
  EXPECT_EQ(assigned.narrowFormIfAny(), narrow.c_str());
  EXPECT_EQ(narrow.referenceCount(), 3);
}

TEST(KvStringNarrow, AssigningNarrowTextKeepsItInTheSystemCodePage) {
  KvString s(u"old");
  s = "xyz";
  EXPECT_TRUE(s.hasNarrowForm());
  EXPECT_STREQ(s.narrowFormIfAny(), "xyz");
  EXPECT_EQ(KvAnsiString(s, kvCodePageUndefined).codePage(), kvCodePageSystem);
  EXPECT_EQ(s, u"xyz");
  s += " more";
  EXPECT_EQ(s, u"xyz more");
}

TEST(KvStringNarrow, NarrowFormIsBuiltOnceAndCachedInTheSharedRep) {
  const KvString s(u"abc");
  const KvString copy(s);
  const char* narrow = s.toAnsi();
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(s.toAnsi(), narrow);
  EXPECT_EQ(copy.toAnsi(), narrow);
  EXPECT_EQ(s.ansiLength(), 3);
  EXPECT_EQ(KvAnsiString(s, kvCodePageUndefined).codePage(), kvCodePageSystem);
  EXPECT_EQ(s.compareAnsi("abc"), 0);
}

TEST(KvStringNarrow, ModificationDropsTheNarrowCache) {
  KvString s(u"abc");
  EXPECT_STREQ(s.toAnsi(), "abc");
  s.setCharAt(0, u'X');
  EXPECT_FALSE(s.hasNarrowForm());
  EXPECT_STREQ(s.toAnsi(), "Xbc");
  s.insert(0, u"<");
  EXPECT_STREQ(s.toAnsi(), "<Xbc");
  s.removeRange(0, 1);
  EXPECT_STREQ(s.toAnsi(), "Xbc");
  s.replaceAll(u"b", u"BB");
  EXPECT_STREQ(s.toAnsi(), "XBBc");
  s.trimLeading(u'X');
  EXPECT_STREQ(s.toAnsi(), "BBc");
  s.toLower();
  EXPECT_STREQ(s.toAnsi(), "bbc");
  s.setFormatted(u"%d", 12);
  EXPECT_STREQ(s.toAnsi(), "12");
  s = u"wide";
  EXPECT_STREQ(s.toAnsi(), "wide");
  EXPECT_EQ(s.ansiLength(), 4);
}

// ------------------------------------------------------------------------------------------
// Static strings

const KvChar kPercentD[] = u"%%D";
const KvChar kLower[] = u"abc";
const KvChar kOther[] = u"xyz";

TEST(KvStringStatic, ReturnsItsConstantWithoutCopying) {
  const KvStaticString k(kPercentD);
  EXPECT_EQ(k.wideText(), kPercentD);
  EXPECT_EQ(k.charCount(), 3);
  EXPECT_EQ(k.referenceCount(), -2);
  EXPECT_FALSE(k.hasNarrowForm());

  const KvString copy(k);  // a static rep is never shared: its text is copied
  EXPECT_NE(copy.wideText(), kPercentD);
  EXPECT_EQ(copy, u"%%D");
  EXPECT_EQ(copy.referenceCount(), 1);
  KvString assigned(u"before");
  assigned = k;
  EXPECT_NE(assigned.wideText(), kPercentD);
  EXPECT_EQ(assigned, u"%%D");
  EXPECT_EQ(k.referenceCount(), -2);

  const KvStaticString none(nullptr);
  EXPECT_EQ(none.charCount(), 0);
  EXPECT_EQ(none.wideText()[0], 0);
}

TEST(KvStringStatic, ModifyingGivesItsOwnCopyAndLeavesTheConstant) {
  KvStaticString k(kLower);
  k.toUpper();
  EXPECT_EQ(k, u"ABC");
  EXPECT_NE(k.wideText(), kLower);
  EXPECT_EQ(k.referenceCount(), 1);
  EXPECT_EQ(std::u16string(kLower), u"abc");

  KvStaticString unchanged(kPercentD);
  unchanged.toUpper();
  EXPECT_EQ(unchanged, u"%%D");
  EXPECT_EQ(std::u16string(kPercentD), u"%%D");

  KvStaticString appended(kPercentD);
  appended += u"x";
  EXPECT_EQ(appended, u"%%Dx");
  EXPECT_EQ(std::u16string(kPercentD), u"%%D");

  KvStaticString buffered(kLower);
  KvChar* w = buffered.writableBuffer(3);
  EXPECT_NE(w, kLower);
  w[0] = u'Q';
  EXPECT_EQ(buffered, u"Qbc");
  EXPECT_EQ(std::u16string(kLower), u"abc");
}

TEST(KvStringStatic, AssignmentsRepointOrShare) {
  KvStaticString k(kLower);
  k = kOther;
  EXPECT_EQ(k.wideText(), kOther);  // new constant text, still not copied
  EXPECT_EQ(k.referenceCount(), -2);

  const KvString shared(u"shared");
  k = shared;
  EXPECT_TRUE(k.sharesRepWith(shared));
  EXPECT_EQ(shared.referenceCount(), 2);

  k = kLower;
  EXPECT_EQ(k.wideText(), kLower);
  EXPECT_EQ(shared.referenceCount(), 1);

  k = u'c';
  EXPECT_EQ(k, u"c");
  EXPECT_EQ(k.referenceCount(), 1);

  k.clear();
  EXPECT_EQ(k.charCount(), 0);
  k = kOther;
  EXPECT_EQ(k.wideText(), kOther);
}

TEST(KvStringStatic, NarrowFormFollowsReassignedConstantText) {
  KvStaticString k(kLower);
  EXPECT_STREQ(k.toAnsi(), "abc");
  k = kOther;
  EXPECT_EQ(k, u"xyz");
  // The cached narrow form must always match the wide text.
  EXPECT_STREQ(k.toAnsi(), "xyz");
}

TEST(KvStringStatic, NarrowFormIsReleasedWithTheString) {
  // Run under LeakSanitizer: the narrow form cached in a static string's own rep must be freed
  // when the string goes away or gets a private copy.
  {
    const KvStaticString k(kLower);
    EXPECT_STREQ(k.toAnsi(), "abc");
  }
  KvStaticString m(kOther);
  EXPECT_STREQ(m.toAnsi(), "xyz");
  m.toUpper();
  EXPECT_STREQ(m.toAnsi(), "XYZ");
}

TEST(KvStringStatic, LockedCopyIsReleasedWhenRepointedAtConstantText) {
  // Run under LeakSanitizer: the private locked rep must not be abandoned by the repointing.
  KvStaticString k(kLower);
  KvChar* w = k.lockBuffer();
  w[0] = u'Q';
  EXPECT_EQ(k, u"Qbc");
  EXPECT_EQ(std::u16string(kLower), u"abc");
  k = kOther;
  EXPECT_EQ(k.wideText(), kOther);
  EXPECT_EQ(k.referenceCount(), -2);
}

TEST(KvStringStatic, MovingOutOfOrIntoItLeavesIndependentStrings) {
  KvStaticString k(kLower);
  KvString moved(std::move(k));
  EXPECT_EQ(moved, u"abc");
  EXPECT_NE(moved.referenceCount(), -2);

  KvStaticString target(kLower);
  KvString source(u"xyz");
  target = std::move(source);
  EXPECT_EQ(target, u"xyz");
  // A count of -2 belongs only to the rep inside a static string; a plain string holding one
  // would point into `target` and dangle once `target` is gone.
  EXPECT_NE(source.referenceCount(), -2);
}

// ------------------------------------------------------------------------------------------
// Formatting

TEST(KvStringFormat, FormatsIntoTheString) {
  KvString s;
  s.setFormatted(u"%d-%ls", 42, u"x");
  EXPECT_EQ(s, u"42-x");
  EXPECT_EQ(s.charCount(), 4);
  s.setFormatted(u"%s|%hs|%S|%5.2f|%-4d|%c", u"wide", "narrow", "N", 3.14159, 7, u'q');
  EXPECT_EQ(s, u"wide|narrow|N| 3.14|7   |q");
  s.setFormatted(u"");
  EXPECT_EQ(s.charCount(), 0);
  EXPECT_TRUE(s.isEmpty());
}

TEST(KvStringFormat, OutputBeyondTheEstimateIsFormattedWhole) {
  // A character counts 2 towards the estimate whatever its width, so these widths cross the
  // size of the first buffer one unit at a time.
  for (int width : {0, 1, 2, 3, 4, 5, 6, 8, 33, 500}) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    KvString s(u"previous");
    s.setFormatted(u"%*c", width, u'q');
    std::u16string expected(width > 1 ? size_t(width - 1) : 0, u' ');
    expected += u'q';
    EXPECT_EQ(text(s), expected);
    EXPECT_EQ(s.charCount(), int32_t(expected.size()));
    s.setFormatted(u"%-*c|", width, u'q');
    EXPECT_EQ(text(s), u"q" + std::u16string(expected.size() - 1, u' ') + u"|");
  }

  KvString many;
  many.setFormatted(u"%300c%300c", u'a', u'b');
  EXPECT_EQ(text(many), std::u16string(299, u' ') + u"a" + std::u16string(299, u' ') + u"b");

  char expected[512];
  const int n = std::snprintf(expected, sizeof expected, "%.400e", 1.0 / 3.0);
  ASSERT_GT(n, 400);
  KvString precise;
  precise.setFormatted(u"%.400e", 1.0 / 3.0);
  EXPECT_EQ(text(precise), std::u16string(expected, expected + n));
}

TEST(KvStringFormat, FormattingASharedStringLeavesTheCopy) {
  KvString s(u"abc");
  const KvString copy(s);
  s.setFormatted(u"%05d", 42);
  EXPECT_EQ(s, u"00042");
  EXPECT_EQ(copy, u"abc");
  EXPECT_EQ(copy.referenceCount(), 1);

  KvStaticString k(kLower);
  k.setFormatted(u"<%ls>", u"x");
  EXPECT_EQ(k, u"<x>");
  EXPECT_EQ(std::u16string(kLower), u"abc");
}

}  // namespace

}  // namespace kvstringtest
