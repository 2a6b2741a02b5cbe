// The whole-period shifts of a periodic face's loop: the loop must close in the parameter plane
// and stay in the range its curves share, wherever the chain of coedges starts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvGeLineSeg2d.h"
#include "KvMdBodyStorage.h"
#include "KvMdCoedgePeriodShifts.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

constexpr double kMajorityTurn = 2.0 * std::numbers::pi;

// Where the seam's two coedges keep their parameter curves on the cylinder's side face.
enum class SeamCurves {
  // One at each end of the turn, as the fixture makes them.
  kBothEnds,
  // Both at v = 0, as a seam imprinted at the low end of the range holds them.
  kLowEnd,
  // Both at v = 2 pi.
  kHighEnd,
};

struct ShiftCase {
  const char* what;
  SeamCurves seam;
  // The fixture's band is bottom, seam, top, seam reversed; the loop starts at this coedge.
  int32_t firstCoedge;
  // The v shifts in the new loop order.
  std::vector<int32_t> shifts;
};

// The side face of the cylinder fixture with its seam curves placed and its loop rotated.
struct BandFace {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeCylinder(1.0, 2.0);
  KvMdFace* side = nullptr;

  explicit BandFace(const ShiftCase& c) {
    side = body->storage->faces[2];
    KvMdLoop* loop = side->loops[0];
    const KvArray<KvMdCoedge*> band = loop->coedges;
    const double uTop = band[2]->getUvBox().maxPoint.x;
    auto place = [&](KvMdCoedge* coedge, double u0, double u1, double v) {
      auto* curve = new KvGeLineSeg2d(KvGePoint2d(u0, v), KvGePoint2d(u1, v));
      body->storage->curves2d.pushBack(curve);
      coedge->curve2d = curve;
    };
    if (c.seam == SeamCurves::kLowEnd) place(band[1], 0.0, uTop, 0.0);
    if (c.seam == SeamCurves::kHighEnd) place(band[3], uTop, 0.0, kMajorityTurn);
    KvArray<KvMdCoedge*> rotated;
    for (int32_t i = 0; i < band.length(); ++i)
      rotated.pushBack(band[(c.firstCoedge + i) % band.length()]);
    loop->coedges = rotated;
    side->regionAssembled = false;
  }
};

KvGePoint2d shiftedEnd(const KvMdCoedge* coedge, bool start) {
  const bool atLower = start != coedge->reversed;
  const double t = atLower ? coedge->domain.lowerBound : coedge->domain.upperBound;
  const KvGePoint2d p = coedge->curve2d->evalPoint(t);
  const KvGeVector2d shift = coedge->uvShift();
  return KvGePoint2d(p.x + shift.x, p.y + shift.y);
}

TEST(KvMdCoedgePeriodShiftsTest, ALoopClosesWithinTheRangeMostOfItsCurvesShare) {
  const ShiftCase cases[] = {
      {"seam at both ends, from the bottom", SeamCurves::kBothEnds, 0, {0, 0, 0, 0}},
      {"seam at both ends, from the seam", SeamCurves::kBothEnds, 1, {0, 0, 0, 0}},
      {"seam at the low end, from the bottom", SeamCurves::kLowEnd, 0, {0, 1, 0, 0}},
      {"seam at the low end, from the seam", SeamCurves::kLowEnd, 1, {1, 0, 0, 0}},
      {"seam at the low end, from the top", SeamCurves::kLowEnd, 2, {0, 0, 0, 1}},
      {"seam at the high end, from the reversed seam", SeamCurves::kHighEnd, 3, {-1, 0, 0, 0}},
      {"seam at the high end, from the top", SeamCurves::kHighEnd, 2, {0, -1, 0, 0}},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.what);
    BandFace band(c);
    const KvGeExtents2d box = KvMdFaceRegionAssembler(band.side).computeBox();
    const KvArray<KvMdCoedge*>& coedges = band.side->loops[0]->coedges;
    std::vector<int32_t> shifts;
    for (const KvMdCoedge* coedge : coedges) {
      EXPECT_EQ(coedge->periodShiftU, 0);
      shifts.push_back(coedge->periodShiftV);
    }
    EXPECT_EQ(shifts, c.shifts);
    for (int32_t i = 0; i < coedges.length(); ++i) {
      const KvGePoint2d end = shiftedEnd(coedges[i], false);
      const KvGePoint2d next = shiftedEnd(coedges[(i + 1) % coedges.length()], true);
      EXPECT_NEAR(end.distanceTo(next), 0.0, 1e-9) << "the loop opens after coedge " << i;
    }
    EXPECT_NEAR(box.minPoint.y, 0.0, 1e-9);
    EXPECT_NEAR(box.maxPoint.y, kMajorityTurn, 1e-9);
  }
}

}  // namespace
