#include "KvPsLinetypes.h"

#include <gtest/gtest.h>

#include <vector>

#include "KvError.h"
#include "KvTestSupport.h"

namespace kvpslinetypestest {

// The table lives for the process: every test starts it from nothing.
class PsLinetypesTest : public ::testing::Test {
 protected:
  void SetUp() override { table().release(KvPsLinetypes::kAllParts); }
  void TearDown() override { table().release(KvPsLinetypes::kAllParts); }
  static KvPsLinetypes& table() { return KvPsLinetypes::instance(0); }
};

TEST_F(PsLinetypesTest, PartsAreBuiltWhenAskedForAndReleasedWhole) {
  EXPECT_FALSE(table().hasParts(0)) << "no lock yet";
  table().ensure(0);
  EXPECT_TRUE(table().hasParts(0));
  EXPECT_FALSE(table().hasParts(KvPsLinetypes::kRecords));
  EXPECT_TRUE(table().records().isEmpty());
  EXPECT_EQ(errorRaisedBy([] { table().linetypesReady(); }), eNotInitializedYet);

  KvPsLinetypes& built = KvPsLinetypes::instance(KvPsLinetypes::kRecords);
  EXPECT_EQ(&built, &table());
  EXPECT_EQ(built.records().length(), 31);
  EXPECT_EQ(&built.linetypesReady(), &built);
  EXPECT_FALSE(built.hasParts(KvPsLinetypes::kRecords | KvPsLinetypes::kStippleMasks));

  // Releasing the records alone keeps the lock; releasing all three removes it.
  built.release(KvPsLinetypes::kRecords);
  EXPECT_TRUE(built.hasParts(0));
  EXPECT_TRUE(built.records().isEmpty());
  EXPECT_EQ(errorRaisedBy([&] { built.linetypesReady(); }), eNotInitializedYet);
  built.ensure(KvPsLinetypes::kAllParts);
  EXPECT_TRUE(built.hasParts(KvPsLinetypes::kAllParts));
  built.release(KvPsLinetypes::kAllParts);
  EXPECT_FALSE(built.hasParts(0));
  EXPECT_TRUE(built.records().isEmpty());
  // And it all comes back on the next request.
  EXPECT_EQ(KvPsLinetypes::instance(KvPsLinetypes::kRecords).records().length(), 31);
  EXPECT_TRUE(table().hasParts(KvPsLinetypes::kRecords));
}

TEST_F(PsLinetypesTest, RecordsHoldThePatternsWithTheirTotals) {
  // The pattern lengths as the plot styles document them, one per index from 1.
  const double totals[30] = {25, 9,  25, 50, 50, 50, 100,  100, 100, 50, 50,   50, 50,   50, 50,
                             50, 30, 59, 59, 65, 71, 39.5, 71,  89,  35.5, 65, 41.5, 71, 47.5, 77};
  KvPsLinetypes& t = KvPsLinetypes::instance(KvPsLinetypes::kRecords);
  KvGiLinetype solid = t.records()[0];
  EXPECT_EQ(solid.elementCount(), 0);
  EXPECT_TRUE(solid.patternFlags() & KvGiLinetype::kPatternLengthValid);
  EXPECT_EQ(solid.patternLength(), 0.0);
  for (int32_t k = 1; k < 31; ++k) {
    SCOPED_TRACE(k);
    KvGiLinetype record = t.records()[k];
    EXPECT_FALSE(record.patternFlags() & KvGiLinetype::kPatternLengthValid)
        << "summed on first use";
    EXPECT_DOUBLE_EQ(record.patternLength(), totals[k - 1]);
    for (const KvGiLinetypeElement& e : record.elements()) EXPECT_EQ(e.flags, 0);
  }
  const KvGiLinetype& dotted = t.records()[16];
  ASSERT_EQ(dotted.elementCount(), 2);
  EXPECT_EQ(dotted.elementAt(0).length, 0.0);
  EXPECT_EQ(dotted.elementAt(1).length, -50.0);
}

TEST_F(PsLinetypesTest, PixelPatternsAndStippleMasks) {
  KvPsLinetypes& t = KvPsLinetypes::instance(KvPsLinetypes::kPixelPatterns |
                                             KvPsLinetypes::kStippleMasks);
  EXPECT_FALSE(t.hasParts(KvPsLinetypes::kRecords));
  // Worked by hand: a dash loses a pixel, a gap gains one unless a dot came just before, and a
  // total ending in .5 is laid out twice.
  struct PixelCase {
    int32_t index;
    std::vector<int32_t> lengths;
  } const pixels[] = {
      {0, {}},
      {1, {15, 10}},             // 16, -9
      {3, {13, 6, 0, 6}},        // 14, -5.5 (to 19.5), dot, -5.5 (to 25) right after it
      {22, {0, 39, 0, 40}},      // 0, -39.5 twice: 39.5 then 79
      {11, {20, 6, 6, 6, 6, 6}},  // 21, -5, 7, -5, 7, -5
  };
  for (const PixelCase& c : pixels) {
    SCOPED_TRACE(c.index);
    const KvPsLinetypes::PixelPattern& p = t.pixelPattern(c.index);
    ASSERT_EQ(p.count, int32_t(c.lengths.size()));
    for (int32_t i = 0; i < p.count; ++i) EXPECT_EQ(p.lengths[i], c.lengths[i]) << i;
  }
  // Sixteen bits for a pattern laid out as often as fits; each unit is a few bits.
  struct MaskCase {
    int32_t index;
    uint16_t factor, mask;
  } const masks[] = {
      {0, 0, 0xFFFF},
      {1, 2, 0x03FF},   // 25 units, 0.64 bits each: the dash takes bits 0 to 9
      {2, 1, 0x0101},   // 9 units twice: a dot at bit 0 and one at bit 8
      {7, 6, 0x000F},   // 100 units, 0.16 bits each: the 26-unit dash is four bits
      {16, 3, 0x0001},  // a dot, then 50 units of gap
  };
  for (const MaskCase& c : masks) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(t.stippleMask(c.index).factor, c.factor);
    EXPECT_EQ(t.stippleMask(c.index).mask, c.mask);
  }
  for (int32_t bad : {-1, 31}) {
    EXPECT_EQ(errorRaisedBy([&] { t.pixelPattern(bad); }), eInvalidIndex);
    EXPECT_EQ(errorRaisedBy([&] { t.stippleMask(bad); }), eInvalidIndex);
  }
}

}  // namespace kvpslinetypestest
