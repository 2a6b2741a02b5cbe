// Real drawings of the development corpus: every closed lightweight polyline and circle of a
// model space (the first 50 of each drawing) extruded by one unit gives a valid solid whose
// volume is the profile's area, and whose solid-model data read again with its faces.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvDbCircle.h"
#include "KvDbCurve.h"
#include "KvDbPolyline.h"
#include "KvGeMatrix3d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvModelerGeometry.h"
#include "KvModelerProfileEntity.h"
#include "MdSolidOps.h"
#include "MdSolidOpsCorpusFixture.h"

namespace mdsolidopsprofilescorpustest {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kProfilesPerDrawing = 50;

class MdSolidOpsProfilesCorpus : public mdsolidopscorpus::CorpusFixture {};

// A closed lightweight polyline or a circle with its enclosed area and its length; false for
// anything else.
bool closedProfile(KvDbEntity* entity, double& area, double& length) {
  const bool polyline = entity->isKindOf(KvDbPolyline::staticClass());
  if (!polyline && !entity->isKindOf(KvDbCircle::staticClass())) return false;
  const KvDbCurvePtr curve = KvDbCurve::cast(entity);
  bool closed = false;
  if (curve->curveIsClosed(closed) != eOk || !closed) return false;
  double end = 0;
  return curve->areaOf(area) == eOk && curve->paramOfEnd(end) == eOk &&
         curve->distFromParam(end, length) == eOk;
}

TEST_F(MdSolidOpsProfilesCorpus, ClosedProfilesExtrudedByOneHoldTheirAreaAsVolume) {
  const fs::path root = mdsolidopscorpus::corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t profiles = 0, made = 0, slivers = 0;
  std::map<KvResult, int32_t> refused;
  std::map<std::string, int32_t> perDrawing;
  forEachModelSpaceEntity(root, [&](const std::string& name, size_t n, KvDbEntity* entity) {
    double area = 0, length = 0;
    if (perDrawing[name] >= kProfilesPerDrawing || !closedProfile(entity, area, length)) return;
    ++perDrawing[name];
    ++profiles;
    SCOPED_TRACE("entity " + std::to_string(n));
    const KvModelerProfileEntity profile(entity);
    MdSolidOps::ExtrudeParams record;
    const KvResult checked = MdSolidOps::checkExtrudeInput(record, &profile, 1.0, 0, true);
    // A profile without an area (all its vertices in one place or on one line) has no plane
    // and is refused as such; every other must extrude.
    if (std::fabs(area) <= 1e-12) {
      EXPECT_NE(checked, eOk) << "a profile of no area passes its check";
      ++refused[checked];
      return;
    }
    ASSERT_EQ(checked, eOk);
    KvModelerGeometryPtr solid;
    ASSERT_EQ(MdSolidOps::extrude(record, solid), eOk);
    ASSERT_FALSE(solid.isNull());

    KvBrBrep brep;
    solid->attachBrep(brep);
    MdSolidOps::AcisToMdParams params;
    params.brep = &brep;
    KvMdBody* converted = nullptr;
    ASSERT_EQ(MdSolidOps::convertAcisToMdBody(params, converted), eOk);
    const std::unique_ptr<KvMdBody> body(converted);
    ASSERT_NE(body, nullptr);
    KvMdBodyProcessorSettings repair;
    repair.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves);
    EXPECT_EQ(KvMdBodyProcessor(body.get(), repair).run(), eOk);
    KvArray<KvMdTopologyValidationError> errors;
    EXPECT_TRUE(body->validate(KvMdValidatorOptions().setSolidBody().setTolerance(record.tolerance),
                               &errors))
        << errors.length() << " findings, the first " << (errors.isEmpty() ? -1 : errors[0].code);
    // The volume is a flux of the position through the faces: measured about the solid's own
    // centre, so that drawings far from their origin do not cancel it away.
    const KvGeExtents3d box = body->getExtents();
    body->transformBy(KvGeMatrix3d::translationMatrix(
        KvGePoint3d(0, 0, 0) - (box.minPoint + (box.maxPoint - box.minPoint) * 0.5)));
    const double volume = kvmdtest::bodyVolume(*body);
    // A sliver narrower than the equal-point tolerance has an area below what the solid can
    // resolve; only its being made is judged.
    if (std::fabs(area) > record.tolerance.equalPoint * length)
      EXPECT_NEAR(volume, std::fabs(area), 1e-9 * std::fabs(area));
    else
      ++slivers;

    ACIS::File file;
    const std::vector<uint8_t> bytes = solid->heldBytes();
    ASSERT_TRUE(file.readFromBytes(bytes.data(), bytes.size(), nullptr, 1, nullptr, false));
    EXPECT_EQ(int64_t(file.faceIds().size()), int64_t(body->collectFaces().length()));
    ++made;
  });
  std::cout << "[ corpus   ] " << profiles << " closed profiles, " << made << " extruded ("
            << slivers << " slivers narrower than the tolerance);";
  for (const auto& [code, count] : refused)
    std::cout << " refused without area " << count << "x code " << code;
  std::cout << "\n";
  EXPECT_GT(profiles, 0);
}

}  // namespace
}  // namespace mdsolidopsprofilescorpustest
