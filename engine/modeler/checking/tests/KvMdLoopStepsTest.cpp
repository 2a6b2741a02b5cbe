#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCone.h"
#include "KvGeExtents2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyStorage.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdCheckingServices.h"
#include "KvMdLoopSteps.h"
#include "KvMdOptionRecords.h"
#include "KvMdPtrContainers.h"
#include "KvMdSplitMultifacesInfo.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidator.h"
#include "KvRxRuntime.h"

namespace {

using LoopOption = KvMdBodyProcessorSettings;

// An axis-aligned square loop of the plane z = 0, whose parameters are x and y.
struct LoopSquare {
  double x0, y0, x1, y1;
  bool counterClockwise;
};

KvMdLoop* addLoopSquare(KvMdTopologyFactory& factory, const LoopSquare& s) {
  KvGePoint2d corners[4] = {KvGePoint2d(s.x0, s.y0), KvGePoint2d(s.x1, s.y0),
                            KvGePoint2d(s.x1, s.y1), KvGePoint2d(s.x0, s.y1)};
  if (!s.counterClockwise) std::swap(corners[1], corners[3]);
  KvMdVertex* vertices[4];
  for (int k = 0; k < 4; ++k)
    vertices[k] = factory.createVertex(KvGePoint3d(corners[k].x, corners[k].y, 0.0));
  KvArray<KvMdCoedge*> coedges;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    KvMdEdge* edge =
        factory.createEdge(new KvGeLineSeg3d(vertices[k]->point, vertices[n]->point), false,
                           KvGeParamInterval(0.0, 1.0), vertices[k], vertices[n]);
    coedges.pushBack(factory.createCoedge(edge, 0, new KvGeLineSeg2d(corners[k], corners[n]), false,
                                          KvGeParamInterval(0.0, 1.0)));
  }
  return factory.createLoop(coedges);
}

// A sheet of planar faces, each with the loops listed in that order.
std::unique_ptr<KvMdBody> makeLoopSheet(const std::vector<std::vector<LoopSquare>>& faces) {
  KvMdTopologyFactory factory;
  KvArray<KvMdFace*> made;
  for (const auto& loops : faces) {
    KvArray<KvMdLoop*> list;
    for (const LoopSquare& s : loops)
      list.pushBack(addLoopSquare(factory, s));
    auto* plane = new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    made.pushBack(factory.createFace(plane, false, list, false));
  }
  KvMdShell* shell = factory.createShell(made);
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

class SplitReportRecorder : public KvMdBooleanCallbacks {
 public:
  void onSplitMultifaces(KvMdSplitMultifacesInfo* info) override {
    bodies.push_back(info->body());
    reports.push_back(info->splitFaces());
  }
  std::vector<KvMdBody*> bodies;
  std::vector<KvArray<KvMdSplitMultifacesRecord>> reports;
};

KvResult runLoopStep(KvMdBody* body, int32_t code, KvMdBooleanCallbacks* callbacks = nullptr) {
  KvMdBodyProcessorSettings settings;
  settings.addOption(code);
  KvMdBodyProcessor processor(body, settings);
  processor.setCallbacks(callbacks);
  return processor.run();
}

// Every family of checks finds nothing, and the bodies' own validation agrees.
void expectLoopStepBodyValid(KvMdBody* body, const KvMdValidatorOptions& options) {
  KvMdTopologyValidator validator(body, options);
  EXPECT_TRUE(validator.run());
  KvArray<KvMdTopologyValidationError> errors;
  validator.getErrors(errors);
  EXPECT_TRUE(errors.isEmpty()) << "first code " << errors[0].code;
  EXPECT_TRUE(kvmdIsBodyValid(body, options));
}

// The box of a loop's corners, as the squares give them.
std::string loopSquareKey(const KvMdLoop& loop) {
  KvGeExtents2d box;
  for (const KvMdCoedge* coedge : loop.coedges) {
    const KvGePoint3d p = coedge->edge->start->point;
    box.include(KvGePoint2d(p.x, p.y));
  }
  char text[96];
  std::snprintf(text, sizeof text, "%g %g %g %g", box.minPoint.x, box.minPoint.y, box.maxPoint.x,
                box.maxPoint.y);
  return text;
}

std::string squareKey(const LoopSquare& s) {
  char text[96];
  std::snprintf(text, sizeof text, "%g %g %g %g", s.x0, s.y0, s.x1, s.y1);
  return text;
}

class KvMdLoopStepsTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallCheckingServices(); }
};

struct FixLoopsCase {
  const char* name;
  std::vector<LoopSquare> loops;
  // Per resulting face in shell order (the split face first, then the new ones as made), the
  // indices of its loops in order.
  std::vector<std::vector<int>> faces;
  // The split face's pieces in the report: 0 when it is not reported.
  int pieces;
};

TEST_F(KvMdLoopStepsTest, FixLoopsGivesEachOuterLoopItsFaceAndItsImmediateHoles) {
  const LoopSquare o1{0, 0, 10, 10, true}, o2{20, 0, 24, 4, true};
  const std::vector<FixLoopsCase> cases = {
      {"outer loop first already", {o1, {1, 1, 2, 2, false}}, {{0, 1}}, 0},
      {"outer loop second", {{1, 1, 2, 2, false}, o1, {3, 3, 4, 4, false}}, {{1, 0, 2}}, 1},
      {"two outer loops without holes", {o1, o2}, {{0}, {1}}, 2},
      {"two outer loops each with a hole, mixed order",
       {o1, o2, {21, 1, 22, 2, false}, {1, 1, 2, 2, false}},
       {{0, 3}, {1, 2}},
       2},
      {"an island in a hole keeps the hole inside it",
       {o1, {1, 1, 9, 9, false}, {2, 2, 8, 8, true}, {3, 3, 4, 4, false}},
       {{0, 1}, {2, 3}},
       2},
      {"a hole inside a hole stays with the face split",
       {o1, {1, 1, 9, 9, false}, {2, 2, 3, 3, false}, o2},
       {{0, 1, 2}, {3}},
       2},
  };
  for (const FixLoopsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto body = makeLoopSheet({c.loops});
    const double areaBefore = kvmdtest::bodyArea(*body);
    KvMdFace* face = body->collectFaces()[0];
    SplitReportRecorder recorder;
    ASSERT_EQ(runLoopStep(body.get(), LoopOption::fixLoops, &recorder), eOk);
    const KvArray<KvMdFace*> faces = body->collectFaces();
    ASSERT_EQ(faces.length(), int32_t(c.faces.size()));
    EXPECT_EQ(faces[0], face);
    for (size_t f = 0; f < c.faces.size(); ++f) {
      const KvMdFace* got = faces[int32_t(f)];
      EXPECT_EQ(got->surface, face->surface);
      ASSERT_EQ(got->loops.length(), int32_t(c.faces[f].size()));
      for (size_t k = 0; k < c.faces[f].size(); ++k) {
        EXPECT_EQ(got->loops[int32_t(k)]->face, got);
        EXPECT_EQ(loopSquareKey(*got->loops[int32_t(k)]), squareKey(c.loops[size_t(c.faces[f][k])]))
            << "face " << f << " loop " << k;
      }
      // The outer loop leads: the only loop of the face that runs counter-clockwise.
      EXPECT_GT(got->loops[0]->signedUvArea(), 0.0);
    }
    EXPECT_NEAR(kvmdtest::bodyArea(*body), areaBefore, 1e-9);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.bodies[0], body.get());
    const KvArray<KvMdSplitMultifacesRecord>& records = recorder.reports[0];
    if (c.pieces == 0) {
      EXPECT_TRUE(records.isEmpty());
      continue;
    }
    ASSERT_EQ(records.length(), 1);
    EXPECT_EQ(records[0].face, face);
    ASSERT_EQ(records[0].pieces.length(), c.pieces);
    // The new faces as they were made, then the face itself.
    for (int32_t p = 0; p + 1 < c.pieces; ++p)
      EXPECT_EQ(records[0].pieces[p], faces[p + 1]);
    EXPECT_EQ(records[0].pieces[c.pieces - 1], face);
    // A sheet whose outer loops became faces of their own: its edges are lamina edges and its
    // faces meet at none.
    KvMdValidatorOptions sheet;
    sheet.setBodyType(kMdSheetBody);
    sheet.setCheckShellConnectivity(false);
    expectLoopStepBodyValid(body.get(), sheet);
  }
}

// Faces split off by fixLoops keep what the face they came from carried: a colour the user gave
// the face must not vanish from part of it, whether or not the outer loops had holes.
class KvMdLoopStepsAttribTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdLoadBrepModelerModule();
    kvmdInstallCheckingServices();
  }
  void TearDown() override {
    kvmdUnloadBrepModelerModule();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services_;
};

TEST_F(KvMdLoopStepsAttribTest, FacesSplitOffCarryTheColourOfTheirFace) {
  const LoopSquare o1{0, 0, 10, 10, true}, o2{20, 0, 24, 4, true};
  const struct {
    const char* name;
    std::vector<LoopSquare> loops;
  } cases[] = {
      {"two outer loops without holes", {o1, o2}},
      {"two outer loops each with a hole", {o1, o2, {21, 1, 22, 2, false}, {1, 1, 2, 2, false}}},
  };
  KvCmEntityColor red;
  red.assignRgb(200, 10, 20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto body = makeLoopSheet({c.loops});
    KvMdFace* face = body->collectFaces()[0];
    auto colour = KvMdAcisColorAttrib::createInstance();
    colour->setColor(red);
    ASSERT_TRUE(kvmdAddAttrib(face->attribs, colour.get()));
    ASSERT_EQ(runLoopStep(body.get(), LoopOption::fixLoops), eOk);
    const KvArray<KvMdFace*> faces = body->collectFaces();
    ASSERT_EQ(faces.length(), 2);
    for (const KvMdFace* got : faces) {
      ASSERT_EQ(got->attribs.length(), 1) << kvmdTopologyLabel(got);
      KvCmEntityColor seen;
      ASSERT_TRUE(got->attribs[0]->acisColor(seen));
      EXPECT_EQ(seen, red);
    }
    // A copy of its own, so that a later change to one face's colour leaves the other alone.
    EXPECT_NE(faces[1]->attribs[0].get(), faces[0]->attribs[0].get());
    EXPECT_EQ(faces[0]->attribs[0].get(), colour.get());
  }
}

TEST_F(KvMdLoopStepsTest, ClockwiseOnlyFaceFailsAfterReportingTheFacesSplitBeforeIt) {
  const auto body = makeLoopSheet(
      {{{0, 0, 4, 4, true}, {10, 0, 14, 4, true}}, {{0, 0, 1, 1, false}, {2, 0, 3, 1, false}}});
  KvMdFace* first = body->collectFaces()[0];
  SplitReportRecorder recorder;
  EXPECT_EQ(runLoopStep(body.get(), LoopOption::fixLoops, &recorder), eGeneralModelingFailure);
  // The first face was split before the failure and stays split; its caller hears of it.
  EXPECT_EQ(body->collectFaces().length(), 3);
  ASSERT_EQ(recorder.reports.size(), 1u);
  ASSERT_EQ(recorder.reports[0].length(), 1);
  EXPECT_EQ(recorder.reports[0][0].face, first);
  EXPECT_EQ(recorder.reports[0][0].pieces.length(), 2);
  // Without callbacks the step fails all the same.
  const auto alone = makeLoopSheet({{{0, 0, 1, 1, false}}});
  EXPECT_EQ(runLoopStep(alone.get(), LoopOption::fixLoops), eGeneralModelingFailure);
}

enum class LoopStepBody { kBox, kCylinder };

std::unique_ptr<KvMdBody> makeLoopStepBody(LoopStepBody kind) {
  return kind == LoopStepBody::kBox ? kvmdtest::makeBox(2.0, 3.0, 5.0)
                                    : kvmdtest::makeCylinder(1.5, 4.0);
}

// Every face's flag, loops' coedge order and flags and every edge's pair slots.
std::string loopStepLayout(const KvMdBody& body) {
  std::string text;
  for (const KvMdFace* face : body.collectFaces()) {
    text += face->reversed ? "F- " : "F+ ";
    for (const KvMdLoop* loop : face->loops)
      for (const KvMdCoedge* coedge : loop->coedges)
        text += std::to_string(coedge->index) + (coedge->reversed ? "r " : " ");
  }
  for (const KvMdEdge* edge : body.collectEdges())
    for (const KvMdCopair& pair : edge->copairs)
      text += "|" + std::to_string(pair[0] ? pair[0]->index : -1) + "," +
              std::to_string(pair[1] ? pair[1]->index : -1);
  return text;
}

TEST_F(KvMdLoopStepsTest, SoundBodiesPassEveryLoopStepUnchanged) {
  for (LoopStepBody kind : {LoopStepBody::kBox, LoopStepBody::kCylinder}) {
    const auto body = makeLoopStepBody(kind);
    const std::string layout = loopStepLayout(*body);
    const double volume = kvmdtest::bodyVolume(*body), area = kvmdtest::bodyArea(*body);
    for (int32_t code : {LoopOption::fixLoops, LoopOption::restoreFaceOrientations,
                         LoopOption::restoreLoopOrientations, LoopOption::removeVertexLoops,
                         LoopOption::restoreVertexLoops}) {
      SCOPED_TRACE(code);
      SplitReportRecorder recorder;
      EXPECT_EQ(runLoopStep(body.get(), code, &recorder), eOk);
      EXPECT_EQ(loopStepLayout(*body), layout);
      for (const auto& report : recorder.reports)
        EXPECT_TRUE(report.isEmpty());
    }
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * volume);
    EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area);
    expectLoopStepBodyValid(body.get(), KvMdValidatorOptions());
  }
}

TEST_F(KvMdLoopStepsTest, FaceOrientationsComeBackOnFacesTurnedOver) {
  for (LoopStepBody kind : {LoopStepBody::kBox, LoopStepBody::kCylinder}) {
    const int32_t faceCount = makeLoopStepBody(kind)->collectFaces().length();
    for (int32_t f = 0; f < faceCount; ++f) {
      SCOPED_TRACE(f);
      const auto body = makeLoopStepBody(kind);
      const std::string layout = loopStepLayout(*body);
      const double volume = kvmdtest::bodyVolume(*body), area = kvmdtest::bodyArea(*body);
      KvMdFace* face = body->collectFaces()[f];
      face->reversed = !face->reversed;
      face->orientationCache = -1;
      ASSERT_NE(loopStepLayout(*body), layout);
      EXPECT_EQ(runLoopStep(body.get(), LoopOption::restoreFaceOrientations), eOk);
      EXPECT_EQ(loopStepLayout(*body), layout);
      EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * volume);
      EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area);
      expectLoopStepBodyValid(body.get(), KvMdValidatorOptions());
    }
  }
}

// The loop runs the other way: coedges in reverse order, each flag toggled, and each coedge in
// the other slot of its pair.
void turnLoopAround(KvMdLoop& loop) {
  KvArray<KvMdCoedge*> coedges;
  for (int32_t i = loop.coedges.length() - 1; i >= 0; --i)
    coedges.pushBack(loop.coedges[i]);
  loop.coedges = coedges;
  std::set<std::pair<KvMdEdge*, int32_t>> pairs;
  for (KvMdCoedge* coedge : coedges) {
    coedge->reversed = !coedge->reversed;
    pairs.insert({coedge->edge, coedge->copairIndex()});
  }
  for (const auto& [edge, index] : pairs) {
    KvMdCopair& pair = edge->copairs.writableAt(index);
    std::swap(pair.coedges[0], pair.coedges[1]);
  }
  loop.face->orientationCache = -1;
}

TEST_F(KvMdLoopStepsTest, LoopsRunningTheWrongWayAreTurnedBackWithTheirOwnPairs) {
  // With an empty pair ahead on every edge, the pair to exchange is not the first one.
  for (bool emptyPairFirst : {false, true})
    for (LoopStepBody kind : {LoopStepBody::kBox, LoopStepBody::kCylinder}) {
      const int32_t faceCount = makeLoopStepBody(kind)->collectFaces().length();
      for (int32_t f = 0; f < faceCount; ++f) {
        SCOPED_TRACE(testing::Message() << "empty first " << emptyPairFirst << " face " << f);
        const auto body = makeLoopStepBody(kind);
        if (emptyPairFirst)
          for (KvMdEdge* edge : body->collectEdges())
            edge->copairs.insertAtIndex(0, KvMdCopair());
        const std::string layout = loopStepLayout(*body);
        const double volume = kvmdtest::bodyVolume(*body), area = kvmdtest::bodyArea(*body);
        turnLoopAround(*body->collectFaces()[f]->loops[0]);
        ASSERT_NE(loopStepLayout(*body), layout);
        EXPECT_EQ(runLoopStep(body.get(), LoopOption::restoreLoopOrientations), eOk);
        EXPECT_EQ(loopStepLayout(*body), layout);
        EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * volume);
        EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area);
        if (!emptyPairFirst) expectLoopStepBodyValid(body.get(), KvMdValidatorOptions());
      }
    }
}

// A loop of one coedge on an edge from a new vertex at the point to itself.
KvMdLoop* addPointLoop(KvMdBody& body, KvMdFace* face, const KvGePoint3d& at,
                       KvMdEdge* shared = nullptr) {
  KvMdTopologyFactory factory(false);
  factory.attachToBody(&body);
  KvMdEdge* edge = shared;
  if (!edge) {
    KvMdVertex* vertex = factory.createVertex(at);
    edge = factory.createEdge(new KvGeLineSeg3d(at, at), false, KvGeParamInterval(0.0, 1.0), vertex,
                              vertex);
  }
  KvMdLoop* loop = factory.createLoop(KvArray<KvMdCoedge*>{factory.createCoedgeDefault(edge, 0)});
  factory.addLoopToFace(loop, face);
  return loop;
}

TEST_F(KvMdLoopStepsTest, PointLoopsGoWithTheirEdgeAndVertexUnlessTheEdgeIsShared) {
  const auto body = kvmdtest::makeBox(2.0, 3.0, 5.0);
  const std::string layout = loopStepLayout(*body);
  KvMdFace* top = body->collectFaces()[1];
  KvMdLoop* loop = addPointLoop(*body, top, KvGePoint3d(1.0, 1.5, 5.0));
  KvMdCoedge* coedge = loop->coedges[0];
  KvMdEdge* edge = coedge->edge;
  KvMdVertex* vertex = edge->start;
  const int32_t loopIndex = loop->index, coedgeIndex = coedge->index, edgeIndex = edge->index,
                vertexIndex = vertex->index;
  KvMdBodyStorage& storage = body->storageRef();
  EXPECT_EQ(runLoopStep(body.get(), LoopOption::removeVertexLoops), eOk);
  EXPECT_EQ(storage.loops[loopIndex], nullptr);
  EXPECT_EQ(storage.coedges[coedgeIndex], nullptr);
  EXPECT_EQ(storage.edges[edgeIndex], nullptr);
  EXPECT_EQ(storage.vertices[vertexIndex], nullptr);
  EXPECT_EQ(top->loops.length(), 1);
  EXPECT_EQ(loopStepLayout(*body), layout);
  expectLoopStepBodyValid(body.get(), KvMdValidatorOptions());

  // The same point-like edge used by loops of two faces is an edge of the body: it stays.
  KvMdLoop* a = addPointLoop(*body, top, KvGePoint3d(1.0, 1.0, 5.0));
  KvMdLoop* b =
      addPointLoop(*body, body->collectFaces()[0], KvGePoint3d(1.0, 1.0, 5.0), a->coedges[0]->edge);
  EXPECT_EQ(runLoopStep(body.get(), LoopOption::removeVertexLoops), eOk);
  EXPECT_EQ(a->face, top);
  EXPECT_EQ(b->coedges[0]->edge, a->coedges[0]->edge);
  EXPECT_EQ(top->loops.length(), 2);
}

// A point loop whose vertex its shell also lists as a free vertex: the loop, its coedge and its
// edge go, the vertex stays where the shell can still reach it.
TEST_F(KvMdLoopStepsTest, APointLoopsVertexThatItsShellListsStays) {
  const auto body = kvmdtest::makeBox(2.0, 3.0, 5.0);
  KvMdFace* top = body->collectFaces()[1];
  KvMdLoop* loop = addPointLoop(*body, top, KvGePoint3d(1.0, 1.5, 5.0));
  KvMdVertex* vertex = loop->coedges[0]->edge->start;
  KvMdShell* shell = top->shell;
  shell->freeVertices.pushBack(vertex);
  vertex->shell = shell;
  const int32_t loopIndex = loop->index, vertexIndex = vertex->index;
  KvMdBodyStorage& storage = body->storageRef();
  EXPECT_EQ(runLoopStep(body.get(), LoopOption::removeVertexLoops), eOk);
  EXPECT_EQ(storage.loops[loopIndex], nullptr);
  EXPECT_EQ(top->loops.length(), 1);
  ASSERT_EQ(storage.vertices[vertexIndex], vertex);
  EXPECT_TRUE(vertex->incidentEdges.isEmpty());
  ASSERT_EQ(shell->freeVertices.length(), 1);
  EXPECT_EQ(shell->freeVertices[0]->point, KvGePoint3d(1.0, 1.5, 5.0));
}

TEST_F(KvMdLoopStepsTest, ASeamlessConeGetsItsMissingApexLoopOnce) {
  const double r = 1.5, h = 4.0;
  const KvGePoint3d apex(0, 0, h);
  const auto cone = kvmdtest::makeSeamlessCone(r, h);
  KvMdFace* side = cone->collectFaces()[1];
  ASSERT_EQ(side->loops.length(), 1);
  EXPECT_EQ(runLoopStep(cone.get(), LoopOption::restoreVertexLoops), eOk);
  ASSERT_EQ(side->loops.length(), 2);
  const KvMdLoop* added = side->loops[1];
  ASSERT_EQ(added->coedges.length(), 1);
  const KvMdCoedge* coedge = added->coedges[0];
  EXPECT_EQ(coedge->curve2d, nullptr);
  const KvMdEdge* edge = coedge->edge;
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->firstCoedge(), coedge);
  EXPECT_TRUE(edge->isClosed());
  EXPECT_LT(edge->start->point.distanceTo(apex), 1e-9);
  EXPECT_EQ(edge->start->incidentEdges.length(), 1);
  int32_t kind = 0;
  EXPECT_TRUE(edge->curve3d->isDegenerate(kind, kvgeDefaultTolerance));
  EXPECT_TRUE(edge->domain.isBounded());
  EXPECT_EQ(edge->domain.lowerBound, 0.0);
  EXPECT_EQ(edge->domain.upperBound, 1.0);
  // The apex is covered now: it lies on the new loop, and a second run adds nothing.
  const double apexU = static_cast<const KvGeCone*>(side->surface)->apexParam();
  EXPECT_EQ(side->classifyUvPoint(KvGePoint2d(apexU, 0.0), 1e-9), kMdOnBoundary);
  EXPECT_EQ(side->classifyUvPoint(KvGePoint2d(0.9 * apexU, 1.0), 1e-9), kMdInside);
  const std::string layout = loopStepLayout(*cone);
  EXPECT_EQ(runLoopStep(cone.get(), LoopOption::restoreVertexLoops), eOk);
  EXPECT_EQ(loopStepLayout(*cone), layout);

  // The apex outside the face's material, and a face that is not seamless: no loop is added.
  const auto under = kvmdtest::makeSeamlessCone(r, h, false);
  const auto seamed = kvmdtest::makeSeamlessCone(r, h);
  seamed->collectFaces()[1]->seamless = false;
  for (KvMdBody* body : {under.get(), seamed.get()}) {
    EXPECT_EQ(runLoopStep(body, LoopOption::restoreVertexLoops), eOk);
    EXPECT_EQ(body->collectFaces()[1]->loops.length(), 1);
  }
}

// A whole sphere whose one face has no loop: both poles lie inside it uncovered, so nothing tells
// which of them lacks its loop, and none is added.
TEST_F(KvMdLoopStepsTest, TwoUncoveredPolesInsideAFaceGetNoLoop) {
  const auto sphere = kvmdtest::makeSphere(2.0);
  KvMdFace* face = sphere->collectFaces()[0];
  ASSERT_TRUE(face->seamless);
  ASSERT_TRUE(face->loops.isEmpty());
  constexpr double kHalfPi = 1.5707963267948966;
  for (const double u : {-kHalfPi, kHalfPi})
    ASSERT_EQ(face->classifyUvPoint(KvGePoint2d(u, -2.0 * kHalfPi), 1e-9), kMdInside) << u;
  EXPECT_EQ(runLoopStep(sphere.get(), LoopOption::restoreVertexLoops), eOk);
  EXPECT_TRUE(face->loops.isEmpty());
  EXPECT_EQ(sphere->collectVertices().length(), 0);
}

TEST_F(KvMdLoopStepsTest, ReversingTheBodyTurnsItInsideOutAndTwiceRestoresIt) {
  for (LoopStepBody kind : {LoopStepBody::kBox, LoopStepBody::kCylinder}) {
    const auto body = makeLoopStepBody(kind);
    const std::string layout = loopStepLayout(*body);
    const double volume = kvmdtest::bodyVolume(*body), area = kvmdtest::bodyArea(*body);
    EXPECT_EQ(runLoopStep(body.get(), LoopOption::reverseBody), eOk);
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), -volume, 1e-9 * volume);
    EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area);
    EXPECT_EQ(runLoopStep(body.get(), LoopOption::reverseBody), eOk);
    EXPECT_EQ(loopStepLayout(*body), layout);
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * volume);
  }
}

}  // namespace

namespace {

TEST_F(KvMdLoopStepsTest, TheLoopAndFusingStepsAreInTheRegistryFromTheStart) {
  for (int32_t code :
       {LoopOption::fixLoops, LoopOption::restoreFaceOrientations,
        LoopOption::restoreLoopOrientations, LoopOption::removeVertexLoops, LoopOption::reverseBody,
        LoopOption::restoreVertexLoops, LoopOption::fixDupeVertices, LoopOption::fuseEqualVertices,
        LoopOption::fuseEqualEdges})
    EXPECT_NE(kvmdBodyProcessorStep(code), nullptr) << code;
}

}  // namespace

namespace {

TEST(KvMdSplitMultifacesReport, RecordsFollowTheMapAndRefuseRemovedEntries) {
  const auto body = makeLoopSheet({{{0, 0, 1, 1, true}}, {{2, 0, 3, 1, true}}});
  const KvArray<KvMdFace*> faces = body->collectFaces();
  KvArray<KvMdFace*> first{faces[1], faces[0]}, second{faces[1]};
  KvMdPtrHashMap map;
  map.insert(faces[1]) = &second;
  map.insert(faces[0]) = &first;
  const KvMdSplitMultifacesInfoImpl info(body.get(), map);
  EXPECT_EQ(info.body(), body.get());
  const KvArray<KvMdSplitMultifacesRecord> records = info.splitFaces();
  ASSERT_EQ(records.length(), 2);
  EXPECT_EQ(records[0].face, faces[1]);
  EXPECT_EQ(records[0].pieces, second);
  EXPECT_EQ(records[1].face, faces[0]);
  EXPECT_EQ(records[1].pieces, first);
  // The records are copies: the step's lists may change afterwards.
  first.pushBack(faces[1]);
  EXPECT_EQ(records[1].pieces.length(), 2);
  map.remove(faces[1]);
  try {
    const KvMdSplitMultifacesInfoImpl stale(body.get(), map);
    ADD_FAILURE() << "a map with a removed entry was reported";
  } catch (const KvError& e) {
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(code, eDeletedEntry);
  }
}

}  // namespace

namespace {

TEST_F(KvMdLoopStepsTest, LoopsTurnedBackBeforeAnUndecidedLoopKeepTheirPairsInStep) {
  const auto box = kvmdtest::makeBox(2.0, 3.0, 5.0);
  const std::string layout = loopStepLayout(*box);
  const KvArray<KvMdFace*> faces = box->collectFaces();
  turnLoopAround(*faces[0]->loops[0]);
  // The last face's loop has no parameter-space curves: no inner point can be found for it.
  for (KvMdCoedge* coedge : faces[5]->loops[0]->coedges)
    coedge->curve2d = nullptr;
  const std::string damaged = loopStepLayout(*box);
  EXPECT_EQ(runLoopStep(box.get(), LoopOption::restoreLoopOrientations), eGeneralModelingFailure);
  EXPECT_NE(loopStepLayout(*box), damaged);
  EXPECT_EQ(loopStepLayout(*box), layout);
  EXPECT_EQ(runLoopStep(box.get(), LoopOption::restoreFaceOrientations), eGeneralModelingFailure);
}

}  // namespace
