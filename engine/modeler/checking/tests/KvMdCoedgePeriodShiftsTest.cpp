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
#include "KvMdBodyMeasures.h"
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

namespace {

// A face on the sphere of radius 2 (latitude u, longitude v from -pi to pi) whose one loop runs
// up the meridian at longitude v from latitude `from` to latitude `to` and back down over the
// same edges, both uses of an edge on one parameter curve as the parameter-curve repair leaves
// them. The meridian is one edge, or two meeting at the equator with the loop starting at the
// upper one.
struct RetracedLoop {
  std::unique_ptr<KvMdBody> body;
  KvMdLoop* loop = nullptr;
  KvMdFace* face = nullptr;

  RetracedLoop(double v, double from, double to, bool twoEdges, bool reversedFace) {
    constexpr double kPi = std::numbers::pi;
    KvMdTopologyFactory factory;
    auto* sphere = new KvGeSphere(2.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                                  -kPi / 2, kPi / 2, -kPi, kPi);
    auto at = [&](double u) {
      return KvGePoint3d(2 * std::cos(u) * std::cos(v), 2 * std::cos(u) * std::sin(v),
                         2 * std::sin(u));
    };
    const KvGeParamInterval unit(0.0, 1.0);
    KvArray<KvMdCoedge*> way, back;
    const std::vector<double> marks =
        twoEdges ? std::vector<double>{from, 0.5 * (from + to), to} : std::vector<double>{from, to};
    KvMdVertex* previous = factory.createVertex(at(marks[0]));
    for (size_t i = 0; i + 1 < marks.size(); ++i) {
      KvMdVertex* next = factory.createVertex(at(marks[i + 1]));
      const double mid = 0.5 * (marks[i] + marks[i + 1]);
      KvMdEdge* edge = factory.createEdge(
          new KvGeCircArc3d(at(marks[i]), at(mid), at(marks[i + 1])), false, unit, previous, next);
      auto* curve = new KvGeLineSeg2d(KvGePoint2d(marks[i], v), KvGePoint2d(marks[i + 1], v));
      way.pushBack(factory.createCoedge(edge, 0, curve, false, unit));
      back.pushBack(factory.createCoedge(edge, 1, curve, true, unit));
      previous = next;
    }
    const KvArray<KvMdCoedge*> coedges =
        twoEdges ? KvArray<KvMdCoedge*>{way[1], back[1], back[0], way[0]}
                 : KvArray<KvMdCoedge*>{way[0], back[0]};
    loop = factory.createLoop(coedges);
    face = factory.createFace(sphere, reversedFace, KvArray<KvMdLoop*>{loop}, false);
    body.reset(factory.createBodyFromComplex(
        factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
  }
};

// A loop from pole to pole and back over the same edges is a seam: its way back lies a turn from
// its way out, on the side that makes the loop run around the face's inside (clockwise in the
// parameter plane of this sphere, whose latitude-longitude order is left-handed, unless the face
// is reversed), and the face is the whole sphere. Turning back anywhere but at poles it is a
// slit, and stays where its curves lie.
TEST(KvMdCoedgePeriodShiftsTest, ALoopRetracingItselfBetweenPolesTakesAPeriodOnItsWayBack) {
  constexpr double kPi = std::numbers::pi;
  const struct {
    const char* name;
    double v, from, to;
    bool twoEdges, reversedFace;
    std::vector<int32_t> shifts;
    double low, high;  // the face's v range
  } cases[] = {
      // Brought into the envelope afterwards, the way out rather than the way back moves.
      {"seam at the envelope's lower end", -kPi, -kPi / 2, kPi / 2, false, false, {1, 0}, -kPi,
       kPi},
      {"seam at the envelope's upper end", kPi, -kPi / 2, kPi / 2, false, false, {0, -1}, -kPi,
       kPi},
      {"seam inside the envelope", 0, -kPi / 2, kPi / 2, false, false, {0, -1}, -2 * kPi, 0},
      {"seam of a reversed face", 0, -kPi / 2, kPi / 2, false, true, {0, 1}, 0, 2 * kPi},
      {"seam down from the north pole", 0, kPi / 2, -kPi / 2, false, false, {0, 1}, 0, 2 * kPi},
      {"seam of two edges, started half way up", 1, -kPi / 2, kPi / 2, true, false,
       {0, -1, -1, 0}, 1 - 2 * kPi, 1},
      {"slit between two latitudes", 0, -kPi / 4, kPi / 4, false, false, {0, 0}, 0, 0},
      {"slit from a pole", 0, -kPi / 2, kPi / 4, false, false, {0, 0}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RetracedLoop face(c.v, c.from, c.to, c.twoEdges, c.reversedFace);
    face.face->regionAssembled = false;
    const KvGeExtents2d box = KvMdFaceRegionAssembler(face.face).computeBox();
    EXPECT_EQ(vShiftsOf(face.loop), c.shifts);
    EXPECT_NEAR(box.minPoint.y, c.low, 1e-9);
    EXPECT_NEAR(box.maxPoint.y, c.high, 1e-9);
    if (c.high == c.low) continue;
    // The whole sphere, its position flux r times its area, inward on a reversed face.
    const kvmdtest::FaceMeasure measure = kvmdtest::measureFace(*face.face);
    EXPECT_NEAR(measure.area, 16 * kPi, 1e-9 * 16 * kPi);
    EXPECT_NEAR(measure.fluxOfPosition, (c.reversedFace ? -32 : 32) * kPi, 1e-9 * 32 * kPi);
  }
}

}  // namespace
