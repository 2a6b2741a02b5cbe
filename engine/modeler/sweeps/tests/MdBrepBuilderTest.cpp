// The modeller's B-rep builder over small descriptions made here: which modeller elements the
// recorded topology becomes, how edges without vertices find their vertices, faces without
// loops, colours and materials as attributes, parameter-curve directions, the faults that fail
// a build and the recording of builds for replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvBrepBuilderHandle.h"
#include "KvBrepBuilderShapes.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGePointOnSurface.h"
#include "KvGeSurface.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvIGeExternalSurface.h"
#include "KvGiMapper.h"
#include "KvJsonData.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBrepBuilderAttribSetter.h"
#include "KvMdBrepBuilderHelpers.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdCheckingServices.h"
#include "KvMdReplayBB.h"
#include "KvMdReplayCodecs.h"
#include "KvMdReplayResultComparer.h"
#include "KvMdReplayResultComparison.h"
#include "KvMdOptionRecords.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "MdBrepBuilder.h"

namespace mdbrepbuildertest {
namespace {

using Id = KvBrepBuilderId;
using KvMdBrepBuilderHelpers::KvMdBodyResult;

class MdBrepBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdLoadBrepModelerModule();
  }
  void TearDown() override {
    kvmdUnloadBrepModelerModule();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
  }

 private:
  KvFakeSystemServices services_;
};

// The built body, owned by the caller.
std::unique_ptr<KvMdBody> mdbBuild(KvIBrepBuilder& builder) {
  KvRxObjectPtr result = builder.build();
  auto* holder = dynamic_cast<KvMdBodyResult*>(result.get());
  if (!holder) return nullptr;
  return std::unique_ptr<KvMdBody>(holder->takeBody());
}

// The code of the error a call raises (eOk when none); the message goes to text.
KvResult mdbRaised(const std::function<void()>& call, std::string* text = nullptr) {
  try {
    call();
  } catch (const KvError& e) {
    if (text) *text = e.description().toAnsi();
    return e.resultCode();
  }
  return eOk;
}

std::string mdbAnsi(const KvString& s) { return s.toAnsi(); }

// Keeps the geometry of a description made in a test alive until the build has run.
struct MdbGeometry {
  std::vector<std::unique_ptr<KvGeEntity3d>> keep3d;
  std::vector<std::unique_ptr<KvGeEntity2d>> keep2d;
  template <class T, class... Args>
  T* make(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    if constexpr (std::is_base_of_v<KvGeEntity3d, T>)
      keep3d.push_back(std::move(owned));
    else
      keep2d.push_back(std::move(owned));
    return raw;
  }
};

// A trimmed surface of another system that answers by asking a library surface, as the
// solid-model adapters do; it has no contours of its own.
class MdbWrappedSurface : public KvIGeExtBoundedSurface {
 public:
  explicit MdbWrappedSurface(const KvGeSurface& surface) : surface_(kvgeCopySurface(surface)) {}
  MdbWrappedSurface(const MdbWrappedSurface& other)
      : KvIGeExtBoundedSurface(other), surface_(kvgeCopySurface(*other.surface_)) {}

  int32_t externalSurfaceKind() const override { return kExternalInterface; }
  bool isPlane() const override { return surface_->kind() == kPlane; }
  bool isSphere() const override { return surface_->kind() == kSphere; }
  bool isCylinder() const override { return surface_->kind() == kCylinder; }
  bool isCone() const override { return surface_->kind() == kCone; }
  bool isEllipCylinder() const override { return surface_->kind() == kEllipCylinder; }
  bool isEllipCone() const override { return surface_->kind() == kEllipCone; }
  bool isTorus() const override { return surface_->kind() == kTorus; }
  bool isNurbs() const override { return surface_->kind() == kNurbSurface; }
  bool isDefined() const override { return true; }
  bool isOwnerOfSurface() const override { return true; }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    surface_->getEnvelope(u, v);
  }
  bool isClosedInU(const KvGeTolerance& tol) const override { return surface_->isClosedInU(tol); }
  bool isClosedInV(const KvGeTolerance& tol) const override { return surface_->isClosedInV(tol); }
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& d,
                        KvGeVector3d& normal) const override {
    return surface_->evalPoint(uv, order, d, normal);
  }
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order,
                        KvArray<KvGeVector3d>& d) const override {
    KvGePoint3d point;
    surface_->evalPointDerivs(point, uv, order, d);
    return point;
  }
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const override { return surface_->evalPoint(uv); }
  KvGePoint2d paramOf(const KvGePoint3d& point, const KvGeTolerance& tol) const override {
    return surface_->paramOf(point, tol);
  }
  bool isNormalFlipped() const override { return surface_->isNormalFlipped(); }
  bool isOn(const KvGePoint3d& point, KvGePoint2d& uv, const KvGeTolerance& tol) const override {
    return surface_->isOn(point, uv, tol);
  }
  KvGePoint3d closestPointTo(const KvGePoint3d& point, const KvGeTolerance& tol) const override {
    return surface_->closestPointTo(point, tol);
  }
  double distanceTo(const KvGePoint3d& point, const KvGeTolerance& tol) const override {
    return surface_->distanceTo(point, tol);
  }
  void flipNormal() override { surface_->flipNormal(); }
  void getClosestPointTo(const KvGePoint3d& point, KvGePointOnSurface& result,
                         const KvGeTolerance& tol) const override {
    surface_->getClosestPointTo(point, result, tol);
  }
  int32_t kind() const override { return kExternalBoundedSurface; }
  bool isOfKind(int32_t kind) const override { return kind == kExternalBoundedSurface; }
  KvIGeExtSurface* copy() const override { return new MdbWrappedSurface(*this); }
  void getBaseSurface(KvGeExternalSurface& base) const override {
    base.set(kvgeCopySurface(*surface_), kExternalGeSurface, true);
  }
  void getBaseSurface(KvGeSurface*& base) const override { base = kvgeCopySurface(*surface_); }
  bool isExternalSurface() const override { return false; }
  int32_t numContours() const override { return 0; }
  void getContours(KvArray<int32_t>& curvesPerContour,
                   KvArray<KvGeCurve2d*>& curves) const override {
    curvesPerContour.clear();
    curves.clear();
  }

 private:
  std::unique_ptr<KvGeSurface> surface_;
};

// How often the input's coedges use each edge, and in how many distinct faces.
struct MdbEdgeUse {
  int32_t uses = 0;
  std::set<uint32_t> faces;
};

std::vector<MdbEdgeUse> mdbEdgeUses(const KvBrepBuilderBase& builder) {
  std::vector<MdbEdgeUse> uses(size_t(builder.edges().length()));
  for (int32_t f = 0; f < builder.faces().length(); ++f)
    for (uint32_t l : builder.faces()[f]->loops)
      for (const BrepBuilderCoedge& coedge : builder.loopAt(int32_t(l)).coedges) {
        ++uses[coedge.edge].uses;
        uses[coedge.edge].faces.insert(uint32_t(f));
      }
  return uses;
}

TEST_F(MdBrepBuilderTest, ShapesBecomeBodiesWithOneModellerEdgePerRecordedEdge) {
  struct Case {
    const char* name;
    int32_t flag;
    std::function<void(KvIBrepBuilder&)> describe;
    int32_t faces, edges, vertices, loops;
  };
  kvbrepshapes::AcisBuilderBox box(2, 3, 5);
  kvbrepshapes::AcisBuilderBoxWithHole holed(4, 4, 1, 2, 2, 1);
  kvbrepshapes::AcisBuilderShapes shapes;
  const Case cases[] = {
      // Corners recorded as vertices.
      {"box", 1, [&](KvIBrepBuilder& b) { box.describe(b); }, 6, 12, 8, 6},
      {"box with hole", 1, [&](KvIBrepBuilder& b) { holed.describe(b); }, 7, 14, 10, 10},
      // Circles without vertices: each gets one vertex where it starts and ends.
      {"capped cylinder", 1, [&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); }, 3, 2, 2, 4},
      {"cone with apex", 1, [&](KvIBrepBuilder& b) { shapes.coneWithApex(b); }, 2, 2, 2, 3},
      {"sphere", 1, [&](KvIBrepBuilder& b) { shapes.sphere(b); }, 1, 0, 0, 0},
      // The equator bounds both faces, its one vertex where the circle starts.
      {"hemisphere", 1, [&](KvIBrepBuilder& b) { shapes.hemisphere(b); }, 2, 1, 1, 2},
      {"torus", 1, [&](KvIBrepBuilder& b) { shapes.torus(b); }, 1, 0, 0, 0},
      {"region with hole", 0, [&](KvIBrepBuilder& b) { shapes.regionWithHole(b); }, 1, 5, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MdBrepBuilder builder(c.flag, nullptr);
    c.describe(builder);
    std::unique_ptr<KvMdBody> body;
    ASSERT_EQ(mdbRaised([&] { body = mdbBuild(builder); }), eOk)
        << (builder.validationErrors()->isEmpty()
                ? ""
                : mdbAnsi(builder.validationErrors()->last().message));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->collectFaces().length(), c.faces);
    EXPECT_EQ(body->collectEdges().length(), c.edges);
    EXPECT_EQ(body->collectVertices().length(), c.vertices);
    EXPECT_EQ(body->collectLoops().length(), c.loops);
    EXPECT_EQ(body->complexes.length(), builder.complexes().length());
    // Each modeller edge carries one coedge per use of its recorded edge, in the faces that
    // used it; uses in opposite directions pair up in one copair.
    const std::vector<MdbEdgeUse> uses = mdbEdgeUses(builder);
    int32_t usedEdges = 0;
    for (const MdbEdgeUse& use : uses)
      usedEdges += use.uses > 0;
    EXPECT_EQ(usedEdges, c.edges);
    const KvArray<KvMdFace*> faces = body->collectFaces();
    for (KvMdEdge* edge : body->collectEdges()) {
      const KvArray<KvMdCoedge*> coedges = edge->collectCoedges();
      std::set<int32_t> faceIndices;
      for (KvMdCoedge* coedge : coedges) {
        ASSERT_NE(coedge->owningFace(), nullptr);
        int32_t at = -1;
        faces.containsFrom(coedge->owningFace(), at);
        faceIndices.insert(at);
      }
      // Recorded edges are matched to modeller edges through their curves' start points.
      bool matched = false;
      for (size_t e = 0; e < uses.size() && !matched; ++e) {
        KvGePoint3d recorded, made;
        if (!builder.edges()[int32_t(e)]->curve->hasStartPoint(recorded)) continue;
        if (!edge->curve3d->hasStartPoint(made) || !recorded.isEqualTo(made)) continue;
        KvGePoint3d recordedEnd, madeEnd;
        builder.edges()[int32_t(e)]->curve->hasEndPoint(recordedEnd);
        edge->curve3d->hasEndPoint(madeEnd);
        if (!recordedEnd.isEqualTo(madeEnd)) continue;
        matched = true;
        EXPECT_EQ(coedges.length(), uses[e].uses);
        EXPECT_EQ(faceIndices.size(), uses[e].faces.size());
      }
      EXPECT_TRUE(matched);
      if (coedges.length() == 2 && coedges[0]->isSecondInCopair() != coedges[1]->isSecondInCopair())
        EXPECT_EQ(edge->copairs.length(), 1);
    }
  }
}

TEST_F(MdBrepBuilderTest, BoxKeepsTheAreaAndVolumeOfItsSides) {
  const double a = 2, b = 3, c = 5;
  kvbrepshapes::AcisBuilderBox box(a, b, c);
  MdBrepBuilder builder(1, nullptr);
  box.describe(builder);
  const std::unique_ptr<KvMdBody> body = mdbBuild(builder);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->bodyType(), 1);
  EXPECT_NEAR(kvmdtest::bodyArea(*body), 2 * (a * b + b * c + c * a), 1e-9);
  EXPECT_NEAR(kvmdtest::bodyVolume(*body), a * b * c, 1e-9);
  for (KvMdEdge* edge : body->collectEdges()) {
    ASSERT_EQ(edge->copairs.length(), 1);
    ASSERT_NE(edge->copairs[0][0], nullptr);
    ASSERT_NE(edge->copairs[0][1], nullptr);
    EXPECT_NE(edge->copairs[0][0]->owningFace(), edge->copairs[0][1]->owningFace());
  }
}

// One plane face whose single loop holds the given edges in order, each used along its curve.
struct MdbChain {
  MdbGeometry geometry;
  std::vector<Id> edges;
  Id face;

  void describe(KvIBrepBuilder& b, const std::vector<std::pair<KvGePoint3d, KvGePoint3d>>& segs,
                const std::vector<std::pair<uint32_t, uint32_t>>* vertexIds = nullptr) {
    face = b.addFace(geometry.make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), false,
                     b.addShell(b.addComplex()));
    const Id loop = b.addLoop(face);
    for (size_t i = 0; i < segs.size(); ++i) {
      auto* line = geometry.make<KvGeLineSeg3d>(segs[i].first, segs[i].second);
      const Id e = vertexIds
                       ? b.addEdge(line, Id((*vertexIds)[i].first), Id((*vertexIds)[i].second))
                       : b.addEdge(line);
      edges.push_back(e);
      b.addCoedge(loop, e, false, nullptr);
    }
  }
};

TEST_F(MdBrepBuilderTest, EdgesWithoutVerticesShareAVertexWithinTheTolerance) {
  // Far from the origin the cells the vertices are looked up by run out of numbers; points
  // there are still told apart by their distance.
  const struct {
    double far;
    double gap;
    bool shared;
  } cases[] = {{0.0, 0.0, true},      {0.0, 0.4e-6, true}, {0.0, 0.99e-6, true},
               {0.0, 1.5e-6, false},  {0.0, 1e-3, false},  {-7.5, 0.5e-6, true},
               {1e13, 0.0, true},     {1e13, 1.0, false},  {-1e300, 0.0, true},
               {-1e300, 1e290, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.far) + " " + std::to_string(c.gap));
    MdBrepBuilder builder(0, nullptr);
    MdbChain chain;
    const KvGeVector3d away(c.far, c.far, 0);
    const KvGePoint3d p0 = KvGePoint3d(0, 0, 0) + away, p1 = KvGePoint3d(1, 0, 0) + away,
                      p2 = KvGePoint3d(1, 1, 0) + away;
    // The second edge starts a gap away from where the first ends.
    chain.describe(builder, {{p0, p1}, {p1 + KvGeVector3d(0, c.gap, 0), p2}, {p2, p0}});
    builder.setValidationEnabled(false);
    const std::unique_ptr<KvMdBody> body = mdbBuild(builder);
    ASSERT_NE(body, nullptr);
    const KvArray<KvMdCoedge*> coedges = body->collectLoops()[0]->coedges;
    ASSERT_EQ(coedges.length(), 3);
    KvMdEdge* first = coedges[0]->edge;
    KvMdEdge* second = coedges[1]->edge;
    EXPECT_EQ(first->end == second->start, c.shared);
    // The vertex made first stays where it was made.
    EXPECT_TRUE(first->end->point.isEqualTo(p1, KvGeTolerance{0, 0}));
    // The last edge closes onto the vertex the first edge made at its start; far out the three
    // corners may round onto each other, so only near the origin are they counted.
    EXPECT_EQ(coedges[2]->edge->end, first->start);
    if (std::fabs(c.far) < 1e6) EXPECT_EQ(body->collectVertices().length(), c.shared ? 3 : 4);
  }
}

TEST_F(MdBrepBuilderTest, TheFirstVertexWithinTheToleranceInListOrderWins) {
  const KvGePoint3d q(5, 0, 0);
  const KvGeVector3d d(0.9e-6, 0, 0);
  // Two ends lie 1.8e-6 apart, so both become vertices; an end between them lies within the
  // tolerance of both and must get the one earlier in the builder's vertex list: the one made
  // first among vertices made at curve ends, a recorded vertex before any of those.
  const struct {
    const char* name;
    bool firstRecorded;
    double firstSide;
  } cases[] = {{"below made first", false, -1},
               {"above made first", false, 1},
               {"recorded vertex made second", true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MdBrepBuilder builder(0, nullptr);
    builder.setValidationEnabled(false);
    MdbChain chain;
    const KvGePoint3d a = q + d * c.firstSide, b = q - d * c.firstSide;
    std::vector<std::pair<uint32_t, uint32_t>> ids(3, {Id::kNoVertex, Id::kNoVertex});
    if (c.firstRecorded) {
      // The recorded vertex sits at b, which the second edge starts from; the first edge makes
      // a vertex at a before it, yet the recorded one stands earlier in the list.
      builder.addVertex(b);
      ids[1].first = Id(Id::kVertex, 0).value();
    }
    chain.describe(
        builder, {{KvGePoint3d(0, 0, 0), a}, {b, KvGePoint3d(5, 5, 0)}, {q, KvGePoint3d(0, 5, 0)}},
        &ids);
    const std::unique_ptr<KvMdBody> body = mdbBuild(builder);
    ASSERT_NE(body, nullptr);
    const KvArray<KvMdCoedge*> coedges = body->collectLoops()[0]->coedges;
    ASSERT_EQ(coedges.length(), 3);
    KvMdVertex* atA = coedges[0]->edge->end;
    KvMdVertex* atB = coedges[1]->edge->start;
    ASSERT_NE(atA, atB);
    EXPECT_EQ(coedges[2]->edge->start, c.firstRecorded ? atB : atA);
  }
}

TEST_F(MdBrepBuilderTest, AnEdgeUsedByTwoFacesBecomesOneEdgeWithBothCoedges) {
  // A unit square cut along its diagonal into two triangles, the diagonal recorded once.
  const struct {
    const char* name;
    bool secondAgainst;
    int32_t copairs;
  } cases[] = {{"opposite directions", true, 1}, {"same direction", false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MdBrepBuilder builder(0, nullptr);
    builder.setValidationEnabled(false);
    MdbGeometry g;
    const KvGePoint3d p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<Id> v;
    for (const KvGePoint3d& point : p)
      v.push_back(builder.addVertex(point));
    auto edge = [&](int i, int j) {
      return builder.addEdge(g.make<KvGeLineSeg3d>(p[i], p[j]), v[size_t(i)], v[size_t(j)]);
    };
    const Id diagonal = edge(0, 2);
    const Id shell = builder.addShell(builder.addComplex());
    auto* plane = g.make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
    const Id lower = builder.addLoop(builder.addFace(plane, false, shell));
    builder.addCoedge(lower, edge(0, 1), false, nullptr);
    builder.addCoedge(lower, edge(1, 2), false, nullptr);
    builder.addCoedge(lower, diagonal, true, nullptr);
    const Id upper = builder.addLoop(builder.addFace(plane, false, shell));
    builder.addCoedge(upper, diagonal, !c.secondAgainst, nullptr);
    builder.addCoedge(upper, edge(2, 3), false, nullptr);
    builder.addCoedge(upper, edge(3, 0), false, nullptr);
    const std::unique_ptr<KvMdBody> body = mdbBuild(builder);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->collectEdges().length(), 5);
    EXPECT_EQ(body->collectVertices().length(), 4);
    const KvArray<KvMdFace*> faces = body->collectFaces();
    ASSERT_EQ(faces.length(), 2);
    const KvArray<KvMdEdge*> common = faces[0]->commonEdges(faces[1]);
    if (c.secondAgainst) {
      ASSERT_EQ(common.length(), 1);
    }
    KvMdEdge* shared = faces[0]->loops[0]->coedges[2]->edge;
    EXPECT_EQ(shared, faces[1]->loops[0]->coedges[0]->edge);
    EXPECT_EQ(shared->collectCoedges().length(), 2);
    EXPECT_EQ(shared->copairs.length(), c.copairs);
    const KvArray<KvMdFace*> around = shared->collectFaces();
    EXPECT_EQ(around.length(), 2);
  }
}

TEST_F(MdBrepBuilderTest, OnlyClosedSurfacesMakeFacesWithoutLoops) {
  MdbGeometry g;
  const KvGeSphere sphere(2.0, KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -M_PI / 2, M_PI / 2, 0.0, 2 * M_PI);
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  MdbWrappedSurface wrappedSphere(sphere), wrappedTorus(torus), wrappedPlane(plane);
  const struct {
    const char* name;
    const KvGeSurface* surface;
    bool accepted;
    bool wrapped = false;
  } cases[] = {
      {"sphere",
       g.make<KvGeSphere>(2.0, KvGePoint3d(1, 1, 1), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -M_PI / 2, M_PI / 2, 0.0, 2 * M_PI),
       true},
      {"torus", g.make<KvGeTorus>(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), true},
      {"plane", g.make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), false},
      // Trimmed surfaces of another system count by what they say they wrap.
      {"bounded external sphere",
       g.make<KvGeExternalBoundedSurface>(
           static_cast<KvIGeExtSurface*>(&wrappedSphere), kExternalInterface, true),
       true, true},
      {"bounded external torus",
       g.make<KvGeExternalBoundedSurface>(
           static_cast<KvIGeExtSurface*>(&wrappedTorus), kExternalInterface, true),
       true, true},
      {"bounded external plane",
       g.make<KvGeExternalBoundedSurface>(
           static_cast<KvIGeExtSurface*>(&wrappedPlane), kExternalInterface, true),
       false, true},
      {"cylinder",
       g.make<KvGeCylinder>(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                            KvGeParamInterval(0.0, 2.0), -M_PI, M_PI),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MdBrepBuilder builder(1, nullptr);
    builder.addFace(c.surface, false, builder.addShell(builder.addComplex()));
    std::unique_ptr<KvMdBody> body;
    std::string text;
    const KvResult code = mdbRaised([&] { body = mdbBuild(builder); }, &text);
    const KvArray<BrepBuilderError>& errors = *builder.validationErrors();
    if (c.accepted) {
      ASSERT_EQ(code, eOk) << text;
      ASSERT_EQ(body->collectFaces().length(), 1);
      KvMdFace* face = body->collectFaces()[0];
      EXPECT_TRUE(face->loops.isEmpty());
      EXPECT_EQ(face->surface->kind(), c.surface->kind());
      EXPECT_TRUE(errors.isEmpty());
      if (c.wrapped) continue;
      // It wraps its surface whole: seamless, its box the envelope, every surface point inside.
      EXPECT_TRUE(face->seamless);
      KvGeUvBox envelope;
      c.surface->getEnvelope(envelope);
      EXPECT_TRUE(face->getUvBox().isEqualTo(envelope));
      for (const KvGePoint2d& uv : {KvGePoint2d(0.3, 1.0), KvGePoint2d(-1.2, 4.0)})
        EXPECT_EQ(face->containsPoint(c.surface->evalPoint(uv), kvgeDefaultTolerance), kMdInside);
      continue;
    }
    EXPECT_EQ(code, eInvalidInput);
    EXPECT_EQ(text, "\n\nCan't create face 0 - it hasn't loops");
    ASSERT_EQ(errors.length(), 1);
    EXPECT_EQ(errors[0].code, eInvalidInput);
    EXPECT_EQ(errors[0].complex, 0);
    EXPECT_EQ(errors[0].shell, 0);
    EXPECT_EQ(errors[0].face, 0);
    EXPECT_EQ(errors[0].loop, -1);
    EXPECT_EQ(errors[0].coedge, -1);
  }
}

TEST_F(MdBrepBuilderTest, SkippedFacesFailTheBuildWithTheFirstRecord) {
  MdbGeometry g;
  MdBrepBuilder builder(1, nullptr);
  const Id shell = builder.addShell(builder.addComplex());
  builder.addFace(g.make<KvGeSphere>(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                     KvGeVector3d(1, 0, 0), -M_PI / 2, M_PI / 2, 0.0, 2 * M_PI),
                  false, shell);
  for (int32_t i = 0; i < 2; ++i)
    builder.addFace(g.make<KvGePlane>(KvGePoint3d(0, 0, i), KvGeVector3d(0, 0, 1)), false, shell);
  std::string text;
  EXPECT_EQ(mdbRaised([&] { mdbBuild(builder); }, &text), eInvalidInput);
  EXPECT_EQ(text, "\n\nCan't create face 1 - it hasn't loops");
  const KvArray<BrepBuilderError>& errors = *builder.validationErrors();
  ASSERT_EQ(errors.length(), 2);
  EXPECT_EQ(mdbAnsi(errors[1].message), "\n\nCan't create face 2 - it hasn't loops");
  // A second build starts its records afresh.
  EXPECT_EQ(mdbRaised([&] { mdbBuild(builder); }), eInvalidInput);
  EXPECT_EQ(builder.validationErrors()->length(), 2);
}

// Every colour attribute's word, in face (or edge) order; -1 for an element without one.
template <class Element>
std::vector<int64_t> mdbColorWords(const KvArray<Element*>& elements) {
  std::vector<int64_t> words;
  for (const Element* e : elements) {
    const auto* attrib = static_cast<const KvMdAcisColorAttrib*>(
        kvmdFindAttrib(e->attribs, KvMdAcisColorAttrib::staticClass()));
    words.push_back(attrib ? int64_t(attrib->color.color()) : -1);
  }
  return words;
}

TEST_F(MdBrepBuilderTest, ColoursAndMaterialsBecomeAttributesOnlyThroughASetter) {
  std::unique_ptr<KvMdBrepBuilderAttribSetter> dwg = kvmdCreateDwgAttribSetter();
  KvMdBrepBuilderAttribSetter plain;
  const struct {
    const char* name;
    KvMdBrepBuilderAttribSetter* setter;
    bool makes;
  } cases[] = {{"no setter", nullptr, false},
               {"base setter", &plain, false},
               {"drawing setter", dwg.get(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvbrepshapes::AcisBuilderBox box(1, 1, 1);
    KvBrepBuilderHandle handle;
    kvmdCreateMdBrepBuilder(handle, 1, c.setter);
    auto* builder = static_cast<MdBrepBuilder*>(handle.builder());
    EXPECT_EQ(builder->attribSetter(), c.setter);
    EXPECT_EQ(builder->constructionFlag(), 1);
    box.describe(*builder);
    ASSERT_EQ(handle.setFaceColor(Id(Id::kFace, 0), KvCmEntityColor(0xC3000001u)), eOk);
    ASSERT_EQ(handle.setFaceColor(Id(Id::kFace, 3), KvCmEntityColor(0xC2102030u)), eOk);
    handle.setFaceMaterial(Id(Id::kFace, 4), uintptr_t(0x1234));
    KvGiMapper mapping;
    mapping.projection = 2;
    mapping.uTiling = 3;
    ASSERT_EQ(handle.setFaceMaterialMapping(Id(Id::kFace, 5), mapping), eOk);
    ASSERT_EQ(handle.setEdgeColor(Id(Id::kEdge, 7), KvCmEntityColor(0xC3000005u)), eOk);
    KvRxObjectPtr result = handle.build();
    auto* holder = dynamic_cast<KvMdBodyResult*>(result.get());
    ASSERT_NE(holder, nullptr);
    KvMdBody* body = holder->body();
    const KvArray<KvMdFace*> faces = body->collectFaces();
    int32_t attribs = 0;
    for (const KvMdFace* face : faces)
      attribs += face->attribs.length();
    for (const KvMdEdge* edge : body->collectEdges())
      attribs += edge->attribs.length();
    if (!c.makes) {
      EXPECT_EQ(attribs, 0);
      continue;
    }
    EXPECT_EQ(attribs, 5);
    EXPECT_EQ(mdbColorWords(faces), (std::vector<int64_t>{0xC3000001, -1, -1, 0xC2102030, -1, -1}));
    // The faces' materials: an id alone on face 4, a mapping alone on face 5.
    for (int32_t f = 0; f < faces.length(); ++f) {
      const auto* material = static_cast<const KvMdAcisMaterialAttrib*>(
          kvmdFindAttrib(faces[f]->attribs, KvMdAcisMaterialAttrib::staticClass()));
      EXPECT_EQ(material != nullptr, f == 4 || f == 5) << f;
      if (!material) continue;
      uint64_t id = 0;
      KvMdMaterialMapping read;
      EXPECT_EQ(material->getMaterialId(id), f == 4);
      EXPECT_EQ(material->getMaterialMapping(read), f == 5);
      if (f == 4) EXPECT_EQ(id, 0x1234u);
      if (f == 5) {
        EXPECT_EQ(read.projection, 2);
        EXPECT_EQ(read.uTiling, 3);
        EXPECT_EQ(read.vTiling, 1);
      }
    }
    // The edge colour lands on the modeller edge of recorded edge 7, found by its curve.
    const BrepBuilderEdge& recorded = *builder->edges()[7];
    int32_t coloured = 0;
    for (const KvMdEdge* edge : body->collectEdges()) {
      const auto* attrib = static_cast<const KvMdAcisColorAttrib*>(
          kvmdFindAttrib(edge->attribs, KvMdAcisColorAttrib::staticClass()));
      KvGePoint3d a, b;
      recorded.curve->hasStartPoint(a);
      edge->curve3d->hasStartPoint(b);
      KvGePoint3d ae, be;
      recorded.curve->hasEndPoint(ae);
      edge->curve3d->hasEndPoint(be);
      const bool same = a.isEqualTo(b) && ae.isEqualTo(be);
      EXPECT_EQ(attrib != nullptr, same);
      if (attrib) {
        ++coloured;
        EXPECT_EQ(attrib->color.color(), 0xC3000005u);
      }
    }
    EXPECT_EQ(coloured, 1);
  }
}

// Every call the builder makes of its setter, as the setter saw it.
struct MdbSetterCall {
  bool face;
  int64_t color;       // -1: none
  int64_t material;    // -1: none
  int32_t projection;  // -1: no mapping
  uint32_t userData;
  int32_t attribsBefore;
};

class MdbRecordingSetter : public KvMdBrepBuilderAttribSetter {
 public:
  void setFaceAttributes(const KvCmEntityColor* color, const uint64_t* materialId,
                         const KvMdMaterialMapping* mapping, uint32_t userData,
                         KvMdAttribList& attribs) override {
    calls.push_back({true, color ? int64_t(color->color()) : -1,
                     materialId ? int64_t(*materialId) : -1, mapping ? mapping->projection : -1,
                     userData, attribs.length()});
  }
  void setEdgeAttributes(const KvCmEntityColor* color, uint32_t userData,
                         KvMdAttribList& attribs) override {
    calls.push_back(
        {false, color ? int64_t(color->color()) : -1, -1, -1, userData, attribs.length()});
  }
  std::vector<MdbSetterCall> calls;
};

TEST_F(MdBrepBuilderTest, TheSetterIsAskedOncePerMadeFaceAndEdgeWithTheirTags) {
  kvbrepshapes::AcisBuilderBox box(1, 1, 1);
  MdbRecordingSetter setter;
  MdBrepBuilder builder(1, &setter);
  builder.setTagStart(100);
  box.describe(builder);
  ASSERT_EQ(builder.setFaceColor(Id(Id::kFace, 2), KvCmEntityColor(0xC3000002u)), eOk);
  builder.setFaceMaterial(Id(Id::kFace, 1), uintptr_t(77));
  KvGiMapper mapping;
  mapping.projection = 4;
  ASSERT_EQ(builder.setFaceMaterialMapping(Id(Id::kFace, 5), mapping), eOk);
  ASSERT_EQ(builder.setEdgeColor(Id(Id::kEdge, 0), KvCmEntityColor(0xC1000000u)), eOk);
  ASSERT_NE(mdbBuild(builder), nullptr);
  // Faces in order, each after the edges its loop makes first.
  std::vector<uint32_t> faceTags, edgeTags;
  int32_t faces = 0, edges = 0;
  for (const MdbSetterCall& call : setter.calls) {
    EXPECT_EQ(call.attribsBefore, 0);
    if (call.face) {
      EXPECT_EQ(call.userData, builder.faceTags()[faces]);
      EXPECT_EQ(call.color, faces == 2 ? int64_t(0xC3000002) : int64_t(-1));
      EXPECT_EQ(call.material, faces == 1 ? 77 : -1);
      EXPECT_EQ(call.projection, faces == 5 ? 4 : -1);
      ++faces;
    } else {
      edgeTags.push_back(call.userData);
      ++edges;
    }
  }
  EXPECT_EQ(faces, 6);
  EXPECT_EQ(edges, 12);
  // Each edge once, with the tag the base gave it.
  std::vector<uint32_t> expectedEdgeTags(builder.edgeTags().begin(), builder.edgeTags().end());
  std::sort(edgeTags.begin(), edgeTags.end());
  std::sort(expectedEdgeTags.begin(), expectedEdgeTags.end());
  EXPECT_EQ(edgeTags, expectedEdgeTags);
  EXPECT_GE(expectedEdgeTags.front(), 100u);
  // The edge colour reaches the edge it was set on.
  for (const MdbSetterCall& call : setter.calls)
    if (!call.face)
      EXPECT_EQ(call.color,
                call.userData == builder.edgeTags()[0] ? int64_t(0xC1000000) : int64_t(-1));
}

TEST_F(MdBrepBuilderTest, TheDrawingSetterNeedsTheAttributeClasses) {
  const std::unique_ptr<KvMdBrepBuilderAttribSetter> setter = kvmdCreateDwgAttribSetter();
  kvbrepshapes::AcisBuilderBox box(1, 1, 1);
  MdBrepBuilder builder(1, setter.get());
  box.describe(builder);
  // Without colours or materials nothing is created, so nothing is missed.
  kvmdUnloadBrepModelerModule();
  EXPECT_EQ(mdbRaised([&] { mdbBuild(builder); }), eOk);
  ASSERT_EQ(builder.setFaceColor(Id(Id::kFace, 0), KvCmEntityColor(0xC3000001u)), eOk);
  EXPECT_EQ(mdbRaised([&] { mdbBuild(builder); }), eNotInitializedYet);
  kvmdLoadBrepModelerModule();
  EXPECT_EQ(mdbRaised([&] { mdbBuild(builder); }), eOk);
}

TEST_F(MdBrepBuilderTest, EdgeColoursOfOtherMethodsAreRefusedUnstored) {
  const struct {
    uint32_t word;
    KvResult result;
  } cases[] = {{0xC0000000u, eOk},           {0xC1000000u, eOk},
               {0xC2FF8000u, eOk},           {0xC3000007u, eOk},
               {0xC5000000u, eOk},           {0xC8000000u, eOk},
               {0xC4000000u, eInvalidInput}, {0xC6000000u, eInvalidInput},
               {0xC7000000u, eInvalidInput}, {0x00000001u, eInvalidInput}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    MdBrepBuilder builder(0, nullptr);
    MdbGeometry g;
    const Id edge =
        builder.addEdge(g.make<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
    EXPECT_EQ(builder.setEdgeColor(edge, KvCmEntityColor(c.word)), c.result);
    const BrepBuilderEdge& record = *builder.edges()[0];
    EXPECT_EQ(record.colorSet, c.result == eOk);
    EXPECT_EQ(record.color, c.result == eOk ? c.word : kBrepBuilderNoColor);
  }
}

TEST_F(MdBrepBuilderTest, SettersRefuseIdsOfOtherKindsAndBeyondTheTables) {
  MdBrepBuilder builder(0, nullptr);
  MdbGeometry g;
  const Id edge =
      builder.addEdge(g.make<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
  const Id face = builder.addFace(g.make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)),
                                  false, builder.addShell(builder.addComplex()));
  const KvCmEntityColor red(0xC3000001u);
  const KvGiMapper mapping;
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"face colour on an edge", [&] { builder.setFaceColor(edge, red); }},
      {"face colour beyond the faces", [&] { builder.setFaceColor(Id(Id::kFace, 1), red); }},
      {"mapping on an edge", [&] { builder.setFaceMaterialMapping(edge, mapping); }},
      {"edge colour on a face", [&] { builder.setEdgeColor(face, red); }},
      {"edge colour beyond the edges", [&] { builder.setEdgeColor(Id(Id::kEdge, 1), red); }},
      {"edge colour on a special id", [&] { builder.setEdgeColor(Id::noVertex(), red); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mdbRaised(c.call), eInvalidInput);
  }
  EXPECT_FALSE(builder.faces()[0]->colorSet);
  EXPECT_FALSE(builder.faces()[0]->mappingSet);
  EXPECT_FALSE(builder.edges()[0]->colorSet);
}

// A unit square face on the plane z = 0 whose first edge's curve runs along the loop or
// against it, with a parameter curve running along that curve or against it.
struct MdbSquareWithParameterCurve {
  MdbGeometry g;
  const KvGeLineSeg2d* parameterCurve = nullptr;

  void describe(KvIBrepBuilder& b, bool curveAgainstLoop, bool parameterCurveSame,
                bool perpendicular = false) {
    const KvGePoint3d p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    auto* plane =
        g.make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    const Id loop = b.addLoop(b.addFace(plane, false, b.addShell(b.addComplex())));
    for (int32_t i = 0; i < 4; ++i) {
      const KvGePoint3d& from = p[i];
      const KvGePoint3d& to = p[(i + 1) % 4];
      const bool against = i == 0 && curveAgainstLoop;
      const Id e = b.addEdge(g.make<KvGeLineSeg3d>(against ? to : from, against ? from : to));
      const KvGeCurve2d* uv = nullptr;
      if (i == 0) {
        // The plane's parameters are x and y, so the parameter curve of the edge's curve has
        // its ends at the curve's ends.
        const KvGePoint2d s(against ? 1 : 0, 0), t(against ? 0 : 1, 0);
        if (perpendicular)
          parameterCurve = g.make<KvGeLineSeg2d>(KvGePoint2d(0.5, -0.5), KvGePoint2d(0.5, 0.5));
        else
          parameterCurve =
              g.make<KvGeLineSeg2d>(parameterCurveSame ? s : t, parameterCurveSame ? t : s);
        uv = parameterCurve;
      }
      b.addCoedge(loop, e, against, uv);
    }
  }
};

TEST_F(MdBrepBuilderTest, ParameterCurveDirectionSetsTheCoedgeCurveFlag) {
  const struct {
    bool curveAgainstLoop;
    bool same;
  } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.curveAgainstLoop ? "coedge reversed" : "coedge along") +
                 (c.same ? ", parameter curve along the curve" : ", parameter curve against"));
    MdBrepBuilder builder(0, nullptr);
    MdbSquareWithParameterCurve square;
    square.describe(builder, c.curveAgainstLoop, c.same);
    std::unique_ptr<KvMdBody> body;
    std::string text;
    ASSERT_EQ(mdbRaised([&] { body = mdbBuild(builder); }, &text), eOk) << text;
    KvMdCoedge* coedge = body->collectLoops()[0]->coedges[0];
    ASSERT_NE(coedge->curve2d, nullptr);
    EXPECT_EQ(coedge->isSecondInCopair(), c.curveAgainstLoop);
    // The flag tells whether the parameter curve runs against the coedge: it does when it runs
    // with the curve on a reversed coedge, or against the curve on one along it.
    const bool runsAgainstCoedge = c.same == c.curveAgainstLoop;
    EXPECT_EQ(coedge->reversed, runsAgainstCoedge);
    KvGeParamInterval expected;
    square.parameterCurve->getInterval(expected);
    EXPECT_DOUBLE_EQ(coedge->domain.lowerBound, expected.lowerBound);
    EXPECT_DOUBLE_EQ(coedge->domain.upperBound, expected.upperBound);
    // The coedge holds a copy, not the caller's curve.
    EXPECT_NE(static_cast<const KvGeEntity2d*>(coedge->curve2d),
              static_cast<const KvGeEntity2d*>(square.parameterCurve));
  }
}

TEST_F(MdBrepBuilderTest, AParameterCurveAcrossItsEdgeFailsTheBuild) {
  MdBrepBuilder builder(0, nullptr);
  builder.setValidationEnabled(false);
  MdbSquareWithParameterCurve square;
  square.describe(builder, false, true, true);
  std::string text;
  EXPECT_EQ(mdbRaised([&] { mdbBuild(builder); }, &text), eInvalidInput);
  EXPECT_EQ(text, "\n\nCan't determine parametric curve direction. Face 0, coedge 0");
  const KvArray<BrepBuilderError>& errors = *builder.validationErrors();
  ASSERT_EQ(errors.length(), 1);
  EXPECT_EQ(errors[0].face, 0);
  EXPECT_EQ(errors[0].loop, 0);
  EXPECT_EQ(errors[0].edge, 0);
  EXPECT_EQ(errors[0].coedge, -1);
}

TEST_F(MdBrepBuilderTest, EdgeEndsNamingNoVertexRaiseInvalidIndex) {
  // Ends the builder's own calls refuse, as damaged input brings them in.
  const uint32_t damaged[] = {0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFFFFFAu, 2u, 0x70000000u};
  for (uint32_t end : damaged) {
    SCOPED_TRACE(end);
    MdBrepBuilder builder(0, nullptr);
    // Two recorded vertices no edge names: id 2 lies just beyond them.
    builder.addVertex(KvGePoint3d(7, 7, 7));
    builder.addVertex(KvGePoint3d(8, 8, 8));
    MdbChain chain;
    chain.describe(builder, {{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)},
                             {KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0)},
                             {KvGePoint3d(0, 1, 0), KvGePoint3d(0, 0, 0)}});
    builder.setValidationEnabled(false);
    builder.edges()[1]->end = end;
    EXPECT_EQ(mdbRaised([&] { mdbBuild(builder); }), eInvalidIndex);
  }
}

TEST_F(MdBrepBuilderTest, AnEdgeWithoutAnEndPointGetsNoVertexAtTheOrigin) {
  MdBrepBuilder builder(0, nullptr);
  builder.setValidationEnabled(false);
  MdbGeometry g;
  const Id face = builder.addFace(g.make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)),
                                  false, builder.addShell(builder.addComplex()));
  const Id loop = builder.addLoop(face);
  builder.addCoedge(
      loop, builder.addEdge(g.make<KvGeLine3d>(KvGePoint3d(1, 1, 0), KvGeVector3d(1, 0, 0))), false,
      nullptr);
  EXPECT_EQ(mdbRaised([&] { mdbBuild(builder); }), eInfinite);
}

TEST_F(MdBrepBuilderTest, InputFaultsFailTheBuildOnlyWhileValidating) {
  const struct {
    const char* name;
    KvResult code;
    const char* messageStart;
  } cases[] = {{"open loop", eLoopNotClosed, "\nLoop 0 of face 0 is not closed."},
               {"empty loop", eNoTrimmigLoop,
                "\n\nA loop 1 on face 0 was defined but it does not have a single coedge"}};
  for (const auto& c : cases)
    for (const bool validating : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (validating ? " validated" : " not validated"));
      MdBrepBuilder builder(0, nullptr);
      MdbChain chain;
      const KvGePoint3d p0(0, 0, 0), p1(1, 0, 0), p2(1, 1, 0);
      const bool open = c.code == eLoopNotClosed;
      chain.describe(
          builder,
          open ? std::vector<std::pair<KvGePoint3d, KvGePoint3d>>{{p0, p1}, {p1, p2}}
               : std::vector<std::pair<KvGePoint3d, KvGePoint3d>>{{p0, p1}, {p1, p2}, {p2, p0}});
      if (!open) builder.addLoop(chain.face);
      builder.setValidationEnabled(validating);
      std::unique_ptr<KvMdBody> body;
      const KvResult code = mdbRaised([&] { body = mdbBuild(builder); });
      if (!validating) {
        EXPECT_EQ(code, eOk);
        ASSERT_NE(body, nullptr);
        // An empty loop is left out of its face.
        EXPECT_EQ(body->collectLoops().length(), 1);
        continue;
      }
      EXPECT_EQ(code, c.code);
      const KvArray<BrepBuilderError>& errors = *builder.validationErrors();
      ASSERT_FALSE(errors.isEmpty());
      EXPECT_EQ(mdbAnsi(errors.last().message).rfind(c.messageStart, 0), 0u)
          << mdbAnsi(errors.last().message);
    }
}

TEST_F(MdBrepBuilderTest, BodyResultOwnsTheOneBodyItHolds) {
  KvSmartPtr<KvMdBodyResult> result = kvmdNewBodyResult();
  EXPECT_EQ(result->referenceCount(), 1);
  EXPECT_EQ(result->body(), nullptr);
  auto* first = new KvMdBody();
  result->setBody(first);
  EXPECT_EQ(result->body(), first);
  // The first body is deleted here; the leak checker of the test build sees a body left over.
  auto* second = new KvMdBody();
  result->setBody(second);
  EXPECT_EQ(result->body(), second);
  result->setBody(second);
  EXPECT_EQ(result->body(), second);
}

// Watches the recorder for the builder's operator.
class MdBrepBuilderRecording : public MdBrepBuilderTest, public KvReplayTestListener {
 protected:
  void SetUp() override {
    MdBrepBuilderTest::SetUp();
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.depthMax = 1;
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
    MdBrepBuilderTest::TearDown();
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    inputs.push_back(op.name().toAnsi());
    depthAtInput = ReplayManager::instance().depth();
    if (const auto* bb = dynamic_cast<const KvMdReplayBB*>(&op)) {
      inputCode = bb->code();
      inputFaces = 0;
      for (const auto& complex : bb->complexes())
        for (const auto& shell : complex)
          inputFaces += int32_t(shell.size());
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    outputs.push_back(op.name().toAnsi());
    if (const auto* bb = dynamic_cast<const KvMdReplayBB*>(&op)) {
      outputCode = bb->code();
      outputBody = bb->body();
      if (outputBody) {
        outputFaces = const_cast<KvMdBody*>(outputBody)->collectFaces().length();
        outputEdges = const_cast<KvMdBody*>(outputBody)->collectEdges().length();
      }
    }
  }

  std::vector<std::string> inputs, outputs;
  int32_t inputCode = -1, outputCode = -1, inputFaces = -1, outputFaces = -1, outputEdges = -1;
  const KvMdBody* outputBody = nullptr;
  int32_t depthAtInput = -1;

 private:
  ReplayManager::Settings saved_;
};

TEST_F(MdBrepBuilderRecording, ABuildIsRecordedWithACopyOfItsBody) {
  kvbrepshapes::AcisBuilderBox box(1, 2, 3);
  MdBrepBuilder builder(1, nullptr);
  box.describe(builder);
  const std::unique_ptr<KvMdBody> body = mdbBuild(builder);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(inputs, std::vector<std::string>{"MdBrepBuilder"});
  EXPECT_EQ(outputs, std::vector<std::string>{"MdBrepBuilder"});
  EXPECT_EQ(inputCode, 255);
  EXPECT_EQ(inputFaces, 6);
  EXPECT_EQ(outputCode, 0);
  EXPECT_EQ(outputFaces, 6);
  EXPECT_EQ(outputEdges, 12);
  EXPECT_NE(outputBody, body.get());
}

TEST_F(MdBrepBuilderRecording, AFailedBuildIsNotEnded) {
  MdbGeometry g;
  MdBrepBuilder builder(1, nullptr);
  builder.addFace(g.make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), false,
                  builder.addShell(builder.addComplex()));
  const int32_t depthBefore = ReplayManager::instance().depth();
  EXPECT_EQ(mdbRaised([&] { mdbBuild(builder); }), eInvalidInput);
  EXPECT_EQ(inputs, std::vector<std::string>{"MdBrepBuilder"});
  EXPECT_TRUE(outputs.empty());
  // The build's level was open while it ran and is popped by the throw.
  EXPECT_EQ(depthAtInput, depthBefore + 1);
  EXPECT_EQ(ReplayManager::instance().depth(), depthBefore);
  // The recorder's level was given up: the next build is recorded again.
  kvbrepshapes::AcisBuilderBox box(1, 1, 1);
  MdBrepBuilder second(1, nullptr);
  box.describe(second);
  ASSERT_NE(mdbBuild(second), nullptr);
  EXPECT_EQ(outputs, std::vector<std::string>{"MdBrepBuilder"});
}

TEST_F(MdBrepBuilderTest, RepairGivesEveryCoedgeAParameterCurve) {
  kvbrepshapes::AcisBuilderBox box(2, 3, 5);
  kvbrepshapes::AcisBuilderShapes shapes;
  for (const bool cylinder : {false, true}) {
    SCOPED_TRACE(cylinder ? "capped cylinder" : "box");
    MdBrepBuilder builder(1, nullptr);
    if (cylinder)
      shapes.cappedCylinder(builder);
    else
      box.describe(builder);
    const std::unique_ptr<KvMdBody> body = mdbBuild(builder);
    ASSERT_NE(body, nullptr);
    for (KvMdCoedge* coedge : body->collectCoedges())
      EXPECT_NE(coedge->curve2d, nullptr);
    if (cylinder) {
      EXPECT_NEAR(kvmdtest::bodyVolume(*body), 2 * M_PI, 1e-9);
      EXPECT_NEAR(kvmdtest::bodyArea(*body), 2 * M_PI * (1 + 2), 1e-9);
    }
  }
}

TEST_F(MdBrepBuilderTest, FacesThatWrapAClosedSurfaceWithoutSeamAreSeamless) {
  struct Case {
    const char* name;
    std::function<void(KvIBrepBuilder&)> describe;
    int32_t seamlessFaces;
  };
  kvbrepshapes::AcisBuilderBox box(2, 3, 5);
  kvbrepshapes::AcisBuilderShapes shapes;
  const Case cases[] = {
      {"box", [&](KvIBrepBuilder& b) { box.describe(b); }, 0},
      // The side between two circles, not the caps.
      {"capped cylinder", [&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); }, 1},
      {"hemisphere", [&](KvIBrepBuilder& b) { shapes.hemisphere(b); }, 1},
      {"sphere", [&](KvIBrepBuilder& b) { shapes.sphere(b); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MdBrepBuilder builder(1, nullptr);
    c.describe(builder);
    const std::unique_ptr<KvMdBody> body = mdbBuild(builder);
    ASSERT_NE(body, nullptr);
    int32_t seamless = 0;
    for (KvMdFace* face : body->collectFaces())
      seamless += face->seamless;
    EXPECT_EQ(seamless, c.seamlessFaces);
    // What the replay of a build checks its body with.
    KvMdValidatorOptions options;
    options.setTolerance(kvgeDefaultTolerance).setCheckCoEdgeCurves(false);
    KvArray<KvMdTopologyValidationError> errors;
    EXPECT_TRUE(body->validate(options, &errors));
    for (const KvMdTopologyValidationError& error : errors)
      ADD_FAILURE() << mdbAnsi(error.text());
  }
}

// A built body's replay check passes over the apex the builder keeps as one collapsed edge used
// once, and over nothing else used once: without that allowance the apex fails as any lone edge.
TEST_F(MdBrepBuilderTest, ReplayValidationAdmitsAnApexEdgeUsedOnceAndNoOtherLoneEdge) {
  kvmdInstallCheckingServices();
  const KvGeVector3d z(0, 0, 1);
  const KvGeSphere dome(1.5, KvGePoint3d(0, 0, 0), z, KvGeVector3d(1, 0, 0), -M_PI / 2, M_PI / 2,
                        -M_PI, M_PI);
  const KvGeCircArc3d equator(KvGePoint3d(0, 0, 0), z, 1.5);
  kvbrepshapes::AcisBuilderShapes shapes;
  struct Case {
    const char* name;
    int32_t flag;
    std::function<void(KvIBrepBuilder&)> describe;
    bool ok;
  };
  const Case cases[] = {
      {"cone with apex", 1, [&](KvIBrepBuilder& b) { shapes.coneWithApex(b); }, true},
      {"sphere open along its equator", 0,
       [&](KvIBrepBuilder& b) {
         const KvBrepBuilderId e = b.addEdge(&equator);
         const KvBrepBuilderId face = b.addFace(&dome, false, b.addShell(b.addComplex()));
         b.addCoedge(b.addLoop(face), e, false, nullptr);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MdBrepBuilder builder(c.flag, nullptr);
    c.describe(builder);
    std::unique_ptr<KvMdBody> body = mdbBuild(builder);
    ASSERT_NE(body, nullptr);
    KvMdValidatorOptions plain;
    plain.setTolerance(kvgeDefaultTolerance).setCheckCoEdgeCurves(false);
    KvArray<KvMdTopologyValidationError> errors;
    EXPECT_FALSE(body->validate(plain, &errors));
    bool lone = false;
    for (const KvMdTopologyValidationError& error : errors)
      lone = lone || mdbAnsi(error.text()).find("Edge has one coedge") == 0;
    EXPECT_TRUE(lone);

    KvMdReplayBB op;
    op.setOutput(body.release(), 0);
    const KvReplay::Verdict verdict = op.validate();
    const std::string message = mdbAnsi(verdict.message);
    EXPECT_EQ(verdict.ok, c.ok) << message;
    EXPECT_EQ(message.find("Edge has one coedge") != std::string::npos, !c.ok) << message;
  }
}

// The recorder on for the builder, each ended record written into a tree: the input as the
// operator writes it, the output through the codec.
class MdBrepBuilderDocument : public MdBrepBuilderTest, public ReplayManager::Listener {
 protected:
  void SetUp() override {
    MdBrepBuilderTest::SetUp();
    kvmdInstallCheckingServices();
    kvmdInstallReplayResultComparison();
    codec_ = KvReplay::findCodec(kvMdReplayOperatorCodecs, "MdBrepBuilder");
    ASSERT_NE(codec_, nullptr);
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"MdBrepBuilder"};
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
    MdBrepBuilderTest::TearDown();
  }
  void writeRecord(KvReplay::Operator& op, const KvString&, bool withOutput, int32_t) override {
    if (!withOutput) return;
    input = op.writeInput(file);
    output = codec_->writeOutput(op, file, false);
  }

  const KvReplay::OperatorCodec* codec_ = nullptr;
  KvJsonData::JFile file;
  KvJsonData::JNode* input = nullptr;
  KvJsonData::JNode* output = nullptr;

 private:
  ReplayManager::Settings saved_;
};

TEST_F(MdBrepBuilderDocument, ARecordedBuildReadsBackAndBuildsTheSameBody) {
  struct Case {
    const char* name;
    std::function<void(KvIBrepBuilder&)> describe;
    double volume;
  };
  kvbrepshapes::AcisBuilderBox box(1, 2, 3);
  kvbrepshapes::AcisBuilderShapes shapes;
  // The curved shapes wrap their surfaces' closed directions without seam edges.
  const Case cases[] = {
      {"box", [&](KvIBrepBuilder& b) { box.describe(b); }, 6.0},
      {"capped cylinder", [&](KvIBrepBuilder& b) { shapes.cappedCylinder(b); }, 2 * M_PI},
      {"hemisphere", [&](KvIBrepBuilder& b) { shapes.hemisphere(b); }, 2.25 * M_PI},
      // The apex edge is a segment collapsed to a point, used by one coedge.
      {"cone with apex", [&](KvIBrepBuilder& b) { shapes.coneWithApex(b); }, M_PI / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"MdBrepBuilder"};
    ReplayManager::instance().configure(settings);
    input = output = nullptr;
    MdBrepBuilder builder(1, nullptr);
    c.describe(builder);
    const std::unique_ptr<KvMdBody> built = mdbBuild(builder);
    ASSERT_NE(built, nullptr);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    // The replay itself is not recorded.
    ReplayManager::instance().configure(ReplayManager::Settings{});

    std::unique_ptr<KvReplay::Operator> made(codec_->create());
    made->readInput(input);
    auto& replay = dynamic_cast<KvMdReplayBB&>(*made);
    replay.run();
    ASSERT_EQ(replay.code(), 0);
    ASSERT_NE(replay.body(), nullptr);
    EXPECT_NE(replay.body(), built.get());
    EXPECT_NEAR(kvmdtest::bodyVolume(*replay.body()), c.volume, 1e-9 * c.volume);
    const KvReplay::Verdict verdict = replay.validate();
    EXPECT_TRUE(verdict.ok) << verdict.message.toAnsi();

    KvJsonData::JNode* replayed = codec_->writeOutput(replay, file, false);
    const KvReplay::Verdict same = kvmdCompareReplayResults(
        output, replayed, "body", replay.tolerance(), KvMdReplayBodyComparison::kAllChecks);
    EXPECT_TRUE(same.ok) << same.message.toAnsi();
  }
}

}  // namespace
}  // namespace mdbrepbuildertest

