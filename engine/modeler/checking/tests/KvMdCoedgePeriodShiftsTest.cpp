#include "KvMdCoedgePeriodShifts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeExtents2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeSphere.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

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

namespace {

// A face on the whole sphere of radius 2 (latitude u from pole to pole, longitude v from -pi to
// pi) bounded by two meridians, from the south pole up the first at longitude vUp and back down
// the second at longitude vDown. With the same edge for both it is the whole sphere with a seam.
struct PoleLoop {
  std::unique_ptr<KvMdBody> body;
  KvMdLoop* loop = nullptr;
  KvMdFace* face = nullptr;

  PoleLoop(double vUp, double vDown, bool oneEdge) {
    constexpr double kPi = std::numbers::pi;
    KvMdTopologyFactory factory;
    auto* sphere = new KvGeSphere(2.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                  -kPi / 2, kPi / 2, -kPi, kPi);
    KvMdVertex* south = factory.createVertex(KvGePoint3d(0, 0, -2));
    KvMdVertex* north = factory.createVertex(KvGePoint3d(0, 0, 2));
    auto meridian = [&](double v) {
      const KvGePoint3d on(2 * std::cos(v), 2 * std::sin(v), 0);
      return factory.createEdge(new KvGeCircArc3d(KvGePoint3d(0, 0, -2), on, KvGePoint3d(0, 0, 2)),
                                false, KvGeParamInterval(0.0, 1.0), south, north);
    };
    KvMdEdge* up = meridian(vUp);
    KvMdEdge* down = oneEdge ? up : meridian(vDown);
    auto uvLine = [](double u0, double v0, double u1, double v1) {
      return new KvGeLineSeg2d(KvGePoint2d(u0, v0), KvGePoint2d(u1, v1));
    };
    const KvGeParamInterval unit(0.0, 1.0);
    KvArray<KvMdCoedge*> coedges{
        factory.createCoedge(up, 0, uvLine(-kPi / 2, vUp, kPi / 2, vUp), false, unit),
        factory.createCoedge(down, 1, uvLine(kPi / 2, vDown, -kPi / 2, vDown), false, unit)};
    loop = factory.createLoop(coedges);
    face = factory.createFace(sphere, false, KvArray<KvMdLoop*>{loop}, false);
    body.reset(factory.createBodyFromComplex(
        factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
  }
};

// Where a loop turns at a pole its next coedge may lie anywhere in longitude: the jump there is
// no seam crossing to bridge by whole turns. Bridged, the seam's far side came back onto its
// near side and the whole sphere had no width; a lune of more than half a turn flipped over.
TEST(KvMdCoedgePeriodShiftsTest, LoopsTurningAtAPoleKeepTheirCoedgesWhereTheirCurvesLie) {
  constexpr double kPi = std::numbers::pi;
  const struct {
    const char* name;
    double vUp, vDown;
    bool oneEdge;
    double low, high;  // the face's v range
  } cases[] = {
      {"whole sphere with a seam", -kPi, kPi, true, -kPi, kPi},
      {"lune of three quarters", -kPi, kPi / 2, false, -kPi, kPi / 2},
      {"lune of a quarter", -kPi / 2, 0, false, -kPi / 2, 0},
  };
  for (const auto& c : cases) {
    PoleLoop face(c.vUp, c.vDown, c.oneEdge);
    face.face->regionAssembled = false;
    const KvGeExtents2d box = KvMdFaceRegionAssembler(face.face).computeBox();
    EXPECT_EQ(vShiftsOf(face.loop), (std::vector<int32_t>{0, 0})) << c.name;
    EXPECT_NEAR(box.minPoint.y, c.low, 1e-9) << c.name;
    EXPECT_NEAR(box.maxPoint.y, c.high, 1e-9) << c.name;
  }
}

}  // namespace
