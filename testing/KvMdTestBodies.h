#ifndef KV_MD_TEST_BODIES_H
#define KV_MD_TEST_BODIES_H

// Modeller bodies every modeller test can start from, built only through the topology factory:
// a box a x b x c with a corner at the origin and a cylinder of radius r and height h on the z
// axis, whose side face closes along one seam edge. Faces point outwards; every coedge carries
// its parameter-space curve. A barrel (makeBarrel) gives a face on a revolved surface, a torus
// (makeTorus) one face closed in both directions; a whole sphere (makeSphere) is one seamless
// face without loops. A seamless cone (makeSeamlessCone) and a seamless cylinder
// (makeSeamlessCylinder) have a side face that wraps around their axis without a seam edge.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"
#include "KvMdBodyStorage.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace kvmdtest {

// Edges by the storage indices of their two vertices, lower first.
using BoxEdgeMap = std::map<std::pair<int, int>, KvMdEdge*>;

// The coedge runs from 'from' to 'to'; the edge between them is made on first use. With a shared
// map, boxes made one after the other share the edges between corners they share.
struct BoxEdgeBook {
  KvMdTopologyFactory& factory;
  KvMdVertex* const* corners;
  BoxEdgeMap own;
  BoxEdgeMap* shared = nullptr;

  KvMdCoedge* coedge(int from, int to, const KvGePoint2d& uvFrom, const KvGePoint2d& uvTo) {
    const auto key = std::minmax(corners[from]->index, corners[to]->index);
    KvMdEdge*& edge = (shared ? *shared : own)[{key.first, key.second}];
    if (!edge)
      edge = factory.createEdge(new KvGeLineSeg3d(corners[from]->point, corners[to]->point), false,
                                KvGeParamInterval(0.0, 1.0), corners[from], corners[to]);
    const int32_t side = edge->start == corners[from] ? 0 : 1;
    return factory.createCoedge(edge, side, new KvGeLineSeg2d(uvFrom, uvTo), false,
                                KvGeParamInterval(0.0, 1.0));
  }
};

// The box's shell, its lowest corner at the given point, made in the factory's storage: several
// can share one body.
// Corner i lies at corner + (i & 1 ? a : 0, i & 2 ? b : 0, i & 4 ? c : 0). Given preset corners,
// the non-null ones are used as they are (they must sit at those points) and the edges come from
// the shared map: so two boxes can touch along an edge or at a corner through the same topology.
inline KvMdShell* makeBoxShell(KvMdTopologyFactory& factory, const KvGePoint3d& corner, double a,
                               double b, double c, KvMdVertex* const* preset,
                               BoxEdgeMap* sharedEdges) {
  KvMdVertex* corners[8];
  for (int i = 0; i < 8; ++i)
    corners[i] =
        preset && preset[i]
            ? preset[i]
            : factory.createVertex(
                  corner + KvGeVector3d((i & 1) ? a : 0.0, (i & 2) ? b : 0.0, (i & 4) ? c : 0.0));
  // Corner indices of each face, counter-clockwise seen from outside.
  static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  BoxEdgeBook book{factory, corners, {}, sharedEdges};
  KvArray<KvMdFace*> faces;
  for (const auto& q : kFaces) {
    const KvGePoint3d& p0 = corners[q[0]]->point;
    const KvGeVector3d du = corners[q[1]]->point - p0;
    const KvGeVector3d dv = corners[q[3]]->point - p0;
    const double lu = du.length();
    const double lv = dv.length();
    auto* plane = new KvGePlane(p0, du * (1.0 / lu), dv * (1.0 / lv));
    const KvGePoint2d uv[4] = {KvGePoint2d(0, 0), KvGePoint2d(lu, 0), KvGePoint2d(lu, lv),
                               KvGePoint2d(0, lv)};
    KvArray<KvMdCoedge*> loop;
    for (int k = 0; k < 4; ++k)
      loop.pushBack(book.coedge(q[k], q[(k + 1) % 4], uv[k], uv[(k + 1) % 4]));
    faces.pushBack(
        factory.createFace(plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false));
  }
  return factory.createShell(faces);
}

inline KvMdShell* makeBoxShell(KvMdTopologyFactory& factory, const KvGePoint3d& corner, double a,
                               double b, double c) {
  return makeBoxShell(factory, corner, a, b, c, nullptr, nullptr);
}

// Two unit cubes touching along one edge: the first over [0, 1]^3, the second over
// [-1, 0] x [-1, 0] x [0, 1], sharing the edge from the origin to (0, 0, 1) with its two
// vertices, so that edge carries two copairs, one per cube. Each cube gets its own complex, or
// both lie in one shell.
inline std::unique_ptr<KvMdBody> makeBoxesSharingEdge(bool complexEach) {
  KvMdTopologyFactory factory;
  BoxEdgeMap edges;
  KvMdVertex* first[8] = {};
  KvMdShell* a = makeBoxShell(factory, KvGePoint3d(0, 0, 0), 1, 1, 1, first, &edges);
  // The first cube's corners 0 and 4 are the second's corners 3 and 7.
  KvMdVertex* second[8] = {};
  for (KvMdFace* face : a->faces)
    for (KvMdVertex* v : face->collectVertices()) {
      if (v->point == KvGePoint3d(0, 0, 0)) second[3] = v;
      if (v->point == KvGePoint3d(0, 0, 1)) second[7] = v;
    }
  KvMdShell* b = makeBoxShell(factory, KvGePoint3d(-1, -1, 0), 1, 1, 1, second, &edges);
  KvArray<KvMdComplex*> complexes;
  if (complexEach) {
    complexes.pushBack(factory.createComplexFromShell(a));
    complexes.pushBack(factory.createComplexFromShell(b));
  } else {
    KvArray<KvMdFace*> faces = a->faces;
    faces.appendArray(b->faces);
    // The two cube shells are left empty in the storage, outside the body.
    for (KvMdFace* face : faces)
      face->shell = nullptr;
    a->faces.clear();
    b->faces.clear();
    complexes.pushBack(factory.createComplexFromShell(factory.createShell(faces)));
  }
  return std::unique_ptr<KvMdBody>(factory.createBody(complexes));
}

inline std::unique_ptr<KvMdBody> makeBox(double a, double b, double c) {
  KvMdTopologyFactory factory;
  KvMdShell* shell = makeBoxShell(factory, KvGePoint3d(0, 0, 0), a, b, c);
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// The side face's u runs along the axis (u times the surface's u scale is the height) and its v
// is the angle from the x axis, 0 to 2 pi; the seam lies at angle 0.
inline std::unique_ptr<KvMdBody> makeCylinder(double r, double h) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  KvMdTopologyFactory factory;
  const KvGePoint3d origin(0, 0, 0);
  const KvGePoint3d top(0, 0, h);
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  auto* side = new KvGeCylinder(r, origin, z, x, KvGeParamInterval(0.0, h), 0.0, kTurn);
  const double uTop = h / side->uScale();
  KvMdVertex* v0 = factory.createVertex(KvGePoint3d(r, 0, 0));
  KvMdVertex* v1 = factory.createVertex(KvGePoint3d(r, 0, h));
  const KvGeParamInterval turn(0.0, kTurn);
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* bottom = factory.createEdge(new KvGeCircArc3d(origin, z, x, r), false, turn, v0, v0);
  KvMdEdge* upper = factory.createEdge(new KvGeCircArc3d(top, z, x, r), false, turn, v1, v1);
  KvMdEdge* seam = factory.createEdge(new KvGeLineSeg3d(v0->point, v1->point), false, unit, v0, v1);
  // Bottom cap: normal -z, its circle runs against the edge's counter-clockwise turn.
  auto* bottomPlane = new KvGePlane(origin, x, -y);
  KvMdCoedge* bottomCap =
      factory.createCoedge(bottom, 1, new KvGeCircArc2d(KvGePoint2d(0, 0), r), false, turn);
  auto* topPlane = new KvGePlane(top, x, y);
  KvMdCoedge* topCap =
      factory.createCoedge(upper, 0, new KvGeCircArc2d(KvGePoint2d(0, 0), r), false, turn);
  auto uvLine = [](double u0, double v0_, double u1, double v1_) {
    return new KvGeLineSeg2d(KvGePoint2d(u0, v0_), KvGePoint2d(u1, v1_));
  };
  KvArray<KvMdCoedge*> band{
      factory.createCoedge(bottom, 0, uvLine(0, 0, 0, kTurn), false, unit),
      factory.createCoedge(seam, 0, uvLine(0, kTurn, uTop, kTurn), false, unit),
      factory.createCoedge(upper, 1, uvLine(uTop, kTurn, uTop, 0), false, unit),
      factory.createCoedge(seam, 1, uvLine(uTop, 0, 0, 0), false, unit)};
  KvArray<KvMdFace*> faces{
      factory.createFace(bottomPlane, false,
                         KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{bottomCap})},
                         false),
      factory.createFace(topPlane, false,
                         KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{topCap})},
                         false),
      factory.createFace(side, !side->hasOuterNormal(),
                         KvArray<KvMdLoop*>{factory.createLoop(band)}, false)};
  KvMdShell* shell = factory.createShell(faces);
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// The same cylinder without its seam edge: the side face is seamless, a band whose two loops,
// the bottom and the top circle, each run once around the closed direction and stay open in the
// parameter plane.
inline std::unique_ptr<KvMdBody> makeSeamlessCylinder(double r, double h) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  KvMdTopologyFactory factory;
  const KvGePoint3d origin(0, 0, 0);
  const KvGePoint3d top(0, 0, h);
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  auto* side = new KvGeCylinder(r, origin, z, x, KvGeParamInterval(0.0, h), 0.0, kTurn);
  const double uTop = h / side->uScale();
  KvMdVertex* v0 = factory.createVertex(KvGePoint3d(r, 0, 0));
  KvMdVertex* v1 = factory.createVertex(KvGePoint3d(r, 0, h));
  const KvGeParamInterval turn(0.0, kTurn);
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* bottom = factory.createEdge(new KvGeCircArc3d(origin, z, x, r), false, turn, v0, v0);
  KvMdEdge* upper = factory.createEdge(new KvGeCircArc3d(top, z, x, r), false, turn, v1, v1);
  KvMdCoedge* bottomCap =
      factory.createCoedge(bottom, 1, new KvGeCircArc2d(KvGePoint2d(0, 0), r), false, turn);
  KvMdCoedge* topCap =
      factory.createCoedge(upper, 0, new KvGeCircArc2d(KvGePoint2d(0, 0), r), false, turn);
  KvMdCoedge* lowerRim = factory.createCoedge(
      bottom, 0, new KvGeLineSeg2d(KvGePoint2d(0, 0), KvGePoint2d(0, kTurn)), false, unit);
  KvMdCoedge* upperRim = factory.createCoedge(
      upper, 1, new KvGeLineSeg2d(KvGePoint2d(uTop, kTurn), KvGePoint2d(uTop, 0)), false, unit);
  auto oneCoedgeLoop = [&](KvMdCoedge* coedge) {
    return factory.createLoop(KvArray<KvMdCoedge*>{coedge});
  };
  KvArray<KvMdFace*> faces{
      factory.createFace(new KvGePlane(origin, x, -y), false,
                         KvArray<KvMdLoop*>{oneCoedgeLoop(bottomCap)}, false),
      factory.createFace(new KvGePlane(top, x, y), false, KvArray<KvMdLoop*>{oneCoedgeLoop(topCap)},
                         false),
      factory.createFace(side, !side->hasOuterNormal(),
                         KvArray<KvMdLoop*>{oneCoedgeLoop(lowerRim), oneCoedgeLoop(upperRim)},
                         true)};
  KvMdShell* shell = factory.createShell(faces);
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// A barrel: the circular arc through (r, 0, 0), (r + bulge, 0, h / 2) and (r, 0, h) revolved about
// the z axis, closed by two discs; bulge must lie between 0 and h / 2. Its side face is laid out
// as the cylinder's: u the profile arc's parameter, v the angle from the x axis, the seam at angle
// 0. The side face's parameter curves lie uTurns whole turns (2 pi each) above the profile arc's
// own parameter range, as bodies from other modellers may hold them; the geometry is the same
// for any uTurns, since the arc repeats itself every turn.
inline std::unique_ptr<KvMdBody> makeBarrel(double r, double h, double bulge, int uTurns = 0) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  KvMdTopologyFactory factory;
  const KvGePoint3d origin(0, 0, 0);
  const KvGePoint3d top(0, 0, h);
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  const KvGeCircArc3d profile(KvGePoint3d(r, 0, 0), KvGePoint3d(r + bulge, 0, 0.5 * h),
                              KvGePoint3d(r, 0, h));
  KvGeParamInterval arcRange;
  profile.getInterval(arcRange);
  auto* side = new KvGeRevolvedSurface(profile, origin, z, x);
  const double uBottom = arcRange.lowerBound + uTurns * kTurn;
  const double uTop = arcRange.upperBound + uTurns * kTurn;
  KvMdVertex* v0 = factory.createVertex(KvGePoint3d(r, 0, 0));
  KvMdVertex* v1 = factory.createVertex(KvGePoint3d(r, 0, h));
  const KvGeParamInterval turn(0.0, kTurn);
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* bottom = factory.createEdge(new KvGeCircArc3d(origin, z, x, r), false, turn, v0, v0);
  KvMdEdge* upper = factory.createEdge(new KvGeCircArc3d(top, z, x, r), false, turn, v1, v1);
  KvMdEdge* seam =
      factory.createEdge(new KvGeCircArc3d(profile), false,
                         KvGeParamInterval(arcRange.lowerBound, arcRange.upperBound), v0, v1);
  auto* bottomPlane = new KvGePlane(origin, x, -y);
  KvMdCoedge* bottomCap =
      factory.createCoedge(bottom, 1, new KvGeCircArc2d(KvGePoint2d(0, 0), r), false, turn);
  auto* topPlane = new KvGePlane(top, x, y);
  KvMdCoedge* topCap =
      factory.createCoedge(upper, 0, new KvGeCircArc2d(KvGePoint2d(0, 0), r), false, turn);
  auto uvLine = [](double u0, double v0_, double u1, double v1_) {
    return new KvGeLineSeg2d(KvGePoint2d(u0, v0_), KvGePoint2d(u1, v1_));
  };
  KvArray<KvMdCoedge*> band{
      factory.createCoedge(bottom, 0, uvLine(uBottom, 0, uBottom, kTurn), false, unit),
      factory.createCoedge(seam, 0, uvLine(uBottom, kTurn, uTop, kTurn), false, unit),
      factory.createCoedge(upper, 1, uvLine(uTop, kTurn, uTop, 0), false, unit),
      factory.createCoedge(seam, 1, uvLine(uTop, 0, uBottom, 0), false, unit)};
  KvArray<KvMdFace*> faces{
      factory.createFace(bottomPlane, false,
                         KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{bottomCap})},
                         false),
      factory.createFace(topPlane, false,
                         KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{topCap})},
                         false),
      factory.createFace(side, false, KvArray<KvMdLoop*>{factory.createLoop(band)}, false)};
  KvMdShell* shell = factory.createShell(faces);
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// The whole sphere of radius r about the centre, north axis z: latitude u from pole to pole,
// longitude v the full turn from -pi to pi; its one face has no loops and points outwards.
inline std::unique_ptr<KvMdBody> makeSphere(double r, const KvGePoint3d& centre = KvGePoint3d()) {
  constexpr double kPi = std::numbers::pi;
  KvMdTopologyFactory factory;
  auto* surface = new KvGeSphere(r, centre, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -kPi / 2,
                                 kPi / 2, -kPi, kPi);
  KvMdFace* face = factory.createFace(surface, false, KvArray<KvMdLoop*>(), true);
  KvMdShell* shell = factory.createShell(KvArray<KvMdFace*>{face});
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// A ring torus of major radius R and minor radius rho about the z axis through the origin: one
// face whose u is the tube angle and v the angle about the axis, both 0 to 2 pi. Its loop runs
// along two seam circles through the one vertex (R + rho, 0, 0): the outer equator (u = 0) and
// the tube circle in the xz plane (v = 0), each used once forwards and once backwards.
inline std::unique_ptr<KvMdBody> makeTorus(double R, double rho) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  KvMdTopologyFactory factory;
  const KvGePoint3d origin(0, 0, 0);
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  auto* surface = new KvGeTorus(R, rho, origin, z, x, 0.0, kTurn, 0.0, kTurn);
  KvMdVertex* v = factory.createVertex(KvGePoint3d(R + rho, 0, 0));
  const KvGeParamInterval turn(0.0, kTurn);
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* equator =
      factory.createEdge(new KvGeCircArc3d(origin, z, x, R + rho), false, turn, v, v);
  // Starts at (R + rho, 0, 0) and turns up towards +z first, as the tube angle does.
  KvMdEdge* tube =
      factory.createEdge(new KvGeCircArc3d(KvGePoint3d(R, 0, 0), -y, x, rho), false, turn, v, v);
  auto uvLine = [](double u0, double v0_, double u1, double v1_) {
    return new KvGeLineSeg2d(KvGePoint2d(u0, v0_), KvGePoint2d(u1, v1_));
  };
  KvArray<KvMdCoedge*> loop{
      factory.createCoedge(equator, 0, uvLine(0, 0, 0, kTurn), false, unit),
      factory.createCoedge(tube, 0, uvLine(0, kTurn, kTurn, kTurn), false, unit),
      factory.createCoedge(equator, 1, uvLine(kTurn, kTurn, kTurn, 0), false, unit),
      factory.createCoedge(tube, 1, uvLine(kTurn, 0, 0, 0), false, unit)};
  KvArray<KvMdFace*> faces{factory.createFace(
      surface, !surface->hasOuterNormal(), KvArray<KvMdLoop*>{factory.createLoop(loop)}, false)};
  KvMdShell* shell = factory.createShell(faces);
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// A cone of base radius r and height h on the z axis, its base disc at z = 0 and its apex at
// (0, 0, h). The side face is seamless: it wraps around the axis without a seam edge, so its one
// loop, the base circle, runs once around the closed direction and stays open in the parameter
// plane, and the apex has no vertex loop. The side's u runs along the slant from the base (0) to
// the apex (the cone's apexParam), its v is the angle from the x axis. With towardsApex false the side
// face's loop runs the other way round, so its material lies below the base, off the surface.
inline std::unique_ptr<KvMdBody> makeSeamlessCone(double r, double h, bool towardsApex = true) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  KvMdTopologyFactory factory;
  const KvGePoint3d origin(0, 0, 0);
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  const double slant = std::hypot(r, h);
  // A negative sine narrows the cone towards the apex as u grows.
  auto* side = new KvGeCone(h / slant, -r / slant, origin, r, z, x, KvGeParamInterval(0.0, h), 0.0,
                            kTurn);
  KvMdVertex* rim = factory.createVertex(KvGePoint3d(r, 0, 0));
  const KvGeParamInterval turn(0.0, kTurn);
  KvMdEdge* base = factory.createEdge(new KvGeCircArc3d(origin, z, x, r), false, turn, rim, rim);
  KvMdCoedge* disc =
      factory.createCoedge(base, 1, new KvGeCircArc2d(KvGePoint2d(0, 0), r), false, turn);
  const KvGePoint2d from(0, towardsApex ? 0.0 : kTurn), to(0, towardsApex ? kTurn : 0.0);
  KvMdCoedge* rimCoedge = factory.createCoedge(base, towardsApex ? 0 : 1,
                                               new KvGeLineSeg2d(from, to), false,
                                               KvGeParamInterval(0.0, 1.0));
  KvArray<KvMdFace*> faces{
      factory.createFace(new KvGePlane(origin, x, -y), false,
                         KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{disc})},
                         false),
      factory.createFace(side, !side->hasOuterNormal(),
                         KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{rimCoedge})},
                         true)};
  KvMdShell* shell = factory.createShell(faces);
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// Seam-edge, periodic-face and shell steps (task s54seam).

// A sheet of one cylindrical face of radius r and height h on the z axis, from angle 0 to sweep
// (at most a full turn): the side face of makeCylinder cut open. Its loop runs along the bottom
// arc, the end line, the top arc backwards and the start line; with a full turn the two lines are
// one seam edge used twice.
inline std::unique_ptr<KvMdBody> makeCylinderPatch(double r, double h, double sweep) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  const bool full = sweep >= kTurn;
  KvMdTopologyFactory factory;
  const KvGePoint3d origin(0, 0, 0), top(0, 0, h);
  const KvGeVector3d x(1, 0, 0), z(0, 0, 1);
  auto* side = new KvGeCylinder(r, origin, z, x, KvGeParamInterval(0.0, h), 0.0, kTurn);
  const double uTop = h / side->uScale();
  const KvGePoint3d endPoint(r * std::cos(sweep), r * std::sin(sweep), 0.0);
  KvMdVertex* b0 = factory.createVertex(KvGePoint3d(r, 0, 0));
  KvMdVertex* t0 = factory.createVertex(KvGePoint3d(r, 0, h));
  KvMdVertex* b1 = full ? b0 : factory.createVertex(endPoint);
  KvMdVertex* t1 = full ? t0 : factory.createVertex(endPoint + KvGeVector3d(0, 0, h));
  const KvGeParamInterval arc(0.0, sweep), unit(0.0, 1.0);
  KvMdEdge* bottom = factory.createEdge(new KvGeCircArc3d(origin, z, x, r), false, arc, b0, b1);
  KvMdEdge* upper = factory.createEdge(new KvGeCircArc3d(top, z, x, r), false, arc, t0, t1);
  KvMdEdge* start =
      factory.createEdge(new KvGeLineSeg3d(b0->point, t0->point), false, unit, b0, t0);
  KvMdEdge* end =
      full ? start
           : factory.createEdge(new KvGeLineSeg3d(b1->point, t1->point), false, unit, b1, t1);
  auto uvLine = [](double u0, double v0_, double u1, double v1_) {
    return new KvGeLineSeg2d(KvGePoint2d(u0, v0_), KvGePoint2d(u1, v1_));
  };
  KvArray<KvMdCoedge*> band{
      factory.createCoedge(bottom, 0, uvLine(0, 0, 0, sweep), false, unit),
      factory.createCoedge(end, 0, uvLine(0, sweep, uTop, sweep), false, unit),
      factory.createCoedge(upper, 1, uvLine(uTop, sweep, uTop, 0), false, unit),
      factory.createCoedge(start, 1, uvLine(uTop, 0, 0, 0), false, unit)};
  KvMdFace* face = factory.createFace(side, !side->hasOuterNormal(),
                                      KvArray<KvMdLoop*>{factory.createLoop(band)}, false);
  KvMdShell* shell = factory.createShell(KvArray<KvMdFace*>{face});
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// The box a x b x c of makeBox as a sheet: every edge keeps its two coedges in two pairs of one
// coedge each, as a set of faces put together edge to edge holds them. With flipFirst the first
// face is turned over; with a fin, a square face (side c) hangs on the box edge from (a, 0, 0) to
// (a, 0, c), standing out along +x, its other three edges free.
inline std::unique_ptr<KvMdBody> makeBoxSheet(double a, double b, double c, bool flipFirst,
                                              bool fin) {
  KvMdTopologyFactory factory;
  KvMdShell* shell = makeBoxShell(factory, KvGePoint3d(0, 0, 0), a, b, c);
  KvArray<KvMdEdge*> edges = shell->collectEdges();
  for (KvMdEdge* edge : edges) {
    const KvMdCopair pair = edge->copairs[0];
    edge->copairs.clear();
    edge->copairs.pushBack(KvMdCopair{{pair[0], nullptr}});
    edge->copairs.pushBack(KvMdCopair{{nullptr, pair[1]}});
  }
  // Its coedges are alone in their pairs, so each just moves to the pair's other slot.
  if (flipFirst) kvmdReverseFaces(KvArray<KvMdFace*>{shell->faces[0]}, true);
  if (fin) {
    const KvGePoint3d low(a, 0, 0), high(a, 0, c);
    KvMdEdge* hinge = nullptr;
    for (KvMdEdge* edge : edges)
      if ((edge->start->point.isEqualTo(low) && edge->end->point.isEqualTo(high)) ||
          (edge->start->point.isEqualTo(high) && edge->end->point.isEqualTo(low)))
        hinge = edge;
    KvMdVertex* lo = hinge->start->point.isEqualTo(low) ? hinge->start : hinge->end;
    KvMdVertex* hi = hinge->start == lo ? hinge->end : hinge->start;
    KvMdVertex* far0 = factory.createVertex(KvGePoint3d(a + c, 0, 0));
    KvMdVertex* far1 = factory.createVertex(KvGePoint3d(a + c, 0, c));
    auto line = [&](KvMdVertex* from, KvMdVertex* to) {
      return factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false,
                                KvGeParamInterval(0.0, 1.0), from, to);
    };
    KvMdEdge* e1 = line(lo, far0);
    KvMdEdge* e2 = line(far0, far1);
    KvMdEdge* e3 = line(hi, far1);
    auto uvLine = [](double u0, double v0_, double u1, double v1_) {
      return new KvGeLineSeg2d(KvGePoint2d(u0, v0_), KvGePoint2d(u1, v1_));
    };
    const KvGeParamInterval unit(0.0, 1.0);
    // The plane y = 0 with u along +x from the hinge and v along +z: normal -y.
    auto* plane = new KvGePlane(low, KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
    KvArray<KvMdCoedge*> loop{factory.createCoedge(e1, 0, uvLine(0, 0, c, 0), false, unit, 0),
                              factory.createCoedge(e2, 0, uvLine(c, 0, c, c), false, unit, 0),
                              factory.createCoedge(e3, 1, uvLine(c, c, 0, c), false, unit, 0),
                              factory.createCoedge(hinge, hinge->start == hi ? 0 : 1,
                                                   uvLine(0, c, 0, 0), false, unit, 2)};
    factory.addFaceToShell(
        factory.createFace(plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false),
        shell);
  }
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// A face without loops on the torus converted to NURBS, its parameter box set to the
// surface's envelope with the upper end of u moved by the given share of the envelope's length.
inline std::unique_ptr<KvMdBody> makeNurbsTorusFace(double overReach) {
  const KvGeTorus torus(3, 1, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        0.0, 2.0 * std::numbers::pi, 0.0, 2.0 * std::numbers::pi);
  KvMdTopologyFactory factory;
  KvGeSurface* nurbs = kvgeSurfaceToNurbs(&torus, kvgeDefaultTolerance, false);
  KvMdFace* face = factory.createFace(nurbs, false, KvArray<KvMdLoop*>(), false);
  KvGeUvBox envelope;
  nurbs->getEnvelope(envelope);
  const double length = envelope.u.upperBound - envelope.u.lowerBound;
  face->uvBox = envelope;
  face->uvBox.u.set(envelope.u.lowerBound, envelope.u.upperBound + overReach * length);
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
}

// The cylinder of makeCylinder with its side cut into two half faces, angles 0 to pi and pi to
// 2 pi, by two seam lines: the first at angle 0, the second at pi; the rims are cut there too,
// so each of the four arcs is a half circle. Returns the body and the line at pi in pi.
inline std::unique_ptr<KvMdBody> makeCylinderHalves(double r, double h, KvMdEdge** seamAtPi) {
  constexpr double kPi = std::numbers::pi;
  KvMdTopologyFactory factory;
  const KvGePoint3d origin(0, 0, 0), top(0, 0, h);
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  auto* side = new KvGeCylinder(r, origin, z, x, KvGeParamInterval(0.0, h), 0.0, 2 * kPi);
  const double uTop = h / side->uScale();
  KvMdVertex* b0 = factory.createVertex(KvGePoint3d(r, 0, 0));
  KvMdVertex* bPi = factory.createVertex(KvGePoint3d(-r, 0, 0));
  KvMdVertex* t0 = factory.createVertex(KvGePoint3d(r, 0, h));
  KvMdVertex* tPi = factory.createVertex(KvGePoint3d(-r, 0, h));
  auto arc = [&](const KvGePoint3d& centre, double from, KvMdVertex* a, KvMdVertex* b) {
    return factory.createEdge(new KvGeCircArc3d(centre, z, x, r, from, from + kPi), false,
                              KvGeParamInterval(from, from + kPi), a, b);
  };
  KvMdEdge* bottomA = arc(origin, 0.0, b0, bPi);
  KvMdEdge* bottomB = arc(origin, kPi, bPi, b0);
  KvMdEdge* topA = arc(top, 0.0, t0, tPi);
  KvMdEdge* topB = arc(top, kPi, tPi, t0);
  const KvGeParamInterval unit(0.0, 1.0);
  KvMdEdge* line0 =
      factory.createEdge(new KvGeLineSeg3d(b0->point, t0->point), false, unit, b0, t0);
  KvMdEdge* linePi =
      factory.createEdge(new KvGeLineSeg3d(bPi->point, tPi->point), false, unit, bPi, tPi);
  auto uvLine = [](double u0, double v0_, double u1, double v1_) {
    return new KvGeLineSeg2d(KvGePoint2d(u0, v0_), KvGePoint2d(u1, v1_));
  };
  auto uvArc = [&](double from) {
    return new KvGeCircArc2d(KvGePoint2d(0, 0), r, from, from + kPi);
  };
  auto arcCoedge = [&](KvMdEdge* edge, int32_t sideOfEdge, double from) {
    return factory.createCoedge(edge, sideOfEdge, uvArc(from), false,
                                KvGeParamInterval(from, from + kPi));
  };
  // The bottom cap's plane (x, -y) sees the rim's angle negated: against the arcs, B comes first.
  KvMdFace* bottom = factory.createFace(
      new KvGePlane(origin, x, -y), false,
      KvArray<KvMdLoop*>{
          factory.createLoop({arcCoedge(bottomB, 1, 0.0), arcCoedge(bottomA, 1, kPi)})},
      false);
  KvMdFace* upper = factory.createFace(
      new KvGePlane(top, x, y), false,
      KvArray<KvMdLoop*>{factory.createLoop({arcCoedge(topA, 0, 0.0), arcCoedge(topB, 0, kPi)})},
      false);
  KvArray<KvMdCoedge*> first{
      factory.createCoedge(bottomA, 0, uvLine(0, 0, 0, kPi), false, unit),
      factory.createCoedge(linePi, 0, uvLine(0, kPi, uTop, kPi), false, unit),
      factory.createCoedge(topA, 1, uvLine(uTop, kPi, uTop, 0), false, unit),
      factory.createCoedge(line0, 1, uvLine(uTop, 0, 0, 0), false, unit)};
  KvArray<KvMdCoedge*> second{
      factory.createCoedge(bottomB, 0, uvLine(0, kPi, 0, 2 * kPi), false, unit),
      factory.createCoedge(line0, 0, uvLine(0, 2 * kPi, uTop, 2 * kPi), false, unit),
      factory.createCoedge(topB, 1, uvLine(uTop, 2 * kPi, uTop, kPi), false, unit),
      factory.createCoedge(linePi, 1, uvLine(uTop, kPi, 0, kPi), false, unit)};
  const bool turned = !side->hasOuterNormal();
  KvArray<KvMdFace*> faces{
      bottom, upper,
      factory.createFace(side, turned, KvArray<KvMdLoop*>{factory.createLoop(first)}, false),
      factory.createFace(side, turned, KvArray<KvMdLoop*>{factory.createLoop(second)}, false)};
  // The storage lists the shared side surface once per face; it deletes it once.
  factory.storage()->surfaces.pushBack(side);
  if (seamAtPi) *seamAtPi = linePi;
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(factory.createShell(faces))));
}

// --- s54fgrp: planar faces given as point cycles, for the topology merger's face pass ---

// One planar face: its corners in order, counter-clockwise seen from where normal points (the
// order is turned round when it runs the other way), and the key of its plane object: faces of
// one key share one plane, key -1 gives the face a plane of its own.
struct PlanarFaceSpec {
  std::vector<KvGePoint3d> points;
  KvGeVector3d normal;
  int surfaceKey = -1;
};

// Builds shells of planar faces in one factory. Vertices are shared by position and edges by
// their two vertices, across every shell the builder makes; a vertex lying inside a side of a
// face splits that side, so faces meeting in a T share the pieces. Each coedge's parameter curve
// is the segment between its ends in its plane's frame.
struct PlanarShellBuilder {
  struct Frame {
    KvGePlane* plane;
    KvGePoint3d origin;
    KvGeVector3d u, v;
  };
  KvMdTopologyFactory& factory;
  std::map<std::tuple<double, double, double>, KvMdVertex*> vertices;
  std::map<std::pair<int, int>, KvMdEdge*> edges;
  std::map<int, Frame> frames;

  KvMdVertex* vertexAt(const KvGePoint3d& p) {
    KvMdVertex*& v = vertices[{p.x, p.y, p.z}];
    if (!v) v = factory.createVertex(p);
    return v;
  }

  Frame frameFor(const PlanarFaceSpec& spec) {
    if (spec.surfaceKey >= 0) {
      auto found = frames.find(spec.surfaceKey);
      if (found != frames.end()) return found->second;
    }
    const KvGeVector3d n = spec.normal * (1.0 / spec.normal.length());
    KvGeVector3d u = spec.points[1] - spec.points[0];
    u = u - n * u.dotProduct(n);
    u = u * (1.0 / u.length());
    const KvGeVector3d v = n.cross(u);
    Frame frame{new KvGePlane(spec.points[0], u, v), spec.points[0], u, v};
    if (spec.surfaceKey >= 0) frames[spec.surfaceKey] = frame;
    return frame;
  }

  // The cycle with every known vertex inside a side inserted, turned to run round the normal.
  std::vector<KvGePoint3d> cycleOf(const PlanarFaceSpec& spec) const {
    std::vector<KvGePoint3d> cycle;
    const size_t n = spec.points.size();
    for (size_t i = 0; i < n; ++i) {
      const KvGePoint3d& a = spec.points[i];
      const KvGePoint3d& b = spec.points[(i + 1) % n];
      const KvGeVector3d ab = b - a;
      std::vector<std::pair<double, KvGePoint3d>> inside;
      for (const auto& entry : vertices) {
        const KvGePoint3d& p = entry.second->point;
        const double t = (p - a).dotProduct(ab) / ab.dotProduct(ab);
        if (t <= 1e-12 || t >= 1.0 - 1e-12) continue;
        if ((a + ab * t - p).length() < 1e-12) inside.push_back({t, p});
      }
      std::sort(inside.begin(), inside.end(),
                [](const auto& l, const auto& r) { return l.first < r.first; });
      cycle.push_back(a);
      for (const auto& entry : inside)
        cycle.push_back(entry.second);
    }
    KvGeVector3d newell(0, 0, 0);
    for (size_t i = 0; i < cycle.size(); ++i) {
      const KvGePoint3d& p = cycle[i];
      const KvGePoint3d& q = cycle[(i + 1) % cycle.size()];
      newell += KvGeVector3d((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x),
                             (p.x - q.x) * (p.y + q.y));
    }
    if (newell.dotProduct(spec.normal) < 0) std::reverse(cycle.begin(), cycle.end());
    return cycle;
  }

  KvMdFace* face(const PlanarFaceSpec& spec) {
    const Frame frame = frameFor(spec);
    const std::vector<KvGePoint3d> cycle = cycleOf(spec);
    auto uvOf = [&](const KvGePoint3d& p) {
      const KvGeVector3d d = p - frame.origin;
      return KvGePoint2d(d.dotProduct(frame.u), d.dotProduct(frame.v));
    };
    KvArray<KvMdCoedge*> loop;
    for (size_t i = 0; i < cycle.size(); ++i) {
      KvMdVertex* from = vertexAt(cycle[i]);
      KvMdVertex* to = vertexAt(cycle[(i + 1) % cycle.size()]);
      const auto key = std::minmax(from->index, to->index);
      KvMdEdge*& edge = edges[{key.first, key.second}];
      if (!edge)
        edge = factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false,
                                  KvGeParamInterval(0.0, 1.0), from, to);
      const int32_t side = edge->start == from ? 0 : 1;
      loop.pushBack(factory.createCoedge(edge, side,
                                         new KvGeLineSeg2d(uvOf(from->point), uvOf(to->point)),
                                         false, KvGeParamInterval(0.0, 1.0)));
    }
    return factory.createFace(frame.plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)},
                              false);
  }

  // Every vertex of the specs is known before any face is made, so T junctions come out
  // whichever face is listed first.
  KvMdShell* shell(const std::vector<PlanarFaceSpec>& specs) {
    for (const PlanarFaceSpec& spec : specs)
      for (const KvGePoint3d& p : spec.points)
        vertexAt(p);
    KvArray<KvMdFace*> faces;
    for (const PlanarFaceSpec& spec : specs)
      faces.pushBack(face(spec));
    return factory.createShell(faces);
  }
};

// One body, one complex per list of faces.
inline std::unique_ptr<KvMdBody> makePlanarBody(
    const std::vector<std::vector<PlanarFaceSpec>>& lumps) {
  KvMdTopologyFactory factory;
  PlanarShellBuilder builder{factory, {}, {}, {}};
  KvArray<KvMdComplex*> complexes;
  for (const auto& specs : lumps)
    complexes.pushBack(factory.createComplexFromShell(builder.shell(specs)));
  return std::unique_ptr<KvMdBody>(factory.createBody(complexes));
}

// The axis-aligned rectangle between two opposite corners that differ in two coordinates.
inline PlanarFaceSpec axisRectangle(const KvGePoint3d& lo, const KvGePoint3d& hi,
                                    const KvGeVector3d& normal, int surfaceKey = -1) {
  PlanarFaceSpec spec{{}, normal, surfaceKey};
  if (lo.x == hi.x)
    spec.points = {lo, {lo.x, hi.y, lo.z}, hi, {lo.x, lo.y, hi.z}};
  else if (lo.y == hi.y)
    spec.points = {lo, {hi.x, lo.y, lo.z}, hi, {lo.x, lo.y, hi.z}};
  else
    spec.points = {lo, {hi.x, lo.y, lo.z}, hi, {lo.x, hi.y, lo.z}};
  return spec;
}

// The box [0, 2]^3 with every face cut in two: the faces across x along x = 1, the two faces
// across x along z = 1. sharedPlanes: both halves of a side on one plane object.
inline std::unique_ptr<KvMdBody> makeBoxCutInHalves(bool sharedPlanes) {
  auto key = [&](int side) { return sharedPlanes ? side : -1; };
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  std::vector<PlanarFaceSpec> faces;
  for (int half = 0; half < 2; ++half) {
    const double a = half, b = half + 1.0;
    faces.push_back(axisRectangle({a, 0, 0}, {b, 2, 0}, -z, key(0)));
    faces.push_back(axisRectangle({a, 0, 2}, {b, 2, 2}, z, key(1)));
    faces.push_back(axisRectangle({a, 0, 0}, {b, 0, 2}, -y, key(2)));
    faces.push_back(axisRectangle({a, 2, 0}, {b, 2, 2}, y, key(3)));
    faces.push_back(axisRectangle({0, 0, a}, {0, 2, b}, -x, key(4)));
    faces.push_back(axisRectangle({2, 0, a}, {2, 2, b}, x, key(5)));
  }
  return makePlanarBody({faces});
}

// Shell components and their selection: bodies of planar polygon faces.

// One planar face: its outward normal and its loops as corner points, the outer loop first. The
// maker turns the outer loop counter-clockwise about the normal and the inner loops the other
// way, whatever order they are given in. A reversed face lies on a plane whose normal is the
// opposite one.
struct PolygonFace {
  KvGeVector3d normal;
  std::vector<std::vector<KvGePoint3d>> loops;
  bool reversed = false;
};

// A body of one complex whose shells (one list of faces each) are made in the given order:
// vertices at equal points and edges between equal vertex pairs are shared, so faces that meet
// along a side share its edge. Every coedge carries its line in the face's plane.
inline std::unique_ptr<KvMdBody> makePolygonBody(const std::vector<std::vector<PolygonFace>>& shells) {
  KvMdTopologyFactory factory;
  std::vector<KvMdVertex*> vertices;
  auto vertexAt = [&](const KvGePoint3d& p) {
    for (KvMdVertex* v : vertices)
      if (v->point == p) return v;
    vertices.push_back(factory.createVertex(p));
    return vertices.back();
  };
  std::map<std::pair<int32_t, int32_t>, KvMdEdge*> edges;
  KvArray<KvMdShell*> made;
  for (const std::vector<PolygonFace>& shellFaces : shells) {
    KvArray<KvMdFace*> faces;
    for (const PolygonFace& face : shellFaces) {
      const KvGeVector3d n = face.reversed ? -face.normal.unitCopy() : face.normal.unitCopy();
      const KvGePoint3d origin = face.loops.front().front();
      const KvGeVector3d u = (face.loops.front()[1] - origin).unitCopy();
      const KvGeVector3d v = n.cross(u);
      auto uvOf = [&](const KvGePoint3d& p) {
        return KvGePoint2d((p - origin).dotProduct(u), (p - origin).dotProduct(v));
      };
      KvArray<KvMdLoop*> loops;
      for (size_t l = 0; l < face.loops.size(); ++l) {
        std::vector<KvGePoint3d> points = face.loops[l];
        double twiceArea = 0.0;
        for (size_t k = 0; k < points.size(); ++k) {
          const KvGePoint2d a = uvOf(points[k]), b = uvOf(points[(k + 1) % points.size()]);
          twiceArea += a.x * b.y - b.x * a.y;
        }
        if ((twiceArea > 0.0) != ((l == 0) != face.reversed))
          std::reverse(points.begin(), points.end());
        KvArray<KvMdCoedge*> coedges;
        for (size_t k = 0; k < points.size(); ++k) {
          KvMdVertex* from = vertexAt(points[k]);
          KvMdVertex* to = vertexAt(points[(k + 1) % points.size()]);
          KvMdEdge*& edge = edges[std::minmax(from->index, to->index)];
          if (!edge)
            edge = factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false,
                                      KvGeParamInterval(0.0, 1.0), from, to);
          coedges.pushBack(factory.createCoedge(
              edge, edge->start == from ? 0 : 1,
              new KvGeLineSeg2d(uvOf(from->point), uvOf(to->point)), false,
              KvGeParamInterval(0.0, 1.0)));
        }
        loops.pushBack(factory.createLoop(coedges));
      }
      faces.pushBack(
          factory.createFace(new KvGePlane(origin, u, v), face.reversed, loops, false));
    }
    made.pushBack(factory.createShell(faces));
  }
  KvMdComplex* complex = factory.createComplexFromShell(made[0]);
  for (int32_t i = 1; i < made.length(); ++i)
    KvMdTopology::appendChild(made[i], complex);
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(complex));
}

// The axis-aligned box [lo, hi]^3 as six square faces.
inline std::vector<PolygonFace> boxPolygonFaces(const KvGePoint3d& lo, const KvGePoint3d& hi) {
  std::vector<PolygonFace> faces;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int a = (axis + 1) % 3, b = (axis + 2) % 3;
      double normal[3] = {0, 0, 0};
      normal[axis] = side ? 1.0 : -1.0;
      std::vector<KvGePoint3d> loop;
      for (int k = 0; k < 4; ++k) {
        double p[3];
        p[axis] = side ? hi[axis] : lo[axis];
        p[a] = (k == 1 || k == 2) ? hi[a] : lo[a];
        p[b] = (k >= 2) ? hi[b] : lo[b];
        loop.emplace_back(p[0], p[1], p[2]);
      }
      faces.push_back(PolygonFace{KvGeVector3d(normal[0], normal[1], normal[2]), {loop}});
    }
  return faces;
}

// Result assembly (merging the kept components): bodies bounded by planar polygons, and the
// boxes [0, 2]^3 and [1, 3]^3 already cut where each meets the other.

// A solid whose faces are the given polygons, each listed counter-clockwise seen from outside
// with a convex corner first; edges join equal points and are shared by the faces that meet
// there. Every polygon is one face on its own plane with line parameter-space curves.
inline std::unique_ptr<KvMdBody> makePlanarPolyhedron(
    const std::vector<std::vector<KvGePoint3d>>& polygons) {
  KvMdTopologyFactory factory;
  std::map<std::tuple<double, double, double>, KvMdVertex*> vertices;
  const auto vertexAt = [&](const KvGePoint3d& p) {
    KvMdVertex*& v = vertices[{p.x, p.y, p.z}];
    if (!v) v = factory.createVertex(p);
    return v;
  };
  std::map<std::pair<KvMdVertex*, KvMdVertex*>, KvMdEdge*> edges;
  KvArray<KvMdFace*> faces;
  for (const std::vector<KvGePoint3d>& polygon : polygons) {
    const KvGePoint3d& p0 = polygon[0];
    const KvGeVector3d u = (polygon[1] - p0).unitCopy();
    const KvGeVector3d normal = (polygon[1] - p0).cross(polygon[2] - p0).unitCopy();
    const KvGeVector3d v = normal.cross(u);
    const auto uvOf = [&](const KvGePoint3d& p) {
      return KvGePoint2d((p - p0).dotProduct(u), (p - p0).dotProduct(v));
    };
    KvArray<KvMdCoedge*> loop;
    const size_t n = polygon.size();
    for (size_t k = 0; k < n; ++k) {
      KvMdVertex* from = vertexAt(polygon[k]);
      KvMdVertex* to = vertexAt(polygon[(k + 1) % n]);
      KvMdEdge*& edge = edges[std::minmax(from, to)];
      if (!edge)
        edge = factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false,
                                  KvGeParamInterval(0.0, 1.0), from, to);
      loop.pushBack(factory.createCoedge(edge, edge->start == from ? 0 : 1,
                                         new KvGeLineSeg2d(uvOf(from->point), uvOf(to->point)),
                                         false, KvGeParamInterval(0.0, 1.0)));
    }
    faces.pushBack(factory.createFace(new KvGePlane(p0, u, v), false,
                                      KvArray<KvMdLoop*>{factory.createLoop(loop)}, false));
  }
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(factory.createShell(faces))));
}

// The box [0, 2]^3 with its faces x = 2, y = 2 and z = 2 each cut into the square over [1, 2]^2
// and the L around it, and its edges along those faces cut at 1: as the boolean with [1, 3]^3
// splits it. With mirrored, the box [1, 3]^3 split by [0, 2]^3 (every point p taken to 3 - p).
inline std::unique_ptr<KvMdBody> makeCornerCutBox(bool mirrored) {
  std::vector<std::vector<KvGePoint3d>> polygons;
  // On the plane where coordinate 'a' is 'at', with (b, c) the two others taken in the order
  // that makes the listed corners counter-clockwise seen from outside.
  const auto face = [&](int a, double at, const std::vector<std::pair<double, double>>& bc) {
    std::vector<KvGePoint3d> polygon;
    for (const auto& [b, c] : bc) {
      double xyz[3];
      xyz[a] = at;
      xyz[(a + 1) % 3] = b;
      xyz[(a + 2) % 3] = c;
      polygon.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
    polygons.push_back(polygon);
  };
  for (int a = 0; a < 3; ++a) {
    // The side at 0 seen from outside runs the other way round.
    face(a, 0.0, {{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    face(a, 2.0, {{1, 1}, {2, 1}, {2, 2}, {1, 2}});
    face(a, 2.0, {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
  }
  if (mirrored)
    for (std::vector<KvGePoint3d>& polygon : polygons) {
      for (KvGePoint3d& p : polygon)
        p = KvGePoint3d(3 - p.x, 3 - p.y, 3 - p.z);
      // A point reflection turns every face inside out: the corners go the other way round,
      // the first one kept first.
      std::reverse(polygon.begin() + 1, polygon.end());
    }
  return makePlanarPolyhedron(polygons);
}

// --- s54sheet: sheets for the booleans of sheet bodies ---

// A rectangular sheet: the one planar face with corner p0 spanned by the perpendicular vectors du
// and dv, pointing along du x dv. Its four edges are lamina edges, each used by one coedge.
inline std::unique_ptr<KvMdBody> makeRectangleSheet(const KvGePoint3d& p0, const KvGeVector3d& du,
                                                    const KvGeVector3d& dv) {
  KvMdTopologyFactory factory;
  const double lu = du.length();
  const double lv = dv.length();
  KvMdVertex* corners[4] = {factory.createVertex(p0), factory.createVertex(p0 + du),
                            factory.createVertex(p0 + du + dv), factory.createVertex(p0 + dv)};
  const KvGePoint2d uv[4] = {KvGePoint2d(0, 0), KvGePoint2d(lu, 0), KvGePoint2d(lu, lv),
                             KvGePoint2d(0, lv)};
  KvArray<KvMdCoedge*> loop;
  for (int k = 0; k < 4; ++k) {
    KvMdVertex* from = corners[k];
    KvMdVertex* to = corners[(k + 1) % 4];
    KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false,
                                        KvGeParamInterval(0.0, 1.0), from, to);
    loop.pushBack(factory.createCoedge(edge, 0, new KvGeLineSeg2d(uv[k], uv[(k + 1) % 4]), false,
                                       KvGeParamInterval(0.0, 1.0)));
  }
  auto* plane = new KvGePlane(p0, du * (1.0 / lu), dv * (1.0 / lv));
  KvMdFace* face =
      factory.createFace(plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false);
  KvMdShell* shell = factory.createShell(KvArray<KvMdFace*>{face});
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

// The sheet [x0, x0 + a] x [y0, y0 + b] in the plane z, pointing along +z.
inline std::unique_ptr<KvMdBody> makeSquareSheet(double x0, double y0, double a, double b,
                                                 double z = 0.0) {
  return makeRectangleSheet(KvGePoint3d(x0, y0, z), KvGeVector3d(a, 0, 0), KvGeVector3d(0, b, 0));
}

// --- s55plane: a torus without seams ---

// The ring torus of makeTorus (major radius R, minor radius rho about the z axis, u the tube
// angle and v the angle about the axis, both 0 to 2 pi) as one seamless face without loops: it
// wraps around both closed directions and has no edge at all, as the whole sphere of makeSphere.
inline std::unique_ptr<KvMdBody> makeSeamlessTorus(double R, double rho) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  KvMdTopologyFactory factory;
  auto* surface = new KvGeTorus(R, rho, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                KvGeVector3d(1, 0, 0), 0.0, kTurn, 0.0, kTurn);
  KvMdFace* face =
      factory.createFace(surface, !surface->hasOuterNormal(), KvArray<KvMdLoop*>(), true);
  KvMdShell* shell = factory.createShell(KvArray<KvMdFace*>{face});
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

}  // namespace kvmdtest

#endif  // KV_MD_TEST_BODIES_H
