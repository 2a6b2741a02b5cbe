// Modeller bodies read through the B-rep access interfaces: the cyclic steps, the curves and
// surfaces the adaptors hand out, the attributes they report, what they refuse, and a box and a
// cylinder copied by the filler into the solid-model builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisColors.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "KvBaseMaterialAndColorHelper.h"
#include "KvBrTraverser.h"
#include "KvBrepAccessWalk.h"
#include "KvBrepBuilderFiller.h"
#include "KvBrepBuilderHandle.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBrAdaptors.h"
#include "KvMdBrepBuilderHelpers.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvRxVoidStore.h"
#include "MdBrepBuilder.h"

namespace {

// The code a call raised, the plain code of a bare error or the one a message wraps; eOk when
// nothing was raised.
KvResult adpCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
  }
  return eOk;
}

// Every step of a walk from start until it comes back, bounded.
template <class Owner, class Interface>
std::vector<Interface*> adpWalk(const Owner& owner,
                                Interface* (Owner::*step)(Interface*, Interface*&) const,
                                Interface* start) {
  std::vector<Interface*> seen;
  Interface* current = nullptr;
  for (int32_t n = 0; n < 1000; ++n) {
    Interface* next = (owner.*step)(start, current);
    EXPECT_EQ(next, current);
    seen.push_back(next);
    if (next == start) break;
  }
  return seen;
}

const KvGePoint3d kAdpSquare[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 2, 0),
                                   KvGePoint3d(0, 2, 0)};

// A square sheet on the plane z = 0 (u = x, v = y) whose loop runs 0-1-2-3. The edge from
// corner 0 to corner 1 is made as asked: its curve starts at corner 0 or 1 and is an infinite
// line or a segment, the edge may be reversed, and its coedge (which runs from corner 0 to 1)
// may have its parameter curve reversed. The other edges are plain segments.
struct AdpSheetSpec {
  bool curveFromFirst = true;
  bool edgeReversed = false;
  bool coedgeReversed = false;
  bool infiniteLine = false;
};

struct AdpSheet {
  std::unique_ptr<KvMdBody> body;
  KvMdVertex* corners[4] = {};
  KvMdEdge* edge = nullptr;
  KvMdCoedge* coedge = nullptr;
  KvMdLoop* loop = nullptr;
  KvMdFace* face = nullptr;
};

AdpSheet adpMakeSheet(const AdpSheetSpec& spec) {
  KvMdTopologyFactory factory;
  AdpSheet s;
  for (int i = 0; i < 4; ++i)
    s.corners[i] = factory.createVertex(kAdpSquare[i]);
  const KvGePoint3d& a = kAdpSquare[spec.curveFromFirst ? 0 : 1];
  const KvGePoint3d& b = kAdpSquare[spec.curveFromFirst ? 1 : 0];
  KvGeCurve3d* curve = spec.infiniteLine ? static_cast<KvGeCurve3d*>(new KvGeLine3d(a, b - a))
                                         : new KvGeLineSeg3d(a, b);
  // The edge starts where its direction does: at the curve's lower end unless reversed.
  const bool startsAtFirst = spec.curveFromFirst != spec.edgeReversed;
  KvMdVertex* start = s.corners[startsAtFirst ? 0 : 1];
  KvMdVertex* end = s.corners[startsAtFirst ? 1 : 0];
  s.edge = factory.createEdge(curve, spec.edgeReversed, KvGeParamInterval(0.0, 1.0), start, end);
  const KvGePoint2d uv0(kAdpSquare[0].x, kAdpSquare[0].y), uv1(kAdpSquare[1].x, kAdpSquare[1].y);
  s.coedge = factory.createCoedge(
      s.edge, startsAtFirst ? 0 : 1,
      spec.coedgeReversed ? new KvGeLineSeg2d(uv1, uv0) : new KvGeLineSeg2d(uv0, uv1),
      spec.coedgeReversed, KvGeParamInterval(0.0, 1.0));
  KvArray<KvMdCoedge*> coedges{s.coedge};
  for (int k = 1; k < 4; ++k) {
    KvMdVertex* from = s.corners[k];
    KvMdVertex* to = s.corners[(k + 1) % 4];
    KvMdEdge* e = factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false,
                                     KvGeParamInterval(0.0, 1.0), from, to);
    coedges.pushBack(
        factory.createCoedge(e, 0,
                             new KvGeLineSeg2d(KvGePoint2d(from->point.x, from->point.y),
                                               KvGePoint2d(to->point.x, to->point.y)),
                             false, KvGeParamInterval(0.0, 1.0)));
  }
  s.loop = factory.createLoop(coedges);
  s.face = factory.createFace(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
      KvArray<KvMdLoop*>{s.loop}, false);
  s.body.reset(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{s.face}))));
  return s;
}

KvGePoint3d adpStartOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  KvGePoint3d start, end;
  curve.getInterval(interval, start, end);
  return start;
}

KvGePoint3d adpEndOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  KvGePoint3d start, end;
  curve.getInterval(interval, start, end);
  return end;
}

// A face adaptor of no modeller body.
class AdpForeignFace final : public KvIBrFace {
 public:
  bool fillNurbSurface(KvGeNurbSurface&) const override { return false; }
  KvGeSurface* createSurface() const override { return nullptr; }
  bool getSurfaceKind(KvGeEntityKind&) const override { return false; }
  bool isSameSenseAsSurface() const override { return true; }
  KvIBrShell* owningShell() const override { return nullptr; }
  KvIBrLoop* stepLoop(KvIBrLoop* start, KvIBrLoop*& current) const override {
    return current = start;
  }
};

}  // namespace

// Walks of the handles' traversers reach every element the body's own collectors list.
TEST(KvMdBrAdaptors, TraversersReachEveryElementOfBoxAndCylinder) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KvMdBody>()> make;
  };
  const Case cases[] = {{"box", [] { return kvmdtest::makeBox(2, 3, 4); }},
                        {"cylinder", [] { return kvmdtest::makeCylinder(1.5, 2); }},
                        {"torus", [] { return kvmdtest::makeTorus(3, 1); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvMdBody> body = c.make();
    KvBrBrep brep;
    brep.setImplementation(&body->brFile);
    const kvbrepwalk::Counts walked = kvbrepwalk::walkHandles(brep, 10000);
    kvbrepwalk::Counts expected;
    expected.complexes = body->complexes.length();
    expected.shells = body->collectShells().length();
    expected.faces = expected.shellFaces = body->collectFaces().length();
    expected.loops = body->collectLoops().length();
    expected.coedges = body->collectCoedges().length();
    expected.edges = body->collectEdges().length();
    expected.vertices = body->collectVertices().length();
    // Every coedge lies around its edge once; a loop's vertices are those of its coedges' edges.
    expected.edgeCoedges = expected.coedges;
    for (const KvMdLoop* loop : body->collectLoops()) {
      std::set<const KvMdVertex*> distinct;
      for (const KvMdCoedge* ce : loop->coedges)
        distinct.insert({ce->edge->start, ce->edge->end});
      expected.loopVertices += int64_t(distinct.size());
    }
    EXPECT_EQ(walked, expected) << kvbrepwalk::describe(walked);
  }
}

TEST(KvMdBrAdaptors, LoopWalkFromTheSecondCoedgeComesRoundToIt) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  const KvMdLoop* loop = box->collectLoops()[0];
  ASSERT_EQ(loop->coedges.length(), 4);
  KvIBrCoedge* second = &loop->coedges[1]->brAdaptor;
  const std::vector<KvIBrCoedge*> steps =
      adpWalk(static_cast<const KvIBrLoop&>(loop->brAdaptor), &KvIBrLoop::stepCoedge, second);
  const std::vector<KvIBrCoedge*> expected = {&loop->coedges[2]->brAdaptor,
                                              &loop->coedges[3]->brAdaptor,
                                              &loop->coedges[0]->brAdaptor, second};
  EXPECT_EQ(steps, expected);
  // A null start gives the first coedge.
  KvIBrCoedge* current = nullptr;
  EXPECT_EQ(loop->brAdaptor.stepCoedge(nullptr, current), &loop->coedges[0]->brAdaptor);
  // A current element is stepped from: the one after the third is the fourth.
  current = &loop->coedges[2]->brAdaptor;
  EXPECT_EQ(loop->brAdaptor.stepCoedge(second, current), &loop->coedges[3]->brAdaptor);
}

TEST(KvMdBrAdaptors, UnlinkedFaceIsSkippedByFileAndShellWalks) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  KvMdShell* shell = box->collectShells()[0];
  KvMdFace* gone = shell->faces[2];
  ASSERT_TRUE(gone->brAdaptor.isValid());
  kvmdUnlinkTopology(gone, kMdUnlinkOwnUp | kMdUnlinkUpToIt);
  ASSERT_EQ(box->storageRef().faces.length(), 6);
  EXPECT_FALSE(gone->brAdaptor.isValid());
  std::set<KvIBrFace*> kept;
  for (KvMdFace* f : shell->faces)
    kept.insert(&f->brAdaptor);
  ASSERT_EQ(kept.size(), 5u);
  for (const KvIBrEntity* owner :
       std::initializer_list<const KvIBrEntity*>{&box->brFile, &shell->brAdaptor}) {
    KvIBrFace* first = nullptr;
    std::vector<KvIBrFace*> steps;
    if (owner == &box->brFile) {
      KvIBrFace* current = nullptr;
      first = box->brFile.stepFace(nullptr, current);
      steps = adpWalk(static_cast<const KvIBrFile&>(box->brFile), &KvIBrFile::stepFace, first);
    } else {
      KvIBrFace* current = nullptr;
      first = shell->brAdaptor.stepFace(nullptr, current);
      steps =
          adpWalk(static_cast<const KvIBrShell&>(shell->brAdaptor), &KvIBrShell::stepFace, first);
    }
    EXPECT_EQ(std::set<KvIBrFace*>(steps.begin(), steps.end()), kept);
    EXPECT_EQ(steps.size(), kept.size());
  }
}

TEST(KvMdBrAdaptors, PartnersOfAnEdgeComeRoundAndALaminaCoedgeIsItsOwn) {
  AdpSheet sheet = adpMakeSheet({});
  KvIBrCoedge* lone = &sheet.coedge->brAdaptor;
  KvIBrCoedge* current = nullptr;
  lone->stepPartner(lone, current);
  EXPECT_EQ(current, lone);
  // Both coedges of a box edge: the partner, then back to the start.
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  const KvMdEdge* edge = box->collectEdges()[0];
  const KvArray<KvMdCoedge*> around = edge->collectCoedges();
  ASSERT_EQ(around.length(), 2);
  KvIBrCoedge* a = &around[0]->brAdaptor;
  current = nullptr;
  a->stepPartner(a, current);
  EXPECT_EQ(current, &around[1]->brAdaptor);
  a->stepPartner(a, current);
  EXPECT_EQ(current, a);
  // A coedge without an edge answers its start.
  KvMdTopologyFactory factory;
  KvMdEdge* free =
      factory.createEdge(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)), false,
                         KvGeParamInterval(0.0, 1.0), factory.createVertex(KvGePoint3d(0, 0, 0)),
                         factory.createVertex(KvGePoint3d(1, 0, 0)));
  KvMdCoedge* orphan = factory.createCoedgeDefault(free, 0, -1);
  orphan->edge = nullptr;
  current = a;
  orphan->brAdaptor.stepPartner(lone, current);
  EXPECT_EQ(current, lone);
}

// The coedge of the sheet runs from corner 0 to corner 1, whatever way its edge and curves run:
// the edge curve handed out for it must start at corner 0 and its parameter curve at (0, 0).
TEST(KvMdBrAdaptors, CoedgeCurvesRunWithTheCoedge) {
  for (int bits = 0; bits < 16; ++bits) {
    const AdpSheetSpec spec{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    SCOPED_TRACE("curve from first " + std::to_string(spec.curveFromFirst) + ", edge reversed " +
                 std::to_string(spec.edgeReversed) + ", coedge reversed " +
                 std::to_string(spec.coedgeReversed) + ", line " +
                 std::to_string(spec.infiniteLine));
    AdpSheet sheet = adpMakeSheet(spec);
    const KvIBrLoop& loop = sheet.loop->brAdaptor;
    const KvIBrCoedge* coedge = &sheet.coedge->brAdaptor;
    std::unique_ptr<KvGeCurve3d> along(loop.createEdgeCurve(coedge));
    ASSERT_NE(along, nullptr);
    EXPECT_LE(adpStartOf(*along).distanceTo(kAdpSquare[0]), 1e-12);
    EXPECT_LE(adpEndOf(*along).distanceTo(kAdpSquare[1]), 1e-12);
    std::unique_ptr<KvGeCurve2d> uv(loop.createParamCurve(coedge));
    ASSERT_NE(uv, nullptr);
    KvGeParamInterval range;
    uv->getInterval(range);
    EXPECT_LE(uv->evalPoint(range.lowerBound).distanceTo(KvGePoint2d(0, 0)), 1e-12);
    EXPECT_LE(uv->evalPoint(range.upperBound).distanceTo(KvGePoint2d(2, 0)), 1e-12);
    // The filler's rule: the coedge runs against the edge curve when the senses differ.
    const KvIBrEdge& edge = sheet.edge->brAdaptor;
    std::unique_ptr<KvGeCurve3d> own(edge.createCurve());
    ASSERT_NE(own, nullptr);
    const bool against = edge.isSameSenseAsCurve() != loop.isCoedgeSameSense(coedge);
    EXPECT_LE(adpStartOf(*own).distanceTo(kAdpSquare[against ? 1 : 0]), 1e-12);
  }
}

TEST(KvMdBrAdaptors, EdgeCurveOfAnInfiniteLineIsTheSegmentOverTheDomain) {
  AdpSheet sheet = adpMakeSheet({true, false, false, true});
  KvMdEdge* edge = sheet.edge;
  const KvIBrEdge& adaptor = edge->brAdaptor;
  EXPECT_EQ(adaptor.curveKind(), kLine3d);
  struct Case {
    KvGeParamInterval domain;
    KvResult code;
  };
  const KvGeParamInterval openAbove(true, -0.5);
  const Case cases[] = {{KvGeParamInterval(-0.5, 1.5), eOk},
                        {KvGeParamInterval(0.25, 0.75), eOk},
                        {openAbove, eAmbiguousOutput},
                        {KvGeParamInterval(), eAmbiguousOutput}};
  for (const Case& c : cases) {
    edge->domain = c.domain;
    KvGeCurve3d* made = reinterpret_cast<KvGeCurve3d*>(uintptr_t(1));
    ASSERT_EQ(adaptor.getCurve(made), c.code);
    std::unique_ptr<KvGeCurve3d> curve(made);
    if (c.code != eOk) {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(adaptor.createCurve(), nullptr);
      continue;
    }
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->kind(), kLineSeg3d);
    // The line runs from corner 0 along x with unit parameter per 2 units of length.
    const KvGePoint3d lower(2 * c.domain.lowerBound, 0, 0), upper(2 * c.domain.upperBound, 0, 0);
    EXPECT_LE(adpStartOf(*curve).distanceTo(lower), 1e-12);
    EXPECT_LE(adpEndOf(*curve).distanceTo(upper), 1e-12);
  }
  edge->curve3d = nullptr;
  KvGeCurve3d* none = nullptr;
  EXPECT_EQ(adaptor.getCurve(none), eDegenerateGeometry);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(adaptor.curveKind(), kExternalCurve3d);
}

TEST(KvMdBrAdaptors, CreateSurfaceBoundsAPlaneByTheFace) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 4);
  for (KvMdFace* face : box->collectFaces()) {
    KvGeUvBox faceBox;
    face->surface->getEnvelope(faceBox);
    ASSERT_FALSE(faceBox.isBounded());
    // The fixture's parameters are lengths along the face's two sides from its first corner.
    KvGeExtents2d sides;
    for (const KvMdCoedge* ce : face->loops[0]->coedges)
      for (const KvMdVertex* v : {ce->edge->start, ce->edge->end}) {
        const KvGePoint2d uv = face->surface->paramOf(v->point);
        sides.addPoints(std::span<const KvGePoint2d>(&uv, 1));
      }
    std::unique_ptr<KvGeSurface> bounded(face->brAdaptor.createSurface());
    ASSERT_NE(bounded, nullptr);
    KvGeUvBox envelope;
    bounded->getEnvelope(envelope);
    ASSERT_TRUE(envelope.isBounded());
    EXPECT_NEAR(envelope.u.lowerBound, sides.minPoint.x, 1e-9);
    EXPECT_NEAR(envelope.u.upperBound, sides.maxPoint.x, 1e-9);
    EXPECT_NEAR(envelope.v.lowerBound, sides.minPoint.y, 1e-9);
    EXPECT_NEAR(envelope.v.upperBound, sides.maxPoint.y, 1e-9);
    // Without every parameter curve the face's box in space bounds it, with a small margin.
    face->loops[0]->coedges[0]->curve2d = nullptr;
    std::unique_ptr<KvGeSurface> fromSpace(face->brAdaptor.createSurface());
    ASSERT_NE(fromSpace, nullptr);
    fromSpace->getEnvelope(envelope);
    ASSERT_TRUE(envelope.isBounded());
    const double du = sides.maxPoint.x - sides.minPoint.x;
    const double dv = sides.maxPoint.y - sides.minPoint.y;
    EXPECT_LE(envelope.u.lowerBound, sides.minPoint.x + 1e-9);
    EXPECT_GE(envelope.u.lowerBound, sides.minPoint.x - 0.05 * du);
    EXPECT_GE(envelope.u.upperBound, sides.maxPoint.x - 1e-9);
    EXPECT_LE(envelope.u.upperBound, sides.maxPoint.x + 0.05 * du);
    EXPECT_LE(envelope.v.lowerBound, sides.minPoint.y + 1e-9);
    EXPECT_GE(envelope.v.upperBound, sides.maxPoint.y - 1e-9);
    EXPECT_LE(envelope.v.upperBound, sides.maxPoint.y + 0.05 * dv);
    // The face keeps its own surface unbounded.
    face->surface->getEnvelope(faceBox);
    EXPECT_FALSE(faceBox.isBounded());
  }
  KvMdFace* bare = box->collectFaces()[0];
  bare->surface = nullptr;
  EXPECT_EQ(bare->brAdaptor.createSurface(), nullptr);
  KvGeEntityKind kind = kPlane;
  EXPECT_FALSE(bare->brAdaptor.getSurfaceKind(kind));
}

// NURBS forms: the surface keeps the face's parameters, an edge's NURBS curve is limited to its
// domain, and both curves of a coedge run with the coedge; a period shift moves the parameter
// curve by whole periods.
TEST(KvMdBrAdaptors, NurbsFormsKeepParametersDomainsAndDirections) {
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2, 3);
  KvMdFace* side = nullptr;
  for (KvMdFace* f : cylinder->collectFaces())
    if (f->surface->kind() != kPlane) side = f;
  ASSERT_NE(side, nullptr);
  KvGeNurbSurface nurbs;
  ASSERT_TRUE(side->brAdaptor.fillNurbSurface(nurbs));
  KvGeUvBox envelope;
  side->surface->getEnvelope(envelope);
  for (double fu : {0.0, 0.3, 1.0})
    for (double fv : {0.0, 0.45, 0.9}) {
      const KvGePoint2d uv(
          envelope.u.lowerBound + fu * (envelope.u.upperBound - envelope.u.lowerBound),
          envelope.v.lowerBound + fv * (envelope.v.upperBound - envelope.v.lowerBound));
      EXPECT_LE(nurbs.evalPoint(uv).distanceTo(side->surface->evalPoint(uv)), 1e-6);
    }
  // An unbounded plane of a box face is converted over the face.
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 4);
  for (const KvMdFace* f : box->collectFaces()) {
    KvGeNurbSurface plane;
    ASSERT_TRUE(f->brAdaptor.fillNurbSurface(plane));
    for (const KvMdVertex* v : f->collectVertices())
      EXPECT_LE(plane.evalPoint(f->surface->paramOf(v->point)).distanceTo(v->point), 1e-9);
  }
  // A period shift of one turn in v moves the parameter curve by 2 pi.
  KvMdCoedge* band = side->loops[0]->coedges[0];
  std::unique_ptr<KvGeCurve2d> plain(side->loops[0]->brAdaptor.createParamCurve(&band->brAdaptor));
  band->periodShiftV = 1;
  std::unique_ptr<KvGeCurve2d> shifted(
      side->loops[0]->brAdaptor.createParamCurve(&band->brAdaptor));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(shifted, nullptr);
  for (double t : {0.0, 0.5, 1.0}) {
    const KvGePoint2d p = plain->evalPoint(t), q = shifted->evalPoint(t);
    EXPECT_NEAR(q.x - p.x, 0.0, 1e-12);
    EXPECT_NEAR(q.y - p.y, 2.0 * std::numbers::pi, 1e-12);
  }

  for (const bool reversedCoedge : {false, true}) {
    SCOPED_TRACE(reversedCoedge ? "coedge reversed" : "coedge not reversed");
    // The curve starts at corner 1, so the coedge from corner 0 runs against it.
    AdpSheet sheet = adpMakeSheet({false, false, reversedCoedge, false});
    KvMdCoedge* c = sheet.coedge;
    std::unique_ptr<KvGeNurbCurve2d> owned2d(
        kvgeCurve2dToNurbs(c->curve2d, kvgeDefaultTolerance, true));
    std::unique_ptr<KvGeNurbCurve3d> owned3d(
        kvgeCurveToNurbs(sheet.edge->curve3d, kvgeDefaultTolerance, true));
    ASSERT_NE(owned2d, nullptr);
    ASSERT_NE(owned3d, nullptr);
    c->curve2d = owned2d.get();
    sheet.edge->curve3d = owned3d.get();
    const KvIBrLoop& loop = sheet.loop->brAdaptor;
    KvGeNurbCurve2d uv;
    ASSERT_TRUE(loop.fillParamNurbCurve(&c->brAdaptor, uv));
    KvGeParamInterval range;
    uv.getInterval(range);
    EXPECT_LE(uv.evalPoint(range.lowerBound).distanceTo(KvGePoint2d(0, 0)), 1e-12);
    EXPECT_LE(uv.evalPoint(range.upperBound).distanceTo(KvGePoint2d(2, 0)), 1e-12);
    KvGeNurbCurve3d along;
    ASSERT_TRUE(loop.fillEdgeNurbCurve(&c->brAdaptor, along));
    EXPECT_LE(adpStartOf(along).distanceTo(kAdpSquare[0]), 1e-12);
    EXPECT_LE(adpEndOf(along).distanceTo(kAdpSquare[1]), 1e-12);
    // The edge's own NURBS curve, over the middle half of its domain, runs from corner 1.
    sheet.edge->domain = KvGeParamInterval(0.25, 0.75);
    KvGeNurbCurve3d own;
    ASSERT_TRUE(sheet.edge->brAdaptor.fillNurbCurve(own));
    own.getInterval(range);
    EXPECT_NEAR(range.lowerBound, 0.25, 1e-12);
    EXPECT_NEAR(range.upperBound, 0.75, 1e-12);
    EXPECT_LE(adpStartOf(own).distanceTo(KvGePoint3d(1.5, 0, 0)), 1e-12);
    EXPECT_LE(adpEndOf(own).distanceTo(KvGePoint3d(0.5, 0, 0)), 1e-12);
    sheet.edge->curve3d = nullptr;
    c->curve2d = nullptr;
    EXPECT_FALSE(sheet.edge->brAdaptor.fillNurbCurve(own));
    EXPECT_FALSE(loop.fillParamNurbCurve(&c->brAdaptor, uv));
    EXPECT_EQ(loop.createParamCurve(&c->brAdaptor), nullptr);
    EXPECT_EQ(loop.createEdgeCurve(&c->brAdaptor), nullptr);
  }
  // Curves of other kinds give no NURBS form.
  AdpSheet plainSheet = adpMakeSheet({});
  KvGeNurbCurve3d none3d;
  KvGeNurbCurve2d none2d;
  EXPECT_FALSE(plainSheet.edge->brAdaptor.fillNurbCurve(none3d));
  EXPECT_FALSE(
      plainSheet.loop->brAdaptor.fillParamNurbCurve(&plainSheet.coedge->brAdaptor, none2d));
}

TEST(KvMdBrAdaptors, VertexParametersAndLoopsAroundIt) {
  std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2, 3);
  const KvMdFace* side = nullptr;
  for (const KvMdFace* f : cylinder->collectFaces())
    if (f->surface->kind() != kPlane) side = f;
  ASSERT_NE(side, nullptr);
  const KvMdLoop* band = side->loops[0];
  for (const KvMdVertex* v : band->collectVertices()) {
    KvGePoint2d uv;
    ASSERT_TRUE(v->brAdaptor.getParamInLoop(uv, &band->brAdaptor));
    const KvGePoint3d back = side->surface->evalPoint(uv);
    EXPECT_LE(back.distanceTo(v->point), 1e-9);
    // Each vertex of the cylinder lies on one cap and on the side band.
    KvIBrLoop* current = nullptr;
    KvIBrLoop* first = v->brAdaptor.stepLoop(nullptr, current);
    ASSERT_NE(first, nullptr);
    const std::vector<KvIBrLoop*> loops =
        adpWalk(static_cast<const KvIBrVertex&>(v->brAdaptor), &KvIBrVertex::stepLoop, first);
    EXPECT_EQ(loops.size(), 2u);
    EXPECT_EQ(std::count(loops.begin(), loops.end(), &band->brAdaptor), 1);
  }
  KvGePoint2d uv;
  KvMdLoop orphanLoop;
  EXPECT_FALSE(band->collectVertices()[0]->brAdaptor.getParamInLoop(uv, &orphanLoop.brAdaptor));
}

TEST(KvMdBrAdaptors, ForeignAndMisplacedAdaptorsAreRefused) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  std::unique_ptr<KvMdBody> other = kvmdtest::makeBox(1, 1, 1);
  const KvMdShell* shell = box->collectShells()[0];
  AdpForeignFace foreign;
  KvIBrFace* strangerFace = &other->collectFaces()[0]->brAdaptor;
  KvIBrFace* ownFace = &shell->faces[0]->brAdaptor;
  KvIBrEntity* aLoop = &shell->faces[0]->loops[0]->brAdaptor;
  struct Case {
    const char* name;
    std::function<void()> call;
    KvResult code;
  };
  const Case cases[] = {
      {"foreign start",
       [&] {
         KvIBrFace* c = nullptr;
         shell->brAdaptor.stepFace(&foreign, c);
       },
       eBadObjType},
      {"start of another body",
       [&] {
         KvIBrFace* c = nullptr;
         shell->brAdaptor.stepFace(strangerFace, c);
       },
       eInvalidInput},
      {"current of another body",
       [&] {
         KvIBrFace* c = strangerFace;
         shell->brAdaptor.stepFace(ownFace, c);
       },
       eInvalidInput},
      {"current of another class",
       [&] {
         KvIBrFace* c = &foreign;
         box->brFile.stepFace(ownFace, c);
       },
       eInvalidInput},
      {"loop adaptor for a coedge",
       [&] {
         (void)shell->faces[0]->loops[0]->brAdaptor.createParamCurve(
             reinterpret_cast<KvIBrCoedge*>(aLoop));
       },
       eBadObjType},
      {"subentity lookup", [&] { (void)box->brFile.entityOfSubentId(1, 1); }, eNotImplementedYet},
  };
  for (const Case& c : cases)
    EXPECT_EQ(adpCodeOf(c.call), c.code) << c.name;
  // The subentity lookup raises an engine error, which the handles pass on.
  bool raisedError = false;
  try {
    (void)box->brFile.entityOfSubentId(2, 1);
  } catch (const KvError&) {
    raisedError = true;
  } catch (...) {
  }
  EXPECT_TRUE(raisedError);
}

TEST(KvMdBrAdaptors, OwnersIdsAndTheFileOfEveryElement) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  int32_t id = 0;
  ASSERT_EQ(box->brFile.getId(id), eOk);
  EXPECT_EQ(id, kMdBody * kMdIdStride);
  EXPECT_EQ(box->brFile.ownerFile(), &box->brFile);
  EXPECT_EQ(box->brBrep.ownerFile(), &box->brFile);
  KvIBrBrep* current = nullptr;
  EXPECT_EQ(box->brFile.stepBrep(nullptr, current), &box->brBrep);
  EXPECT_EQ(box->brFile.stepBrep(&box->brBrep, current), &box->brBrep);
  KvGeMatrix3d m;
  EXPECT_FALSE(box->brBrep.getTransformation(m));
  for (KvMdFace* f : box->collectFaces()) {
    ASSERT_EQ(f->brAdaptor.getId(id), eOk);
    EXPECT_EQ(id, f->id);
    EXPECT_EQ(id / kMdIdStride, kMdFace);
    EXPECT_EQ(f->brAdaptor.ownerFile(), &box->brFile);
    EXPECT_EQ(f->brAdaptor.owningShell(), &f->shell->brAdaptor);
    for (KvMdLoop* l : f->loops) {
      EXPECT_EQ(l->brAdaptor.owningFace(), &f->brAdaptor);
      for (KvMdCoedge* c : l->coedges) {
        EXPECT_EQ(c->brAdaptor.loop(), &l->brAdaptor);
        EXPECT_EQ(c->brAdaptor.edge(), &c->edge->brAdaptor);
        EXPECT_EQ(l->brAdaptor.coedgeOfEdge(&c->edge->brAdaptor), &c->brAdaptor);
        EXPECT_EQ(c->edge->brAdaptor.startVertex(), &c->edge->start->brAdaptor);
        EXPECT_EQ(c->edge->brAdaptor.endVertex(), &c->edge->end->brAdaptor);
      }
    }
  }
  // An element of no body has no file.
  KvMdFace loose;
  EXPECT_EQ(loose.brAdaptor.ownerFile(), nullptr);
  EXPECT_FALSE(loose.brAdaptor.isValid());
}

class KvMdBrAdaptorsAttribTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdLoadBrepModelerModule();
  }
  void TearDown() override {
    kvmdUnloadBrepModelerModule();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services_;
};

TEST_F(KvMdBrAdaptorsAttribTest, ColoursMaterialsAndMappingsComeFromTheAttributes) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  KvMdFace* face = box->collectFaces()[1];
  KvMdEdge* edge = box->collectEdges()[3];
  const KvIBrFace& f = face->brAdaptor;
  const KvIBrEdge& e = edge->brAdaptor;
  uint32_t packed = 0;
  uint64_t material = 0;
  KvGeMatrix3d matrix;
  uint8_t projection = 0, tiling = 0, autoTransform = 0;
  EXPECT_FALSE(f.getTrueColor(packed));
  EXPECT_FALSE(f.getMaterialHandle(material));
  EXPECT_FALSE(f.getMaterialMapping(matrix, projection, tiling, autoTransform));
  EXPECT_FALSE(e.hasColorAttribute(kKvBrColorTrueKind));

  KvCmEntityColor red;
  red.assignRgb(200, 10, 20);
  auto colour = KvMdAcisColorAttrib::createInstance();
  colour->setColor(red);
  kvmdAddAttrib(face->attribs, colour.get());
  kvmdAddAttrib(edge->attribs, colour.get());
  auto held = KvMdAcisMaterialAttrib::createInstance();
  kvmdAddAttrib(face->attribs, held.get());
  // A material attribute without an id or a mapping set answers nothing.
  EXPECT_FALSE(f.getMaterialHandle(material));
  EXPECT_FALSE(f.getMaterialMapping(matrix, projection, tiling, autoTransform));
  held->setMaterialId(0x1234abcdULL);
  KvMdMaterialMapping mapping;
  mapping.projection = 2;
  mapping.uTiling = 3;
  mapping.vTiling = 5;
  mapping.autoTransform = 4;
  mapping.transform = KvGeMatrix3d::uniformScaleMatrix(2.5);
  held->setMaterialMapping(mapping);

  ASSERT_TRUE(f.getTrueColor(packed));
  EXPECT_EQ(packed, red.color());
  ASSERT_TRUE(e.getTrueColor(packed));
  EXPECT_EQ(packed, red.color());
  EXPECT_TRUE(e.hasColorAttribute(kKvBrColorTrueKind));
  EXPECT_FALSE(e.hasColorAttribute(kKvBrColorIndexKind));
  uint16_t index = 0;
  EXPECT_FALSE(f.getColorIndex(index));
  EXPECT_FALSE(e.getColorIndex(index));
  ASSERT_TRUE(f.getMaterialHandle(material));
  EXPECT_EQ(material, 0x1234abcdULL);
  ASSERT_TRUE(f.getMaterialMapping(matrix, projection, tiling, autoTransform));
  EXPECT_EQ(projection, 2);
  EXPECT_EQ(tiling, 3);
  EXPECT_EQ(autoTransform, 4);
  EXPECT_TRUE(matrix.isEqualTo(mapping.transform));
  // Another face has none of them.
  EXPECT_FALSE(box->collectFaces()[0]->brAdaptor.getTrueColor(packed));
}

// The filler reads a modeller body through the adaptors into the solid-model builder: the built
// document holds as many faces, edges and vertices, at the same points, each face's surface
// through its loops' vertices and each edge's curve between its own.
TEST(KvMdBrAdaptors, FillerCopiesBoxAndCylinderIntoTheSolidModelBuilder) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KvMdBody>()> make;
  };
  const Case cases[] = {{"box", [] { return kvmdtest::makeBox(2, 3, 4); }},
                        {"cylinder", [] { return kvmdtest::makeCylinder(1.5, 2); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvMdBody> body = c.make();
    KvBrBrep brep;
    brep.setImplementation(&body->brFile);
    KvBrepBuilderFiller filler;
    filler.params.setKinds(kDbKindModeler, kDbKindDrawing);
    KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderRX>(1));
    ASSERT_EQ(filler.fillBuilder(handle, brep, nullptr), eOk);
    const KvRxObjectPtr result = handle.build();
    auto* store = static_cast<KvRxVoidStore*>(result.get());
    ASSERT_NE(store, nullptr);
    std::unique_ptr<ACIS::File> document(static_cast<ACIS::File*>(store->data()));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(int64_t(document->faceIds().size()), body->collectFaces().length());
    EXPECT_EQ(int64_t(document->edgeIds().size()), body->collectEdges().length());
    EXPECT_EQ(int64_t(document->vertexIds().size()), body->collectVertices().length());

    KvBrBrep built;
    built.setImplementation(document->brepFile());
    std::vector<KvGePoint3d> wanted;
    for (const KvMdVertex* v : body->collectVertices())
      wanted.push_back(v->point);
    KvBrBrepVertexTraverser vertices;
    ASSERT_EQ(vertices.startOnBrep(built), kBrOk);
    int32_t matched = 0;
    for (int32_t n = 0; !vertices.isDone() && n < 100; vertices.advance(), ++n) {
      const KvGePoint3d p = vertices.currentVertex().position();
      for (KvGePoint3d& w : wanted)
        if (w.distanceTo(p) <= 1e-9) {
          w = KvGePoint3d(1e30, 1e30, 1e30);
          ++matched;
          break;
        }
    }
    EXPECT_EQ(matched, body->collectVertices().length());

    KvBrBrepFaceTraverser faces;
    ASSERT_EQ(faces.startOnBrep(built), kBrOk);
    std::multiset<int32_t> kinds, expectedKinds;
    for (const KvMdFace* f : body->collectFaces())
      expectedKinds.insert(f->surface->kind() == kPlane ? int32_t(kPlane) : -1);
    for (int32_t n = 0; !faces.isDone() && n < 100; faces.advance(), ++n) {
      const KvBrFace face = faces.currentFace();
      std::unique_ptr<KvGeSurface> surface(face.createSurface());
      ASSERT_NE(surface, nullptr);
      kinds.insert(surface->kind() == kPlane ? int32_t(kPlane) : -1);
      KvBrFaceLoopTraverser loops;
      ASSERT_EQ(loops.startOnFace(face), kBrOk);
      for (int32_t m = 0; !loops.isDone() && m < 100; loops.advance(), ++m) {
        KvBrLoopVertexTraverser around;
        ASSERT_EQ(around.startOnLoop(loops.currentLoop()), kBrOk);
        for (int32_t k = 0; !around.isDone() && k < 100; around.advance(), ++k)
          EXPECT_LE(surface->distanceTo(around.currentVertex().position()), 1e-9);
      }
    }
    EXPECT_EQ(kinds, expectedKinds);

    KvBrBrepEdgeTraverser edges;
    ASSERT_EQ(edges.startOnBrep(built), kBrOk);
    for (int32_t n = 0; !edges.isDone() && n < 100; edges.advance(), ++n) {
      const KvBrEdge edge = edges.currentEdge();
      std::unique_ptr<KvGeCurve3d> curve(edge.createCurve());
      ASSERT_NE(curve, nullptr);
      KvBrVertex start, end;
      ASSERT_TRUE(edge.getStartVertex(start));
      ASSERT_TRUE(edge.getEndVertex(end));
      KvGePoint3d from = adpStartOf(*curve), to = adpEndOf(*curve);
      if (!edge.isSameSenseAsCurve()) std::swap(from, to);
      EXPECT_LE(from.distanceTo(start.position()), 1e-9);
      EXPECT_LE(to.distanceTo(end.position()), 1e-9);
    }
  }
}

// Through the adaptors and the filler into the modeller's own builder: the copy holds as many
// faces, edges and vertices, and encloses the volume and area the shapes have, also for a box
// mirrored in place (its coedges then run against their parameter curves).
TEST_F(KvMdBrAdaptorsAttribTest, FillerCopiesBodiesIntoTheModellerBuilder) {
  constexpr double kPi = std::numbers::pi;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KvMdBody>()> make;
    double volume;
    double area;
  };
  const Case cases[] = {
      {"box", [] { return kvmdtest::makeBox(2, 3, 4); }, 24.0, 2 * (6.0 + 12.0 + 8.0)},
      {"mirrored box",
       [] {
         std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 4);
         box->transformBy(KvGeMatrix3d::mirrorAboutPointMatrix(KvGePoint3d(1, 1, 1)));
         return box;
       },
       24.0, 2 * (6.0 + 12.0 + 8.0)},
      {"cylinder", [] { return kvmdtest::makeCylinder(1.5, 2); }, kPi * 1.5 * 1.5 * 2,
       2 * kPi * 1.5 * 1.5 + 2 * kPi * 1.5 * 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KvMdBody> body = c.make();
    KvBrBrep brep;
    brep.setImplementation(&body->brFile);
    KvBrepBuilderFiller filler;
    filler.params.setKinds(kDbKindModeler, kDbKindModeler);
    KvBrepBuilderHandle handle;
    kvmdCreateMdBrepBuilder(handle, 1, nullptr);
    ASSERT_EQ(filler.fillBuilder(handle, brep, nullptr), eOk);
    KvRxObjectPtr result;
    ASSERT_EQ(adpCodeOf([&] { result = handle.build(); }), eOk);
    auto* holder = dynamic_cast<KvMdBrepBuilderHelpers::KvMdBodyResult*>(result.get());
    ASSERT_NE(holder, nullptr);
    std::unique_ptr<KvMdBody> copy(holder->takeBody());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->collectFaces().length(), body->collectFaces().length());
    EXPECT_EQ(copy->collectEdges().length(), body->collectEdges().length());
    EXPECT_EQ(copy->collectVertices().length(), body->collectVertices().length());
    EXPECT_NEAR(kvmdtest::bodyVolume(*copy), c.volume, 1e-6 * c.volume);
    EXPECT_NEAR(kvmdtest::bodyArea(*copy), c.area, 1e-6 * c.area);
  }
}

// A face colour set as an attribute reaches the solid-model document through the filler's colour
// helper, on exactly one face; the uncoloured faces stay so.
TEST_F(KvMdBrAdaptorsAttribTest, FaceColourTravelsThroughTheFillerIntoTheDocument) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  KvCmEntityColor teal;
  teal.assignRgb(0, 128, 128);
  auto colour = KvMdAcisColorAttrib::createInstance();
  colour->setColor(teal);
  kvmdAddAttrib(box->collectFaces()[4]->attribs, colour.get());
  KvBrBrep brep;
  brep.setImplementation(&box->brFile);
  KvBrepBuilderFiller filler;
  filler.params.setKinds(kDbKindModeler, kDbKindDrawing);
  KvBaseColorHelper colours;
  KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderRX>(1));
  ASSERT_EQ(filler.fillBuilder(handle, brep, &colours), eOk);
  const KvRxObjectPtr result = handle.build();
  auto* store = static_cast<KvRxVoidStore*>(result.get());
  ASSERT_NE(store, nullptr);
  std::unique_ptr<ACIS::File> document(static_cast<ACIS::File*>(store->data()));
  ASSERT_NE(document, nullptr);
  int32_t coloured = 0;
  for (int32_t id : document->faceIds()) {
    uint32_t packed = 0;
    if (!ACIS::trueColorOf(*document->recordAt(id), packed)) continue;
    ++coloured;
    EXPECT_EQ(packed & 0xFFFFFFu, teal.color() & 0xFFFFFFu);
  }
  EXPECT_EQ(coloured, 1);
}

TEST(KvMdBrAdaptors, SensesFollowTheReversedFlagsAndTheKindIsTheSurfaces) {
  auto box = kvmdtest::makeBox(1, 2, 3);
  KvMdFace* face = box->collectFaces()[0];
  KvMdEdge* edge = box->collectEdges()[0];
  for (const bool reversed : {false, true}) {
    face->reversed = reversed;
    edge->reversed = reversed;
    EXPECT_EQ(face->brAdaptor.isSameSenseAsSurface(), !reversed) << reversed;
    EXPECT_EQ(edge->brAdaptor.isSameSenseAsCurve(), !reversed) << reversed;
  }
  KvGeEntityKind kind = kNurbSurface;
  ASSERT_TRUE(face->brAdaptor.getSurfaceKind(kind));
  EXPECT_EQ(kind, KvGeEntityKind(face->surface->kind()));
  EXPECT_EQ(kind, kPlane);
}
