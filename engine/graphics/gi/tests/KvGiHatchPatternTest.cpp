#include "KvGiHatchPattern.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kvgihatchpatterntest
