#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiTextExtentsCache.h"
#include "KvGiTextExtentsKey.h"
#include "KvGiTextExtentsService.h"
#include "KvGiTextStyle.h"
#include "KvResult.h"
#include "KvRuntimeInterfaces.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

namespace kvgitextextentstest {

namespace {

class NamedFont : public KvFont {
 public:
  explicit NamedFont(const KvChar* name) : name_(name) {}
  bool isShxFont() const override { return true; }
  KvString fontName() const override { return name_; }

 private:
  KvString name_;
};

// An extents calculator whose draw takes boxes straight from the measuring context below.
class FakeCalculator : public KvGiTextExtentsCalculator, public KvGiCommonDraw {
 public:
  void bindContext(KvGiContext* context) override { bound = context; }
  void resetExtents() override {
    box = KvGeExtents3d();
    ++resets;
  }
  void accumulatedExtents(KvGeExtents3d& out) const override { out.includeExtents(box); }
  KvGiCommonDraw* draw() override { return this; }

  int32_t regenKind() const override { return 0; }
  bool regenAborted() const override { return false; }
  KvGiSubEntityTraits& traits() const override { throw KvError(eNotApplicable); }
  KvGiGeometry& anyGeometry() const override { throw KvError(eNotApplicable); }
  bool whileDragging() const override { return false; }
  double deviationFor(int32_t, const KvGePoint3d&) const override { return 0.0; }
  uint32_t isolineCount() const override { return 4; }
  KvGiContext* drawContext() const override { return bound; }
  const KvGiPathNode* currentPath() const override { return nullptr; }
  bool displaySilhouettes() const override { return false; }

  KvGiContext* bound = nullptr;
  KvGeExtents3d box;
  int resets = 0;
};

std::unique_ptr<KvGiTextExtentsCalculator> makeFakeCalculator() {
  return std::make_unique<KvStaticRxObject<FakeCalculator>>();
}

// Lays a text out as cells of height by height x width factor and counts what it draws. An
// empty text draws nothing but still moves the end point, as a context may.
class MeasuringContext : public KvGiDummyContext<KvGiContext> {
 public:
  void drawTextLocal(KvGiCommonDraw* draw, KvGePoint3d& end, const KvChar* text, int32_t length,
                     const KvGiTextStyle* style, uint32_t flags) override {
    ++draws;
    lastFlags = flags;
    lastStyleFlags = style->styleFlags();
    int32_t n = 0;
    if (length < 0) {
      while (text && text[n])
        ++n;
    } else {
      n = length;
    }
    const double cell = style->textHeight() * style->widthFactor();
    end = KvGePoint3d(n * cell, 0.0, 0.0) + (n ? KvGeVector3d() : KvGeVector3d(0.5, 0.25, 0.0));
    if (n == 0) return;
    auto* calc = dynamic_cast<FakeCalculator*>(draw);
    ASSERT_NE(calc, nullptr);
    calc->box.include(KvGePoint3d(0.0, -0.1 * style->textHeight(), 0.0));
    calc->box.include(KvGePoint3d(n * cell, style->textHeight(), 0.0));
  }
  int draws = 0;
  uint32_t lastFlags = 0;
  uint16_t lastStyleFlags = 0;
};

KvGiTextStyle plainStyle() {
  KvGiTextStyle s;
  s.assignTextHeight(2.0);
  return s;
}

// ---------------------------------------------------------------------------------- the key --

TEST(KvGiTextExtentsKey, HashIsFnv1aOverTheDocumentedBytes) {
  KvGiTextStyle style;
  style.assignTextHeight(2.5);
  style.assignWidthFactor(0.75);
  style.assignTracking(1.5);
  style.assignTypeface(u"Arial", true, false, 0, 34);
  style.assignUnderline(true);
  style.codePage = 30;
  style.assignFont(KvRxObjectImpl<NamedFont>::createObject(u"Fn"));
  KvGiTextExtentsKey key(style, u"AB", -1, 4);

  // The 56-byte block, laid out by hand: four doubles, a zero double, the raw flags, the style
  // switches, two zero bytes, the code page, four zero bytes; all little-endian.
  std::vector<uint8_t> bytes;
  auto put = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes.push_back(uint8_t(v >> (8 * i)));
  };
  auto putDouble = [&](double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    put(b, 8);
  };
  putDouble(2.5);
  putDouble(0.75);
  putDouble(0.0);
  putDouble(1.5);
  putDouble(0.0);
  put(4, 4);
  put(style.styleFlags(), 2);
  put(0, 2);
  put(30, 4);
  put(0, 4);
  ASSERT_EQ(bytes.size(), KvGiTextExtentsKey::kNumericBytes);
  EXPECT_EQ(std::memcmp(key.numericBlock(), bytes.data(), bytes.size()), 0);
  for (const char16_t* s : {u"AB", u"Fn", u"Arial"})
    for (; *s; ++s)
      put(*s, 2);
  put(style.fontDescriptor(), 4);
  ASSERT_EQ(style.fontDescriptor(), (1u << 25) | 34u);

  uint32_t h = 2166136261u;
  for (uint8_t b : bytes)
    h = (h ^ b) * 16777619u;
  EXPECT_EQ(key.hash(), h);
}

TEST(KvGiTextExtentsKey, EveryPropertyOfTheMeasurementSeparatesKeys) {
  struct Case {
    const char* what;
    std::function<void(KvGiTextStyle&)> change;
    const KvChar* text;
    int32_t raw;
    bool hashChanges;
  } const cases[] = {
      {"raw flag", [](KvGiTextStyle&) {}, u"text", 1, true},
      {"text", [](KvGiTextStyle&) {}, u"texT", 0, true},
      {"height", [](KvGiTextStyle& s) { s.assignTextHeight(2.5); }, u"text", 0, true},
      {"width", [](KvGiTextStyle& s) { s.assignWidthFactor(0.5); }, u"text", 0, true},
      {"slant", [](KvGiTextStyle& s) { s.assignSlantAngle(0.2); }, u"text", 0, true},
      {"tracking", [](KvGiTextStyle& s) { s.assignTracking(2.0); }, u"text", 0, true},
      {"switch", [](KvGiTextStyle& s) { s.assignVertical(true); }, u"text", 0, true},
      {"code page", [](KvGiTextStyle& s) { s.codePage = 3; }, u"text", 0, true},
      {"typeface", [](KvGiTextStyle& s) { s.assignTypeface(u"Arial", false, false, 0, 0); },
       u"text", 0, true},
      {"descriptor", [](KvGiTextStyle& s) { s.assignTypeface(u"", true, false, 0, 0); }, u"text", 0,
       true},
      {"font name",
       [](KvGiTextStyle& s) { s.assignFont(KvRxObjectImpl<NamedFont>::createObject(u"romans")); },
       u"text", 0, true},
      {"big font file", [](KvGiTextStyle& s) { s.assignBigFontFile(u"big.shx"); }, u"text", 0,
       false},
      {"style name", [](KvGiTextStyle& s) { s.styleName = u"Notes"; }, u"text", 0, false},
      {"font file", [](KvGiTextStyle& s) { s.assignFontFile(u"txt.shx"); }, u"text", 0, false},
      {"character spacing", [](KvGiTextStyle& s) { s.assignCharacterSpacing(0.5); }, u"text", 0,
       true},
  };
  KvGiTextStyle base = plainStyle();
  base.assignShxFontFlag(true);  // as naming a font file sets it
  base.assignCharacterSpacingOn(true);
  const KvGiTextExtentsKey ref(base, u"text", -1, 0);
  EXPECT_TRUE(ref == KvGiTextExtentsKey(base, u"text", -1, 0));
  EXPECT_FALSE(ref < KvGiTextExtentsKey(base, u"text", -1, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGiTextStyle changed = base;
    c.change(changed);
    const KvGiTextExtentsKey key(changed, c.text, -1, c.raw);
    EXPECT_FALSE(key == ref);
    EXPECT_NE(key < ref, ref < key) << "exactly one orders first";
    EXPECT_EQ(key.hash() != ref.hash(), c.hashChanges);
  }

  // The spacing counts only while its switch is on.
  KvGiTextStyle off = plainStyle(), spaced = plainStyle();
  spaced.assignCharacterSpacing(0.5);
  EXPECT_TRUE(KvGiTextExtentsKey(off, u"text", -1, 0) == KvGiTextExtentsKey(spaced, u"text", -1, 0));
  off.assignCharacterSpacingOn(true);
  spaced.assignCharacterSpacingOn(true);
  const KvGiTextExtentsKey spacedKey(spaced, u"text", -1, 0);
  EXPECT_FALSE(KvGiTextExtentsKey(off, u"text", -1, 0) == spacedKey);
  double stored = 0.0;
  std::memcpy(&stored, spacedKey.numericBlock() + 32, sizeof stored);
  EXPECT_EQ(stored, 0.5) << "bytes 32 to 39";
}

TEST(KvGiTextExtentsKey, OrderIsAStrictWeakOrder) {
  std::vector<KvGiTextExtentsKey> keys;
  for (const KvChar* text : {u"", u"a", u"ab", u"b"}) {
    for (const KvChar* big : {u"", u"big.shx"}) {
      for (int32_t raw : {0, 1}) {
        KvGiTextStyle s = plainStyle();
        s.assignBigFontFile(big);
        keys.emplace_back(s, text, -1, raw);
      }
    }
  }
  for (const auto& a : keys) {
    EXPECT_FALSE(a < a);
    for (const auto& b : keys) {
      if (a < b) {
        EXPECT_FALSE(b < a);
      }
      EXPECT_EQ(!(a < b) && !(b < a), a == b);
      for (const auto& c : keys)
        if (a < b && b < c) {
          EXPECT_TRUE(a < c);
        }
    }
  }
}

TEST(KvGiTextExtentsKey, CountedTextsAreCopiedAndZeroTerminatedOnesBorrowed) {
  const KvGiTextStyle style = plainStyle();
  const KvChar text[] = u"ABCD";
  KvGiTextExtentsKey counted(style, text, 3, 0);
  EXPECT_TRUE(counted.ownsText());
  EXPECT_EQ(KvString(counted.text()), KvString(u"ABC"));
  EXPECT_TRUE(counted == KvGiTextExtentsKey(style, u"ABC", -1, 0));
  EXPECT_EQ(counted.hash(), KvGiTextExtentsKey(style, u"ABC", -1, 0).hash());

  // A count that stops just before the terminator is no different.
  EXPECT_TRUE(KvGiTextExtentsKey(style, text, 4, 0) == KvGiTextExtentsKey(style, text, -1, 0));

  KvGiTextExtentsKey borrowed(style, text, -1, 0);
  EXPECT_FALSE(borrowed.ownsText());
  EXPECT_EQ(borrowed.text(), text);
  const KvGiTextExtentsKey copy(borrowed);
  EXPECT_TRUE(copy.ownsText()) << "a copy never points at the caller's text";
  EXPECT_EQ(copy.ownText(), KvString(u"ABCD"));
  EXPECT_TRUE(copy == borrowed);
  borrowed.takeOwnText();
  EXPECT_TRUE(borrowed.ownsText());
  EXPECT_NE(borrowed.text(), text);

  EXPECT_TRUE(KvGiTextExtentsKey(style, text, 0, 0) == KvGiTextExtentsKey(style, nullptr, -1, 0));
  EXPECT_EQ(errorRaisedBy([&] { KvGiTextExtentsKey(style, text, -2, 0); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { KvGiTextExtentsKey(style, nullptr, 2, 0); }), eInvalidInput);
}

// -------------------------------------------------------------------------- the measurement --

TEST(KvGiTextExtents, MeasuresUprightAndTakesTheEndPointTheContextWrote) {
  KvStaticRxObject<MeasuringContext> context;
  KvStaticRxObject<FakeCalculator> calc;
  KvGiTextStyle style = plainStyle();
  style.assignMirroredX(true);
  style.assignMirroredY(true);
  style.assignUnderline(true);

  KvGiTextExtentsValue v = kvgiComputeTextExtents(context, &calc, style, u"abc", -1, 4);
  EXPECT_EQ(calc.bound, &context);
  EXPECT_EQ(context.lastFlags, 4u);
  EXPECT_EQ(context.lastStyleFlags, KvGiTextStyle::kUnderlined) << "mirroring switched off";
  EXPECT_TRUE(style.isBackwards() && style.isUpsideDown()) << "the caller's style is untouched";
  EXPECT_DOUBLE_EQ(v.minX, 0.0);
  EXPECT_DOUBLE_EQ(v.minY, -0.2);
  EXPECT_DOUBLE_EQ(v.maxX, 6.0);
  EXPECT_DOUBLE_EQ(v.maxY, 2.0);
  EXPECT_DOUBLE_EQ(v.endX, 6.0);
  EXPECT_DOUBLE_EQ(v.endY, 0.0);

  calc.resetExtents();
  v = kvgiComputeTextExtents(context, &calc, style, u"", -1, 0);
  EXPECT_EQ(v.minX + v.minY + v.maxX + v.maxY, 0.0) << "nothing drawn: corners at the origin";
  EXPECT_EQ(v.endX, 0.5);
  EXPECT_EQ(v.endY, 0.25);

  const int before = context.draws;
  v = kvgiComputeTextExtents(context, nullptr, style, u"abc", -1, 0);
  EXPECT_EQ(context.draws, before) << "no calculator, nothing to measure with";
  EXPECT_EQ(v.maxX, 0.0);
}

// ------------------------------------------------------------------------------- the cache --

KvGiTextExtentsValue valueOf(double x) { return KvGiTextExtentsValue{0, 0, x, x, x, 0}; }

std::vector<KvString> textsNewestFirst(const KvGiTextExtentsCache& cache) {
  std::vector<KvString> texts;
  cache.forEachNewestFirst([&](const KvGiTextExtentsKey& k, const KvGiTextExtentsValue&) {
    texts.emplace_back(k.text());
  });
  return texts;
}

TEST(KvGiTextExtentsCache, KeepsTheMostRecentlyUsedWithinItsLimit) {
  const KvGiTextStyle style = plainStyle();
  KvGiTextExtentsCache cache(3);
  auto key = [&](const KvChar* t) { return KvGiTextExtentsKey(style, t, -1, 0); };
  cache.insert(key(u"a"), valueOf(1));
  cache.insert(key(u"b"), valueOf(2));
  cache.insert(key(u"c"), valueOf(3));
  EXPECT_EQ(textsNewestFirst(cache), (std::vector<KvString>{u"c", u"b", u"a"}));

  KvGiTextExtentsValue v;
  ASSERT_TRUE(cache.lookup(key(u"a"), v));  // the oldest becomes the newest
  EXPECT_EQ(v.maxX, 1.0);
  EXPECT_EQ(textsNewestFirst(cache), (std::vector<KvString>{u"a", u"c", u"b"}));
  ASSERT_TRUE(cache.lookup(key(u"c"), v));  // one from the middle
  ASSERT_TRUE(cache.lookup(key(u"c"), v));  // the newest stays
  EXPECT_EQ(textsNewestFirst(cache), (std::vector<KvString>{u"c", u"a", u"b"}));

  cache.insert(key(u"d"), valueOf(4));
  EXPECT_EQ(cache.size(), 3);
  EXPECT_FALSE(cache.lookup(key(u"b"), v)) << "the least recently used went";
  EXPECT_EQ(textsNewestFirst(cache), (std::vector<KvString>{u"d", u"c", u"a"}));

  cache.insert(key(u"a"), valueOf(10));  // present: new value, no eviction
  EXPECT_EQ(cache.size(), 3);
  ASSERT_TRUE(cache.lookupLocked(key(u"a"), v));
  EXPECT_EQ(v.maxX, 10.0);
  EXPECT_FALSE(cache.insertIfAbsentLocked(key(u"a"), valueOf(11)));
  EXPECT_TRUE(cache.insertIfAbsentLocked(key(u"e"), valueOf(5)));
  EXPECT_EQ(textsNewestFirst(cache), (std::vector<KvString>{u"e", u"a", u"d"}));

  KvGiTextExtentsCache one(1);
  one.insert(key(u"x"), valueOf(1));
  one.insert(key(u"y"), valueOf(2));
  EXPECT_EQ(textsNewestFirst(one), (std::vector<KvString>{u"y"}));
}

TEST(KvGiTextExtentsCache, StoredKeysOwnTheirTexts) {
  const KvGiTextStyle style = plainStyle();
  KvGiTextExtentsCache cache(4);
  {
    std::vector<KvChar> scratch = {u'x', u'y', 0};
    cache.insert(KvGiTextExtentsKey(style, scratch.data(), -1, 0), valueOf(1));
    scratch.assign(3, u'?');
  }
  KvGiTextExtentsValue v;
  EXPECT_TRUE(cache.lookup(KvGiTextExtentsKey(style, u"xy", -1, 0), v));
}

// ----------------------------------------------------------------------------- the service --

class KvGiTextExtentsServiceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kvrxActiveThreads().activeCount = 1;
    kvgiTextExtentsServiceDestroy();
  }
  KvStaticRxObject<MeasuringContext> context_;
  KvGiTextExtentsService service_{makeFakeCalculator};
};

TEST_F(KvGiTextExtentsServiceTest, MeasuresEachDistinctCallOnce) {
  KvGiTextStyle style = plainStyle();
  KvGiTextExtentsValue v;
  KvString copy;
  service_.textExtents(context_, style, u"hello", -1, 0, v, &copy);
  EXPECT_EQ(context_.draws, 1);
  EXPECT_EQ(v.maxX, 10.0);
  EXPECT_EQ(copy, KvString(u"hello"));
  service_.textExtents(context_, style, u"hello world", 5, 0, v, nullptr);
  EXPECT_EQ(context_.draws, 1) << "the same five characters";
  EXPECT_EQ(v.maxX, 10.0);

  struct Change {
    const char* what;
    std::function<void(KvGiTextStyle&)> apply;
    int32_t raw;
  } const changes[] = {
      {"height", [](KvGiTextStyle& s) { s.assignTextHeight(3.0); }, 0},
      {"slant", [](KvGiTextStyle& s) { s.assignSlantAngle(0.3); }, 0},
      {"flags", [](KvGiTextStyle&) {}, 8},
  };
  int draws = 1;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    KvGiTextStyle s = style;
    c.apply(s);
    service_.textExtents(context_, s, u"hello", -1, c.raw, v, nullptr);
    EXPECT_EQ(context_.draws, ++draws);
    service_.textExtents(context_, s, u"hello", -1, c.raw, v, nullptr);
    EXPECT_EQ(context_.draws, draws);
  }
  EXPECT_EQ(service_.mainEntry().cache.size(), 4) << "one thread: all in the main entry";
  EXPECT_EQ(service_.sharedCache().size(), 0);
}

TEST_F(KvGiTextExtentsServiceTest, AnEntryForgetsItsLeastRecentlyUsedBeyond2000) {
  const KvGiTextStyle style = plainStyle();
  KvGiTextExtentsValue v;
  auto measure = [&](int i) {
    const KvString t = KvString(u"t") + KvString(std::u16string(1, char16_t(0x4E00 + i)));
    service_.textExtents(context_, style, t.c_str(), -1, 0, v, nullptr);
  };
  for (int i = 0; i < 2000; ++i)
    measure(i);
  EXPECT_EQ(context_.draws, 2000);
  measure(0);  // touched: now the newest
  measure(2000);
  measure(0);
  EXPECT_EQ(context_.draws, 2001) << "the first text stayed";
  measure(1);
  EXPECT_EQ(context_.draws, 2002) << "the second was the least recently used and went";
  EXPECT_EQ(service_.mainEntry().cache.size(), 2000);
}

TEST_F(KvGiTextExtentsServiceTest, ThreadTableIsKeptInDescendingOrder) {
  KvGiTextExtentsService::Entry e1(nullptr), e5(nullptr), e9(nullptr);
  int32_t at = -1;
  EXPECT_EQ(service_.find(4, at), nullptr);
  EXPECT_EQ(at, 0);
  service_.insertAt(0, 1, &e1);
  service_.insertAt(0, 9, &e9);
  service_.insertAt(1, 5, &e5);
  struct Case {
    uint32_t id;
    KvGiTextExtentsService::Entry* entry;
    int32_t index;
  } const cases[] = {{10, nullptr, 0}, {9, &e9, 0}, {7, nullptr, 1}, {5, &e5, 1},
                     {3, nullptr, 2},  {1, &e1, 2}, {0, nullptr, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(service_.find(c.id, at), c.entry) << c.id;
    EXPECT_EQ(at, c.index) << c.id;
  }
  EXPECT_EQ(errorRaisedBy([&] { service_.insertAt(4, 0, &e1); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { service_.insertAt(-1, 0, &e1); }), eInvalidIndex);
  service_.insertAt(3, 0, &e1);  // at the count: appended
  EXPECT_EQ(service_.threadIdAt(3), 0u);
  EXPECT_EQ(service_.threadCount(), 4);
}

TEST_F(KvGiTextExtentsServiceTest, AnnouncedThreadsGetEntriesThatReturnToThePool) {
  const uint32_t five = 5, both[] = {5, 9};
  service_.addThreads(1, &five);
  EXPECT_EQ(service_.entryOfThread(5), &service_.mainEntry()) << "the first takes the main entry";
  service_.addThreads(2, both);
  KvGiTextExtentsService::Entry* nines = service_.entryOfThread(9);
  ASSERT_NE(nines, nullptr);
  EXPECT_NE(nines, &service_.mainEntry());
  EXPECT_NE(nines->calculator, nullptr);
  EXPECT_EQ(service_.threadCount(), 2) << "5 was announced already";

  service_.removeThreads(1, &five);
  EXPECT_EQ(service_.threadCount(), 1);
  EXPECT_EQ(service_.threadIdAt(0), 9u);
  ASSERT_EQ(service_.poolSize(), 1);
  EXPECT_EQ(service_.poolEntryAt(0), &service_.mainEntry());
  EXPECT_EQ(service_.entryOfThread(5), nullptr);

  const uint32_t seven = 7;
  service_.addThreads(1, &seven);
  EXPECT_EQ(service_.entryOfThread(7), &service_.mainEntry()) << "reused before making one";
  EXPECT_EQ(service_.poolSize(), 0);
  service_.removeThreads(2, both);  // 5 is gone already
  EXPECT_EQ(service_.poolSize(), 1);
  EXPECT_EQ(errorRaisedBy([&] { service_.addThreads(1, nullptr); }), eInvalidInput);
}

TEST_F(KvGiTextExtentsServiceTest, WorkersUseTheirOwnEntryOrTheSharedCache) {
  const KvGiTextStyle style = plainStyle();
  KvGiTextExtentsValue v;
  kvrxActiveThreads().activeCount = 3;
  const uint32_t me = kvrxCurrentThreadId();

  service_.textExtents(context_, style, u"shared", -1, 0, v, nullptr);
  EXPECT_EQ(service_.sharedCache().size(), 1) << "not announced: the shared cache";
  EXPECT_EQ(service_.mainEntry().cache.size(), 0);
  EXPECT_EQ(v.maxX, 12.0);
  service_.textExtents(context_, style, u"shared", -1, 0, v, nullptr);
  EXPECT_EQ(context_.draws, 1);

  service_.addThreads(1, &me);
  KvGiTextExtentsService::Entry* mine = service_.entryOfThread(me);
  ASSERT_NE(mine, nullptr);
  service_.textExtents(context_, style, u"mine", -1, 0, v, nullptr);
  EXPECT_EQ(mine->cache.size(), 1);
  EXPECT_EQ(service_.sharedCache().size(), 1);
  EXPECT_EQ(v.maxX, 8.0);
  EXPECT_GT(static_cast<FakeCalculator&>(
                *static_cast<KvStaticRxObject<FakeCalculator>*>(mine->calculator.get()))
                .resets,
            0);
}

TEST(KvGiTextExtentsGlobal, CreatedOnFirstUseAndDestroyed) {
  EXPECT_EQ(kvgiTextExtentsService(), nullptr);
  KvStaticRxObject<MeasuringContext> context;
  KvGiTextExtentsValue v = valueOf(9);
  kvgiTextExtents(context, plainStyle(), u"abc", -1, 0, v, nullptr);
  ASSERT_NE(kvgiTextExtentsService(), nullptr);
  EXPECT_EQ(v.maxX, 0.0) << "no calculator factory: nothing is measured";
  kvgiTextExtentsServiceDestroy();
  EXPECT_EQ(kvgiTextExtentsService(), nullptr);
}

// A service made on first use has no calculator and caches empty boxes; the module's creation
// with a calculator factory replaces it, keeping the threads announced to it.
TEST(KvGiTextExtentsGlobal, CreatingWithACalculatorReplacesOneMadeOnFirstUse) {
  KvStaticRxObject<MeasuringContext> context;
  KvGiTextExtentsValue v;
  kvgiTextExtents(context, plainStyle(), u"abc", -1, 0, v, nullptr);
  EXPECT_EQ(v.maxX, 0.0);
  const uint32_t five = 5;
  kvgiTextExtentsAddThreads(1, &five);

  kvgiTextExtentsServiceCreate(&makeFakeCalculator);
  kvgiTextExtents(context, plainStyle(), u"abc", -1, 0, v, nullptr);
  EXPECT_GT(v.maxX, 0.0) << "measured now, not the cached empty box";
  ASSERT_NE(kvgiTextExtentsService(), nullptr);
  EXPECT_NE(kvgiTextExtentsService()->entryOfThread(5), nullptr);

  KvGiTextExtentsService* kept = kvgiTextExtentsService();
  kvgiTextExtentsServiceCreate(&makeFakeCalculator);
  EXPECT_EQ(kvgiTextExtentsService(), kept) << "one with a calculator stays";
  kvgiTextExtentsServiceDestroy();
}

}  // namespace

}  // namespace kvgitextextentstest
