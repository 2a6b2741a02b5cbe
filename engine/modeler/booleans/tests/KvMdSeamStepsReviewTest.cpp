#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvFakeSystemServices.h"
#include "KvGeEntityKind.h"
#include "KvGeSurface.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBooleanCallbacks.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdPtrContainers.h"
#include "KvMdPtrHashSet.h"
#include "KvMdSeamSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyMergeInfo.h"
#include "KvMdTopologyMerger.h"
#include "KvRxRuntime.h"

namespace {

using SeamReviewOptions = KvMdBodyProcessorSettings;

class KvMdSeamStepsReviewTest : public ::testing::Test {
 protected:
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

// Asks the merger that reaches the face pass whether two surfaces count as the same.
struct SamenessProbe : KvMdBooleanCallbacks {
  void onMergeFaces(KvMdTopologyMergeInfo* info) override {
    const auto* merger = dynamic_cast<const KvMdTopologyMerger*>(info);
    ASSERT_NE(merger, nullptr);
    answers.push_back(merger->isSameSurface(a, b) && merger->isSameSurface(b, a));
  }
  const KvGeSurface* a = nullptr;
  const KvGeSurface* b = nullptr;
  std::vector<bool> answers;
};

// Two cap planes of a cylinder: distinct objects the geometric comparison never takes for one.
std::vector<const KvGeSurface*> seamReviewPlanes(KvMdBody& body) {
  std::vector<const KvGeSurface*> planes;
  for (const KvMdFace* face : body.collectFaces())
    if (face->surface->isOfKind(kPlane)) planes.push_back(face->surface);
  return planes;
}

// The merging steps take the surfaces a boolean found coincident as the same; the seam removal
// steps take none of them, as they take no map at all.
TEST_F(KvMdSeamStepsReviewTest, MergingStepsHandTheCoincidentSurfacesToTheMerger) {
  using S = SeamReviewOptions;
  enum class Map { kNone, kCoincident, kTopology };
  struct Case {
    const char* name;
    std::vector<int32_t> codes;
    Map map;
    bool same;
  };
  const Case cases[] = {
      {"merge same geometry, coincident", {S::mergeSameUnderlyingGeometry}, Map::kCoincident, true},
      {"merge same geometry, topology map", {S::mergeSameUnderlyingGeometry}, Map::kTopology, true},
      {"merge same geometry, no map", {S::mergeSameUnderlyingGeometry}, Map::kNone, false},
      {"seams within faces, coincident", {S::mergeSeamsWithinFace}, Map::kCoincident, true},
      {"seams within faces, no map", {S::mergeSeamsWithinFace}, Map::kNone, false},
      {"remove all seams, coincident", {S::removeAllSeamEdges}, Map::kCoincident, false},
      {"remove all seams, topology map", {S::removeAllSeamEdges}, Map::kTopology, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = kvmdtest::makeCylinder(1, 2);
    const std::vector<const KvGeSurface*> planes = seamReviewPlanes(*body);
    ASSERT_EQ(planes.size(), 2u);
    KvMdBodyProcessorSettings settings;
    for (int32_t code : c.codes)
      settings.addOption(code);
    KvMdBodyProcessor processor(body.get(), settings);
    if (c.map == Map::kCoincident) {
      auto coincident = std::make_shared<KvMdPtrSetMap>();
      coincident->entry(planes[0]).insert(planes[1]);
      processor.setCoincidentSurfaces(coincident);
    } else if (c.map == Map::kTopology) {
      auto pairs = std::make_shared<KvMdPtrHashMap>();
      pairs->insert(planes[0]) = const_cast<KvGeSurface*>(planes[1]);
      processor.setTopologyMap(pairs);
    }
    SamenessProbe probe;
    probe.a = planes[0];
    probe.b = planes[1];
    processor.setCallbacks(&probe);
    EXPECT_EQ(processor.run(), eOk);
    EXPECT_EQ(probe.answers, std::vector<bool>{c.same});
  }
}

// Boxes given by their lower corner and edge length, as shells of one complex.
std::unique_ptr<KvMdBody> seamReviewPartner(
    const std::vector<std::pair<KvGePoint3d, double>>& boxes) {
  KvMdTopologyFactory factory;
  KvArray<KvMdShell*> shells;
  for (const auto& [corner, size] : boxes)
    shells.pushBack(kvmdtest::makeBoxShell(factory, corner, size, size, size));
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(factory.createComplex(shells)));
}

// A seam is imprinted only where the partner can meet it: not when the partner's box keeps
// apart from the face, nor when its box reaches the face but none of its faces' boxes does.
TEST_F(KvMdSeamStepsReviewTest, SeamsAreMadeOnlyWhereAFaceOfThePartnerComesNear) {
  struct Case {
    const char* name;
    std::vector<std::pair<KvGePoint3d, double>> partner;  // empty: no partner
    int32_t seams;
  };
  const Case cases[] = {
      {"no partner", {}, 1},
      {"a box through the side", {{{0.5, 0, 0.5}, 1}}, 1},
      {"a box touching the side", {{{1, -0.5, 0.5}, 1}}, 1},
      {"a box far away", {{{10, 10, 10}, 1}}, 0},
      // Together the two boxes span the cylinder; each keeps apart from it.
      {"boxes on either side", {{{-5, 0, 0}, 1}, {{4, 0, 0}, 1}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = kvmdtest::makeSeamlessCylinder(1, 2);
    const int32_t edges = body->collectEdges().length();
    const double volume = kvmdtest::bodyVolume(*body);
    std::unique_ptr<KvMdBody> partner;
    if (!c.partner.empty()) partner = seamReviewPartner(c.partner);
    KvMdBodyProcessorSettings settings;
    settings.setTolerance(KvGeTolerance{1e-9, 1e-9});
    KvMdBodyProcessor processor(body.get(), settings);
    EXPECT_EQ(kvmdCreateSeamEdges(processor, partner.get(), true, false), eOk);
    EXPECT_EQ(body->collectEdges().length(), edges + c.seams);
    int32_t seamless = 0;
    for (const KvMdFace* face : body->collectFaces())
      seamless += face->seamless;
    EXPECT_EQ(seamless, 1 - c.seams);
    EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-9 * volume);
    EXPECT_TRUE(kvmdIsBodyValid(body.get(), KvMdValidatorOptions().setSolidBody()));
  }
}

// Seam removal meets broken topology with 5, before the merger changes anything: a coedge
// without an edge when only marked seams go, one without a face when every seam on a closed
// surface goes.
TEST_F(KvMdSeamStepsReviewTest, SeamRemovalRefusesCoedgesWithoutEdgeOrFace) {
  using S = SeamReviewOptions;
  struct Case {
    const char* name;
    int32_t code;
    bool dropEdge;  // else the loop loses its face
  };
  const Case cases[] = {
      {"added seams, no edge", S::removeAddedSeamEdges, true},
      {"all seams, no face", S::removeAllSeamEdges, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto body = kvmdtest::makeCylinder(1, 2);
    const int32_t faces = body->collectFaces().length();
    const int32_t edges = body->collectEdges().length();
    KvMdLoop* loop = body->collectLoops()[0];
    KvMdFace* face = loop->face;
    KvMdEdge* edge = loop->coedges[0]->edge;
    if (c.dropEdge)
      loop->coedges[0]->edge = nullptr;
    else
      loop->face = nullptr;
    KvMdBodyProcessorSettings settings;
    settings.addOption(c.code);
    KvMdBodyProcessor processor(body.get(), settings);
    EXPECT_EQ(processor.run(), eInvalidInput);
    loop->coedges[0]->edge = edge;
    loop->face = face;
    EXPECT_EQ(body->collectFaces().length(), faces);
    EXPECT_EQ(body->collectEdges().length(), edges);
  }
}

}  // namespace
