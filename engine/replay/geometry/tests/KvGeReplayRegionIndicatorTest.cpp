// "RegionIndicator" records: the five input keys, the classification texts, a record read back
// owning its region and classifying again, and two outputs compared by their classification.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayRegionIndicator.h"
#include "KvJsonData.h"
#include "KvReplayManager.h"

namespace kvgereplayregionindicatortest {

namespace {

std::vector<std::string> indicatorKeysOf(KvJsonData::JNode* node) {
  std::vector<std::string> keys;
  for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
    keys.push_back(p->name() ? p->name() : "");
  return keys;
}

KvResult indicatorErrorCode(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

// The unit square of the xy plane, counter-clockwise.
struct SquareRegion {
  KvGeLineSeg2d edges[4] = {KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(1, 0)),
                            KvGeLineSeg2d(KvGePoint2d(1, 0), KvGePoint2d(1, 1)),
                            KvGeLineSeg2d(KvGePoint2d(1, 1), KvGePoint2d(0, 1)),
                            KvGeLineSeg2d(KvGePoint2d(0, 1), KvGePoint2d(0, 0))};
  KvGeLineSeg3d edges3d[4] = {KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)),
                              KvGeLineSeg3d(KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0)),
                              KvGeLineSeg3d(KvGePoint3d(1, 1, 0), KvGePoint3d(0, 1, 0)),
                              KvGeLineSeg3d(KvGePoint3d(0, 1, 0), KvGePoint3d(0, 0, 0))};
  KvGeRegion region;
  SquareRegion() {
    region.surface = &KvGePlane::worldXYPlane;
    region.curves2d.pushBack(
        KvArray<const KvGeCurve2d*>{&edges[0], &edges[1], &edges[2], &edges[3]});
    region.curves3d.pushBack(
        KvArray<const KvGeCurve3d*>{&edges3d[0], &edges3d[1], &edges3d[2], &edges3d[3]});
  }
};

class RegionIndicatorRecords : public ::testing::Test {
 protected:
  void SetUp() override { ReplayManager::instance().addCodecs(kvGeReplayOperatorCodecs); }

  std::unique_ptr<KvGeReplayRegionIndicator> recorded(const KvGePoint2d& at, bool nonOriented) {
    return std::unique_ptr<KvGeReplayRegionIndicator>(KvGeReplayRegionIndicator::create(
        KvGeTolerance{1e-9, 1e-8}, 1e-7, &square.region, at, nonOriented));
  }

  std::unique_ptr<KvGeReplayRegionIndicator> readBack(const KvGeReplayRegionIndicator& op) {
    KvJsonData::JNode* input = op.writeInput(file);
    EXPECT_NE(input, nullptr);
    const KvReplay::OperatorCodec* codec =
        KvReplay::findCodec(kvGeReplayOperatorCodecs, "RegionIndicator");
    EXPECT_NE(codec, nullptr);
    std::unique_ptr<KvReplay::Operator> made(codec->create());
    made->readInput(input);
    return std::unique_ptr<KvGeReplayRegionIndicator>(
        static_cast<KvGeReplayRegionIndicator*>(made.release()));
  }

  KvJsonData::JNode* outputWith(int32_t result) {
    KvGeReplayRegionIndicator op;
    op.result = result;
    return op.writeOutput(file, false);
  }

  SquareRegion square;
  KvJsonData::JFile file;
};

}  // namespace

TEST_F(RegionIndicatorRecords, TheInputCarriesAllFiveKeysAndTheOutputItsText) {
  auto op = recorded(KvGePoint2d(0.25, 0.75), false);
  KvJsonData::JNode* input = op->writeInput(file);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(indicatorKeysOf(input), (std::vector<std::string>{"tolerance3d", "tolerance2d",
                                                              "region", "point", "nonOriented"}));
  KvJsonData::Reader r(input);
  EXPECT_FALSE(r.getBool("nonOriented"));
  EXPECT_EQ(r.getNumber("tolerance2d"), 1e-7);

  const struct {
    int32_t result;
    const char* text;
  } rows[] = {{0, "inside"}, {1, "outside"}, {2, "onBoundary"}, {7, "?unknown?"}};
  for (const auto& row : rows) {
    KvJsonData::JNode* output = outputWith(row.result);
    EXPECT_EQ(indicatorKeysOf(output), std::vector<std::string>{"result"});
    KvJsonData::Reader o(output);
    EXPECT_EQ(std::string(o.getString("result").toAnsi()), row.text) << row.result;
  }
}

TEST_F(RegionIndicatorRecords, ARecordReadBackOwnsItsRegionAndClassifiesAgain) {
  // Inside, outside and on an edge of the unit square, by construction of the points.
  const struct {
    KvGePoint2d at;
    int32_t expected;
  } rows[] = {{{0.5, 0.5}, 0}, {{2.0, 2.0}, 1}, {{0.5, 0.0}, 2}, {{1.0, 0.3}, 2}};
  for (const auto& row : rows) {
    auto op = recorded(row.at, false);
    auto back = readBack(*op);
    ASSERT_NE(back->region, nullptr);
    EXPECT_NE(back->region, &square.region) << "the record's own region";
    EXPECT_EQ(back->point, row.at);
    EXPECT_EQ(back->tolerance3d.equalPoint, 1e-8);
    EXPECT_EQ(back->tolerance3d.equalVector, 1e-9);
    EXPECT_EQ(back->tolerance2d, 1e-7);
    back->run();
    EXPECT_EQ(back->result, row.expected) << row.at.x << ", " << row.at.y;
    const KvReplay::Verdict verdict = back->validate();
    EXPECT_TRUE(verdict.ok);
    EXPECT_TRUE(verdict.message.isEmpty());
  }
}

TEST_F(RegionIndicatorRecords, OutputsCompareByTheirClassification) {
  const struct {
    int32_t first, second;
    bool same;
  } rows[] = {{0, 1, false}, {2, 2, true}, {0, 0, true}, {1, 2, false}};
  KvGeReplayRegionIndicator op;
  for (const auto& row : rows) {
    const KvReplay::Verdict verdict =
        op.compareOutput(outputWith(row.first), outputWith(row.second));
    EXPECT_EQ(verdict.ok, row.same) << row.first << " " << row.second;
    EXPECT_EQ(std::string(verdict.message.toAnsi()),
              row.same ? "" : "Different containment result");
  }
}

TEST_F(RegionIndicatorRecords, RunWithoutARegionIsRefusedByTheIndicator) {
  KvGeReplayRegionIndicator op;
  try {
    op.run();
    ADD_FAILURE() << "classified against no region";
  } catch (const KvError& e) {
    EXPECT_EQ(indicatorErrorCode(e), eInvalidInput);
  }
}

}  // namespace kvgereplayregionindicatortest
