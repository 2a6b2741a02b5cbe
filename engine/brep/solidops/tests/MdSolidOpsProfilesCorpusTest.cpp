// Real drawings of the development corpus: every closed lightweight polyline and circle of a
// model space (the first 50 of each drawing) extruded by one unit gives a valid solid whose
// volume is the profile's area, and whose solid-model data read again with its faces; a profile
// without area, or one crossing itself, is refused with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvDbCircle.h"
#include "KvDbCurve.h"
#include "KvDbPolyline.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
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

// The closest distance of two segments pq and rs.
double segmentDistance(const KvGePoint3d& p, const KvGePoint3d& q, const KvGePoint3d& r,
                       const KvGePoint3d& s) {
  const KvGeVector3d d1 = q - p, d2 = s - r, w = p - r;
  const double a = d1.dotProduct(d1), e = d2.dotProduct(d2), f = d2.dotProduct(w);
  const double c = d1.dotProduct(w), b = d1.dotProduct(d2), denominator = a * e - b * b;
  // The parameters of the closest points, each clamped to its segment and the other re-solved.
  double t1 = denominator > 0 ? std::clamp((b * f - c * e) / denominator, 0.0, 1.0) : 0.0;
  double t2 = (b * t1 + f) / e;
  if (t2 < 0 || t2 > 1) {
    t2 = std::clamp(t2, 0.0, 1.0);
    t1 = a > 0 ? std::clamp((b * t2 - c) / a, 0.0, 1.0) : 0.0;
  }
  return ((p + d1 * t1) - (r + d2 * t2)).length();
}

// Whether an outline of straight segments crosses or touches itself within the distance, or
// folds back along itself at a corner; -1 when the outline holds any other curve.
int32_t straightOutlineCrossesItself(const KvModelerProfileEntity& profile, double within) {
  std::vector<std::vector<std::unique_ptr<KvGeCurve3d>>> loops;
  if (profile.collectCurveLoops(loops) != eOk || loops.size() != 1) return -1;
  std::vector<std::pair<KvGePoint3d, KvGePoint3d>> sides;
  for (const auto& curve : loops[0]) {
    KvGePoint3d start, end;
    if (!curve || curve->kind() != kLineSeg3d || !curve->hasStartPoint(start) ||
        !curve->hasEndPoint(end))
      return -1;
    if (start.distanceTo(end) > within) sides.emplace_back(start, end);
  }
  const size_t n = sides.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const auto& [p, q] = sides[i];
      const auto& [r, s] = sides[j];
      if (j == i + 1 || (i == 0 && j == n - 1)) {
        // Neighbours share a corner: they meet again only when one runs back over the other.
        const bool jFollows = j == i + 1;
        const KvGePoint3d& farOfI = jFollows ? p : q;
        const KvGePoint3d& farOfJ = jFollows ? s : r;
        if (segmentDistance(farOfI, farOfI, r, s) <= within ||
            segmentDistance(farOfJ, farOfJ, p, q) <= within)
          return 1;
        continue;
      }
      if (segmentDistance(p, q, r, s) <= within) return 1;
    }
  return 0;
}

// The checked profile extruded, its solid-model data taken back to the modeller, repaired as the
// modeller's operations expect it and validated; each stage only when the one before succeeded.
struct Extruded {
  KvResult made = eOk, converted = eOk, repaired = eOk;
  KvModelerGeometryPtr solid;
  std::unique_ptr<KvMdBody> body;
  bool valid = false;
  KvArray<KvMdTopologyValidationError> errors;

  bool holds() const { return made == eOk && converted == eOk && repaired == eOk && valid; }
};

Extruded extrudeAndReadBack(const MdSolidOps::ExtrudeParams& record) {
  Extruded out;
  out.made = MdSolidOps::extrude(record, out.solid);
  if (out.made != eOk || out.solid.isNull()) return out;
  KvBrBrep brep;
  out.solid->attachBrep(brep);
  MdSolidOps::AcisToMdParams params;
  params.brep = &brep;
  KvMdBody* converted = nullptr;
  out.converted = MdSolidOps::convertAcisToMdBody(params, converted);
  out.body.reset(converted);
  if (out.converted != eOk || !out.body) return out;
  KvMdBodyProcessorSettings repair;
  repair.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves);
  out.repaired = KvMdBodyProcessor(out.body.get(), repair).run();
  if (out.repaired != eOk) return out;
  out.valid = out.body->validate(
      KvMdValidatorOptions().setSolidBody().setTolerance(record.tolerance), &out.errors);
  return out;
}

TEST_F(MdSolidOpsProfilesCorpus, ClosedProfilesExtrudedByOneHoldTheirAreaAsVolume) {
  const fs::path root = mdsolidopscorpus::corpusRoot();
  if (!fs::is_directory(root)) GTEST_SKIP() << "no development corpus at " << root;
  int32_t profiles = 0, made = 0, slivers = 0, crossing = 0;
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
    // A profile that crosses, touches or runs back over itself is refused with that reason
    // before anything is built. An outline of straight segments must be seen to cross itself by
    // the plain test above; any other, built all the same, must make a solid that does not
    // hold. Either way the refusal turned no good profile away.
    if (checked == eLoopSelfIntersecting) {
      ++crossing;
      const int32_t straight = straightOutlineCrossesItself(profile, record.tolerance.equalPoint);
      if (straight >= 0)
        EXPECT_EQ(straight, 1) << "a simple outline refused as crossing itself";
      else
        EXPECT_FALSE(extrudeAndReadBack(record).holds())
            << "a profile refused as crossing itself makes a valid solid";
      return;
    }
    ASSERT_EQ(checked, eOk);
    const Extruded extruded = extrudeAndReadBack(record);
    ASSERT_EQ(extruded.made, eOk);
    ASSERT_FALSE(extruded.solid.isNull());
    ASSERT_EQ(extruded.converted, eOk);
    ASSERT_NE(extruded.body, nullptr);
    EXPECT_EQ(extruded.repaired, eOk);
    const KvArray<KvMdTopologyValidationError>& errors = extruded.errors;
    EXPECT_TRUE(extruded.valid) << errors.length() << " findings, the first "
                                << (errors.isEmpty() ? -1 : errors[0].code);
    KvMdBody* body = extruded.body.get();
    const KvModelerGeometryPtr& solid = extruded.solid;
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
            << slivers << " slivers narrower than the tolerance); refused as crossing themselves "
            << crossing << ";";
  for (const auto& [code, count] : refused)
    std::cout << " refused without area " << count << "x code " << code;
  std::cout << "\n";
  EXPECT_GT(profiles, 0);
}

}  // namespace
}  // namespace mdsolidopsprofilescorpustest
