#include "KvGiHatchPattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KvError.h"
#include "KvGiPipelineTestSupport.h"
#include "KvResult.h"

namespace kvgihatchpatterntest {
namespace {

KvSmartPtr<KvGiHatchPattern> twoLinePattern() {
  KvSmartPtr<KvGiHatchPattern> p = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  p->patternLines.resize(2);
  KvHatchPatternLine& a = p->patternLines.writableAt(0);
  a.angle = 0.25;
  a.basePoint = KvGePoint2d(1, 2);
  a.offset = KvGeVector2d(0.5, 3);
  a.dashes = {1.0, -0.5, 0.0};
  KvHatchPatternLine& b = p->patternLines.writableAt(1);
  b.angle = 1.5;
  b.offset = KvGeVector2d(0, 1);
  p->patternScale = 2.5;
  p->lineWeight = 35;
  p->color = KvCmEntityColor(0xC3000001);
  p->transparency = KvCmTransparency(0x02000080);
  p->patternFlags = 0x2;
  p->deviation = 0.01;
  return p;
}

KvResult codeOf(KvGiHatchPattern& p, const std::vector<uint8_t>& bytes) {
  try {
    p.readBytes(bytes.data(), bytes.size());
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// The byte form of one pattern without lines in the layout of the given version, written here
// field by field.
std::vector<uint8_t> hatchBytesOfVersion(uint8_t version, uint32_t flags, double scale,
                                         int32_t lineWeight, uint32_t colour, uint32_t alpha,
                                         double deviation) {
  std::vector<uint8_t> out;
  auto put = [&out](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  out.push_back(version);
  put(&flags, 4);
  put(&scale, 8);
  if (version >= 2) {
    put(&lineWeight, 4);
    put(&colour, 4);
  }
  if (version >= 3) put(&alpha, 4);
  if (version >= 4) out.push_back(0);
  const int32_t noLines = 0;
  put(&noLines, 4);
  out.push_back(0);
  put(&deviation, 8);
  return out;
}

class HatchPatternTest : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(HatchPatternTest, TwoLinesWriteOneHundredFiftyOneBytesAndReadBackExactly) {
  KvSmartPtr<KvGiHatchPattern> p = twoLinePattern();
  KvArray<uint8_t> bytes;
  p->appendBytes(bytes);
  ASSERT_EQ(bytes.length(), 151);
  KvSmartPtr<KvGiHatchPattern> q = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  EXPECT_EQ(q->readBytes(bytes.data(), size_t(bytes.length())), 151u);
  EXPECT_TRUE(q->matches(p.get()));
  EXPECT_EQ(q->transparency, p->transparency);
  EXPECT_EQ(q->patternLines[0].dashes.length(), 3);
  EXPECT_EQ(q->patternLines[1].dashes.length(), 0);
  KvArray<uint8_t> again;
  q->appendBytes(again);
  EXPECT_TRUE(again == bytes);
}

TEST_F(HatchPatternTest, NestedPatternRoundTrips) {
  KvSmartPtr<KvGiHatchPattern> p = twoLinePattern();
  p->nestedPattern = twoLinePattern();
  p->nestedPattern->patternScale = 7.0;
  KvArray<uint8_t> bytes;
  p->appendBytes(bytes);
  KvSmartPtr<KvGiHatchPattern> q = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  q->readBytes(bytes.data(), size_t(bytes.length()));
  ASSERT_TRUE(q->nestedPattern);
  EXPECT_DOUBLE_EQ(q->nestedPattern->patternScale, 7.0);
  EXPECT_TRUE(q->matches(p.get()));
}

TEST_F(HatchPatternTest, MalformedBytesRaiseInvalidInputAndChangeNothing) {
  KvSmartPtr<KvGiHatchPattern> p = twoLinePattern();
  KvArray<uint8_t> bytes;
  p->appendBytes(bytes);
  const std::vector<uint8_t> good(bytes.begin(), bytes.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"version 0", good});
  cases.back().data[0] = 0;
  cases.push_back({"version 5", good});
  cases.back().data[0] = 5;
  cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 100)});
  cases.push_back({"empty", {}});
  cases.push_back({"huge count", good});
  cases.back().data[29] = 0x7F;  // the line count's high byte
  cases.push_back({"base byte", good});
  cases.back().data[good.size() - 9] = 1;
  for (const Case& c : cases) {
    KvSmartPtr<KvGiHatchPattern> target = KvRxObjectImpl<KvGiHatchPattern>::createObject();
    EXPECT_EQ(codeOf(*target, c.data), eInvalidInput) << c.what;
    EXPECT_TRUE(target->patternLines.isEmpty()) << c.what;
    EXPECT_EQ(target->patternScale, 1.0) << c.what;
    EXPECT_EQ(target->lineWeight, -1) << c.what;
  }
}

TEST_F(HatchPatternTest, NestingDeeperThanTheCapIsRefused) {
  std::vector<uint8_t> chain;
  for (int i = 0; i <= KvGiHatchPattern::kMaxNesting + 1; ++i) {
    KvSmartPtr<KvGiHatchPattern> p = KvRxObjectImpl<KvGiHatchPattern>::createObject();
    p->nestedPattern = KvRxObjectImpl<KvGiHatchPattern>::createObject();
    KvArray<uint8_t> b;
    p->appendBytes(b);
    // Each level without the nested level's own bytes: the chain continues in the next level.
    chain.insert(chain.end(), b.begin(), b.end() - 39);
  }
  KvSmartPtr<KvGiHatchPattern> target = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  EXPECT_EQ(codeOf(*target, chain), eInvalidInput);
}

TEST_F(HatchPatternTest, AssignFromCopiesAndClearsANestedPatternTheSourceLacks) {
  KvSmartPtr<KvGiHatchPattern> target = twoLinePattern();
  target->nestedPattern = twoLinePattern();
  KvSmartPtr<KvGiHatchPattern> source = twoLinePattern();
  source->patternScale = 9.0;
  target->assignFrom(source.get());
  EXPECT_FALSE(target->nestedPattern);
  EXPECT_DOUBLE_EQ(target->patternScale, 9.0);
  KvSmartPtr<KvGiFill> plain = KvRxObjectImpl<KvGiFill>::createObject();
  EXPECT_FALSE(plain->matches(source.get()));
  try {
    target->assignFrom(plain.get());
    FAIL();
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotApplicable);
  }
}

TEST_F(HatchPatternTest, ComparisonIgnoresTransparencyAndUsesTheTolerance) {
  KvSmartPtr<KvGiHatchPattern> a = twoLinePattern(), b = twoLinePattern();
  b->transparency = KvCmTransparency(0x020000FF);
  EXPECT_TRUE(a->matches(b.get()));
  b->patternLines.writableAt(0).dashes.writableAt(0) += 1e-11;
  EXPECT_TRUE(a->matches(b.get()));
  b->patternLines.writableAt(0).dashes.writableAt(0) += 1e-9;
  EXPECT_FALSE(a->matches(b.get()));
}

TEST_F(HatchPatternTest, NewFillsCarryTheDefaults) {
  const KvSmartPtr<KvGiHatchPattern> p =
      KvGiHatchPattern::cast(KvGiHatchPattern::staticClass()->newInstance().get());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->referenceCount(), 1);
  EXPECT_TRUE(p->patternLines.isEmpty());
  EXPECT_EQ(p->patternScale, 1.0);
  EXPECT_EQ(p->lineWeight, -1);
  EXPECT_EQ(p->color.color(), 0xC8000000u);
  EXPECT_EQ(p->transparency, KvCmTransparency(0x020000FF));
  EXPECT_FALSE(p->nestedPattern);
  EXPECT_EQ(p->patternFlags, 0u);
  EXPECT_EQ(p->deviation, 0.0);
  const KvSmartPtr<KvGiFill> fill = KvGiFill::cast(KvGiFill::staticClass()->newInstance().get());
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->deviation, 0.0);
  // Equal deviations, different classes.
  EXPECT_FALSE(fill->matches(p.get()));
  EXPECT_FALSE(p->matches(fill.get()));
  EXPECT_TRUE(p->differs(fill.get()));
}

// Older byte forms lack some members; those keep what the target held, a nested pattern too.
TEST_F(HatchPatternTest, OlderVersionsLeaveTheMembersTheyLackAlone) {
  struct Case {
    uint8_t version;
    bool readsWeightAndColour;
    bool readsAlpha;
  } const cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {4, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version));
    KvSmartPtr<KvGiHatchPattern> target = twoLinePattern();
    target->lineWeight = 13;
    target->color = KvCmEntityColor(0xC3000005);
    target->transparency = KvCmTransparency(0x02000040);
    target->nestedPattern = twoLinePattern();
    KvGiHatchPattern* nested = target->nestedPattern.get();
    const std::vector<uint8_t> bytes =
        hatchBytesOfVersion(c.version, 0x1, 4.5, 50, 0xC2102030, 0x77, 0.125);
    EXPECT_EQ(target->readBytes(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(target->patternFlags, 0x1u);
    EXPECT_EQ(target->patternScale, 4.5);
    EXPECT_TRUE(target->patternLines.isEmpty());
    EXPECT_EQ(target->deviation, 0.125);
    EXPECT_EQ(target->lineWeight, c.readsWeightAndColour ? 50 : 13);
    EXPECT_EQ(target->color.color(), c.readsWeightAndColour ? 0xC2102030u : 0xC3000005u);
    EXPECT_EQ(target->transparency,
              KvCmTransparency(c.readsAlpha ? 0x02000077u : 0x02000040u));
    EXPECT_EQ(target->nestedPattern.get(), nested) << "no nested flag: the old one stays";
  }
}

TEST_F(HatchPatternTest, TransparencyNotByAlphaIsWrittenOpaque) {
  KvSmartPtr<KvGiHatchPattern> p = twoLinePattern();
  p->transparency = KvCmTransparency(0x01000000);  // by block
  KvArray<uint8_t> bytes;
  p->appendBytes(bytes);
  ASSERT_GT(bytes.length(), 25);
  uint32_t alpha = 0;
  std::memcpy(&alpha, bytes.data() + 21, 4);
  EXPECT_EQ(alpha, 255u);
  KvSmartPtr<KvGiHatchPattern> q = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  q->transparency = KvCmTransparency(0x02000010);
  q->readBytes(bytes.data(), size_t(bytes.length()));
  EXPECT_EQ(q->transparency, KvCmTransparency(0x020000FF));
}

TEST_F(HatchPatternTest, AColourOfNoKnownMethodIsInvalidInput) {
  for (const uint32_t colour : {0x00000001u, 0x12345678u, 0xFF000000u}) {
    SCOPED_TRACE(colour);
    const std::vector<uint8_t> bytes = hatchBytesOfVersion(2, 0, 1.0, -1, colour, 0, 0.0);
    KvSmartPtr<KvGiHatchPattern> target = KvRxObjectImpl<KvGiHatchPattern>::createObject();
    EXPECT_EQ(codeOf(*target, bytes), eInvalidInput);
    EXPECT_EQ(target->color.color(), 0xC8000000u);
  }
}

TEST_F(HatchPatternTest, NestedPatternsAreMadeByTheirClass) {
  KvSmartPtr<KvGiHatchPattern> p = twoLinePattern();
  p->nestedPattern = twoLinePattern();
  KvArray<uint8_t> bytes;
  p->appendBytes(bytes);
  KvSmartPtr<KvGiHatchPattern> read = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  read->readBytes(bytes.data(), size_t(bytes.length()));
  ASSERT_TRUE(read->nestedPattern);
  EXPECT_EQ(read->nestedPattern->dynamicClass(), KvGiHatchPattern::staticClass());
  EXPECT_EQ(read->nestedPattern->referenceCount(), 1);
  KvSmartPtr<KvGiHatchPattern> copied = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  copied->assignFrom(p.get());
  ASSERT_TRUE(copied->nestedPattern);
  EXPECT_NE(copied->nestedPattern.get(), p->nestedPattern.get());
  EXPECT_EQ(copied->nestedPattern->referenceCount(), 1);
  EXPECT_TRUE(copied->matches(p.get()));
}

// Without the runtime's classes there is no class object to make a nested pattern with.
TEST(HatchPatternWithoutClassesTest, NestedPatternsNeedTheRegisteredClass) {
  ASSERT_EQ(KvGiHatchPattern::staticClass(), nullptr);
  KvSmartPtr<KvGiHatchPattern> p = twoLinePattern();
  p->nestedPattern = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  KvArray<uint8_t> bytes;
  p->appendBytes(bytes);
  KvSmartPtr<KvGiHatchPattern> target = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  EXPECT_EQ(codeOf(*target, std::vector<uint8_t>(bytes.begin(), bytes.end())),
            eNotInitializedYet);
  EXPECT_TRUE(target->patternLines.isEmpty()) << "nothing read is kept";
  EXPECT_FALSE(target->nestedPattern);
  // Without a nested pattern nothing needs the class.
  p->nestedPattern = nullptr;
  bytes.clear();
  p->appendBytes(bytes);
  EXPECT_EQ(target->readBytes(bytes.data(), size_t(bytes.length())), 151u);
  EXPECT_EQ(target->patternLines.length(), 2);
}

}  // namespace
}  // namespace kvgihatchpatterntest
