#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeTolerance.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyStorage.h"
#include "KvMdCheckingServices.h"
#include "KvMdNonManifoldEdgeSplitter.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

// What the regrouping step saw when the splitter ran it.
std::atomic<int> nmsFixShellsRuns{0};
std::atomic<int> nmsFixShellsOptionCount{0};
double nmsFixShellsTolerance[2] = {0.0, 0.0};

KvResult nmsRecordFixShells(KvMdBodyProcessor& processor) {
  ++nmsFixShellsRuns;
  nmsFixShellsOptionCount = processor.settings.options.length();
  nmsFixShellsTolerance[0] = processor.settings.tolerance.equalVector;
  nmsFixShellsTolerance[1] = processor.settings.tolerance.equalPoint;
  return eOk;
}

class NonManifoldEdgeSplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvmdInstallCheckingServices();
    nmsFixShellsRuns = 0;
    nmsFixShellsOptionCount = 0;
    saved_ = kvmdSetBodyProcessorStep(KvMdBodyProcessorSettings::fixShells, &nmsRecordFixShells);
  }
  void TearDown() override {
    kvmdSetBodyProcessorStep(KvMdBodyProcessorSettings::fixShells, saved_);
  }

 private:
  KvMdBodyProcessorStep saved_ = nullptr;
};

void nmsSplit(KvMdBody* body, double tolerance = 1e-5) {
  KvMdNonManifoldEdgeSplitter splitter;
  splitter.setBody(body);
  splitter.setTolerance(tolerance);
  splitter.run();
}

int32_t nmsMostCopairs(const KvMdBody& body) {
  int32_t most = 0;
  for (const KvMdEdge* edge : body.collectEdges())
    most = std::max(most, edge->copairs.length());
  return most;
}

// The vertex a coedge leaves from, as its slot in the pair says.
const KvMdVertex* nmsCoedgeStart(const KvMdCoedge* coedge) {
  return coedge->isSecondInCopair() ? coedge->edge->end : coedge->edge->start;
}
const KvMdVertex* nmsCoedgeEnd(const KvMdCoedge* coedge) {
  return coedge->isSecondInCopair() ? coedge->edge->start : coedge->edge->end;
}

// Every link the splitter edits, read back from both sides: coedges name the edge whose pairs
// hold them, an edge's vertices list it and lie at its curve's ends, a vertex lists only edges
// that end there, and every loop chains end to start through the same vertex objects.
void nmsExpectConsistent(const KvMdBody& body) {
  for (const KvMdEdge* edge : body.collectEdges()) {
    for (const KvMdCopair& pair : edge->copairs)
      for (const KvMdCoedge* coedge : pair.coedges)
        if (coedge) EXPECT_EQ(coedge->edge, edge) << kvmdTopologyLabel(coedge);
    ASSERT_TRUE(edge->start && edge->end) << kvmdTopologyLabel(edge);
    EXPECT_TRUE(edge->start->incidentEdges.contains(const_cast<KvMdEdge*>(edge)))
        << kvmdTopologyLabel(edge);
    EXPECT_TRUE(edge->end->incidentEdges.contains(const_cast<KvMdEdge*>(edge)))
        << kvmdTopologyLabel(edge);
    KvGePoint3d a = edge->curve3d->evalPoint(edge->domain.lowerBound);
    KvGePoint3d b = edge->curve3d->evalPoint(edge->domain.upperBound);
    if (edge->reversed) std::swap(a, b);
    EXPECT_LT(edge->start->point.distanceTo(a), 1e-12) << kvmdTopologyLabel(edge);
    EXPECT_LT(edge->end->point.distanceTo(b), 1e-12) << kvmdTopologyLabel(edge);
  }
  for (const KvMdVertex* vertex : body.collectVertices())
    for (const KvMdEdge* edge : vertex->incidentEdges)
      EXPECT_TRUE(edge->start == vertex || edge->end == vertex) << kvmdTopologyLabel(vertex);
  for (const KvMdLoop* loop : body.collectLoops()) {
    const int32_t n = loop->coedges.length();
    for (int32_t i = 0; i < n; ++i)
      EXPECT_EQ(nmsCoedgeEnd(loop->coedges[i]), nmsCoedgeStart(loop->coedges[(i + 1) % n]))
          << kvmdTopologyLabel(loop) << " at " << i;
  }
}

// Groups of faces that share a vertex object, by union-find over the vertices' faces: the
// number of separate pieces the topology holds, whatever shells say.
int nmsVertexConnectedPieces(const KvMdBody& body) {
  const KvArray<KvMdFace*> faces = body.collectFaces();
  std::vector<int> parent(size_t(faces.length()));
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](int i) {
    while (parent[size_t(i)] != i)
      i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
  };
  std::map<const KvMdVertex*, int> firstFaceAt;
  for (int32_t i = 0; i < faces.length(); ++i)
    for (const KvMdVertex* v : faces[i]->collectVertices()) {
      const auto [at, fresh] = firstFaceAt.emplace(v, i);
      if (!fresh) parent[size_t(root(i))] = root(at->second);
    }
  int pieces = 0;
  for (int32_t i = 0; i < faces.length(); ++i)
    pieces += root(i) == i;
  return pieces;
}

struct NmsMeasure {
  double area;
  double volume;
};

NmsMeasure nmsMeasure(KvMdBody& body) {
  body.assembleFaceRegions();
  return {kvmdtest::bodyArea(body), kvmdtest::bodyVolume(body)};
}

// Every element of the storage with its links by index, for comparing two runs.
std::string nmsStorageText(const KvMdBody& body) {
  std::string text;
  const KvMdBodyStorage& storage = body.storageRef();
  for (const KvMdVertex* v : storage.vertices)
    text += "V" + std::to_string(v->index) + " " + std::to_string(v->point.x) + "," +
            std::to_string(v->point.y) + "," + std::to_string(v->point.z) + "\n";
  for (const KvMdEdge* e : storage.edges) {
    text += "E" + std::to_string(e->index) + " " + std::to_string(e->start ? e->start->index : -1) +
            ">" + std::to_string(e->end ? e->end->index : -1);
    for (const KvMdCopair& pair : e->copairs)
      for (const KvMdCoedge* c : pair.coedges)
        text += " " + std::to_string(c ? c->index : -1);
    text += "\n";
  }
  for (const KvMdShell* s : storage.shells)
    text += "S" + std::to_string(s->index) + " " + std::to_string(s->faces.length()) + " " +
            std::to_string(s->complex ? s->complex->index : -1) + "\n";
  return text;
}

TEST_F(NonManifoldEdgeSplitterTest, CubesSharingAnEdgeGetAnEdgeAndTwoVerticesEach) {
  for (const bool complexEach : {true, false}) {
    SCOPED_TRACE(complexEach ? "a complex per cube" : "one shell");
    nmsFixShellsRuns = 0;
    std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxesSharingEdge(complexEach);
    ASSERT_EQ(nmsMostCopairs(*body), 2);
    ASSERT_EQ(body->collectEdges().length(), 23);
    ASSERT_EQ(body->collectVertices().length(), 14);
    ASSERT_EQ(nmsVertexConnectedPieces(*body), 1);
    const NmsMeasure before = nmsMeasure(*body);

    nmsSplit(body.get());

    EXPECT_EQ(nmsMostCopairs(*body), 1);
    EXPECT_EQ(body->collectEdges().length(), 24);
    EXPECT_EQ(body->collectVertices().length(), 16);
    EXPECT_EQ(nmsVertexConnectedPieces(*body), 2);
    nmsExpectConsistent(*body);
    for (const KvMdEdge* edge : body->collectEdges())
      EXPECT_TRUE(edge->copairs[0][0] && edge->copairs[0][1]) << kvmdTopologyLabel(edge);
    const NmsMeasure after = nmsMeasure(*body);
    EXPECT_NEAR(before.volume, 2.0, 1e-12);
    EXPECT_NEAR(after.volume, before.volume, 1e-12);
    EXPECT_NEAR(after.area, before.area, 1e-12);
    EXPECT_EQ(nmsFixShellsRuns.load(), 1);
  }
}

TEST_F(NonManifoldEdgeSplitterTest, SplitCubesValidateAsASolid) {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxesSharingEdge(true);
  KvMdValidatorOptions options;
  options.setSolidBody();
  EXPECT_FALSE(kvmdIsBodyValid(body.get(), options));
  nmsSplit(body.get());
  EXPECT_TRUE(kvmdIsBodyValid(body.get(), options));
  for (const KvMdComplex* complex : body->complexes) {
    ASSERT_EQ(complex->shells.length(), 1);
    EXPECT_TRUE(kvmdIsShellClosed(complex->shells[0]));
  }
}

TEST_F(NonManifoldEdgeSplitterTest, RepeatedRunsMakeTheSameElements) {
  std::unique_ptr<KvMdBody> first = kvmdtest::makeBoxesSharingEdge(false);
  std::unique_ptr<KvMdBody> second = kvmdtest::makeBoxesSharingEdge(false);
  ASSERT_EQ(nmsStorageText(*first), nmsStorageText(*second));
  nmsSplit(first.get());
  nmsSplit(second.get());
  const std::string once = nmsStorageText(*first);
  EXPECT_NE(once, nmsStorageText(*kvmdtest::makeBoxesSharingEdge(false)));
  EXPECT_EQ(once, nmsStorageText(*second));
  // Nothing is left to split: a second run changes nothing and does not regroup shells.
  nmsFixShellsRuns = 0;
  nmsSplit(first.get());
  EXPECT_EQ(nmsStorageText(*first), once);
  EXPECT_EQ(nmsFixShellsRuns.load(), 0);
}

TEST_F(NonManifoldEdgeSplitterTest, ManifoldBodiesAreLeftUntouched) {
  std::unique_ptr<KvMdBody> bodies[] = {kvmdtest::makeBox(1, 2, 3), kvmdtest::makeCylinder(1, 2)};
  for (auto& body : bodies) {
    const std::string before = nmsStorageText(*body);
    KvMdNonManifoldEdgeSplitter splitter;
    splitter.setBody(body.get());
    splitter.run();
    EXPECT_TRUE(splitter.candidateEdges().isEmpty());
    EXPECT_EQ(nmsStorageText(*body), before);
  }
  EXPECT_EQ(nmsFixShellsRuns.load(), 0);
  // Without a body a run is a no-op rather than a crash.
  KvMdNonManifoldEdgeSplitter idle;
  idle.run();
  EXPECT_TRUE(idle.candidateEdges().isEmpty());
}

TEST_F(NonManifoldEdgeSplitterTest, ShellsAreRegroupedOnceWithTheToleranceAsBothHalves) {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxesSharingEdge(false);
  KvMdNonManifoldEdgeSplitter splitter;
  EXPECT_EQ(splitter.tolerance(), 1e-5);
  splitter.setBody(body.get());
  splitter.setTolerance(2.5e-4);
  splitter.run();
  EXPECT_EQ(splitter.candidateEdges().length(), 1);
  EXPECT_EQ(splitter.candidateVertices().length(), 2);
  EXPECT_EQ(nmsFixShellsRuns.load(), 1);
  EXPECT_EQ(nmsFixShellsOptionCount.load(), 1);
  EXPECT_EQ(nmsFixShellsTolerance[0], 2.5e-4);
  EXPECT_EQ(nmsFixShellsTolerance[1], 2.5e-4);
}

TEST_F(NonManifoldEdgeSplitterTest, EmptiedShellsAndComplexesGoWirePartsStay) {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxesSharingEdge(true);
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body.get());
  KvMdShell* empty = factory.createEmptyShell();
  KvMdTopology::appendChild(empty, body->complexes[0]);
  KvMdComplex* hollow = factory.createEmptyComplex();
  KvMdBody::appendComplex(hollow, body.get());
  KvMdVertex* w0 = factory.createVertex(KvGePoint3d(5, 0, 0));
  KvMdVertex* w1 = factory.createVertex(KvGePoint3d(6, 0, 0));
  KvMdEdge* wire = factory.createEdge(new KvGeLineSeg3d(w0->point, w1->point), false,
                                      KvGeParamInterval(0.0, 1.0), w0, w1);
  KvMdShell* wireShell = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{wire});
  KvMdComplex* wireComplex = factory.createComplexFromShell(wireShell);
  KvMdBody::appendComplex(wireComplex, body.get());
  ASSERT_EQ(body->complexes.length(), 4);

  nmsSplit(body.get());

  EXPECT_FALSE(body->complexes[0]->shells.contains(empty));
  EXPECT_FALSE(body->complexes.contains(hollow));
  EXPECT_TRUE(body->complexes.contains(wireComplex));
  EXPECT_TRUE(wireComplex->shells.contains(wireShell));
  EXPECT_TRUE(wireShell->freeEdges.contains(wire));
  EXPECT_EQ(body->complexes.length(), 3);
}

// A unit cube with a square fin standing out of its edge along z at the origin, in the plane
// y = 0 over x from -1 to 0, in the cube's shell; the fin's boundary edges are lamina.
std::unique_ptr<KvMdBody> nmsCubeWithFin() {
  KvMdTopologyFactory factory;
  KvMdShell* shell = kvmdtest::makeBoxShell(factory, KvGePoint3d(0, 0, 0), 1, 1, 1);
  KvMdEdge* hinge = nullptr;
  for (KvMdEdge* edge : shell->collectEdges())
    if (edge->start->point.x == 0 && edge->start->point.y == 0 && edge->end->point.x == 0 &&
        edge->end->point.y == 0)
      hinge = edge;
  KvMdVertex* low = hinge->start->point.z == 0 ? hinge->start : hinge->end;
  KvMdVertex* high = hinge->start == low ? hinge->end : hinge->start;
  KvMdVertex* farHigh = factory.createVertex(KvGePoint3d(-1, 0, 1));
  KvMdVertex* farLow = factory.createVertex(KvGePoint3d(-1, 0, 0));
  // u along z, v along -x: the normal is -y, and the loop low, high, farHigh, farLow turns
  // counter-clockwise in (u, v).
  auto* plane = new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(-1, 0, 0));
  const KvGePoint2d uv[4] = {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1),
                             KvGePoint2d(0, 1)};
  KvMdVertex* corners[4] = {low, high, farHigh, farLow};
  KvArray<KvMdCoedge*> loop;
  for (int k = 0; k < 4; ++k) {
    KvMdVertex* from = corners[k];
    KvMdVertex* to = corners[(k + 1) % 4];
    KvMdEdge* edge = k == 0 ? hinge
                            : factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false,
                                                 KvGeParamInterval(0.0, 1.0), from, to);
    loop.pushBack(factory.createCoedge(edge, edge->start == from ? 0 : 1,
                                       new KvGeLineSeg2d(uv[k], uv[(k + 1) % 4]), false,
                                       KvGeParamInterval(0.0, 1.0)));
  }
  KvMdFace* fin =
      factory.createFace(plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false);
  factory.addFaceToShell(fin, shell);
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

TEST_F(NonManifoldEdgeSplitterTest, AFinIsCutLooseFromTheCubeAlongItsEdge) {
  std::unique_ptr<KvMdBody> body = nmsCubeWithFin();
  ASSERT_EQ(nmsMostCopairs(*body), 2);
  ASSERT_EQ(nmsVertexConnectedPieces(*body), 1);
  const KvArray<KvMdFace*> faces = body->collectFaces();
  ASSERT_EQ(faces.length(), 7);
  const KvMdFace* fin = faces[6];
  const double finArea = kvmdtest::measureFace(*fin).area;

  nmsSplit(body.get());

  EXPECT_EQ(nmsMostCopairs(*body), 1);
  EXPECT_EQ(nmsVertexConnectedPieces(*body), 2);
  nmsExpectConsistent(*body);
  EXPECT_EQ(body->collectEdges().length(), 16);
  EXPECT_EQ(body->collectVertices().length(), 12);
  // The cube closes on its own again, and the fin keeps its place and size.
  KvArray<KvMdFace*> cube = faces;
  cube.removeLast();
  EXPECT_TRUE(kvmdAreFacesClosed(cube));
  EXPECT_EQ(kvmdtest::measureFace(*fin).area, finArea);
  for (const KvMdVertex* v : fin->collectVertices())
    for (const KvMdFace* face : cube)
      EXPECT_FALSE(face->collectVertices().contains(const_cast<KvMdVertex*>(v)))
          << kvmdTopologyLabel(v) << " " << kvmdTopologyLabel(face);
}

// A cylinder of radius 1 on the z axis from z0 to z0 + h, its seam at angle 0, laid out as the
// shared cylinder fixture. Given a bottom circle edge with its vertex, the cylinder stands on
// it; its own top circle and vertex are handed back.
KvMdShell* nmsAddCylinder(KvMdTopologyFactory& factory, double z0, double h,
                          KvMdVertex*& bottomVertex, KvMdEdge*& bottomEdge, KvMdVertex*& topVertex,
                          KvMdEdge*& topEdge) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  const KvGePoint3d base(0, 0, z0);
  const KvGePoint3d top(0, 0, z0 + h);
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  auto* side = new KvGeCylinder(1.0, base, z, x, KvGeParamInterval(0.0, h), 0.0, kTurn);
  const double uTop = h / side->uScale();
  const KvGeParamInterval turn(0.0, kTurn);
  const KvGeParamInterval unit(0.0, 1.0);
  if (!bottomVertex) {
    bottomVertex = factory.createVertex(KvGePoint3d(1, 0, z0));
    bottomEdge = factory.createEdge(new KvGeCircArc3d(base, z, x, 1.0), false, turn, bottomVertex,
                                    bottomVertex);
  }
  topVertex = factory.createVertex(KvGePoint3d(1, 0, z0 + h));
  topEdge =
      factory.createEdge(new KvGeCircArc3d(top, z, x, 1.0), false, turn, topVertex, topVertex);
  KvMdEdge* seam = factory.createEdge(new KvGeLineSeg3d(bottomVertex->point, topVertex->point),
                                      false, unit, bottomVertex, topVertex);
  KvMdCoedge* bottomCap =
      factory.createCoedge(bottomEdge, 1, new KvGeCircArc2d(KvGePoint2d(0, 0), 1.0), false, turn);
  KvMdCoedge* topCap =
      factory.createCoedge(topEdge, 0, new KvGeCircArc2d(KvGePoint2d(0, 0), 1.0), false, turn);
  auto uvLine = [](double u0, double v0, double u1, double v1) {
    return new KvGeLineSeg2d(KvGePoint2d(u0, v0), KvGePoint2d(u1, v1));
  };
  KvArray<KvMdCoedge*> band{
      factory.createCoedge(bottomEdge, 0, uvLine(0, 0, 0, kTurn), false, unit),
      factory.createCoedge(seam, 0, uvLine(0, kTurn, uTop, kTurn), false, unit),
      factory.createCoedge(topEdge, 1, uvLine(uTop, kTurn, uTop, 0), false, unit),
      factory.createCoedge(seam, 1, uvLine(uTop, 0, 0, 0), false, unit)};
  KvArray<KvMdFace*> faces{
      factory.createFace(new KvGePlane(base, x, -y), false,
                         KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{bottomCap})},
                         false),
      factory.createFace(new KvGePlane(top, x, y), false,
                         KvArray<KvMdLoop*>{factory.createLoop(KvArray<KvMdCoedge*>{topCap})},
                         false),
      factory.createFace(side, !side->hasOuterNormal(),
                         KvArray<KvMdLoop*>{factory.createLoop(band)}, false)};
  return factory.createShell(faces);
}

// Two unit cylinders stacked on the z axis, the upper standing on the lower's top circle: that
// closed edge, with its one vertex, carries a copair of each cylinder. A complex each.
std::unique_ptr<KvMdBody> nmsStackedCylinders() {
  KvMdTopologyFactory factory;
  KvMdVertex* v0 = nullptr;
  KvMdEdge* e0 = nullptr;
  KvMdVertex *v1 = nullptr, *v2 = nullptr;
  KvMdEdge *e1 = nullptr, *e2 = nullptr;
  KvMdShell* lower = nmsAddCylinder(factory, 0.0, 1.0, v0, e0, v1, e1);
  KvMdShell* upper = nmsAddCylinder(factory, 1.0, 1.0, v1, e1, v2, e2);
  return std::unique_ptr<KvMdBody>(factory.createBody(KvArray<KvMdComplex*>{
      factory.createComplexFromShell(lower), factory.createComplexFromShell(upper)}));
}

TEST_F(NonManifoldEdgeSplitterTest, StackedCylindersPartAtTheirCommonCircle) {
  std::unique_ptr<KvMdBody> body = nmsStackedCylinders();
  ASSERT_EQ(nmsMostCopairs(*body), 2);
  ASSERT_EQ(body->collectVertices().length(), 3);
  ASSERT_EQ(nmsVertexConnectedPieces(*body), 1);
  const NmsMeasure before = nmsMeasure(*body);
  KvMdValidatorOptions options;
  options.setSolidBody();
  EXPECT_FALSE(kvmdIsBodyValid(body.get(), options));

  nmsSplit(body.get());

  EXPECT_EQ(nmsMostCopairs(*body), 1);
  EXPECT_EQ(body->collectVertices().length(), 4);
  EXPECT_EQ(body->collectEdges().length(), 6);
  EXPECT_EQ(nmsVertexConnectedPieces(*body), 2);
  nmsExpectConsistent(*body);
  for (const KvMdEdge* edge : body->collectEdges()) {
    EXPECT_TRUE(edge->copairs[0][0] && edge->copairs[0][1]) << kvmdTopologyLabel(edge);
    // The circles stay closed on one vertex.
    if (edge->curve3d->isClosed()) EXPECT_EQ(edge->start, edge->end) << kvmdTopologyLabel(edge);
  }
  EXPECT_TRUE(kvmdIsBodyValid(body.get(), options));
  const NmsMeasure after = nmsMeasure(*body);
  EXPECT_NEAR(before.volume, 2.0 * std::numbers::pi, 1e-9);
  EXPECT_NEAR(after.volume, before.volume, 1e-12);
  EXPECT_NEAR(after.area, before.area, 1e-12);
}

// The cubes-sharing-an-edge body with a third cube, over [-1, 0] x [0, 1] x [-1, 0], sharing the
// first cube's edge from the origin to (0, 1, 0). The first cube's faces on x = 0 and y = 0 have
// lost their loop lists while their loops still name them: around the origin those faces are
// seen through their coedges, but no copair of the z edge tells which of its sheets the first
// cube's group holds.
std::unique_ptr<KvMdBody> nmsThreeCubesOneUntellable(KvMdFace*& bottom, KvArray<KvMdFace*>& third) {
  KvMdTopologyFactory factory;
  kvmdtest::BoxEdgeMap edges;
  KvMdVertex* none[8] = {};
  KvMdShell* a = kvmdtest::makeBoxShell(factory, KvGePoint3d(0, 0, 0), 1, 1, 1, none, &edges);
  auto vertexAt = [&](const KvGePoint3d& p) {
    for (KvMdVertex* v : factory.storage()->vertices)
      if (v->point.distanceTo(p) == 0.0) return v;
    return static_cast<KvMdVertex*>(nullptr);
  };
  KvMdVertex* second[8] = {};
  second[3] = vertexAt(KvGePoint3d(0, 0, 0));
  second[7] = vertexAt(KvGePoint3d(0, 0, 1));
  KvMdShell* b = kvmdtest::makeBoxShell(factory, KvGePoint3d(-1, -1, 0), 1, 1, 1, second, &edges);
  KvMdVertex* last[8] = {};
  last[5] = vertexAt(KvGePoint3d(0, 0, 0));
  last[7] = vertexAt(KvGePoint3d(0, 1, 0));
  KvMdShell* c = kvmdtest::makeBoxShell(factory, KvGePoint3d(-1, 0, -1), 1, 1, 1, last, &edges);
  // Faces in the fixture's order: z = 0, z = 1, y = 0, y = 1, x = 0, x = 1.
  bottom = a->faces[0];
  a->faces[2]->loops.clear();
  a->faces[4]->loops.clear();
  third = c->faces;
  return std::unique_ptr<KvMdBody>(factory.createBody(
      KvArray<KvMdComplex*>{factory.createComplexFromShell(a), factory.createComplexFromShell(b),
                            factory.createComplexFromShell(c)}));
}

TEST_F(NonManifoldEdgeSplitterTest, AGroupWhoseSheetCannotBeToldStaysWhole) {
  KvMdFace* bottom = nullptr;
  KvArray<KvMdFace*> third;
  std::unique_ptr<KvMdBody> body = nmsThreeCubesOneUntellable(bottom, third);
  KvMdVertex* origin = nullptr;
  for (KvMdVertex* v : bottom->collectVertices())
    if (v->point.distanceTo(KvGePoint3d(0, 0, 0)) == 0.0) origin = v;
  ASSERT_TRUE(origin);
  EXPECT_NO_THROW(nmsSplit(body.get()));
  // The first cube's group at the origin is not split half way: it keeps the origin's vertex,
  // and every loop still chains around.
  EXPECT_TRUE(bottom->collectVertices().contains(origin));
  nmsExpectConsistent(*body);
  // The third cube, whose group could be told, is cut loose all the same.
  const KvArray<KvMdVertex*> bottomNow = bottom->collectVertices();
  for (const KvMdFace* face : third)
    for (const KvMdVertex* v : face->collectVertices())
      EXPECT_FALSE(bottomNow.contains(const_cast<KvMdVertex*>(v))) << kvmdTopologyLabel(v);
}

TEST_F(NonManifoldEdgeSplitterTest, AnEdgeThatCannotBeCopiedIsLeftShared) {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxesSharingEdge(true);
  KvMdEdge* shared = nullptr;
  for (KvMdEdge* edge : body->collectEdges())
    if (edge->copairs.length() == 2) shared = edge;
  ASSERT_TRUE(shared);
  shared->curve3d = nullptr;
  EXPECT_NO_THROW(nmsSplit(body.get()));
  // Neither cube's group moved an edge away before the copy was refused.
  EXPECT_EQ(shared->copairs.length(), 2);
  EXPECT_EQ(body->collectVertices().length(), 14);
  EXPECT_EQ(body->collectEdges().length(), 23);
  EXPECT_EQ(nmsVertexConnectedPieces(*body), 1);
}

TEST_F(NonManifoldEdgeSplitterTest, AnEdgeListedAtAVertexItDoesNotReachStaysWhereItIs) {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxesSharingEdge(true);
  KvMdEdge* shared = nullptr;
  for (KvMdEdge* edge : body->collectEdges())
    if (edge->copairs.length() == 2) shared = edge;
  ASSERT_TRUE(shared);
  KvMdVertex* damaged = shared->start;
  // An edge of the first cube's top face, far from the shared edge, listed at its start.
  KvMdEdge* stray = nullptr;
  for (KvMdEdge* edge : body->collectEdges())
    if (edge->start->point.z == 1 && edge->end->point.z == 1 && edge->start->point.x == 1 &&
        edge->end->point.x == 1)
      stray = edge;
  ASSERT_TRUE(stray);
  damaged->incidentEdges.pushBack(stray);
  const KvMdVertex* strayEnds[2] = {stray->start, stray->end};

  nmsSplit(body.get());

  EXPECT_EQ(stray->start, strayEnds[0]);
  EXPECT_EQ(stray->end, strayEnds[1]);
  EXPECT_EQ(nmsMostCopairs(*body), 1);
  EXPECT_EQ(nmsVertexConnectedPieces(*body), 2);
  for (const KvMdVertex* vertex : body->collectVertices())
    if (vertex != damaged)
      for (const KvMdEdge* edge : vertex->incidentEdges)
        EXPECT_TRUE(edge->start == vertex || edge->end == vertex) << kvmdTopologyLabel(vertex);
}

}  // namespace
