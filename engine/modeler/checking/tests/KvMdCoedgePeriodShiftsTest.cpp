#include "KvMdCoedgePeriodShifts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCurve2d.h"
#include "KvGeExtents2d.h"
#include "KvGeLineSeg2d.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace {

constexpr double kShiftTurn = 2.0 * std::numbers::pi;

// The side face of the cylinder of radius 2 and height 3: its loop runs along the bottom rim
// (v from 0 to 2 pi at u = 0), the seam at v = 2 pi, the top rim back and the seam at v = 0.
struct ShiftSide {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeCylinder(2.0, 3.0);
  KvMdFace* side = body->storage->faces[2];
  KvMdLoop* loop = side->loops[0];

  // Gives the coedge a straight parameter curve between the given ends.
  void setCurve(KvMdCoedge* coedge, const KvGePoint2d& from, const KvGePoint2d& to) {
    auto* curve = new KvGeLineSeg2d(from, to);
    body->storage->curves2d.pushBack(curve);
    coedge->curve2d = curve;
    coedge->reversed = false;
    coedge->domain = KvGeParamInterval(0.0, 1.0);
  }
  // Moves every parameter curve of the loop by dv.
  void offsetAll(double dv) {
    for (KvMdCoedge* coedge : loop->coedges) {
      const KvGePoint2d a = coedge->curve2d->evalPoint(coedge->domain.lowerBound);
      const KvGePoint2d b = coedge->curve2d->evalPoint(coedge->domain.upperBound);
      const bool reversed = coedge->reversed;
      setCurve(coedge, KvGePoint2d(a.x, a.y + dv), KvGePoint2d(b.x, b.y + dv));
      coedge->reversed = reversed;
    }
  }
};

std::vector<int32_t> vShiftsOf(const KvMdLoop* loop) {
  std::vector<int32_t> out;
  for (const KvMdCoedge* c : loop->coedges)
    out.push_back(c->periodShiftV);
  return out;
}

// Surface intersections look for a face inside its surface's envelope: a loop that closes a whole
// turn outside it is brought in, all its coedges by the same turns, while a loop reaching into
// the envelope keeps the shifts its chaining gave.
TEST(KvMdCoedgePeriodShiftsTest, AFaceClosingOutsideTheEnvelopeIsBroughtIntoIt) {
  const struct {
    const char* name;
    std::function<void(ShiftSide&)> prepare;
    std::vector<int32_t> shifts;
    double low, high;  // the face's v range afterwards
  } cases[] = {
      {"as made", [](ShiftSide&) {}, {0, 0, 0, 0}, 0, kShiftTurn},
      // As the seam step leaves a face it imprinted a seam on: both uses of the seam on the
      // envelope's lower line and the loop starting up the seam, so that chaining closes it
      // between -2 pi and 0.
      {"started up the seam on the lower line",
       [](ShiftSide& s) {
         KvMdCoedge* up = s.loop->coedges[1];
         const double uTop = up->curve2d->evalPoint(up->domain.upperBound).x;
         s.setCurve(up, KvGePoint2d(0, 0), KvGePoint2d(uTop, 0));
         KvArray<KvMdCoedge*> turned;
         for (int32_t i = 0; i < 4; ++i)
           turned.pushBack(s.loop->coedges[(i + 1) % 4]);
         s.loop->coedges = turned;
       },
       {1, 0, 0, 0},
       0,
       kShiftTurn},
      {"stored a turn above",
       [](ShiftSide& s) { s.offsetAll(kShiftTurn); },
       {-1, -1, -1, -1},
       0,
       kShiftTurn},
      {"stored two turns below",
       [](ShiftSide& s) { s.offsetAll(-2 * kShiftTurn); },
       {2, 2, 2, 2},
       0,
       kShiftTurn},
      {"reaching below the envelope's end",
       [](ShiftSide& s) { s.offsetAll(-1.0); },
       {0, 0, 0, 0},
       -1.0,
       kShiftTurn - 1.0},
  };
  for (const auto& c : cases) {
    ShiftSide s;
    c.prepare(s);
    s.side->regionAssembled = false;
    KvMdFaceRegionAssembler assembler(s.side);
    const KvGeExtents2d box = assembler.computeBox();
    EXPECT_EQ(vShiftsOf(s.loop), c.shifts) << c.name;
    EXPECT_NEAR(box.minPoint.y, c.low, 1e-9) << c.name;
    EXPECT_NEAR(box.maxPoint.y, c.high, 1e-9) << c.name;
    for (const KvMdCoedge* coedge : s.loop->coedges)
      EXPECT_EQ(coedge->periodShiftU, 0) << c.name;
  }
}

}  // namespace
