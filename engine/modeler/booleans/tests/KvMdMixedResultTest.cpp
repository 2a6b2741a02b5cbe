// A non-regularized intersection keeps faces where the bodies overlap and wires and points where
// they merely touch: a result holding both is what the operation was asked for, and the
// boolean's own output validation accepts it while still refusing a damaged one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KvFakeSystemServices.h"
#include "KvGeVector3d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBoolean.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvRxRuntime.h"

namespace kvmdmixedresulttest {
namespace {

using kvmdtest::axisRectangle;
using kvmdtest::makePlanarBody;

const KvGeVector3d kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

std::unique_ptr<KvMdBody> mxUnitBox() { return kvmdtest::makeBox(1, 1, 1); }

// Across the unit box at x = 0.5 (1 x 0.5 of it inside), and beside it a sheet standing on the
// box's top face along y = 0.5.
std::unique_ptr<KvMdBody> mxAcrossAndOnTop() {
  return makePlanarBody({{axisRectangle({0.5, -0.5, 0.25}, {0.5, 1.5, 0.75}, kX)},
                         {axisRectangle({0.2, 0.5, 1}, {0.8, 0.5, 2}, kY)}});
}

// Across the unit box at x = 0.5, and a square whose corner alone meets the box's corner
// (1, 1, 1).
std::unique_ptr<KvMdBody> mxAcrossAndAtACorner() {
  const KvGePoint3d corner(1, 1, 1);
  const KvGeVector3d du(1, 0, 1), dv(-1, 2, 1);
  return makePlanarBody({{axisRectangle({0.5, -0.5, 0.25}, {0.5, 1.5, 0.75}, kX)},
                         {kvmdtest::PlanarFaceSpec{
                             {corner, corner + du, corner + du + dv, corner + dv}, du.cross(dv)}}});
}

// In z = 0: [0, 1]^2 and [2, 3] x [0, 1]; the partner [0.5, 1.5]^2 overlaps the first in a
// quarter and [3, 4] x [0, 1] meets the second along x = 3 only.
std::unique_ptr<KvMdBody> mxSquareAndNeighbour() {
  return makePlanarBody(
      {{axisRectangle({0, 0, 0}, {1, 1, 0}, kZ)}, {axisRectangle({2, 0, 0}, {3, 1, 0}, kZ)}});
}
std::unique_ptr<KvMdBody> mxOverlapAndTouch() {
  return makePlanarBody({{axisRectangle({0.5, 0.5, 0}, {1.5, 1.5, 0}, kZ)},
                         {axisRectangle({3, 0, 0}, {4, 1, 0}, kZ)}});
}

struct MixedCase {
  const char* name;
  int32_t mode;
  std::unique_ptr<KvMdBody> (*first)();
  std::unique_ptr<KvMdBody> (*second)();
  double area;
  int32_t freeEdges;
  int32_t freeVertices;
};

class MixedResult : public ::testing::TestWithParam<MixedCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices services_;
};

std::string mxFindings(KvMdBody& body, const KvMdValidatorOptions& options) {
  KvArray<KvMdTopologyValidationError> errors;
  if (body.validate(options, &errors)) return "";
  std::string text;
  for (const KvMdTopologyValidationError& error : errors)
    text += std::string(error.codeText().toAnsi()) + "\n";
  return text.empty() ? "invalid without a record" : text;
}

// With every validation the boolean does by default: the faces, the wires and the points of
// the result come back together as a success.
TEST_P(MixedResult, IsValidatedAsWhatItHolds) {
  const MixedCase& c = GetParam();
  KvMdBooleanSettings settings;
  settings.setMode(c.mode).setOperation(2).setNonRegularized(true);
  KvMdBoolean boolean(settings);
  boolean.setInputBody(0, c.first().release(), true);
  boolean.setInputBody(1, c.second().release(), true);
  ASSERT_EQ(int32_t(boolean.run()), 0);
  std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->bodyType(), kMdCompositeBody);
  EXPECT_NEAR(kvmdtest::bodyArea(*result), c.area, 1e-9 * c.area);
  EXPECT_EQ(result->collectFreeEdges().length(), c.freeEdges);
  EXPECT_EQ(result->collectFreeVertices().length(), c.freeVertices);

  // The same check on its own, and what it still refuses: the mixture named as a solid or a
  // sheet, a face that has lost its shell and a wire that has lost its curve.
  KvMdValidatorOptions mixed;
  mixed.setMixedBody().setTolerance(settings.tolerance);
  EXPECT_EQ(mxFindings(*result, mixed), "");
  KvMdValidatorOptions asSolid = mixed;
  asSolid.setSolidBody();
  EXPECT_NE(mxFindings(*result, asSolid), "");
  KvMdValidatorOptions asSheet = mixed;
  asSheet.setSheetBody();
  EXPECT_NE(mxFindings(*result, asSheet), "");
  KvMdFace* face = result->collectFaces()[0];
  KvMdShell* shell = face->shell;
  face->shell = nullptr;
  EXPECT_NE(mxFindings(*result, mixed), "");
  face->shell = shell;
  if (c.freeEdges > 0) {
    KvMdEdge* wire = result->collectFreeEdges()[0];
    KvGeCurve3d* curve = wire->curve3d;
    wire->curve3d = nullptr;
    EXPECT_NE(mxFindings(*result, mixed), "");
    wire->curve3d = curve;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixedResult,
    ::testing::Values(MixedCase{"SheetAndSolidFaceAndWire", kMdBooleanOnSheetAndSolid,
                                mxAcrossAndOnTop, mxUnitBox, 0.5, 1, 0},
                      MixedCase{"SheetAndSolidFaceAndPoint", kMdBooleanOnSheetAndSolid,
                                mxAcrossAndAtACorner, mxUnitBox, 0.5, 0, 1},
                      MixedCase{"SheetsFaceAndWire", kMdBooleanOnSheets, mxSquareAndNeighbour,
                                mxOverlapAndTouch, 0.25, 1, 0}),
    [](const ::testing::TestParamInfo<MixedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvmdmixedresulttest
