#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeUvBox.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyMerger.h"
#include "KvMdTopologyValidator.h"
#include "KvMdUniteMultifacesInfo.h"
#include "KvRxRuntime.h"

namespace {

using kvmdtest::axisRectangle;
using kvmdtest::makePlanarBody;
using kvmdtest::PlanarFaceSpec;

const KvGeVector3d kUp(0, 0, 1);

// Sheets are validated as sheets: their boundary edges have one coedge each.
bool faceBodyValidates(KvMdBody* body) {
  KvMdValidatorOptions options;
  if (body->bodyType() == 2) options.setSheetBody().setAllowOpenShells(true);
  KvMdTopologyValidator validator(body, options);
  const bool valid = validator.run();
  KvArray<KvMdTopologyValidationError> errors;
  validator.getErrors(errors);
  for (const KvMdTopologyValidationError& error : errors)
    ADD_FAILURE() << error.text().toAnsi();
  return valid;
}

// Runs the face pass the way the merger's own pass does, through callbacks that keep what the
// merge reports and can hand in groups of their own.
class FacePassRecorder : public KvMdBooleanCallbacks {
 public:
  void onMergeFaces(KvMdTopologyMergeInfo* info) override {
    auto* merger = static_cast<KvMdTopologyMerger*>(info);
    merger->collectFaceCandidates({}, false);
    groups = merger->faceGroups();
    results = info->mergeGroups(ownGroups.isEmpty() ? nullptr : &ownGroups);
    if (!results.isEmpty() && results[0].sources.length() > 1)
      oldPairStillMergeable = info->canMerge(results[0].sources[0], results[0].sources[1]);
  }
  void onUniteMultifaces(KvMdUniteMultifacesInfo* info) override {
    united = info->multifaces(nullptr);
  }

  KvMdTopologyGroups ownGroups;
  KvMdTopologyGroups groups;
  KvArray<KvMdTopologyMergeResult> results;
  KvArray<std::pair<KvMdFace*, KvArray<KvMdFace*>>> united;
  bool oldPairStillMergeable = true;
};

struct FaceOutcome {
  int faces;
  std::vector<std::vector<int>> loops;  // coedges per loop, per face in body order
  int removedEdges;
  int removedVertices;
  bool operator==(const FaceOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FaceOutcome& o) {
  out << o.faces << " faces, loops";
  for (const auto& f : o.loops) {
    out << " [";
    for (int n : f)
      out << n << ' ';
    out << ']';
  }
  return out << ", removed " << o.removedEdges << " edges " << o.removedVertices << " vertices";
}

FaceOutcome outcomeOf(KvMdBody* body, const KvArray<KvMdTopologyMergeResult>& results) {
  FaceOutcome out{body->collectFaces().length(), {}, 0, 0};
  for (KvMdFace* face : body->collectFaces()) {
    out.loops.emplace_back();
    for (KvMdLoop* loop : face->loops)
      out.loops.back().push_back(loop->coedges.length());
  }
  for (const KvMdTopologyMergeResult& r : results)
    for (KvMdTopology* element : r.removed)
      (element->type() == kMdEdge ? out.removedEdges : out.removedVertices) += 1;
  return out;
}

// Every coedge's parameter curve runs from the point of its start to that of its end on the
// face's surface.
bool parameterCurvesFollowEdges(KvMdBody* body) {
  for (KvMdFace* face : body->collectFaces())
    for (KvMdLoop* loop : face->loops)
      for (KvMdCoedge* c : loop->coedges) {
        KvGeParamInterval range = c->domain;
        const KvGePoint3d a = face->surface->evalPoint(c->curve2d->evalPoint(range.lowerBound));
        const KvGePoint3d b = face->surface->evalPoint(c->curve2d->evalPoint(range.upperBound));
        const KvGePoint3d first = c->reversed ? b : a;
        const KvGePoint3d last = c->reversed ? a : b;
        const bool along = !c->isSecondInCopair() != c->edge->reversed;
        const KvGePoint3d from = along ? c->edge->start->point : c->edge->end->point;
        const KvGePoint3d to = along ? c->edge->end->point : c->edge->start->point;
        const KvGeTolerance tol{1e-9, 1e-9};
        if (!first.isEqualTo(from, tol) || !last.isEqualTo(to, tol)) return false;
      }
  return true;
}

std::vector<PlanarFaceSpec> twoRectangles(int firstKey, int secondKey) {
  return {axisRectangle({0, 0, 0}, {1, 1, 0}, kUp, firstKey),
          axisRectangle({1, 0, 0}, {2, 1, 0}, kUp, secondKey)};
}

TEST(KvMdMergeFacesTest, CoplanarRectanglesSharingAnEdgeBecomeOneFaceOfSixCoedges) {
  struct Case {
    const char* name;
    int keyA, keyB;
    bool compareGeometry;
    bool knownEqual;
    FaceOutcome expected;
  };
  const FaceOutcome merged{1, {{6}}, 1, 0};
  const FaceOutcome apart{2, {{4}, {4}}, 0, 0};
  const Case cases[] = {
      {"one plane object", 0, 0, false, false, merged},
      {"two equal planes compared", -1, -1, true, false, merged},
      {"two equal planes not compared", -1, -1, false, false, apart},
      {"two planes known equal", -1, -1, false, true, merged},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = makePlanarBody({twoRectangles(c.keyA, c.keyB)});
    ASSERT_TRUE(faceBodyValidates(body.get())) << c.name;
    const KvArray<KvMdFace*> before = body->collectFaces();
    KvMdPtrSetMap known;
    known.entry(before[0]->surface).insert(before[1]->surface);
    FacePassRecorder recorder;
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setCallbacks(&recorder);
    merger.setCompareGeometry(c.compareGeometry);
    merger.setMergeEdges(false);
    if (c.knownEqual) merger.setKnownEqualSurfaces(&known);
    merger.run();
    EXPECT_EQ(outcomeOf(body.get(), recorder.results), c.expected) << c.name;
    if (c.expected.faces != 1) continue;
    const KvMdFace* face = body->collectFaces()[0];
    // The new face is carried by the first face's surface, and the shared vertices stay.
    EXPECT_EQ(face->surface, before[0]->surface) << c.name;
    EXPECT_EQ(body->collectVertices().length(), 6) << c.name;
    EXPECT_EQ(recorder.results[0].sources.length(), 2) << c.name;
    EXPECT_FALSE(recorder.oldPairStillMergeable) << c.name;
    EXPECT_TRUE(parameterCurvesFollowEdges(body.get())) << c.name;
    EXPECT_TRUE(faceBodyValidates(body.get())) << c.name;
    EXPECT_NEAR(kvmdtest::bodyArea(*body), 2.0, 1e-12) << c.name;
  }
}

TEST(KvMdMergeFacesTest, SlitsDisappearWithoutSplittingTheLoop) {
  // The second rectangle's loop runs from (2, 0.5) in to (1.5, 0.5) and straight back.
  PlanarFaceSpec slit{
      {{1, 0, 0}, {2, 0, 0}, {2, 0.5, 0}, {1.5, 0.5, 0}, {2, 0.5, 0}, {2, 1, 0}, {1, 1, 0}},
      kUp,
      0};
  struct Case {
    const char* name;
    std::vector<PlanarFaceSpec> faces;
    FaceOutcome expected;
  };
  const Case cases[] = {
      // A face that is its own neighbour across the slit.
      {"slit alone", {slit}, {1, {{5}}, 1, 1}},
      {"slit next to a face",
       {axisRectangle({0, 0, 0}, {1, 1, 0}, kUp, 0), slit},
       {1, {{7}}, 2, 1}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = makePlanarBody({c.faces});
    FacePassRecorder recorder;
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setCallbacks(&recorder);
    merger.setMergeEdges(false);
    merger.run();
    EXPECT_EQ(outcomeOf(body.get(), recorder.results), c.expected) << c.name;
    for (KvMdVertex* v : body->collectVertices())
      EXPECT_FALSE(v->point == KvGePoint3d(1.5, 0.5, 0)) << c.name;
    EXPECT_TRUE(faceBodyValidates(body.get())) << c.name;
  }
}

TEST(KvMdMergeFacesTest, ARingOfTwoFacesSplitsIntoAnOuterAndAnInnerLoop) {
  // Two U shapes round the hole [1, 2]^2 in [0, 3]^2, meeting along x = 1.5 below and above it.
  const PlanarFaceSpec left{{{0, 0, 0},
                             {1.5, 0, 0},
                             {1.5, 1, 0},
                             {1, 1, 0},
                             {1, 2, 0},
                             {1.5, 2, 0},
                             {1.5, 3, 0},
                             {0, 3, 0}},
                            kUp,
                            0};
  const PlanarFaceSpec right{{{1.5, 0, 0},
                              {3, 0, 0},
                              {3, 3, 0},
                              {1.5, 3, 0},
                              {1.5, 2, 0},
                              {2, 2, 0},
                              {2, 1, 0},
                              {1.5, 1, 0}},
                             kUp,
                             0};
  for (bool leftFirst : {true, false}) {
    std::unique_ptr<KvMdBody> body =
        makePlanarBody({leftFirst ? std::vector{left, right} : std::vector{right, left}});
    FacePassRecorder recorder;
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setCallbacks(&recorder);
    merger.setMergeEdges(false);
    merger.run();
    EXPECT_EQ(outcomeOf(body.get(), recorder.results), (FaceOutcome{1, {{6, 6}}, 2, 0}));
    const KvMdFace* face = body->collectFaces()[0];
    ASSERT_EQ(face->loops.length(), 2);
    EXPECT_NEAR(face->loops[0]->signedUvArea(), 9.0, 1e-9) << leftFirst;
    EXPECT_NEAR(face->loops[1]->signedUvArea(), -1.0, 1e-9) << leftFirst;
    EXPECT_NEAR(kvmdtest::bodyArea(*body), 8.0, 1e-12);
    EXPECT_TRUE(faceBodyValidates(body.get()));
  }
}

std::string describeBody(KvMdBody* body) {
  std::string text;
  for (KvMdFace* face : body->collectFaces()) {
    text += kvmdTopologyLabel(face) + ":";
    for (KvMdLoop* loop : face->loops)
      for (KvMdCoedge* c : loop->coedges)
        text += kvmdTopologyLabel(c->edge) + ",";
    text += " ";
  }
  return text;
}

TEST(KvMdMergeFacesTest, ABoxCutInHalvesOnEveryFaceMergesBackToSixFaces) {
  std::vector<std::string> runs;
  std::vector<std::unique_ptr<char[]>> noise;
  for (int run = 0; run < 4; ++run) {
    // Other allocations between the runs put the elements at unrelated addresses.
    noise.emplace_back(new char[static_cast<size_t>(777 * (run + 1))]);
    const bool shared = run % 2 == 0;
    std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxCutInHalves(shared);
    ASSERT_EQ(body->collectFaces().length(), 12);
    ASSERT_TRUE(faceBodyValidates(body.get()));
    const double volume = kvmdtest::bodyVolume(*body);
    const double area = kvmdtest::bodyArea(*body);
    ASSERT_NEAR(volume, 8.0, 1e-12);
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.run();
    EXPECT_EQ(body->collectFaces().length(), 6) << shared;
    EXPECT_EQ(body->collectEdges().length(), 12) << shared;
    EXPECT_EQ(body->collectVertices().length(), 8) << shared;
    for (KvMdFace* face : body->collectFaces()) {
      ASSERT_EQ(face->loops.length(), 1);
      EXPECT_EQ(face->loops[0]->coedges.length(), 4);
    }
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * volume) << shared;
    EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area) << shared;
    EXPECT_TRUE(parameterCurvesFollowEdges(body.get())) << shared;
    EXPECT_TRUE(faceBodyValidates(body.get())) << shared;
    runs.push_back(describeBody(body.get()));
  }
  EXPECT_EQ(runs[0], runs[2]);
  EXPECT_EQ(runs[1], runs[3]);
}

TEST(KvMdMergeFacesTest, SeamsOfAClosedFaceAreCandidatesOnlyWhenTheyMayGo) {
  struct Case {
    int seamMode;
    int candidates;  // of the side face's four coedges
    int seams;
    bool ownNeighbour;
  };
  const Case cases[] = {{0, 2, 0, false}, {1, 4, 2, true}};
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = kvmdtest::makeCylinder(1.0, 2.0);
    KvMdFace* side = body->collectFaces()[2];
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setSeamEdgeMode(c.seamMode);
    merger.collectFaceCandidates({}, false);
    int candidates = 0, seams = 0;
    for (KvMdCoedge* coedge : side->loops[0]->coedges) {
      candidates += merger.candidateCoedges().contains(coedge);
      seams += merger.seamCoedges().contains(coedge);
    }
    EXPECT_EQ(candidates, c.candidates) << c.seamMode;
    EXPECT_EQ(seams, c.seams) << c.seamMode;
    const KvMdTopologyGroups groups = merger.faceGroups();
    const bool own = std::any_of(groups.begin(), groups.end(),
                                 [&](const auto& g) { return g.length() == 1 && g[0] == side; });
    EXPECT_EQ(own, c.ownNeighbour) << c.seamMode;
  }
  // Mode 1 merges the side face with itself: the seam goes and the band keeps its two rims.
  std::unique_ptr<KvMdBody> body = kvmdtest::makeCylinder(1.0, 2.0);
  const double area = kvmdtest::bodyArea(*body);
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setSeamEdgeMode(1);
  merger.setMergeEdges(false);
  merger.run();
  EXPECT_EQ(body->collectEdges().length(), 2);
  const KvMdFace* side = body->collectFaces()[2];
  EXPECT_TRUE(side->seamless);
  EXPECT_EQ(side->loops.length(), 2);
  EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area);
}

TEST(KvMdMergeFacesTest, AnEdgeOfTwoCopairsIsNoCandidate) {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeBoxesSharingEdge(false);
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.collectFaceCandidates({}, false);
  int nonManifold = 0;
  for (KvMdEdge* edge : body->collectEdges())
    if (edge->copairs.length() == 2) {
      ++nonManifold;
      for (KvMdCoedge* c : edge->collectCoedges())
        EXPECT_FALSE(merger.candidateCoedges().contains(c));
    }
  EXPECT_EQ(nonManifold, 1);
}

TEST(KvMdMergeFacesTest, SeamsWithinFaceKeepDifferentFacesApart) {
  std::unique_ptr<KvMdBody> body = makePlanarBody({twoRectangles(0, 0)});
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setMergeSeamsWithinFace(true);
  merger.collectFaceCandidates({}, false);
  EXPECT_TRUE(merger.faceGroups().isEmpty());
  merger.setMergeSeamsWithinFace(false);
  merger.collectFaceCandidates({}, false);
  EXPECT_EQ(merger.faceGroups().length(), 1);
}

// Two unit squares apart on z = 0, each its own lump, on one plane object or on two equal ones.
std::unique_ptr<KvMdBody> twoLumps(bool onePlane) {
  return makePlanarBody({{axisRectangle({0, 0, 0}, {1, 1, 0}, kUp, 0)},
                         {axisRectangle({3, 0, 0}, {4, 1, 0}, kUp, onePlane ? 0 : 1)}});
}

TEST(KvMdMergeFacesTest, MultifacesOfOneSurfaceUniteIntoOneFaceOfSeveralLoops) {
  struct Case {
    const char* name;
    bool onePlane, byPointer, byComparison;
    int faces;
  };
  const Case cases[] = {
      {"one plane, by pointer", true, true, false, 1},
      {"one plane, by comparison", true, false, true, 1},
      {"one plane, both flags", true, true, true, 1},
      // Equal planes that never meet across an edge are in separate surface groups.
      {"two planes, by comparison", false, false, true, 2},
      {"two planes, by pointer", false, true, false, 2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = twoLumps(c.onePlane);
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setMergeFaces(false);
    merger.setMergeEdges(false);
    merger.setMergeMultifacesBySurfacePointer(c.byPointer);
    merger.setMergeMultifacesBySurfaceComparison(c.byComparison);
    merger.run();
    EXPECT_EQ(body->collectFaces().length(), c.faces) << c.name;
    EXPECT_EQ(body->collectEdges().length(), 8) << c.name;
    if (c.faces != 1) continue;
    // Gathered into one lump first; the united face keeps both loops whole.
    ASSERT_EQ(body->complexes.length(), 1) << c.name;
    ASSERT_EQ(body->complexes[0]->shells.length(), 1) << c.name;
    const KvMdFace* face = body->collectFaces()[0];
    ASSERT_EQ(face->loops.length(), 2) << c.name;
    EXPECT_EQ(face->loops[0]->coedges.length(), 4) << c.name;
    EXPECT_EQ(face->loops[1]->coedges.length(), 4) << c.name;
    EXPECT_NEAR(kvmdtest::bodyArea(*body), 2.0, 1e-12) << c.name;
  }
}

TEST(KvMdMergeFacesTest, MultifaceCallbacksUniteAndReportEachFaceWithItsSources) {
  std::unique_ptr<KvMdBody> body = twoLumps(true);
  const KvArray<KvMdFace*> before = body->collectFaces();
  FacePassRecorder recorder;
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setCallbacks(&recorder);
  merger.setMergeFaces(false);
  merger.setMergeEdges(false);
  merger.setMergeMultifacesBySurfacePointer(true);
  merger.run();
  ASSERT_EQ(recorder.united.length(), 1);
  EXPECT_EQ(recorder.united[0].first, body->collectFaces()[0]);
  EXPECT_EQ(recorder.united[0].second, before);
  EXPECT_EQ(merger.mergeStage(), 5);
}

TEST(KvMdMergeFacesTest, AFaceGroupSharingNoEdgeIsNotMerged) {
  std::unique_ptr<KvMdBody> body = twoLumps(true);
  FacePassRecorder recorder;
  KvArray<KvMdTopology*> apart;
  for (KvMdFace* face : body->collectFaces())
    apart.pushBack(face);
  recorder.ownGroups.pushBack(apart);
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setCallbacks(&recorder);
  merger.setMergeEdges(false);
  merger.run();
  EXPECT_TRUE(recorder.results.isEmpty());
  EXPECT_EQ(body->collectFaces().length(), 2);
}

TEST(KvMdMergeFacesTest, OneSurfaceCarriesTheGroupOnlyWhenTheOthersLieOnIt) {
  const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
  const double turn = 6.283185307179586;
  struct Case {
    const char* name;
    double radius;
    double lower, upper;  // the second cylinder's height range
    bool carried;
  };
  const Case cases[] = {
      {"further along the axis", 1.0, 1.0, 2.0, true},
      {"within", 1.0, 0.2, 0.8, true},
      {"wider", 1.1, 1.0, 2.0, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = kvmdtest::makeBox(1, 1, 1);
    auto* first =
        new KvGeCylinder(1.0, KvGePoint3d(0, 0, 0), z, x, KvGeParamInterval(0.0, 1.0), 0.0, turn);
    auto* second = new KvGeCylinder(c.radius, KvGePoint3d(0, 0, 0), z, x,
                                    KvGeParamInterval(c.lower, c.upper), 0.0, turn);
    body->storage->surfaces.pushBack(first);
    body->storage->surfaces.pushBack(second);
    KvGeUvBox secondBox;
    second->getEnvelope(secondBox);
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    KvGeSurface* working = first;
    EXPECT_EQ(merger.mergeFaces(working, KvArray<KvGeSurface*>{first, second}), c.carried)
        << c.name;
    EXPECT_EQ(working, first) << c.name;
    if (!c.carried) continue;
    // The first surface's envelope now reaches over the second's points along the axis.
    KvGeUvBox box;
    first->getEnvelope(box);
    for (double h : {c.lower, c.upper}) {
      const KvGePoint2d uv = first->paramOf(KvGePoint3d(1, 0, h));
      EXPECT_TRUE(box.u.contains(uv.x)) << c.name << " " << h;
    }
  }
}

// A cylinder of radius 1 from z = 0 to 2 whose side is two bands on two equal cylinder objects:
// the lower band's seam lies at angle 0, the upper band's (its surface turned by half a turn)
// at angle pi. The circle between them is cut at both seams.
std::unique_ptr<KvMdBody> cylinderOfTwoBands(double upperRadius = 1.0) {
  constexpr double kTurn = 6.283185307179586, kHalf = kTurn / 2;
  KvMdTopologyFactory f;
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  auto* lower =
      new KvGeCylinder(1.0, KvGePoint3d(0, 0, 0), z, x, KvGeParamInterval(0.0, 1.0), 0.0, kTurn);
  auto* upper = new KvGeCylinder(upperRadius, KvGePoint3d(0, 0, 0), z, -x,
                                 KvGeParamInterval(1.0, 2.0), 0.0, kTurn);
  const double uMid = 1.0 / lower->uScale(), uTop = 2.0 / upper->uScale();
  KvMdVertex* vb = f.createVertex({1, 0, 0});
  KvMdVertex* v0 = f.createVertex({1, 0, 1});
  KvMdVertex* vpi = f.createVertex({-1, 0, 1});
  KvMdVertex* vt = f.createVertex({-1, 0, 2});
  const KvGeParamInterval turn(0.0, kTurn), unit(0.0, 1.0);
  KvMdEdge* bottom =
      f.createEdge(new KvGeCircArc3d(KvGePoint3d(0, 0, 0), z, x, 1.0), false, turn, vb, vb);
  KvMdEdge* top =
      f.createEdge(new KvGeCircArc3d(KvGePoint3d(0, 0, 2), z, -x, 1.0), false, turn, vt, vt);
  auto* middle = new KvGeCircArc3d(KvGePoint3d(0, 0, 1), z, x, 1.0);
  KvMdEdge* arcA = f.createEdge(middle, false, KvGeParamInterval(0.0, kHalf), v0, vpi);
  KvMdEdge* arcB = f.createEdge(middle, false, KvGeParamInterval(kHalf, kTurn), vpi, v0);
  KvMdEdge* seamL = f.createEdge(new KvGeLineSeg3d(vb->point, v0->point), false, unit, vb, v0);
  KvMdEdge* seamU = f.createEdge(new KvGeLineSeg3d(vpi->point, vt->point), false, unit, vpi, vt);
  auto uv = [](double u0, double v0_, double u1, double v1_) {
    return new KvGeLineSeg2d(KvGePoint2d(u0, v0_), KvGePoint2d(u1, v1_));
  };
  KvArray<KvMdCoedge*> lowerLoop{f.createCoedge(bottom, 0, uv(0, 0, 0, kTurn), false, unit),
                                 f.createCoedge(seamL, 0, uv(0, kTurn, uMid, kTurn), false, unit),
                                 f.createCoedge(arcB, 1, uv(uMid, kTurn, uMid, kHalf), false, unit),
                                 f.createCoedge(arcA, 1, uv(uMid, kHalf, uMid, 0), false, unit),
                                 f.createCoedge(seamL, 1, uv(uMid, 0, 0, 0), false, unit)};
  KvArray<KvMdCoedge*> upperLoop{
      f.createCoedge(arcB, 0, uv(uMid, 0, uMid, kHalf), false, unit),
      f.createCoedge(arcA, 0, uv(uMid, kHalf, uMid, kTurn), false, unit),
      f.createCoedge(seamU, 0, uv(uMid, kTurn, uTop, kTurn), false, unit),
      f.createCoedge(top, 1, uv(uTop, kTurn, uTop, 0), false, unit),
      f.createCoedge(seamU, 1, uv(uTop, 0, uMid, 0), false, unit)};
  KvMdCoedge* bottomCap =
      f.createCoedge(bottom, 1, new KvGeCircArc2d(KvGePoint2d(0, 0), 1.0), false, turn);
  KvMdCoedge* topCap =
      f.createCoedge(top, 0, new KvGeCircArc2d(KvGePoint2d(0, 0), 1.0), false, turn);
  KvArray<KvMdFace*> faces{
      f.createFace(new KvGePlane(KvGePoint3d(0, 0, 0), x, -y), false,
                   KvArray<KvMdLoop*>{f.createLoop(KvArray<KvMdCoedge*>{bottomCap})}, false),
      f.createFace(new KvGePlane(KvGePoint3d(0, 0, 2), -x, -y), false,
                   KvArray<KvMdLoop*>{f.createLoop(KvArray<KvMdCoedge*>{topCap})}, false),
      f.createFace(lower, !lower->hasOuterNormal(), KvArray<KvMdLoop*>{f.createLoop(lowerLoop)},
                   false),
      f.createFace(upper, !upper->hasOuterNormal(), KvArray<KvMdLoop*>{f.createLoop(upperLoop)},
                   false)};
  return std::unique_ptr<KvMdBody>(
      f.createBodyFromComplex(f.createComplexFromShell(f.createShell(faces))));
}

TEST(KvMdMergeFacesTest, FacesWhoseSeamsLieApartGoAllTheWayRoundAndLoseTheirSeams) {
  std::unique_ptr<KvMdBody> body = cylinderOfTwoBands();
  ASSERT_TRUE(faceBodyValidates(body.get()));
  const double area = kvmdtest::bodyArea(*body);
  const double volume = kvmdtest::bodyVolume(*body);
  ASSERT_NEAR(volume, 2 * 3.141592653589793, 1e-9);
  const KvArray<KvMdFace*> before = body->collectFaces();
  FacePassRecorder recorder;
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setCallbacks(&recorder);
  merger.setMergeEdges(false);
  merger.run();
  // Both bands merge into one face on the lower band's cylinder, wrapping round without a seam.
  ASSERT_EQ(recorder.results.length(), 1);
  EXPECT_EQ(outcomeOf(body.get(), recorder.results), (FaceOutcome{3, {{1}, {1}, {1, 1}}, 4, 2}));
  const KvMdFace* side = body->collectFaces()[2];
  EXPECT_EQ(side->surface, before[2]->surface);
  EXPECT_TRUE(side->seamless);
  EXPECT_TRUE(before[2]->seamless && before[3]->seamless);
  ASSERT_TRUE(merger.hasNewSeamFaces());
  ASSERT_EQ(merger.newSeamFaces().length(), 1);
  EXPECT_EQ(merger.newSeamFaces()[0], side);
  // The lower cylinder now reaches over the upper band's height.
  KvGeUvBox box;
  side->surface->getEnvelope(box);
  EXPECT_TRUE(box.u.contains(side->surface->paramOf(KvGePoint3d(1, 0, 2)).x));
  EXPECT_TRUE(parameterCurvesFollowEdges(body.get()));
  EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area);
  EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * volume);
}

TEST(KvMdMergeFacesTest, BandsThatCannotShareOneSurfaceKeepTheirSeamsAndDoNotWrap) {
  // The upper band's cylinder is wider: no one surface carries both. The callbacks hand in the
  // pair, then the lower band alone, whose seam must not go now that it stays a band of its own.
  std::unique_ptr<KvMdBody> body = cylinderOfTwoBands(1.5);
  const KvArray<KvMdFace*> faces = body->collectFaces();
  FacePassRecorder recorder;
  recorder.ownGroups.pushBack(KvArray<KvMdTopology*>{faces[2], faces[3]});
  recorder.ownGroups.pushBack(KvArray<KvMdTopology*>{faces[2]});
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setCallbacks(&recorder);
  merger.setMergeEdges(false);
  merger.run();
  EXPECT_TRUE(recorder.results.isEmpty());
  EXPECT_EQ(outcomeOf(body.get(), recorder.results), (FaceOutcome{4, {{1}, {1}, {5}, {5}}, 0, 0}));
  EXPECT_FALSE(faces[2]->seamless);
  EXPECT_FALSE(faces[3]->seamless);
  EXPECT_FALSE(merger.hasNewSeamFaces());
  for (KvMdCoedge* coedge : faces[2]->loops[0]->coedges)
    EXPECT_FALSE(merger.seamCoedges().contains(coedge));
}

TEST(KvMdMergeFacesTest, GatheringIntoOneShellKeepsTheWiresAndPointsOfOtherLumps) {
  KvMdTopologyFactory factory;
  kvmdtest::PlanarShellBuilder builder{factory, {}, {}, {}};
  KvMdShell* sheet = builder.shell({axisRectangle({0, 0, 0}, {1, 1, 0}, kUp, 0)});
  KvMdShell* other = builder.shell({axisRectangle({3, 0, 0}, {4, 1, 0}, kUp, 0)});
  KvMdVertex* a = factory.createVertex({0, 5, 0});
  KvMdVertex* b = factory.createVertex({1, 5, 0});
  KvMdEdge* wire = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdVertex* point = factory.createVertex({7, 7, 7});
  KvMdShell* wires = factory.createShellFromFreeEdges(KvArray<KvMdEdge*>{wire});
  KvMdShell* points = factory.createShellFromFreeVertices(KvArray<KvMdVertex*>{point});
  std::unique_ptr<KvMdBody> body(factory.createBody(KvArray<KvMdComplex*>{
      factory.createComplexFromShell(sheet), factory.createComplex(KvArray<KvMdShell*>{other}),
      factory.createComplexFromShell(wires), factory.createComplexFromShell(points)}));
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setMergeFaces(false);
  merger.setMergeEdges(false);
  merger.setMergeMultifacesBySurfacePointer(true);
  merger.run();
  ASSERT_EQ(body->complexes.length(), 1);
  ASSERT_EQ(body->complexes[0]->shells.length(), 1);
  EXPECT_EQ(body->collectFaces().length(), 1);
  EXPECT_EQ(body->collectFreeEdges(), KvArray<KvMdEdge*>{wire});
  EXPECT_EQ(body->collectFreeVertices(), KvArray<KvMdVertex*>{point});
  EXPECT_EQ(wire->shell, body->complexes[0]->shells[0]);
  EXPECT_EQ(point->shell, body->complexes[0]->shells[0]);
}

TEST(KvMdMergeFacesTest, FreeFormSurfacesAreComparedThroughTheirAnalyticEquivalentsWhenAsked) {
  const KvGeVector3d x(1, 0, 0), y(0, 1, 0);
  const KvGePlane plane(KvGePoint3d(0, 0, 0), x, y);
  const KvGePlane moved(KvGePoint3d(0, 0, 1e-3), x, y);
  const KvGeUvBox box{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0)};
  std::unique_ptr<KvGeSurface> patch(
      kvgeSurfaceBoxToNurbs(&plane, box, kvgeDefaultTolerance, false));
  ASSERT_TRUE(patch);
  ASSERT_EQ(patch->kind(), kNurbSurface);
  struct Case {
    const KvGeSurface* other;
    bool simplify;
    bool same;
  };
  const Case cases[] = {{&plane, true, true}, {&plane, false, false}, {&moved, true, false}};
  for (const Case& c : cases) {
    KvMdTopologyMerger merger;
    merger.setSimplifySurfaces(c.simplify);
    EXPECT_EQ(merger.isSameSurface(patch.get(), c.other), c.same) << (&c - cases);
    EXPECT_EQ(merger.isSameSurface(c.other, patch.get()), c.same) << (&c - cases);
  }
}

TEST(KvMdMergeFacesTest, AnAnalyticEquivalentTakesTheWorkingSurfacesPlaceAndGroup) {
  // Two rectangles sharing an edge, each on a free-form patch of the plane z = 0. Compared
  // through their analytic forms the patches are one group; the plane that carries the merge
  // replaces the working patch there and in the storage, and counts as equal to the other.
  std::unique_ptr<KvMdBody> body = makePlanarBody({twoRectangles(-1, -1)});
  const KvGeUvBox box{KvGeParamInterval(-5.0, 5.0), KvGeParamInterval(-5.0, 5.0)};
  KvArray<KvGeSurface*> patches;
  for (KvMdFace* face : body->collectFaces()) {
    KvGeSurface* patch = kvgeSurfaceBoxToNurbs(face->surface, box, kvgeDefaultTolerance, false);
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(patch->kind(), kNurbSurface);
    body->storage->surfaces.pushBack(patch);
    face->surface = patch;
    patches.pushBack(patch);
  }
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setSimplifySurfaces(true);
  merger.groupEqualSurfaces();
  const int32_t group = merger.surfaceGroupOf(patches[0]);
  ASSERT_GE(group, 0);
  ASSERT_EQ(merger.surfaceGroupOf(patches[1]), group);
  const int32_t stored = body->storage->surfaces.length();

  KvGeSurface* working = patches[0];
  EXPECT_TRUE(merger.mergeFaces(working, patches));
  ASSERT_NE(working, patches[0]);
  EXPECT_EQ(working->kind(), kPlane);
  EXPECT_EQ(merger.surfaceGroupOf(working), group);
  EXPECT_TRUE(merger.isSameSurface(working, patches[1]));
  ASSERT_EQ(body->storage->surfaces.length(), stored + 1);
  EXPECT_EQ(body->storage->surfaces[stored], working);
}

TEST(KvMdMergeFacesTest, MultifacesGroupBySurfaceObjectBeforeSurfaceGroups) {
  // Two rectangles meeting along an edge on two equal plane objects: one surface group through
  // the edge, two surface objects.
  struct Case {
    bool byPointer, byComparison;
    int faces;
  };
  const Case cases[] = {{true, false, 2}, {false, true, 1}, {true, true, 2}};
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = makePlanarBody({twoRectangles(-1, -1)});
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setMergeFaces(false);
    merger.setMergeEdges(false);
    merger.setMergeMultifacesBySurfacePointer(c.byPointer);
    merger.setMergeMultifacesBySurfaceComparison(c.byComparison);
    merger.run();
    EXPECT_EQ(body->collectFaces().length(), c.faces) << c.byPointer << c.byComparison;
    if (c.faces != 1) continue;
    // United, not merged: both loops stay whole, the shared edge with them.
    const KvMdFace* face = body->collectFaces()[0];
    ASSERT_EQ(face->loops.length(), 2);
    EXPECT_EQ(face->loops[0]->coedges.length() + face->loops[1]->coedges.length(), 8);
    EXPECT_EQ(body->collectEdges().length(), 7);
    EXPECT_TRUE(parameterCurvesFollowEdges(body.get()));
  }
}

TEST(KvMdMergeFacesTest, LumpsStayApartWhenNoMultifaceIsUnited) {
  KvMdTopologyFactory factory;
  KvMdShell* a = kvmdtest::makeBoxShell(factory, KvGePoint3d(0, 0, 0), 1, 1, 1);
  KvMdShell* b = kvmdtest::makeBoxShell(factory, KvGePoint3d(3, 0, 0), 1, 1, 1);
  std::unique_ptr<KvMdBody> body(factory.createBody(
      KvArray<KvMdComplex*>{factory.createComplexFromShell(a), factory.createComplexFromShell(b)}));
  KvMdTopologyMerger merger;
  merger.setBody(body.get());
  merger.setMergeMultifacesBySurfacePointer(true);
  merger.run();
  EXPECT_EQ(body->complexes.length(), 2);
  EXPECT_EQ(body->collectFaces().length(), 12);
  EXPECT_TRUE(faceBodyValidates(body.get()));
}

// Groups handed in by callbacks are checked before anything is read from them: a group that is
// empty, holds something other than a face or holds a face twice fails with its error and leaves
// the body as it was.
TEST(KvMdMergeFacesTest, MalformedGroupsFromCallbacksFailAndLeaveTheBody) {
  enum class Member { kFace, kOther, kEdge, kNull };
  struct Case {
    const char* name;
    std::vector<Member> group;
    KvResult code;
  };
  const Case cases[] = {
      {"empty group", {}, eInvalidIndex},
      {"null first", {Member::kNull, Member::kFace}, eInvalidInput},
      {"edge first", {Member::kEdge, Member::kFace}, eInvalidInput},
      {"edge after a face", {Member::kFace, Member::kEdge}, eInvalidInput},
      {"a face twice", {Member::kFace, Member::kFace}, eInvalidInput},
      {"a face twice around its neighbour",
       {Member::kFace, Member::kOther, Member::kFace},
       eInvalidInput},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = makePlanarBody({twoRectangles(0, 0)});
    const KvArray<KvMdFace*> faces = body->collectFaces();
    KvArray<KvMdTopology*> group;
    for (Member m : c.group)
      group.pushBack(m == Member::kFace    ? static_cast<KvMdTopology*>(faces[0])
                     : m == Member::kOther ? static_cast<KvMdTopology*>(faces[1])
                     : m == Member::kEdge  ? static_cast<KvMdTopology*>(body->collectEdges()[0])
                                           : nullptr);
    FacePassRecorder recorder;
    recorder.ownGroups.pushBack(group);
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setCallbacks(&recorder);
    merger.setMergeEdges(false);
    KvResult code = eOk;
    try {
      merger.run();
    } catch (const KvError& e) {
      // An error raised with a text keeps its own code one context down.
      code = e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    }
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(outcomeOf(body.get(), {}), (FaceOutcome{2, {{4}, {4}}, 0, 0})) << c.name;
    EXPECT_TRUE(faceBodyValidates(body.get())) << c.name;
  }
}

// The seam marker needs the runtime and its class.
class KvMdMergerPassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    KvMdAttrib::registerClass();
    KvMdAuxillarySeamEdgeAttrib::registerClass();
  }
  void TearDown() override {
    KvMdAuxillarySeamEdgeAttrib::unregisterClass();
    KvMdAttrib::unregisterClass();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services_;
};

// Notes each pass handed over and merges nothing, as the default notifications do.
class PassCallRecorder : public KvMdBooleanCallbacks {
 public:
  void onMergeFaces(KvMdTopologyMergeInfo* info) override {
    calls.push_back("faces:" + std::to_string(info->mergeStage()));
  }
  void onMergeEdges(KvMdTopologyMergeInfo* info) override {
    calls.push_back("edges:" + std::to_string(info->mergeStage()));
  }
  void onUniteMultifaces(KvMdUniteMultifacesInfo* info) override {
    calls.push_back(info->body() ? "multifaces" : "multifaces without a body");
  }
  std::vector<std::string> calls;
};

// The passes run by their flags; the surface groups are built whenever a face or multiface pass
// runs; the seam markers go after the face pass even when the callbacks merge nothing.
TEST_F(KvMdMergerPassesTest, PassesRunByTheirFlagsAndTheFacePassDropsTheSeamMarkers) {
  struct Case {
    bool faces, edges, bySurfacePointer, bySurfaceComparison;
    std::vector<std::string> calls;
    bool grouped, marksDropped;
  };
  const Case cases[] = {
      {true, true, false, false, {"faces:5", "edges:2"}, true, true},
      {false, false, false, false, {}, false, false},
      {false, true, false, false, {"edges:2"}, false, false},
      {false, false, true, false, {"multifaces"}, true, false},
      {false, false, false, true, {"multifaces"}, true, false},
      {true, false, true, true, {"faces:5", "multifaces"}, true, true},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.faces) + std::to_string(c.edges) +
                             std::to_string(c.bySurfacePointer) +
                             std::to_string(c.bySurfaceComparison);
    std::unique_ptr<KvMdBody> body = makePlanarBody({twoRectangles(0, 0)});
    for (KvMdEdge* e : body->storage->edges)
      kvmdAddAttrib(e->attribs, KvMdAuxillarySeamEdgeAttrib::createInstance().get());
    PassCallRecorder recorder;
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setCallbacks(&recorder);
    merger.setSeamEdgeMode(1);
    merger.setMergeFaces(c.faces);
    merger.setMergeEdges(c.edges);
    merger.setMergeMultifacesBySurfacePointer(c.bySurfacePointer);
    merger.setMergeMultifacesBySurfaceComparison(c.bySurfaceComparison);
    merger.run();
    EXPECT_EQ(recorder.calls, c.calls) << name;
    EXPECT_EQ(merger.surfaceGroupOf(body->collectFaces()[0]->surface) >= 0, c.grouped) << name;
    int marked = 0;
    for (KvMdEdge* e : body->storage->edges)
      marked += kvmdHasAttribOfClass(e->attribs, KvMdAuxillarySeamEdgeAttrib::staticClass());
    EXPECT_EQ(marked, c.marksDropped ? 0 : body->storage->edges.length()) << name;
    EXPECT_EQ(outcomeOf(body.get(), {}), (FaceOutcome{2, {{4}, {4}}, 0, 0})) << name;
  }
}

struct MergedShape {
  int faces, edges, vertices;
  bool operator==(const MergedShape&) const = default;
};

MergedShape mergedShapeOf(KvMdBody* body) {
  return {body->collectFaces().length(), body->collectEdges().length(),
          body->collectVertices().length()};
}

// Bodies that are already as merged as they can be: every seam mode keeps their validity,
// volume and area, and a second run finds nothing more to do.
TEST_F(KvMdMergerPassesTest, MergedBodiesStayValidMeasuredAndUnchangedByASecondRun) {
  struct Case {
    const char* name;
    std::unique_ptr<KvMdBody> (*make)();
  };
  const Case cases[] = {
      {"box", [] { return kvmdtest::makeBox(2, 3, 5); }},
      {"box cut in halves", [] { return kvmdtest::makeBoxCutInHalves(false); }},
      {"cylinder", [] { return kvmdtest::makeCylinder(1.5, 4); }},
      {"seamless cylinder", [] { return kvmdtest::makeSeamlessCylinder(1.5, 4); }},
      {"sphere", [] { return kvmdtest::makeSphere(2); }},
      {"torus", [] { return kvmdtest::makeTorus(3, 1); }},
      {"seamless cone", [] { return kvmdtest::makeSeamlessCone(1, 2); }},
      {"boxes sharing an edge", [] { return kvmdtest::makeBoxesSharingEdge(false); }},
  };
  for (const Case& c : cases)
    for (int32_t mode : {0, 1, 2}) {
      const std::string name = std::string(c.name) + ", seam mode " + std::to_string(mode);
      std::unique_ptr<KvMdBody> body = c.make();
      KvMdValidatorOptions options;
      KvMdTopologyValidator before(body.get(), options);
      ASSERT_TRUE(before.run()) << name;
      const double volume = kvmdtest::bodyVolume(*body);
      const double area = kvmdtest::bodyArea(*body);
      const auto runOnce = [&] {
        KvMdTopologyMerger merger;
        merger.setBody(body.get());
        merger.setSeamEdgeMode(mode);
        merger.run();
      };
      ASSERT_NO_THROW(runOnce()) << name;
      const MergedShape once = mergedShapeOf(body.get());
      EXPECT_TRUE(faceBodyValidates(body.get())) << name;
      // A face that lost every loop with its seams covers its whole closed surface; the loop
      // integrals cannot measure it.
      bool loopless = false;
      for (const KvMdFace* face : body->collectFaces())
        if (face->loops.isEmpty()) {
          loopless = true;
          EXPECT_TRUE(face->seamless) << name;
        }
      if (!loopless) {
        EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * std::fabs(volume)) << name;
        EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area) << name;
      }
      ASSERT_NO_THROW(runOnce()) << name;
      EXPECT_EQ(mergedShapeOf(body.get()), once) << name;
    }
}

// One face of two squares joined by a bridge edge that its loop runs along both ways: the merge
// drops the bridge and the loop splits into two outer loops. The loop of the largest positive
// area goes first; when every loop counts negatively (the face turned over) the order stays.
TEST(KvMdMergeFacesTest, TheLargestPositiveLoopGoesFirstAndNegativeLoopsKeepTheirOrder) {
  struct Case {
    const char* name;
    double rightWidth;
    bool turnedOver;
    std::vector<double> areas;  // of the new face's loops, in order
  };
  const Case cases[] = {
      {"larger right square first", 2, false, {2, 1}},
      {"a tie keeps the first", 1, false, {1, 1}},
      {"turned over: the order stays", 0.5, true, {-1, -0.5}},
  };
  for (const Case& c : cases) {
    const double r = 2 + c.rightWidth;
    const PlanarFaceSpec bridged{{{0, 0, 0},
                                  {1, 0, 0},
                                  {1, 0.5, 0},
                                  {2, 0.5, 0},
                                  {2, 0, 0},
                                  {r, 0, 0},
                                  {r, 1, 0},
                                  {2, 1, 0},
                                  {2, 0.5, 0},
                                  {1, 0.5, 0},
                                  {1, 1, 0},
                                  {0, 1, 0}},
                                 kUp,
                                 0};
    std::unique_ptr<KvMdBody> body = makePlanarBody({{bridged}});
    ASSERT_EQ(body->collectEdges().length(), 11) << c.name;
    if (c.turnedOver) body->collectFaces()[0]->reversed = true;
    FacePassRecorder recorder;
    KvMdTopologyMerger merger;
    merger.setBody(body.get());
    merger.setCallbacks(&recorder);
    merger.setMergeEdges(false);
    merger.run();
    ASSERT_EQ(recorder.results.length(), 1) << c.name;
    EXPECT_EQ(outcomeOf(body.get(), recorder.results), (FaceOutcome{1, {{5, 5}}, 1, 0})) << c.name;
    const KvMdFace* face = body->collectFaces()[0];
    std::vector<double> areas;
    for (const KvMdLoop* loop : face->loops)
      areas.push_back(std::round(loop->signedUvArea() * 1e9) / 1e9);
    EXPECT_EQ(areas, c.areas) << c.name;
  }
}

// Which coedges of a cylinder's side face may go, by seam mode, seam marker and the within-face
// restriction; the face merges with itself exactly where its seam may go.
TEST_F(KvMdMergerPassesTest, SeamCandidatesFollowTheModeTheMarkerAndTheWithinFaceRule) {
  struct Case {
    const char* name;
    int seamMode;
    bool marked, withinFace;
    int candidates, seams;  // of the side face's four coedges
    int edgesAfterRun;
  };
  const Case cases[] = {
      {"mode 0", 0, false, false, 2, 0, 3},
      {"mode 0, marked", 0, true, false, 2, 0, 3},
      {"mode 1", 1, false, false, 4, 2, 2},
      {"mode 2, unmarked", 2, false, false, 2, 0, 3},
      {"mode 2, marked", 2, true, false, 4, 2, 2},
      {"mode 0 within the face", 0, false, true, 0, 0, 3},
      {"mode 1 within the face", 1, false, true, 2, 2, 2},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvMdBody> body = kvmdtest::makeCylinder(1.0, 2.0);
    KvMdFace* side = body->collectFaces()[2];
    if (c.marked)
      for (KvMdCoedge* coedge : side->loops[0]->coedges)
        if (coedge->copairMate()->owningFace() == side)
          kvmdAddAttrib(coedge->edge->attribs, KvMdAuxillarySeamEdgeAttrib::createInstance().get());
    const auto configure = [&](KvMdTopologyMerger& merger) {
      merger.setBody(body.get());
      merger.setSeamEdgeMode(c.seamMode);
      merger.setMergeSeamsWithinFace(c.withinFace);
      merger.setMergeEdges(false);
    };
    KvMdTopologyMerger probe;
    configure(probe);
    probe.collectFaceCandidates({}, false);
    int candidates = 0, seams = 0;
    for (KvMdCoedge* coedge : side->loops[0]->coedges) {
      candidates += probe.candidateCoedges().contains(coedge);
      seams += probe.seamCoedges().contains(coedge);
    }
    EXPECT_EQ(candidates, c.candidates) << c.name;
    EXPECT_EQ(seams, c.seams) << c.name;
    const double area = kvmdtest::bodyArea(*body);
    KvMdTopologyMerger merger;
    configure(merger);
    merger.run();
    EXPECT_EQ(body->collectEdges().length(), c.edgesAfterRun) << c.name;
    EXPECT_EQ(body->collectFaces()[2]->seamless, c.edgesAfterRun == 2) << c.name;
    EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-9 * area) << c.name;
    EXPECT_TRUE(faceBodyValidates(body.get())) << c.name;
  }
}

}  // namespace
