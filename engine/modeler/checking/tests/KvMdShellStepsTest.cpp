#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeSphere.h"
#include "KvGeTolerance.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyStorage.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdShellSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

struct ShellBoxSpec {
  KvGePoint3d corner;
  double size;
  bool inward;  // turned inside out: a void
};

// The boxes' shells in one complex, or all their faces in one shell.
std::unique_ptr<KvMdBody> makeShellBoxes(const std::vector<ShellBoxSpec>& boxes, bool oneShell) {
  KvMdTopologyFactory factory;
  KvArray<KvMdShell*> shells;
  for (const ShellBoxSpec& spec : boxes) {
    KvMdShell* shell =
        kvmdtest::makeBoxShell(factory, spec.corner, spec.size, spec.size, spec.size);
    if (spec.inward) kvmdReverseShell(shell);
    shells.pushBack(shell);
  }
  if (oneShell) {
    KvArray<KvMdFace*> faces;
    for (KvMdShell* shell : shells) {
      faces.appendArray(shell->faces);
      for (KvMdFace* face : shell->faces)
        face->shell = nullptr;
      shell->faces.clear();
    }
    shells = KvArray<KvMdShell*>{factory.createShell(faces)};
  }
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(factory.createComplex(shells)));
}

KvResult runShellStep(KvMdBody* body, int32_t code,
                      const KvGeTolerance& tol = KvGeTolerance{1e-10, 1e-10},
                      KvGeTolerance* after = nullptr) {
  KvMdBodyProcessorSettings settings;
  settings.addOption(code);
  settings.setTolerance(tol);
  KvMdBodyProcessor processor(body, settings);
  const KvResult result = processor.run();
  if (after) *after = processor.settings.tolerance;
  return result;
}

std::vector<int32_t> shellCounts(const KvMdBody& body) {
  std::vector<int32_t> counts;
  for (const KvMdComplex* complex : body.complexes)
    counts.push_back(complex->shells.length());
  return counts;
}

bool shellsPointAtTheirComplex(const KvMdBody& body) {
  for (const KvMdComplex* complex : body.complexes) {
    if (complex->ownerBody != &body) return false;
    for (const KvMdShell* shell : complex->shells) {
      if (shell->complex != complex) return false;
      for (const KvMdFace* face : shell->faces)
        if (face->shell != shell) return false;
    }
  }
  return true;
}

class KvMdShellStepsTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallCheckingServices(); }
};

TEST_F(KvMdShellStepsTest, FixShellsGivesEachOuterShellItsComplexWithTheVoidsInsideIt) {
  const KvGePoint3d o(0, 0, 0);
  struct Case {
    const char* name;
    std::vector<ShellBoxSpec> boxes;
    bool oneShell;
    KvResult result;
    std::vector<int32_t> shellsPerComplex;
  };
  const Case cases[] = {
      {"one box", {{o, 1, false}}, false, eOk, {1}},
      {"two apart in one shell", {{o, 1, false}, {{5, 0, 0}, 1, false}}, true, eOk, {1, 1}},
      {"two apart in one complex", {{o, 1, false}, {{5, 0, 0}, 1, false}}, false, eOk, {1, 1}},
      {"box with its void", {{o, 3, false}, {{1, 1, 1}, 1, true}}, false, eOk, {2}},
      {"void goes with the second box",
       {{o, 3, false}, {{10, 0, 0}, 3, false}, {{11, 1, 1}, 1, true}},
       false,
       eOk,
       {1, 2}},
      // A void outside every outer shell has no complex to go to: nothing moves.
      {"void in no box",
       {{o, 3, false}, {{10, 0, 0}, 3, false}, {{20, 1, 1}, 1, true}},
       false,
       eGeneralModelingFailure,
       {3}},
  };
  for (const Case& c : cases) {
    auto body = makeShellBoxes(c.boxes, c.oneShell);
    const double volume = kvmdtest::bodyVolume(*body);
    const KvArray<KvMdFace*> faces = body->collectFaces();
    EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::fixShells), c.result) << c.name;
    EXPECT_EQ(shellCounts(*body), c.shellsPerComplex) << c.name;
    EXPECT_TRUE(shellsPointAtTheirComplex(*body)) << c.name;
    // Every face is still in the body, so the volume (voids counted negative) is too.
    EXPECT_EQ(body->collectFaces().length(), faces.length()) << c.name;
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * std::fabs(volume)) << c.name;
    if (c.result == eOk)
      EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSolidBody())) << c.name;
  }
}

TEST_F(KvMdShellStepsTest, FixShellsLeavesAMatchingBodyAsItWas) {
  auto body = kvmdtest::makeBox(1, 2, 3);
  KvMdComplex* complex = body->complexes[0];
  KvMdShell* shell = complex->shells[0];
  const KvArray<KvMdFace*> faces = shell->faces;
  EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::fixShells), eOk);
  ASSERT_EQ(body->complexes.length(), 1);
  EXPECT_EQ(body->complexes[0], complex);
  ASSERT_EQ(complex->shells.length(), 1);
  EXPECT_EQ(complex->shells[0], shell);
  EXPECT_EQ(shell->faces, faces);
}

TEST_F(KvMdShellStepsTest, FixShellsKeepsTheFreeEdgesOfARegroupedShell) {
  auto body = makeShellBoxes({{{0, 0, 0}, 1, false}, {{5, 0, 0}, 1, false}}, true);
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body.get());
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 9));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 9));
  KvMdEdge* wire = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  factory.addFreeEdgeToShell(wire, body->complexes[0]->shells[0]);
  EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::fixShells), eOk);
  EXPECT_EQ(body->collectFreeEdges(), KvArray<KvMdEdge*>{wire});
  EXPECT_TRUE(wire->isAttachedToBody());
}

// A wire shell has no faces, so it does not count against the face components: the box keeps
// its own shell object and its faces, and the wire keeps its shell, which goes to a complex of
// its own as every further outer shell does.
TEST_F(KvMdShellStepsTest, FixShellsDoesNotRegroupABodyForItsWireShell) {
  auto body = kvmdtest::makeBox(1, 2, 3);
  KvMdComplex* complex = body->complexes[0];
  KvMdShell* boxShell = complex->shells[0];
  const KvArray<KvMdFace*> faces = boxShell->faces;
  KvMdTopologyFactory factory(false);
  factory.attachToBody(body.get());
  KvMdVertex* a = factory.createVertex(KvGePoint3d(0, 0, 9));
  KvMdVertex* b = factory.createVertex(KvGePoint3d(1, 0, 9));
  KvMdEdge* wire = factory.createEdge(new KvGeLineSeg3d(a->point, b->point), false,
                                      KvGeParamInterval(0.0, 1.0), a, b);
  KvMdShell* wireShell = factory.createEmptyShell();
  factory.addFreeEdgeToShell(wire, wireShell);
  KvMdTopology::appendChild(wireShell, complex);
  ASSERT_EQ(complex->shells.length(), 2);

  EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::fixShells), eOk);
  EXPECT_EQ(body->complexes[0], complex);
  ASSERT_GE(complex->shells.length(), 1);
  EXPECT_EQ(complex->shells[0], boxShell);
  EXPECT_EQ(boxShell->faces, faces);
  EXPECT_EQ(wire->shell, wireShell);
  EXPECT_TRUE(body->collectShells().contains(wireShell));
  EXPECT_TRUE(shellsPointAtTheirComplex(*body));
}

TEST_F(KvMdShellStepsTest, RemoveSolidInnerShellsDropsVoidsOfComplexesWithSeveralShells) {
  const KvGePoint3d o(0, 0, 0);
  struct Case {
    const char* name;
    std::vector<ShellBoxSpec> boxes;
    std::vector<int32_t> shellsAfter;
    double volumeAfter;
  };
  const Case cases[] = {
      {"box with a void", {{o, 3, false}, {{1, 1, 1}, 1, true}}, {1}, 27.0},
      {"two outward shells", {{o, 1, false}, {{5, 0, 0}, 1, false}}, {2}, 2.0},
      // A complex of one shell is not examined, even turned inside out.
      {"one inward shell", {{o, 2, true}}, {1}, -8.0},
  };
  for (const Case& c : cases) {
    auto body = makeShellBoxes(c.boxes, false);
    EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::removeSolidInnerShells), eOk)
        << c.name;
    EXPECT_EQ(shellCounts(*body), c.shellsAfter) << c.name;
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), c.volumeAfter, 1e-9) << c.name;
  }
  // A sheet is no solid: its shells are not looked at.
  auto sheet = kvmdtest::makeCylinderPatch(1, 1, std::numbers::pi);
  EXPECT_EQ(runShellStep(sheet.get(), KvMdBodyProcessorSettings::removeSolidInnerShells), eOk);
  EXPECT_EQ(shellCounts(*sheet), std::vector<int32_t>{1});
}

TEST_F(KvMdShellStepsTest, ExtractSolidFromSheetClosesTheBoxFacesIntoASolid) {
  struct Case {
    const char* name;
    bool flipFirst;
    bool fin;
  };
  const Case cases[] = {
      {"six faces", false, false},
      {"one face turned over", true, false},
      {"a face hanging on an edge", false, true},
      {"both", true, true},
  };
  for (const Case& c : cases) {
    auto body = kvmdtest::makeBoxSheet(1, 2, 3, c.flipFirst, c.fin);
    EXPECT_NE(body->bodyType(), 1) << c.name;
    EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::extractSolidFromSheet), eOk)
        << c.name;
    EXPECT_EQ(body->bodyType(), 1) << c.name;
    EXPECT_EQ(shellCounts(*body), std::vector<int32_t>{1}) << c.name;
    EXPECT_EQ(body->collectFaces().length(), 6) << c.name;
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), 6.0, 6e-9) << c.name;
    for (const KvMdEdge* edge : body->collectEdges()) {
      ASSERT_EQ(edge->copairs.length(), 1) << c.name;
      EXPECT_TRUE(edge->copairs[0][0] && edge->copairs[0][1]) << c.name;
    }
    // Recomputed from the topology, not just the cached answer.
    body->invalidateCaches(kMdCacheBodyType);
    EXPECT_EQ(body->bodyType(), 1) << c.name;
    EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSolidBody())) << c.name;
  }
}

TEST_F(KvMdShellStepsTest, ExtractSolidFromSheetRemovesAnOpenSheetAndKeepsAClosedShell) {
  // An open sheet closes nothing: its face hangs on free edges only.
  auto open = kvmdtest::makeCylinderPatch(1, 1, std::numbers::pi);
  EXPECT_EQ(runShellStep(open.get(), KvMdBodyProcessorSettings::extractSolidFromSheet), eOk);
  EXPECT_EQ(open->collectFaces().length(), 0);
  // A closed shell is one cell already; turned inside out it is turned back.
  auto inward = makeShellBoxes({{{0, 0, 0}, 2, true}}, false);
  EXPECT_EQ(runShellStep(inward.get(), KvMdBodyProcessorSettings::extractSolidFromSheet), eOk);
  EXPECT_NEAR(kvmdtest::bodyVolume(*inward), 8.0, 1e-9);
}

// Boxes whose edges keep each coedge in a pair of its own, all faces in one shell: a sheet.
std::unique_ptr<KvMdBody> makeBoxSheets(const std::vector<ShellBoxSpec>& boxes) {
  KvMdTopologyFactory factory;
  KvArray<KvMdFace*> faces;
  for (const ShellBoxSpec& spec : boxes) {
    KvMdShell* shell =
        kvmdtest::makeBoxShell(factory, spec.corner, spec.size, spec.size, spec.size);
    for (KvMdEdge* edge : shell->collectEdges()) {
      const KvMdCopair pair = edge->copairs[0];
      edge->copairs.clear();
      edge->copairs.pushBack(KvMdCopair{{pair[0], nullptr}});
      edge->copairs.pushBack(KvMdCopair{{nullptr, pair[1]}});
    }
    faces.appendArray(shell->faces);
    for (KvMdFace* face : shell->faces)
      face->shell = nullptr;
    shell->faces.clear();
  }
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(factory.createShell(faces))));
}

TEST_F(KvMdShellStepsTest, ExtractSolidFromSheetDropsACellInsideAnother) {
  auto body = makeBoxSheets({{{0, 0, 0}, 3, false}, {{1, 1, 1}, 1, false}});
  EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::extractSolidFromSheet), eOk);
  EXPECT_EQ(body->collectFaces().length(), 6);
  EXPECT_NEAR(kvmdtest::bodyVolume(*body), 27.0, 27e-9);
  EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSolidBody()));
  // Two cells apart both stay, each in a complex of its own.
  auto apart = makeBoxSheets({{{0, 0, 0}, 1, false}, {{3, 0, 0}, 2, false}});
  EXPECT_EQ(runShellStep(apart.get(), KvMdBodyProcessorSettings::extractSolidFromSheet), eOk);
  EXPECT_EQ(shellCounts(*apart), (std::vector<int32_t>{1, 1}));
  EXPECT_NEAR(kvmdtest::bodyVolume(*apart), 9.0, 9e-9);
}

TEST_F(KvMdShellStepsTest, AnEdgeTwoCellsShareKeepsOnePairPerCell) {
  struct Case {
    const char* name;
    bool swapped;  // the shared edge's pairs each joining a face of either cube
  };
  const Case cases[] = {{"pairs per cube", false}, {"pairs across the cubes", true}};
  for (const Case& c : cases) {
    auto body = kvmdtest::makeBoxesSharingEdge(false);
    KvMdEdge* shared = nullptr;
    for (KvMdEdge* edge : body->collectEdges())
      if (edge->copairs.length() == 2) shared = edge;
    ASSERT_NE(shared, nullptr) << c.name;
    if (c.swapped) std::swap(shared->copairs.writableAt(0)[1], shared->copairs.writableAt(1)[1]);
    EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::extractSolidFromSheet), eOk)
        << c.name;
    ASSERT_EQ(shared->copairs.length(), 2) << c.name;
    for (const KvMdCopair& pair : shared->copairs) {
      ASSERT_TRUE(pair[0] && pair[1]) << c.name;
      // Both faces of one cube: the first cube lies at x, y >= 0, the second at x, y <= 0.
      const auto side = [](const KvMdCoedge* coedge) {
        const KvGeExtents3d box = coedge->owningFace()->getExtents();
        return box.minPoint.x + box.maxPoint.x + box.minPoint.y + box.maxPoint.y > 0.0;
      };
      EXPECT_EQ(side(pair[0]), side(pair[1])) << c.name;
    }
    EXPECT_EQ(body->bodyType(), 1) << c.name;
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), 2.0, 2e-9) << c.name;
    EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSolidBody())) << c.name;
  }
}

// A unit-sphere sheet bounded by the meridian circle in the xz plane, which runs through both
// poles; its coedge has no parameter curve yet, as an imported body may hold it.
std::unique_ptr<KvMdBody> makeMeridianSheet() {
  constexpr double kPi = std::numbers::pi;
  KvMdTopologyFactory factory;
  auto* sphere = new KvGeSphere(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                KvGeVector3d(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  KvMdVertex* v = factory.createVertex(KvGePoint3d(1, 0, 0));
  KvMdEdge* meridian = factory.createEdge(
      new KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, -1, 0), KvGeVector3d(1, 0, 0), 1.0),
      false, KvGeParamInterval(0.0, 2 * kPi), v, v);
  KvMdCoedge* coedge = factory.createCoedgeDefault(meridian, 0);
  KvMdFace* face =
      factory.createFace(sphere, false, KvArray<KvMdLoop*>{factory.createLoop({coedge})}, false);
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
}

TEST_F(KvMdShellStepsTest, EdgesThroughSpherePolesAreCutThere) {
  auto body = makeMeridianSheet();
  KvMdBodyProcessor processor(body.get(), KvMdBodyProcessorSettings());
  EXPECT_EQ(kvmdSplitEdgesAtSurfacePoles(processor), eOk);
  const KvArray<KvMdEdge*> edges = body->collectEdges();
  ASSERT_EQ(edges.length(), 3);
  int32_t north = 0, south = 0;
  for (const KvMdVertex* vertex : body->collectVertices()) {
    north += vertex->point.isEqualTo(KvGePoint3d(0, 0, 1), KvGeTolerance{1e-9, 1e-9});
    south += vertex->point.isEqualTo(KvGePoint3d(0, 0, -1), KvGeTolerance{1e-9, 1e-9});
  }
  EXPECT_EQ(north, 1);
  EXPECT_EQ(south, 1);
  // The loop runs through the pieces end to end.
  const KvMdLoop* loop = body->collectLoops()[0];
  ASSERT_EQ(loop->coedges.length(), 3);
  // A second pass finds the poles at vertices now and cuts nothing.
  EXPECT_EQ(kvmdSplitEdgesAtSurfacePoles(processor), eOk);
  EXPECT_EQ(body->collectEdges().length(), 3);
}

TEST_F(KvMdShellStepsTest, FixImportedBodyRaisesTheToleranceOfLargeBodiesOnly) {
  struct Case {
    double a, b, c;  // diagonals 5000, 10000 and a little more than 5000
    double factor;
  };
  const Case cases[] = {
      {1800, 2400, 4000, 1.0},
      {3600, 4800, 8000, 10.0},
      {1800, 2400, 4000.5, 10.0},
      {1, 2, 3, 1.0},
  };
  for (const Case& c : cases) {
    auto body = kvmdtest::makeBox(c.a, c.b, c.c);
    KvGeTolerance after;
    const KvGeTolerance before{1e-9, 1e-6};
    EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::fixImportedBody, before, &after),
              eOk)
        << c.c;
    EXPECT_DOUBLE_EQ(after.equalPoint, before.equalPoint * c.factor) << c.c;
    EXPECT_DOUBLE_EQ(after.equalVector, before.equalVector) << c.c;
  }
}

TEST_F(KvMdShellStepsTest, FixImportedBodySetsTheSeamlessFlags) {
  auto body = kvmdtest::makeSeamlessCylinder(1, 2);
  for (KvMdFace* face : body->collectFaces())
    face->seamless = !face->seamless;
  EXPECT_EQ(runShellStep(body.get(), KvMdBodyProcessorSettings::fixImportedBody), eOk);
  int32_t seamless = 0;
  for (const KvMdFace* face : body->collectFaces())
    seamless += face->seamless;
  EXPECT_EQ(seamless, 1);
  EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSolidBody()));
}

}  // namespace
