#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeUvBox.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdCheckingServices.h"
#include "KvMdFaceSplitter.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

constexpr double kFsPi = std::numbers::pi;

// A disc of radius R on the plane z = 0 (parameters x and y) bounded by two arcs between the
// vertices at angles alpha and -alpha; optionally the chord between them and a circle of radius
// r about (cx, cy), each an interior edge with one copair of two coedges in no loop yet.
struct FsDisc {
  std::unique_ptr<KvMdBody> body;
  KvMdFace* face = nullptr;
  KvMdVertex* v[2] = {nullptr, nullptr};
  KvMdEdge* arcs[2] = {nullptr, nullptr};
  KvMdEdge* chord = nullptr;
  KvMdEdge* circle = nullptr;
};

struct FsDiscSpec {
  double radius = 1.0;
  double alpha = 1.0;
  bool chord = false;
  bool island = false;
  double r = 0.3;
  double cx = 0.1;
  double cy = -0.2;
};

KvGePoint3d fsOnCircle(double cx, double cy, double r, double angle) {
  return KvGePoint3d(cx + r * std::cos(angle), cy + r * std::sin(angle), 0.0);
}

// An interior edge: the coedge with the edge and the one against it, each its own parameter
// curve.
void fsInteriorCoedges(KvMdTopologyFactory& f, KvMdEdge* e, KvGeCurve2d* with, KvGeCurve2d* back,
                       const KvGeParamInterval& domain) {
  f.createCoedge(e, 0, with, false, domain);
  f.createCoedge(e, 1, back, true, domain);
}

FsDisc fsMakeDisc(const FsDiscSpec& spec) {
  FsDisc d;
  KvMdTopologyFactory f;
  const double R = spec.radius, a = spec.alpha;
  d.v[0] = f.createVertex(fsOnCircle(0, 0, R, a));
  d.v[1] = f.createVertex(fsOnCircle(0, 0, R, -a));
  const KvGeVector3d z(0, 0, 1);
  // Arc 0 from v0 through angle pi to v1, arc 1 from v1 through angle 0 back to v0, both
  // counter-clockwise: parameters are angles from their own reference directions.
  const double sweep[2] = {2 * kFsPi - 2 * a, 2 * a};
  const double from[2] = {a, -a};
  KvArray<KvMdCoedge*> boundary;
  for (int i = 0; i < 2; ++i) {
    const KvGeVector3d ref(std::cos(from[i]), std::sin(from[i]), 0);
    const KvGeParamInterval domain(0.0, sweep[i]);
    d.arcs[i] = f.createEdge(new KvGeCircArc3d(KvGePoint3d(0, 0, 0), z, ref, R, 0.0, sweep[i]),
                             false, domain, d.v[i], d.v[1 - i]);
    boundary.pushBack(f.createCoedge(
        d.arcs[i], 0,
        new KvGeCircArc2d(KvGePoint2d(0, 0), R, 0.0, sweep[i], KvGeVector2d(ref.x, ref.y)), false,
        domain));
  }
  if (spec.chord) {
    const KvGePoint3d p = d.v[1]->point, q = d.v[0]->point;
    d.chord =
        f.createEdge(new KvGeLineSeg3d(p, q), false, KvGeParamInterval(0.0, 1.0), d.v[1], d.v[0]);
    fsInteriorCoedges(f, d.chord, new KvGeLineSeg2d(KvGePoint2d(p.x, p.y), KvGePoint2d(q.x, q.y)),
                      new KvGeLineSeg2d(KvGePoint2d(p.x, p.y), KvGePoint2d(q.x, q.y)),
                      KvGeParamInterval(0.0, 1.0));
  }
  if (spec.island) {
    KvMdVertex* w = f.createVertex(fsOnCircle(spec.cx, spec.cy, spec.r, 0.0));
    const KvGeParamInterval domain(0.0, 2 * kFsPi);
    d.circle = f.createEdge(new KvGeCircArc3d(KvGePoint3d(spec.cx, spec.cy, 0), z,
                                              KvGeVector3d(1, 0, 0), spec.r, 0.0, 2 * kFsPi),
                            false, domain, w, w);
    const KvGePoint2d c(spec.cx, spec.cy);
    fsInteriorCoedges(f, d.circle, new KvGeCircArc2d(c, spec.r), new KvGeCircArc2d(c, spec.r),
                      domain);
  }
  d.face = f.createFace(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
      KvArray<KvMdLoop*>{f.createLoop(boundary)}, false);
  d.body.reset(
      f.createBodyFromComplex(f.createComplexFromShell(f.createShell(KvArray<KvMdFace*>{d.face}))));
  return d;
}

KvMdFaceSplitter& fsConfigure(KvMdFaceSplitter& s, FsDisc& d, const KvArray<KvMdEdge*>& cuts) {
  s.setFace(d.face);
  s.setTolerance(KvGeTolerance{1e-10, 1e-9});
  s.setCutEdges(cuts);
  return s;
}

// The validator's records of the sheet, as codes; empty when it validates.
std::vector<int32_t> fsSheetErrors(KvMdBody& body) {
  kvmdInstallCheckingServices();
  KvMdValidatorOptions options;
  options.setBodyType(kMdSheetBody).setCheckWithinStorage(true);
  KvArray<KvMdTopologyValidationError> errors;
  const bool valid = body.validate(options, &errors);
  std::vector<int32_t> codes;
  for (const KvMdTopologyValidationError& e : errors)
    codes.push_back(e.code);
  if (!valid && codes.empty()) codes.push_back(-1);
  return codes;
}

// The input face swapped for the new faces in its shell, as the booleans do after a split.
void fsReplaceFace(KvMdBody& body, KvMdFace* old, const KvArray<KvMdFace*>& made) {
  KvMdShell* shell = old->shell;
  for (KvMdLoop* loop : old->copyLoops())
    kvmdUnlinkTopology(loop, kMdUnlinkOwnDown | kMdUnlinkOwnUp | kMdUnlinkUpToIt);
  kvmdUnlinkTopology(old, kMdUnlinkOwnUp | kMdUnlinkUpToIt);
  KvMdTopologyFactory f(false);
  f.attachToBody(&body);
  for (KvMdFace* face : made)
    f.addFaceToShell(face, shell);
  f.releaseStorage();
}

// Which loops list the face's and the cut edges' coedges, and which loops the face lists.
struct FsSnapshot {
  std::vector<KvMdLoop*> faceLoops;
  std::vector<std::vector<KvMdCoedge*>> loopCoedges;
  std::vector<KvMdLoop*> coedgeLoops;
  std::vector<int32_t> errors;
  bool operator==(const FsSnapshot& o) const {
    return faceLoops == o.faceLoops && loopCoedges == o.loopCoedges &&
           coedgeLoops == o.coedgeLoops && errors == o.errors;
  }
};

FsSnapshot fsSnapshot(FsDisc& d) {
  FsSnapshot s;
  for (KvMdLoop* l : d.face->loops) {
    s.faceLoops.push_back(l);
    s.loopCoedges.emplace_back(l->coedges.begin(), l->coedges.end());
  }
  for (KvMdCoedge* c : d.body->storage->coedges)
    s.coedgeLoops.push_back(c->loop);
  s.errors = fsSheetErrors(*d.body);
  return s;
}

std::string fsFirstLine(const KvError& e) {
  const std::string full(e.fullText().toAnsi());
  return full.substr(0, full.find('\n'));
}

KvResult fsCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

bool fsHasCoedgeOf(const KvMdFace* face, const KvMdEdge* edge) {
  for (const KvMdLoop* l : face->loops)
    for (const KvMdCoedge* c : l->coedges)
      if (c->edge == edge) return true;
  return false;
}

}  // namespace

TEST(KvMdFaceSplitterTest, WithoutCutEdgesTheFaceIsRebuiltFromItsOwnCoedges) {
  FsDisc d = fsMakeDisc({});
  const KvArray<KvMdCoedge*> before = d.face->loops[0]->coedges;
  KvMdFaceSplitter s;
  fsConfigure(s, d, {}).run();
  ASSERT_EQ(s.resultFaces().length(), 1);
  KvMdFace* made = s.resultFaces()[0];
  EXPECT_NE(made, d.face);
  ASSERT_EQ(made->loops.length(), 1);
  EXPECT_EQ(made->loops[0]->coedges, before);
  for (const KvMdCoedge* c : before)
    EXPECT_EQ(c->loop, made->loops[0]);
  EXPECT_EQ(made->surface, d.face->surface);
  EXPECT_TRUE(made->regionAssembled);
  EXPECT_EQ(made->body(), nullptr);
  fsReplaceFace(*d.body, d.face, s.resultFaces());
  EXPECT_EQ(fsSheetErrors(*d.body), std::vector<int32_t>());
  EXPECT_NEAR(kvmdtest::bodyArea(*d.body), kFsPi, 1e-9);
}

TEST(KvMdFaceSplitterTest, ACutAcrossADiscGivesTwoFacesWhoseAreasAddUp) {
  struct Case {
    double alpha;
  };
  for (const Case c : {Case{0.6}, Case{kFsPi / 2}, Case{2.2}}) {
    SCOPED_TRACE(c.alpha);
    FsDiscSpec spec;
    spec.alpha = c.alpha;
    spec.chord = true;
    FsDisc d = fsMakeDisc(spec);
    KvMdFaceSplitter s;
    fsConfigure(s, d, {d.chord}).run();
    const KvArray<KvMdFace*> made = s.resultFaces();
    ASSERT_EQ(made.length(), 2);
    // The part on the side of angle 0: the circular segment of angle 2 alpha.
    const double segment = 0.5 * (2 * c.alpha - std::sin(2 * c.alpha));
    std::vector<double> areas;
    for (KvMdFace* f : made) {
      ASSERT_EQ(f->loops.length(), 1);
      EXPECT_TRUE(fsHasCoedgeOf(f, d.chord));
      areas.push_back(kvmdtest::measureFace(*f).area);
      // Both keep the disc's side up.
      EXPECT_GT(kvmdtest::planarVectorArea(*f).z, 0.0);
    }
    EXPECT_NEAR(areas[0] + areas[1], kFsPi, 1e-9);
    const bool firstHoldsArc1 = fsHasCoedgeOf(made[0], d.arcs[1]);
    EXPECT_NEAR(areas[firstHoldsArc1 ? 0 : 1], segment, 1e-9);
    // One chord coedge in each face, one boundary arc in each.
    EXPECT_NE(d.chord->copairs[0][0]->loop->face, d.chord->copairs[0][1]->loop->face);
    EXPECT_NE(fsHasCoedgeOf(made[0], d.arcs[0]), fsHasCoedgeOf(made[1], d.arcs[0]));

    fsReplaceFace(*d.body, d.face, made);
    EXPECT_EQ(fsSheetErrors(*d.body), std::vector<int32_t>());
    kvmdCompactBodyStorage(d.body.get());
    EXPECT_EQ(d.body->storage->faces.length(), 2);
    EXPECT_EQ(d.body->storage->loops.length(), 2);
    EXPECT_EQ(fsSheetErrors(*d.body), std::vector<int32_t>());
    EXPECT_NEAR(kvmdtest::bodyArea(*d.body), kFsPi, 1e-9);
  }
}

TEST(KvMdFaceSplitterTest, AClosedCutGivesAFaceWithAHoleAndOneInsideIt) {
  for (const bool seamless : {false, true}) {
    SCOPED_TRACE(seamless);
    FsDiscSpec spec;
    spec.island = true;
    FsDisc d = fsMakeDisc(spec);
    KvMdFaceSplitter s;
    fsConfigure(s, d, {d.circle});
    s.setSeamless(seamless);
    s.run();
    const KvArray<KvMdFace*> made = s.resultFaces();
    ASSERT_EQ(made.length(), 2);
    const int holed = made[0]->loops.length() == 2 ? 0 : 1;
    KvMdFace* ring = made[holed];
    KvMdFace* island = made[1 - holed];
    ASSERT_EQ(ring->loops.length(), 2);
    ASSERT_EQ(island->loops.length(), 1);
    EXPECT_EQ(ring->seamless, seamless);
    const double r = spec.r;
    EXPECT_NEAR(kvmdtest::measureFace(*ring).area, kFsPi * (1 - r * r), 1e-9);
    EXPECT_NEAR(kvmdtest::measureFace(*island).area, kFsPi * r * r, 1e-9);
    EXPECT_GT(kvmdtest::planarVectorArea(*ring).z, 0.0);
    EXPECT_GT(kvmdtest::planarVectorArea(*island).z, 0.0);
    if (!seamless) {
      // The outer boundary first, by the largest signed area.
      EXPECT_TRUE(fsHasCoedgeOf(ring, d.arcs[0]));
      EXPECT_NE(ring->loops[0]->coedges[0]->edge, d.circle);
      EXPECT_GT(ring->loops[0]->signedUvArea(), ring->loops[1]->signedUvArea());
      fsReplaceFace(*d.body, d.face, made);
      EXPECT_EQ(fsSheetErrors(*d.body), std::vector<int32_t>());
    }
  }
}

TEST(KvMdFaceSplitterTest, RefusesBadRequestsAndLeavesTheFaceAsItWas) {
  struct Case {
    const char* text;
    KvResult code;
    std::function<void(KvMdFaceSplitter&, FsDisc&)> configure;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  KvMdTopologyFactory loose;
  KvMdFace* detached = loose.createFace(new KvGePlane(), false);
  KvMdBody bare;
  delete bare.storage;
  bare.storage = nullptr;
  // What the cases move out of a disc's storage, kept until every disc is gone.
  std::vector<std::unique_ptr<KvMdBodyStorage>> elsewhere;
  std::vector<std::unique_ptr<KvMdBody>> others;
  const Case cases[] = {
      {"Input face not set", eInvalidInput,
       [](KvMdFaceSplitter& s, FsDisc&) {
         s.setTolerance(KvGeTolerance{1e-10, 1e-9});
       }},
      {"No body storage", eInvalidInput,
       [&](KvMdFaceSplitter& s, FsDisc&) {
         s.setFace(detached);
         s.setTolerance(KvGeTolerance{1e-10, 1e-9});
       }},
      {"No body storage", eInvalidInput,
       [&](KvMdFaceSplitter& s, FsDisc& d) {
         s.setFace(d.face, &bare);
         s.setTolerance(KvGeTolerance{1e-10, 1e-9});
       }},
      {"Tolerance not set", eInvalidInput,
       [](KvMdFaceSplitter& s, FsDisc& d) { s.setFace(d.face); }},
      {"Tolerance not set", eInvalidInput,
       [](KvMdFaceSplitter& s, FsDisc& d) {
         s.setFace(d.face);
         s.setTolerance(KvGeTolerance{1e-10, 0.0});
       }},
      {"Tolerance not set", eInvalidInput,
       [nan](KvMdFaceSplitter& s, FsDisc& d) {
         s.setFace(d.face);
         s.setTolerance(KvGeTolerance{1e-10, nan});
       }},
      // A cut edge with no coedges at all.
      {"interior edge must have one copair", eInvalidInput,
       [](KvMdFaceSplitter& s, FsDisc& d) {
         KvMdTopologyFactory f(false);
         f.attachToBody(d.body.get());
         KvMdEdge* bare = f.createEdge(new KvGeLineSeg3d(d.v[1]->point, d.v[0]->point), false,
                                       KvGeParamInterval(0.0, 1.0), d.v[1], d.v[0]);
         f.releaseStorage();
         fsConfigure(s, d, {bare});
       }},
      // The chord used by a second pair of coedges.
      {"interior edge must have one copair", eInvalidInput,
       [](KvMdFaceSplitter& s, FsDisc& d) {
         KvMdTopologyFactory f(false);
         f.attachToBody(d.body.get());
         const KvGePoint2d p(d.v[1]->point.x, d.v[1]->point.y), q(d.v[0]->point.x, d.v[0]->point.y);
         f.createCoedge(d.chord, 0, new KvGeLineSeg2d(p, q), false, KvGeParamInterval(0.0, 1.0), 1);
         f.releaseStorage();
         fsConfigure(s, d, {d.chord});
       }},
      // A boundary arc has one coedge only.
      {"interior edge coedge is NULL", eNullPtr,
       [](KvMdFaceSplitter& s, FsDisc& d) { fsConfigure(s, d, {d.arcs[0]}); }},
      // A cut whose coedges are another storage's: found before any coedge leaves its loop.
      {"coedge is not in the storage", eInvalidInput,
       [&](KvMdFaceSplitter& s, FsDisc& d) {
         KvArray<KvMdCoedge*>& list = d.body->storage->coedges;
         elsewhere.push_back(std::make_unique<KvMdBodyStorage>());
         for (int i = 0; i < 2; ++i) {
           elsewhere.back()->coedges.pushBack(list.last());
           list.resize(list.length() - 1);
         }
         fsConfigure(s, d, {d.chord});
       }},
      // The new faces asked for in another body.
      {"coedge is not in the storage", eInvalidInput,
       [&](KvMdFaceSplitter& s, FsDisc& d) {
         others.push_back(std::make_unique<KvMdBody>());
         fsConfigure(s, d, {d.chord});
         s.setFace(d.face, others.back().get());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FsDiscSpec spec;
    spec.chord = true;
    FsDisc d = fsMakeDisc(spec);
    const FsSnapshot before = fsSnapshot(d);
    KvMdFaceSplitter s;
    c.configure(s, d);
    const FsSnapshot configured = fsSnapshot(d);
    try {
      s.run();
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(fsCode(e), c.code);
      EXPECT_EQ(fsFirstLine(e), c.text);
    }
    EXPECT_TRUE(s.resultFaces().isEmpty());
    EXPECT_TRUE(fsSnapshot(d) == configured);
    EXPECT_EQ(fsSnapshot(d).errors, before.errors);
  }
}

namespace {

// The uv point where the coedge starts (start) or ends, with its period shifts.
KvGePoint2d fsUvAt(const KvMdCoedge* coedge, bool start) {
  const double t =
      start != coedge->reversed ? coedge->domain.lowerBound : coedge->domain.upperBound;
  return coedge->curve2d->evalPoint(t) + coedge->uvShift();
}

// A cut along the surface's own seam line, from a pole or from the boundary to a pole, through a
// face that wraps the closed direction v: the whole sphere from pole to pole, the side of a
// seamless cone from its base circle's vertex to the apex. The loop turns at the pole, and the
// face lies between the cut's two sides a whole turn wide: the second coedge runs a turn from
// the first, on the side where the face lies.
TEST(KvMdFaceSplitterTest, ACutAlongTheSeamLineToAPoleBecomesASeamATurnWide) {
  const double slant = std::hypot(1.0, 2.0);
  const struct {
    const char* name;
    std::function<std::unique_ptr<KvMdBody>()> make;
    KvGePoint3d from, to;
    KvGePoint2d uvFrom, uvTo;
  } cases[] = {
      {"whole sphere",
       [] { return kvmdtest::makeSphere(2); },
       {0, 0, -2},
       {0, 0, 2},
       {-kFsPi / 2, -kFsPi},
       {kFsPi / 2, -kFsPi}},
      {"seamless cone",
       [] { return kvmdtest::makeSeamlessCone(1, 2); },
       {1, 0, 0},
       {0, 0, 2},
       {0, 0},
       {slant, 0}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<KvMdBody> body = c.make();
    KvMdFace* face = nullptr;
    for (KvMdFace* f : body->collectFaces())
      if (!f->surface->isOfKind(kPlane)) face = f;
    ASSERT_NE(face, nullptr) << c.name;
    KvMdTopologyFactory factory(false);
    factory.attachToBody(body.get());
    // The cone's base circle has its vertex where the cut starts.
    KvMdVertex* from = nullptr;
    for (KvMdVertex* v : body->collectVertices())
      if (v->point.isEqualTo(c.from)) from = v;
    if (!from) from = factory.createVertex(c.from);
    KvMdVertex* to = factory.createVertex(c.to);
    KvGeCurve3d* curve = c.from.z < 0
                             ? static_cast<KvGeCurve3d*>(
                                   new KvGeCircArc3d(c.from, KvGePoint3d(-2, 0, 0), c.to))
                             : new KvGeLineSeg3d(c.from, c.to);
    KvGeParamInterval domain;
    curve->getInterval(domain);
    KvMdEdge* cut = factory.createEdge(curve, false, domain, from, to);
    const KvGeParamInterval unit(0.0, 1.0);
    KvMdCoedge* along =
        factory.createCoedge(cut, 0, new KvGeLineSeg2d(c.uvFrom, c.uvTo), false, unit);
    KvMdCoedge* back =
        factory.createCoedge(cut, 1, new KvGeLineSeg2d(c.uvFrom, c.uvTo), true, unit);

    KvMdFaceSplitter splitter;
    splitter.setFace(face);
    splitter.setTolerance(KvGeTolerance{1e-10, 1e-10});
    splitter.setCutEdges(KvArray<KvMdEdge*>{cut});
    splitter.run();
    const KvArray<KvMdFace*> made = splitter.resultFaces();
    ASSERT_EQ(made.length(), 1) << c.name;
    fsReplaceFace(*body, face, made);
    KvMdFace* seamed = made[0];
    ASSERT_EQ(seamed->loops.length(), 1) << c.name;
    const KvMdLoop* loop = seamed->loops[0];
    ASSERT_TRUE(loop->coedges.contains(along) && loop->coedges.contains(back)) << c.name;
    // Both sides run along the seam line, a turn apart in v, the face between them.
    const KvGePoint2d a = fsUvAt(along, true), b = fsUvAt(back, false);
    EXPECT_NEAR(a.x, b.x, 1e-9) << c.name;
    EXPECT_NEAR(std::fabs(a.y - b.y), 2 * kFsPi, 1e-9) << c.name;
    const KvGeUvBox& box = seamed->getUvBox();
    ASSERT_TRUE(box.v.isBounded()) << c.name;
    EXPECT_NEAR(box.v.upperBound - box.v.lowerBound, 2 * kFsPi, 1e-9) << c.name;
    kvmdInstallCheckingServices();
    KvMdValidatorOptions options;
    options.setBodyType(body->bodyType());
    EXPECT_TRUE(body->validate(options)) << c.name;
  }
}

}  // namespace
