#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvFakeSystemServices.h"
#include "KvGeCurve3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeUvBox.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyStorage.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdCheckingServices.h"
#include "KvMdCoedgeProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdSeamSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyMergeInfo.h"
#include "KvMdUniteMultifacesInfo.h"
#include "KvRxRuntime.h"

namespace {

constexpr double kSeamStepTurn = 2.0 * std::numbers::pi;
const KvGeTolerance kSeamPointTol{1e-9, 1e-9};

KvMdFace* seamCurvedFace(KvMdBody& body) {
  for (KvMdFace* face : body.collectFaces())
    if (!face->surface->isOfKind(kPlane)) return face;
  return nullptr;
}

bool hasSeamMark(const KvMdEdge* edge) {
  return kvmdHasAttribOfClass(edge->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass());
}

class KvMdSeamStepsTest : public ::testing::Test {
 protected:
  // The seam marker needs the runtime and its class.
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    KvMdAttrib::registerClass();
    KvMdAuxillarySeamEdgeAttrib::registerClass();
    kvmdInstallCheckingServices();
    kvmdInstallBooleanProcessorSteps();
  }
  void TearDown() override {
    KvMdAuxillarySeamEdgeAttrib::unregisterClass();
    KvMdAttrib::unregisterClass();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services_;
};

TEST_F(KvMdSeamStepsTest, FacesAroundAClosedDirectionGetOneSeamPerClosedDirection) {
  struct Case {
    const char* name;
    std::unique_ptr<KvMdBody> body;
    int32_t edges;  // 0: no wire body at all
    int32_t vertices;
    std::vector<KvGePoint3d> ends;  // of the first seam, start first
  };
  Case cases[] = {
      {"seamless cylinder", kvmdtest::makeSeamlessCylinder(1, 2), 1, 2, {{1, 0, 0}, {1, 0, 2}}},
      {"full turn patch",
       kvmdtest::makeCylinderPatch(1, 2, kSeamStepTurn),
       1,
       2,
       {{1, 0, 0}, {1, 0, 2}}},
      {"300 degrees", kvmdtest::makeCylinderPatch(1, 2, kSeamStepTurn * 300 / 360), 0, 0, {}},
      // Around the tube (constant v = 0) and around the axis (constant u = 0), both through the
      // outer equator's point at angle 0.
      {"torus", kvmdtest::makeTorus(3, 1), 2, 1, {{4, 0, 0}, {4, 0, 0}}},
      // The meridian at longitude -pi from pole to pole.
      {"sphere", kvmdtest::makeSphere(2), 1, 2, {{0, 0, -2}, {0, 0, 2}}},
      {"seamless cone", kvmdtest::makeSeamlessCone(1, 2), 1, 2, {{1, 0, 0}, {0, 0, 2}}},
  };
  for (Case& c : cases) {
    KvMdFace* face = seamCurvedFace(*c.body);
    ASSERT_NE(face, nullptr) << c.name;
    for (bool mark : {false, true}) {
      std::unique_ptr<KvMdBody> wire = kvmdMakeSeamWireBody(*face, kSeamPointTol, mark);
      if (c.edges == 0) {
        EXPECT_EQ(wire, nullptr) << c.name;
        continue;
      }
      ASSERT_NE(wire, nullptr) << c.name;
      EXPECT_EQ(wire->bodyType(), 3) << c.name;
      const KvArray<KvMdEdge*> edges = wire->collectFreeEdges();
      ASSERT_EQ(edges.length(), c.edges) << c.name;
      EXPECT_EQ(wire->collectVertices().length(), c.vertices) << c.name;
      EXPECT_TRUE(edges[0]->start->point.isEqualTo(c.ends[0], kSeamPointTol)) << c.name;
      EXPECT_TRUE(edges[0]->end->point.isEqualTo(c.ends[1], kSeamPointTol)) << c.name;
      for (const KvMdEdge* edge : edges) {
        EXPECT_EQ(hasSeamMark(edge), mark) << c.name;
        // The seam lies on the face's surface along its whole length.
        KvGePoint2d uv;
        EXPECT_TRUE(face->surface->isOn(
            edge->curve3d->evalPoint(0.3 * edge->domain.lowerBound + 0.7 * edge->domain.upperBound),
            uv, kSeamPointTol))
            << c.name;
      }
    }
  }
  auto box = kvmdtest::makeBox(1, 1, 1);
  for (KvMdFace* face : box->collectFaces())
    EXPECT_EQ(kvmdMakeSeamWireBody(*face, kSeamPointTol, true), nullptr);
}

TEST_F(KvMdSeamStepsTest, SeamsOfNurbsFacesAreNeverMarked) {
  auto body = kvmdtest::makeNurbsTorusFace(0.02);
  KvMdFace* face = body->collectFaces()[0];
  const std::unique_ptr<KvMdBody> wire = kvmdMakeSeamWireBody(*face, kSeamPointTol, true);
  ASSERT_NE(wire, nullptr);
  const KvArray<KvMdEdge*> edges = wire->collectFreeEdges();
  ASSERT_FALSE(edges.isEmpty());
  for (const KvMdEdge* edge : edges)
    EXPECT_FALSE(hasSeamMark(edge));
  // Within the envelope the face needs no seam.
  auto inside = kvmdtest::makeNurbsTorusFace(0.0);
  EXPECT_EQ(kvmdMakeSeamWireBody(*inside->collectFaces()[0], kSeamPointTol, true), nullptr);
}

TEST_F(KvMdSeamStepsTest, PeriodicFacesGetOneCutterThroughTheMiddleOfEachClosedDirection) {
  struct Case {
    const char* name;
    std::unique_ptr<KvMdBody> body;
    std::vector<std::vector<KvGePoint3d>> ends;  // per cutter, start and end
  };
  Case cases[] = {
      {"cylinder", kvmdtest::makeCylinder(1, 2), {{{-1, 0, 0}, {-1, 0, 2}}}},
      {"half turn", kvmdtest::makeCylinderPatch(1, 2, std::numbers::pi), {}},
      // v (around the axis) at pi: the tube circle on the far side; u (around the tube) at pi:
      // the inner equator, from angle 0 about the axis.
      {"torus", kvmdtest::makeTorus(3, 1), {{{-4, 0, 0}, {-4, 0, 0}}, {{2, 0, 0}, {2, 0, 0}}}},
  };
  for (Case& c : cases) {
    KvMdFace* face = seamCurvedFace(*c.body);
    const auto cutters = kvmdMakePeriodicFaceCutters(*face, kSeamPointTol);
    ASSERT_EQ(cutters.size(), c.ends.size()) << c.name;
    for (size_t k = 0; k < cutters.size(); ++k) {
      const KvArray<KvMdEdge*> edges = cutters[k]->collectFreeEdges();
      ASSERT_EQ(edges.length(), 1) << c.name;
      EXPECT_EQ(hasSeamMark(edges[0]), false) << c.name;
      EXPECT_TRUE(edges[0]->start->point.isEqualTo(c.ends[k][0], kSeamPointTol)) << c.name << k;
      EXPECT_TRUE(edges[0]->end->point.isEqualTo(c.ends[k][1], kSeamPointTol)) << c.name << k;
    }
  }
}

// Two unit squares side by side on one plane object, each a face of a complex of its own.
std::unique_ptr<KvMdBody> makeSquaresOnOnePlane() {
  KvMdTopologyFactory factory;
  auto* plane = new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvArray<KvMdComplex*> complexes;
  for (double x0 : {0.0, 2.0}) {
    KvMdVertex* corners[4];
    const KvGePoint2d uv[4] = {{x0, 0}, {x0 + 1, 0}, {x0 + 1, 1}, {x0, 1}};
    for (int k = 0; k < 4; ++k)
      corners[k] = factory.createVertex(KvGePoint3d(uv[k].x, uv[k].y, 0));
    KvArray<KvMdCoedge*> loop;
    for (int k = 0; k < 4; ++k) {
      KvMdVertex* a = corners[k];
      KvMdVertex* b = corners[(k + 1) % 4];
      KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                          KvGeParamInterval(0.0, 1.0), a, b);
      loop.pushBack(factory.createCoedge(edge, 0, new KvGeLineSeg2d(uv[k], uv[(k + 1) % 4]), false,
                                         KvGeParamInterval(0.0, 1.0)));
    }
    KvMdFace* face =
        factory.createFace(plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false);
    complexes.pushBack(
        factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face})));
  }
  // The storage lists the shared plane once per face; it deletes it once.
  factory.storage()->surfaces.pushBack(plane);
  return std::unique_ptr<KvMdBody>(factory.createBody(complexes));
}

KvResult runSeamOptions(KvMdBody* body, const std::vector<int32_t>& codes,
                        KvMdBooleanCallbacks* callbacks = nullptr) {
  KvMdBodyProcessorSettings settings;
  for (int32_t code : codes)
    settings.addOption(code);
  KvMdBodyProcessor processor(body, settings);
  processor.setCallbacks(callbacks);
  return processor.run();
}

TEST_F(KvMdSeamStepsTest, BreakPeriodicFacesGivesEveryFaceItsOwnSurfaceBoundedToTheFace) {
  auto body = makeSquaresOnOnePlane();
  const KvArray<KvMdFace*> faces = body->collectFaces();
  ASSERT_EQ(faces[0]->surface, faces[1]->surface);
  EXPECT_EQ(runSeamOptions(body.get(), {KvMdBodyProcessorSettings::breakPeriodicFaces}), eOk);
  EXPECT_NE(faces[0]->surface, faces[1]->surface);
  const double lowU[2] = {0.0, 2.0};
  for (int32_t i = 0; i < 2; ++i) {
    KvGeUvBox envelope;
    faces[i]->surface->getEnvelope(envelope);
    ASSERT_TRUE(envelope.isBounded()) << i;
    EXPECT_NEAR(envelope.u.lowerBound, lowU[i], 1e-9) << i;
    EXPECT_NEAR(envelope.u.upperBound, lowU[i] + 1, 1e-9) << i;
    EXPECT_NEAR(envelope.v.lowerBound, 0.0, 1e-9) << i;
    EXPECT_NEAR(envelope.v.upperBound, 1.0, 1e-9) << i;
  }
  // The copy is the storage's to delete.
  EXPECT_TRUE(body->storage->surfaces.contains(faces[1]->surface));
  EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSheetBody()));
}

// What the topology merger hands to the callbacks, pass by pass.
struct MergeCallbackLog : KvMdBooleanCallbacks {
  void onMergeFaces(KvMdTopologyMergeInfo* info) override { record("faces", info); }
  void onMergeEdges(KvMdTopologyMergeInfo* info) override { record("edges", info); }
  void onUniteMultifaces(KvMdUniteMultifacesInfo* info) override {
    passes.push_back("multifaces");
    bodies.push_back(info->body());
  }
  void record(const char* pass, KvMdTopologyMergeInfo* info) {
    passes.push_back(pass);
    bodies.push_back(info->body());
  }
  std::vector<std::string> passes;
  std::vector<KvMdBody*> bodies;
};

TEST_F(KvMdSeamStepsTest, MergingStepsRunTheMergerPassesTheirOptionsAsk) {
  using S = KvMdBodyProcessorSettings;
  struct Case {
    const char* name;
    bool cylinder;
    std::vector<int32_t> codes;
    std::vector<std::string> passes;
  };
  const Case cases[] = {
      {"merge same geometry", false, {S::mergeSameUnderlyingGeometry}, {"faces", "edges"}},
      {"with multifaces by pointer",
       false,
       {S::mergeSameUnderlyingGeometry, S::mergeMultifacesBySurfacePointer},
       {"faces", "edges", "multifaces"}},
      {"with multifaces by comparison",
       false,
       {S::mergeMultifacesBySurfaceComparison, S::mergeSameUnderlyingGeometry},
       {"faces", "edges", "multifaces"}},
      {"seams within faces", false, {S::mergeSeamsWithinFace}, {"faces"}},
      // Seams on a closed surface are there to remove: the faces pass runs.
      {"remove all seams", true, {S::removeAllSeamEdges}, {"faces"}},
      // The merging step removes the seams itself; the removal step then does nothing.
      {"remove all seams with merging",
       true,
       {S::removeAllSeamEdges, S::mergeSameUnderlyingGeometry},
       {"faces", "edges"}},
      // No closed surface, no marked seam: nothing to merge.
      {"remove all seams of a box", false, {S::removeAllSeamEdges}, {}},
      {"remove added seams, none marked", true, {S::removeAddedSeamEdges}, {}},
  };
  for (const Case& c : cases) {
    auto body = c.cylinder ? kvmdtest::makeCylinder(1, 2) : kvmdtest::makeBox(1, 2, 3);
    MergeCallbackLog log;
    EXPECT_EQ(runSeamOptions(body.get(), c.codes, &log), eOk) << c.name;
    EXPECT_EQ(log.passes, c.passes) << c.name;
    for (KvMdBody* seen : log.bodies)
      EXPECT_EQ(seen, body.get()) << c.name;
  }
}

TEST_F(KvMdSeamStepsTest, MergingRejoinsAnEdgeCutInTwoOnItsLine) {
  auto box = kvmdtest::makeBox(1, 2, 3);
  KvMdEdge* edge = box->collectEdges()[0];
  KvMdCoedgeProcessor cutter;
  cutter.setBody(box.get());
  KvMdEdgeSplitList splits;
  const double middle = 0.5 * (edge->domain.lowerBound + edge->domain.upperBound);
  cutter.addSplitVertexAt(edge, middle, edge->curve3d->evalPoint(middle), splits);
  KvMdCoedgeProcessor::sortSplitPoints(splits);
  cutter.splitEdge(edge, splits, true);
  ASSERT_EQ(box->collectEdges().length(), 13);
  EXPECT_EQ(runSeamOptions(box.get(), {KvMdBodyProcessorSettings::mergeSameUnderlyingGeometry}),
            eOk);
  EXPECT_EQ(box->collectEdges().length(), 12);
  EXPECT_EQ(box->collectVertices().length(), 8);
  EXPECT_TRUE(kvmdIsBodyValid(box.get(), KvMdValidatorOptions().setSolidBody()));
}

TEST_F(KvMdSeamStepsTest, RemovingAddedSeamsTakesExactlyTheMarkedOnes) {
  KvMdEdge* added = nullptr;
  auto body = kvmdtest::makeCylinderHalves(1, 2, &added);
  kvmdAddAttrib(added->attribs, KvMdAuxillarySeamEdgeAttrib::createInstance().get());
  KvMdEdge* kept = nullptr;
  for (KvMdEdge* edge : body->collectEdges())
    if (edge != added && edge->curve3d->isOfKind(kLineSeg3d)) kept = edge;
  ASSERT_NE(kept, nullptr);
  const double volume = kvmdtest::bodyVolume(*body);
  EXPECT_NEAR(volume, 2 * std::numbers::pi, 1e-9);
  EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSolidBody()));

  EXPECT_EQ(runSeamOptions(body.get(), {KvMdBodyProcessorSettings::removeAddedSeamEdges}), eOk);
  const KvArray<KvMdEdge*> edges = body->collectEdges();
  EXPECT_FALSE(edges.contains(added));
  EXPECT_TRUE(edges.contains(kept));
  EXPECT_EQ(edges.length(), 5);
  EXPECT_EQ(body->collectFaces().length(), 3);
  // The side face still has its seam at angle 0: it needs no new one.
  for (const KvMdFace* face : body->collectFaces())
    EXPECT_FALSE(face->seamless);
  EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9);
  EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSolidBody()));
}

TEST_F(KvMdSeamStepsTest, RemovingSeamsWithNothingToRemoveStillDropsTheSeamMarks) {
  using S = KvMdBodyProcessorSettings;
  struct Case {
    std::vector<int32_t> codes;
    bool marksLeft;
  };
  const Case cases[] = {
      {{S::removeAllSeamEdges}, false},
      // Only a marked seam is looked for, and one is there: the merger runs and drops the marks.
      {{S::removeAddedSeamEdges}, false},
      // The merging step is listed: the removal step leaves everything to it.
      {{S::removeAllSeamEdges, S::mergeSameUnderlyingGeometry, S::dummy}, false},
  };
  for (const Case& c : cases) {
    auto box = kvmdtest::makeBox(1, 2, 3);
    KvMdEdge* edge = box->collectEdges()[3];
    kvmdAddAttrib(edge->attribs, KvMdAuxillarySeamEdgeAttrib::createInstance().get());
    EXPECT_EQ(runSeamOptions(box.get(), c.codes), eOk);
    EXPECT_EQ(hasSeamMark(edge), c.marksLeft);
    EXPECT_EQ(box->collectEdges().length(), 12);
    EXPECT_EQ(box->collectFaces().length(), 6);
  }
}

TEST_F(KvMdSeamStepsTest, SeamStepsOnABodyWithoutSeamlessFacesChangeNothing) {
  using S = KvMdBodyProcessorSettings;
  for (int32_t code : {int32_t(S::createSeamEdges), int32_t(S::createSeamEdgesForNurbs)}) {
    auto box = kvmdtest::makeBox(1, 2, 3);
    EXPECT_EQ(runSeamOptions(box.get(), {S::markCreatedSeamEdges, code}), eOk) << code;
    EXPECT_EQ(box->collectEdges().length(), 12) << code;
    // A cylinder's faces are no NURBS faces: option 20 passes them by.
    if (code == S::createSeamEdgesForNurbs) {
      auto cylinder = kvmdtest::makeSeamlessCylinder(1, 2);
      EXPECT_EQ(runSeamOptions(cylinder.get(), {code}), eOk);
      EXPECT_EQ(cylinder->collectEdges().length(), 2);
    }
  }
}

}  // namespace

namespace {

int32_t seamMarkCount(KvMdBody& body) {
  int32_t marked = 0;
  for (const KvMdEdge* edge : body.collectEdges())
    if (hasSeamMark(edge)) ++marked;
  return marked;
}

TEST_F(KvMdSeamStepsTest, CreatingSeamsImprintsThemThroughTheSplitAndRemovingTakesThemAgain) {
  using S = KvMdBodyProcessorSettings;
  struct Case {
    const char* name;
    std::unique_ptr<KvMdBody> body;
    bool seamless;
    int32_t seams;
    int32_t vertices;                 // of the body with its seams
    std::vector<KvGePoint3d> onSeam;  // a point on each new seam
    double volume;                    // of the seamed solid; 0 for a sheet
  };
  const double pi = std::numbers::pi;
  Case cases[] = {
      // The seam ends on the vertices of the two rims.
      {"full cylinder", kvmdtest::makeSeamlessCylinder(1, 2), true, 1, 2, {{1, 0, 1}}, 2 * pi},
      {"300 degrees",
       kvmdtest::makeCylinderPatch(1, 2, kSeamStepTurn * 300 / 360),
       false,
       0,
       4,
       {},
       0},
      // Around the tube at v = 0 and around the axis at u = 0 (the outer equator), both closed
      // on the one vertex where they cross.
      {"full torus",
       kvmdtest::makeSeamlessTorus(3, 1),
       true,
       2,
       1,
       {{3, 0, 1}, {0, 4, 0}},
       6 * pi * pi},
      // The meridian at longitude -pi from pole to pole: the loop turns at both poles.
      {"whole sphere", kvmdtest::makeSphere(2), true, 1, 2, {{-2, 0, 0}}, 32 * pi / 3},
      // From the base circle's vertex up to the apex, where the loop turns.
      {"seamless cone", kvmdtest::makeSeamlessCone(1, 2), true, 1, 2, {{0.5, 0, 1}}, 2 * pi / 3},
  };
  for (Case& c : cases) {
    KvMdFace* face = seamCurvedFace(*c.body);
    ASSERT_NE(face, nullptr) << c.name;
    face->seamless = c.seamless;
    const int32_t edgesBefore = c.body->collectEdges().length();
    const int32_t facesBefore = c.body->collectFaces().length();
    const int32_t verticesBefore = c.body->collectVertices().length();
    ASSERT_EQ(runSeamOptions(c.body.get(), {S::markCreatedSeamEdges, S::createSeamEdges}), eOk)
        << c.name;
    EXPECT_EQ(seamMarkCount(*c.body), c.seams) << c.name;
    EXPECT_EQ(c.body->collectEdges().length(), edgesBefore + c.seams) << c.name;
    EXPECT_EQ(c.body->collectVertices().length(), c.vertices) << c.name;
    EXPECT_EQ(c.body->collectFaces().length(), facesBefore) << c.name;
    for (const KvMdFace* f : c.body->collectFaces())
      EXPECT_FALSE(f->seamless) << c.name;
    for (const KvGePoint3d& point : c.onSeam) {
      bool found = false;
      for (const KvMdEdge* edge : c.body->collectEdges()) {
        if (!hasSeamMark(edge)) continue;
        double t = 0;
        found = found || edge->curve3d->isOn(point, t, kSeamPointTol);
      }
      EXPECT_TRUE(found) << c.name;
    }
    EXPECT_TRUE(
        kvmdIsBodyValid(c.body.get(), KvMdValidatorOptions().setBodyType(c.body->bodyType())))
        << c.name;
    // The seamed face still covers the whole period between the two sides of its seam.
    KvMdFace* seamed = seamCurvedFace(*c.body);
    ASSERT_NE(seamed, nullptr) << c.name;
    const KvGeUvBox box = seamed->getUvBox();
    const KvGeParamInterval* ranges[2] = {&box.u, &box.v};
    for (int32_t d = 0; d < 2 && c.seamless; ++d) {
      if (!(d == 0 ? seamed->surface->isClosedInU() : seamed->surface->isClosedInV())) continue;
      ASSERT_TRUE(ranges[d]->isBounded()) << c.name << d;
      EXPECT_NEAR(ranges[d]->upperBound - ranges[d]->lowerBound, kSeamStepTurn, 1e-9)
          << c.name << d;
    }
    if (c.volume > 0) EXPECT_NEAR(kvmdtest::bodyVolume(*c.body), c.volume, 1e-9 * c.volume) << c.name;

    ASSERT_EQ(runSeamOptions(c.body.get(), {S::removeAddedSeamEdges}), eOk) << c.name;
    EXPECT_EQ(seamMarkCount(*c.body), 0) << c.name;
    EXPECT_EQ(c.body->collectEdges().length(), edgesBefore) << c.name;
    EXPECT_EQ(c.body->collectFaces().length(), facesBefore) << c.name;
    EXPECT_EQ(c.body->collectVertices().length(), verticesBefore) << c.name;
    // Without its seams the face wraps around again, as it did before.
    const KvMdFace* rejoined = seamCurvedFace(*c.body);
    ASSERT_NE(rejoined, nullptr) << c.name;
    EXPECT_EQ(rejoined->seamless, c.seamless) << c.name;
    EXPECT_TRUE(
        kvmdIsBodyValid(c.body.get(), KvMdValidatorOptions().setBodyType(c.body->bodyType())))
        << c.name;
  }
}

TEST_F(KvMdSeamStepsTest, BreakingPeriodicFacesHalvesThemAndLeavesNoSurfaceShared) {
  using S = KvMdBodyProcessorSettings;
  struct Case {
    const char* name;
    std::unique_ptr<KvMdBody> body;
    int32_t faces;
    double volume;  // of a solid; 0: the sheet keeps what it measured before
  };
  const double pi = std::numbers::pi;
  Case cases[] = {
      // The side face covers the full turn between its seam uses: the cut through the middle
      // halves it.
      {"full cylinder", kvmdtest::makeCylinder(1, 2), 4, 2 * pi},
      // Cut once, the band has a seam and is cut again; the halves' parameter ranges lie a
      // period below the surface's and need no further cut.
      {"seamless cylinder", kvmdtest::makeSeamlessCylinder(1, 2), 4, 2 * pi},
      {"300 degrees", kvmdtest::makeCylinderPatch(1, 2, kSeamStepTurn * 300 / 360), 1, 0},
      // The first cut gives the whole sphere its seam, the second halves it between the poles.
      {"whole sphere", kvmdtest::makeSphere(2), 2, 32 * pi / 3},
      // The same from the base circle to the apex; the base disc keeps its one face.
      {"seamless cone", kvmdtest::makeSeamlessCone(1, 2), 3, 2 * pi / 3},
  };
  for (Case& c : cases) {
    const double volume = c.volume > 0 ? c.volume : kvmdtest::bodyVolume(*c.body);
    ASSERT_EQ(runSeamOptions(c.body.get(), {S::breakPeriodicFaces}), eOk) << c.name;
    const KvArray<KvMdFace*> faces = c.body->collectFaces();
    EXPECT_EQ(faces.length(), c.faces) << c.name;
    for (int32_t i = 0; i < faces.length(); ++i)
      for (int32_t j = i + 1; j < faces.length(); ++j)
        EXPECT_NE(faces[i]->surface, faces[j]->surface) << c.name;
    EXPECT_NEAR(kvmdtest::bodyVolume(*c.body), volume, 1e-9 * (1 + volume)) << c.name;
    EXPECT_TRUE(
        kvmdIsBodyValid(c.body.get(), KvMdValidatorOptions().setBodyType(c.body->bodyType())))
        << c.name;
  }
}

// A split the boolean refuses leaves the body with its owner (the sanitizer reports a double
// free or a leak otherwise) and tells it the content is unusable.
TEST_F(KvMdSeamStepsTest, AFailedSplitGivesTheBodyBackAsUnusable) {
  using S = KvMdBodyProcessorSettings;
  const double huge = std::numeric_limits<double>::infinity();
  for (int32_t code : {int32_t(S::createSeamEdges), int32_t(S::breakPeriodicFaces)}) {
    auto body = kvmdtest::makeSeamlessCylinder(1, 2);
    KvMdBodyProcessorSettings settings;
    settings.addOption(code);
    settings.tolerance = KvGeTolerance{huge, huge};
    KvMdBodyProcessor processor(body.get(), settings);
    EXPECT_EQ(processor.run(), eInvalidFix) << code;
    EXPECT_NE(body->storage, nullptr) << code;
  }
}

}  // namespace
