#include "KvGsPropertiesDirectRenderOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kvgsdirectoutputtest {
namespace {

// Carries out only filled polygons, whatever mask it claims.
class PolygonOnlyOutput : public KvGsPropertiesDirectRenderOutput {
 public:
  explicit PolygonOnlyOutput(uint32_t mask) : mask_(mask) {}
  void outputPolygon(uint32_t count, const KvGePoint3d* points, KvCmEntityColor color) override {
    counts.push_back(count);
    colors.push_back(color.color());
    if (count > 0) lastX.push_back(points[count - 1].x);
  }
  uint32_t supportedOutputs() const override { return mask_; }

  std::vector<uint32_t> counts;
  std::vector<uint32_t> colors;
  std::vector<double> lastX;

 private:
  uint32_t mask_;
};

TEST(DirectRenderOutput, EachOperationHasTheBitOfItsPlaceInTheTable) {
  const uint32_t inTableOrder[] = {
      KvGsPropertiesDirectRenderOutput::kOutputPoint,
      KvGsPropertiesDirectRenderOutput::kOutputLine,
      KvGsPropertiesDirectRenderOutput::kOutputShadedLine,
      KvGsPropertiesDirectRenderOutput::kOutputTriangle,
      KvGsPropertiesDirectRenderOutput::kOutputShadedTriangle,
      KvGsPropertiesDirectRenderOutput::kOutputPolygon,
      KvGsPropertiesDirectRenderOutput::kOutputShadedPolygon,
      KvGsPropertiesDirectRenderOutput::kOutputImage,
  };
  uint32_t all = 0;
  for (uint32_t k = 0; k < 8; ++k) {
    EXPECT_EQ(inTableOrder[k], uint32_t(1) << k) << k;
    all |= inTableOrder[k];
  }
  EXPECT_EQ(all, 0xFFu);
}

TEST(DirectRenderOutput, ACallerDrawsDirectlyOnlyWhenEveryBitItNeedsIsSet) {
  struct Case {
    uint32_t mask;
    uint32_t needed;
    bool direct;
  };
  const Case cases[] = {
      {251, KvGsPropertiesDirectRenderOutput::kOutputShadedLine, false},
      {251, KvGsPropertiesDirectRenderOutput::kOutputShadedPolygon, true},
      {251, KvGsPropertiesDirectRenderOutput::kOutputPolygon, true},
      {251,
       KvGsPropertiesDirectRenderOutput::kOutputPolygon |
           KvGsPropertiesDirectRenderOutput::kOutputShadedLine,
       false},
      {0x20, KvGsPropertiesDirectRenderOutput::kOutputShadedPolygon, false},
      {0xFF, KvGsPropertiesDirectRenderOutput::kOutputImage, true},
      {0x7F, KvGsPropertiesDirectRenderOutput::kOutputImage, false},
      {0xFF, 0, false},
  };
  for (const Case& c : cases) {
    const PolygonOnlyOutput output(c.mask);
    EXPECT_EQ(kvgsDirectOutputSupports(&output, c.needed), c.direct)
        << "mask " << c.mask << " needed " << c.needed;
  }
  for (uint32_t k = 0; k < 8; ++k)
    EXPECT_FALSE(kvgsDirectOutputSupports(nullptr, uint32_t(1) << k))
        << "no output: the vectorizer draws";
}

TEST(DirectRenderOutput, OperationsAnOutputDoesNotOverrideDoNothing) {
  PolygonOnlyOutput output(0xFF);
  KvGsPropertiesDirectRenderOutput& asBase = output;
  const KvGePoint3d quad[4] = {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}};
  const KvCmEntityColor colors[4] = {KvCmEntityColor(0xC2FF0000u), KvCmEntityColor(0xC200FF00u),
                                     KvCmEntityColor(0xC20000FFu), KvCmEntityColor(0xC2FFFFFFu)};
  asBase.outputPoint(quad[0], colors[0]);
  asBase.outputLine(quad[0], quad[1], colors[0]);
  asBase.outputShadedLine(quad[0], quad[1], colors[0], colors[1]);
  asBase.outputTriangle(quad, colors[0]);
  asBase.outputShadedTriangle(quad, colors);
  asBase.outputShadedPolygon(4, quad, colors);
  asBase.outputImage(quad, nullptr, nullptr);
  EXPECT_TRUE(output.counts.empty());
  asBase.outputPolygon(4, quad, colors[2]);
  ASSERT_EQ(output.counts.size(), 1u);
  EXPECT_EQ(output.counts[0], 4u);
  EXPECT_EQ(output.colors[0], 0xC20000FFu);
  EXPECT_EQ(output.lastX[0], 0.0);
}

}  // namespace
}  // namespace kvgsdirectoutputtest
