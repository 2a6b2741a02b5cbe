#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeVector3d.h"
#include "KvMdAttrib.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyStorage.h"
#include "KvMdBoolean.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdFaceQueries.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdSplitRunTestSupport.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvRxRuntime.h"

namespace kvmdcombinesheetstest {
namespace {

using kvmdsplitrun::codeOf;
using kvmdsplitrun::firstLineOf;
using kvmdsplitrun::SplitRun;

// Two split sheets with the boolean their modifiers read: mode 1 combines them, mode 2 assembles
// them.
struct SheetRun {
  std::unique_ptr<KvMdBooleanImpl> boolean;
  SplitRun split;

  SheetRun(std::unique_ptr<KvMdBody> a, std::unique_ptr<KvMdBody> b, int32_t mode,
           int32_t operation, bool nonRegularized = false)
      : boolean(std::make_unique<KvMdBooleanImpl>(settingsFor(mode, operation, nonRegularized))),
        split(std::move(a), std::move(b)) {
    for (KvMdBooleanBodyModifier& m : split.modifiers)
      m.m_boolean = boolean.get();
    split.subdivideAndRestore();
  }

  static KvMdBooleanSettings settingsFor(int32_t mode, int32_t operation, bool nonRegularized) {
    KvMdBooleanSettings settings;
    settings.setMode(mode).setOperation(operation).setNonRegularized(nonRegularized);
    return settings;
  }

  KvMdBooleanBodyModifier& m0() { return split.modifiers[0]; }
  KvMdBooleanBodyModifier& m1() { return split.modifiers[1]; }
  KvMdBody& result() { return *split.bodies[0]; }

  void combine() {
    if (boolean->settings().mode == kMdBooleanOnRegions)
      m0().combineSheets(boolean->settings().operation);
    else
      m0().assembleResult(true);
  }
};

// The two unit squares [0, 1]^2 and [0.5, 1.5]^2 in the plane z = 0, overlapping in a quarter.
std::unique_ptr<KvMdBody> firstSquare() { return kvmdtest::makeSquareSheet(0, 0, 1, 1); }
std::unique_ptr<KvMdBody> secondSquare(bool flipped = false) {
  // Flipped, the square points along -z and its edges run the other way round.
  if (flipped)
    return kvmdtest::makeRectangleSheet(KvGePoint3d(0.5, 0.5, 0), KvGeVector3d(0, 1, 0),
                                        KvGeVector3d(1, 0, 0));
  return kvmdtest::makeSquareSheet(0.5, 0.5, 1, 1);
}

// The validator's findings on a sheet result whose old topology stays in the storage.
std::string sheetFindings(KvMdBody& body) {
  KvMdValidatorOptions options;
  options.setSheetBody().setCheckWithinStorage(false);
  KvArray<KvMdTopologyValidationError> errors;
  if (body.validate(options, &errors)) return "";
  std::string text;
  for (const KvMdTopologyValidationError& error : errors)
    text += std::string(error.codeText().toAnsi()) + ": " +
            std::string(error.topologyText().toAnsi()) + "\n";
  return text.empty() ? "invalid without a record" : text;
}

// Everything the result reaches lies in body 0's storage, and no two of its vertices coincide:
// the two sheets' elements along the intersection were made one.
void expectOneBodyOfDistinctVertices(KvMdBody& body) {
  const KvMdBodyStorage& storage = body.storageRef();
  for (KvMdFace* face : body.collectFaces())
    EXPECT_TRUE(storage.contains(face));
  for (KvMdCoedge* coedge : body.collectCoedges())
    EXPECT_TRUE(storage.contains(coedge));
  for (KvMdEdge* edge : body.collectEdges())
    EXPECT_TRUE(storage.contains(edge));
  const KvArray<KvMdVertex*> vertices = body.collectVertices();
  for (int32_t i = 0; i < vertices.length(); ++i) {
    EXPECT_TRUE(storage.contains(vertices[i]));
    for (int32_t k = i + 1; k < vertices.length(); ++k)
      EXPECT_GT(vertices[i]->point.distanceTo(vertices[k]->point), 1e-9)
          << "two vertices at " << vertices[i]->point.x << ", " << vertices[i]->point.y;
  }
}

int32_t shellCount(const KvMdBody& body) {
  int32_t n = 0;
  for (const KvMdComplex* complex : body.complexes)
    n += complex->shells.length();
  return n;
}

// The side a planar face points to along z.
double normalZ(const KvMdFace* face) {
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d n;
  face->surface->evalPoint(KvGePoint2d(0, 0), 1, derivatives, n);
  return face->reversed ? -n.z : n.z;
}

struct AreaCase {
  int32_t mode;
  int32_t operation;
  double area;
  int32_t faces;
};

class SheetAreas : public ::testing::TestWithParam<AreaCase> {};

TEST_P(SheetAreas, OverlappingSquaresGiveTheAreaOfTheOperation) {
  const AreaCase& c = GetParam();
  SheetRun run(firstSquare(), secondSquare(), c.mode, c.operation);
  ASSERT_EQ(run.split.codes[0], 0);
  ASSERT_EQ(run.split.codes[1], 0);
  run.combine();
  KvMdBody& body = run.result();
  EXPECT_NEAR(kvmdtest::bodyArea(body), c.area, 1e-9 * c.area);
  EXPECT_EQ(body.collectFaces().length(), c.faces);
  EXPECT_EQ(shellCount(body), 1);
  EXPECT_EQ(sheetFindings(body), "");
  expectOneBodyOfDistinctVertices(body);
  for (const KvMdFace* face : body.collectFaces())
    EXPECT_GT(normalZ(face), 0.0);
}

std::string areaCaseName(const ::testing::TestParamInfo<AreaCase>& info) {
  static const char* const kOperations[] = {"Union", "Subtraction", "Intersection"};
  return std::string(info.param.mode == kMdBooleanOnRegions ? "Combine" : "Assemble") +
         kOperations[info.param.operation];
}

INSTANTIATE_TEST_SUITE_P(BothSheetModes, SheetAreas,
                         ::testing::Values(AreaCase{kMdBooleanOnRegions, 0, 1.75, 3},
                                           AreaCase{kMdBooleanOnRegions, 1, 0.75, 1},
                                           AreaCase{kMdBooleanOnRegions, 2, 0.25, 1},
                                           AreaCase{kMdBooleanOnSheets, 0, 1.75, 3},
                                           AreaCase{kMdBooleanOnSheets, 1, 0.75, 1},
                                           AreaCase{kMdBooleanOnSheets, 2, 0.25, 1}),
                         areaCaseName);

// Body 1 running the other way round: its intersection edges run against body 0's, and the
// combination turns its faces over to agree with body 0's.
TEST(CombineSheets, SecondSheetRunningTheOtherWayIsTurnedToAgree) {
  SheetRun run(firstSquare(), secondSquare(true), kMdBooleanOnRegions, 0);
  run.combine();
  KvMdBody& body = run.result();
  EXPECT_NEAR(kvmdtest::bodyArea(body), 1.75, 1e-9);
  EXPECT_EQ(shellCount(body), 1);
  EXPECT_EQ(sheetFindings(body), "");
  expectOneBodyOfDistinctVertices(body);
  for (const KvMdFace* face : body.collectFaces())
    EXPECT_GT(normalZ(face), 0.0);
}

// Body 1's intersection edges turned round by hand (same curve, run the other way, coedges in
// the other slots): the sheets still agree, and the result must put body 1's coedges on body 0's
// edges in the slots that match body 0's direction.
void turnRound(KvMdEdge* edge) {
  edge->reversed = !edge->reversed;
  std::swap(edge->start, edge->end);
  for (int32_t i = 0; i < edge->copairs.length(); ++i) {
    KvMdCopair& pair = edge->copairs.writableAt(i);
    std::swap(pair[0], pair[1]);
  }
}

class PartnerEdgesRunningAgainst : public ::testing::TestWithParam<int32_t> {};

TEST_P(PartnerEdgesRunningAgainst, AreJoinedInTheDirectionOfBodyZero) {
  SheetRun run(firstSquare(), secondSquare(), GetParam(), 0);
  int32_t turned = 0;
  for (const KvMdPtrHashMap::Pair& pair : run.m1().m_curveEdges.pairs()) {
    auto* edge = static_cast<KvMdEdge*>(pair.value);
    if (!edge) continue;
    turnRound(edge);
    ++turned;
    ASSERT_TRUE(kvmdEdgesRunOpposite(*run.m0().m_curveEdges.lookupAs<KvMdEdge>(pair.key), *edge));
  }
  ASSERT_GT(turned, 0);
  ASSERT_EQ(sheetFindings(*run.split.bodies[1]), "");
  run.combine();
  KvMdBody& body = run.result();
  EXPECT_NEAR(kvmdtest::bodyArea(body), 1.75, 1e-9);
  EXPECT_EQ(shellCount(body), 1);
  EXPECT_EQ(sheetFindings(body), "");
  expectOneBodyOfDistinctVertices(body);
  for (const KvMdFace* face : body.collectFaces())
    EXPECT_GT(normalZ(face), 0.0);
}

INSTANTIATE_TEST_SUITE_P(BothSheetModes, PartnerEdgesRunningAgainst,
                         ::testing::Values(kMdBooleanOnRegions, kMdBooleanOnSheets));

// A sheet standing on another along the line x = 0.5: the union's three faces share one edge.
std::unique_ptr<KvMdBody> standingSheet() {
  return kvmdtest::makeRectangleSheet(KvGePoint3d(0.5, 0, 0), KvGeVector3d(0, 1, 0),
                                      KvGeVector3d(0, 0, 1));
}

class UnionAlongACurve : public ::testing::TestWithParam<int32_t> {};

TEST_P(UnionAlongACurve, SharesOneEdgeAlongTheCurve) {
  SheetRun run(firstSquare(), standingSheet(), GetParam(), 0);
  run.combine();
  KvMdBody& body = run.result();
  EXPECT_EQ(body.collectFaces().length(), 3);
  EXPECT_EQ(body.complexes.length(), 1);
  EXPECT_EQ(shellCount(body), 1);
  EXPECT_NEAR(kvmdtest::bodyArea(body), 2.0, 1e-9);
  expectOneBodyOfDistinctVertices(body);
  int32_t shared = 0;
  for (KvMdEdge* edge : body.collectEdges()) {
    const KvArray<KvMdFace*> faces = edge->collectFaces();
    if (faces.length() < 2) continue;
    ++shared;
    EXPECT_EQ(faces.length(), 3);
    EXPECT_EQ(edge->collectCoedges().length(), 3);
    for (const KvMdVertex* end : {edge->start, edge->end}) {
      EXPECT_NEAR(end->point.x, 0.5, 1e-12);
      EXPECT_NEAR(end->point.z, 0.0, 1e-12);
    }
  }
  EXPECT_EQ(shared, 1);
}

INSTANTIATE_TEST_SUITE_P(BothSheetModes, UnionAlongACurve,
                         ::testing::Values(kMdBooleanOnRegions, kMdBooleanOnSheets));

// Two sheets apart: mode 1 makes a complex of each connected set, mode 2 one complex with a
// shell per connected group.
struct DisjointCase {
  int32_t mode;
  int32_t complexes;
  int32_t shells;
};

class DisjointSheets : public ::testing::TestWithParam<DisjointCase> {};

TEST_P(DisjointSheets, UnionGroupsTheSheetsByMode) {
  const DisjointCase& c = GetParam();
  SheetRun run(firstSquare(), kvmdtest::makeSquareSheet(3, 0, 2, 1), c.mode, 0);
  run.combine();
  KvMdBody& body = run.result();
  EXPECT_EQ(body.complexes.length(), c.complexes);
  EXPECT_EQ(shellCount(body), c.shells);
  for (const KvMdComplex* complex : body.complexes)
    for (const KvMdShell* shell : complex->shells)
      EXPECT_EQ(shell->faces.length(), 1);
  EXPECT_NEAR(kvmdtest::bodyArea(body), 3.0, 1e-12);
  EXPECT_EQ(sheetFindings(body), "");
  expectOneBodyOfDistinctVertices(body);
}

INSTANTIATE_TEST_SUITE_P(BothSheetModes, DisjointSheets,
                         ::testing::Values(DisjointCase{kMdBooleanOnRegions, 2, 2},
                                           DisjointCase{kMdBooleanOnSheets, 1, 2}));

// The coedges cut into body 0 along the graph curves name the rebuilt coedges afterwards.
TEST(CombineSheets, CutCoedgesNameTheRebuiltCoedges) {
  SheetRun run(firstSquare(), secondSquare(), kMdBooleanOnRegions, 0);
  ASSERT_FALSE(run.m0().m_cutCoedges.isEmpty());
  run.combine();
  KvMdPtrHashSet result(1);
  for (KvMdCoedge* coedge : run.result().collectCoedges())
    result.insert(coedge);
  for (KvMdCoedge* coedge : run.m0().m_cutCoedges)
    EXPECT_TRUE(result.contains(coedge));
}

// The result's shape in the order the body lists it: faces with their storage indices, areas and
// vertices loop by loop.
std::string shapeOf(KvMdBody& body) {
  std::string text;
  char line[160];
  for (const KvMdComplex* complex : body.complexes) {
    text += "complex\n";
    for (const KvMdShell* shell : complex->shells) {
      for (const KvMdFace* face : shell->faces) {
        std::snprintf(line, sizeof line, " face %d area %.12f\n", face->index,
                      kvmdtest::measureFace(*face).area);
        text += line;
        for (const KvMdLoop* loop : face->loops)
          for (const KvMdCoedge* coedge : loop->coedges) {
            const KvMdVertex* v =
                coedge->isSecondInCopair() ? coedge->edge->end : coedge->edge->start;
            std::snprintf(line, sizeof line, "  e%d v%d (%.6f %.6f %.6f)\n", coedge->edge->index,
                          v->index, v->point.x, v->point.y, v->point.z);
            text += line;
          }
      }
      for (const KvMdEdge* edge : shell->freeEdges) {
        std::snprintf(line, sizeof line, " free edge %d\n", edge->index);
        text += line;
      }
      for (const KvMdVertex* vertex : shell->freeVertices) {
        std::snprintf(line, sizeof line, " free vertex %d\n", vertex->index);
        text += line;
      }
    }
  }
  return text;
}

class RepeatedRuns : public ::testing::TestWithParam<AreaCase> {};

// Runs interleaved with allocations of different sizes place every element elsewhere on the heap;
// the result must not change with that.
TEST_P(RepeatedRuns, GiveTheSameResultWhereverTheHeapPutsTheElements) {
  const AreaCase& c = GetParam();
  std::vector<std::unique_ptr<char[]>> padding;
  std::string first;
  for (int32_t round = 0; round < 4; ++round) {
    for (int32_t k = 0; k < 40 * (round + 1); ++k)
      padding.push_back(std::make_unique<char[]>(size_t(16 + 24 * ((k * 7 + round) % 13))));
    SheetRun run(firstSquare(), secondSquare(), c.mode, c.operation);
    run.combine();
    const std::string shape = shapeOf(run.result());
    ASSERT_FALSE(shape.empty());
    if (round == 0)
      first = shape;
    else
      EXPECT_EQ(shape, first) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(BothSheetModes, RepeatedRuns,
                         ::testing::Values(AreaCase{kMdBooleanOnRegions, 0, 1.75, 3},
                                           AreaCase{kMdBooleanOnRegions, 1, 0.75, 1},
                                           AreaCase{kMdBooleanOnRegions, 2, 0.25, 1},
                                           AreaCase{kMdBooleanOnSheets, 0, 1.75, 3},
                                           AreaCase{kMdBooleanOnSheets, 1, 0.75, 1},
                                           AreaCase{kMdBooleanOnSheets, 2, 0.25, 1}),
                         areaCaseName);

// A graph element whose topology in body 0 has no counterpart in body 1 (or no vertex at all).
struct BrokenCase {
  const char* name;
  int32_t mode;
  void (*breakIt)(SheetRun&);
  const char* text;
};

void dropPartnerCurve(SheetRun& run) {
  run.m1().m_curveEdges.remove(run.m0().m_curveEdges.pairs()[0].key);
}
void dropPartnerPoint(SheetRun& run) {
  run.m1().m_pointVertices.remove(run.m0().m_pointVertices.pairs()[0].key);
}
void clearOwnPoint(SheetRun& run) {
  run.m0().m_pointVertices.insert(run.m0().m_pointVertices.pairs()[0].key) = nullptr;
}

// An outline edge of body 0, on no graph curve, loses its start vertex.
void dropOutlineVertex(SheetRun& run) {
  KvMdPtrHashSet alongCurves(1);
  for (const KvMdPtrHashMap::Pair& pair : run.m0().m_curveEdges.pairs())
    alongCurves.insert(pair.value);
  for (KvMdEdge* edge : run.split.bodies[0]->collectEdges())
    if (!alongCurves.contains(edge)) {
      edge->start = nullptr;
      return;
    }
}

// Body 1's edge along the first graph curve gets a coedge in no loop.
void addLoosePartnerCoedge(SheetRun& run) {
  auto* edge = static_cast<KvMdEdge*>(run.m1().m_curveEdges.pairs()[0].value);
  run.m1().m_factory.createCoedgeDefault(edge, 1);
}
// A face of body 0 outside the overlap, which every union keeps, loses a coedge or an edge.
KvMdFace* keptFaceOf(SheetRun& run) {
  for (KvMdFace* face : run.split.bodies[0]->collectFaces())
    if (!run.m0().m_overlapPartners.lookup(face)) return face;
  return nullptr;
}
void nullCoedgeInKeptFace(SheetRun& run) { keptFaceOf(run)->loops[0]->coedges.pushBack(nullptr); }
void nullEdgeInKeptFace(SheetRun& run) { keptFaceOf(run)->loops[0]->coedges[0]->edge = nullptr; }

class BrokenIntersection : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenIntersection, RaisesAModellingFailureAndLeavesTheComplexesAsTheyWere) {
  const BrokenCase& c = GetParam();
  SheetRun run(firstSquare(), secondSquare(), c.mode, 0);
  c.breakIt(run);
  const KvArray<KvMdComplex*> before = run.result().complexes;
  try {
    run.combine();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(codeOf(e), eGeneralModelingFailure);
    EXPECT_NE(firstLineOf(e).find(c.text), std::string::npos) << firstLineOf(e);
  }
  EXPECT_EQ(run.result().complexes, before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenIntersection,
    ::testing::Values(
        BrokenCase{"CurveWithoutPartnerEdge", kMdBooleanOnRegions, dropPartnerCurve,
                   "There is no pair intersection edge"},
        BrokenCase{"PointWithoutPartnerVertex", kMdBooleanOnRegions, dropPartnerPoint,
                   "There is no pair intersection vertex"},
        BrokenCase{"PointWithoutVertex", kMdBooleanOnSheets, clearOwnPoint, "vert0 is NULL"},
        BrokenCase{"EdgeWithoutVertex", kMdBooleanOnRegions, dropOutlineVertex, "pVert is NULL"},
        BrokenCase{"PartnerCoedgeWithoutFace", kMdBooleanOnSheets, addLoosePartnerCoedge,
                   "Face is NULL!"},
        BrokenCase{"NullCoedgeInAKeptFace", kMdBooleanOnSheets, nullCoedgeInKeptFace,
                   "Coedge is NULL!"},
        BrokenCase{"NullEdgeInAKeptFace", kMdBooleanOnSheets, nullEdgeInKeptFace,
                   "Edge is NULL!"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// With the copy flag the elements re-created from body 1 are the result's copies.
TEST(AssembleSheets, UnionRecordsBodyOnesFacesAsCopies) {
  SheetRun run(firstSquare(), secondSquare(), kMdBooleanOnSheets, 0);
  KvMdFace* outside = nullptr;
  for (KvMdFace* face : run.split.bodies[1]->collectFaces())
    if (!run.m1().m_overlapPartners.lookup(face)) outside = face;
  ASSERT_NE(outside, nullptr);
  const double outsideArea = kvmdtest::measureFace(*outside).area;
  run.combine();
  ASSERT_EQ(run.m0().m_copiedFaces.length(), 1);
  KvMdFace* copied = run.m0().m_copiedFaces[0];
  EXPECT_TRUE(run.result().collectFaces().contains(copied));
  EXPECT_NEAR(kvmdtest::measureFace(*copied).area, outsideArea, 1e-12);
  for (KvMdFace* face : run.result().collectFaces())
    EXPECT_EQ(run.m0().m_keptFaces.valueOr(face, false), face != copied);
}

// Two squares side by side, touching along x = 1: their intersection has no face; kept
// non-regularized, the common edge remains as a wire with its two vertices.
class TouchingSheets : public ::testing::TestWithParam<bool> {};

TEST_P(TouchingSheets, IntersectionKeepsTheCommonEdgeOnlyWhenNotRegularized) {
  const bool nonRegularized = GetParam();
  SheetRun run(firstSquare(), kvmdtest::makeSquareSheet(1, 0, 1, 1), kMdBooleanOnSheets, 2,
               nonRegularized);
  run.combine();
  KvMdBody& body = run.result();
  EXPECT_TRUE(body.collectFaces().isEmpty());
  const KvArray<KvMdEdge*> free = body.collectFreeEdges();
  ASSERT_EQ(free.length(), nonRegularized ? 1 : 0);
  EXPECT_EQ(body.complexes.length(), nonRegularized ? 1 : 0);
  EXPECT_TRUE(body.collectFreeVertices().isEmpty());
  if (!nonRegularized) return;
  EXPECT_TRUE(free[0]->hasNoCoedges());
  EXPECT_TRUE(body.storageRef().contains(free[0]));
  // The wire's vertices name it alone: the squares' other edges left the result.
  for (const KvMdVertex* end : {free[0]->start, free[0]->end}) {
    EXPECT_NEAR(end->point.x, 1.0, 1e-12);
    EXPECT_EQ(end->incidentEdges, KvArray<KvMdEdge*>{free[0]});
  }
  EXPECT_EQ(body.bodyType(), kMdWireFrameBody);
}

INSTANTIATE_TEST_SUITE_P(Both, TouchingSheets, ::testing::Bool());

// A tag that a boolean brings over from a combined element and keeps beside the survivor's own.
class SheetTagAttrib : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(SheetTagAttrib)

 public:
  static KvRxObjectPtr pseudoConstructor() {
    return KvRxObjectImpl<SheetTagAttrib>::createObject();
  }
  static KvSmartPtr<SheetTagAttrib> make(int32_t label) {
    KvSmartPtr<SheetTagAttrib> tag = SheetTagAttrib::cast(staticClass()->newInstance().get());
    tag->label = label;
    return tag;
  }
  int32_t booleanMergePolicy() const override { return 3; }
  // Every piece of a split face keeps it.
  int32_t splitPolicy() const override { return 2; }
  bool mergeInto(const KvMdAttrib*) const override { return false; }
  void assignFrom(const KvRxObject* other) override {
    label = static_cast<const SheetTagAttrib*>(other)->label;
  }

  int32_t label = 0;
};

KV_RX_DEFINE_MEMBERS(SheetTagAttrib, KvMdAttrib, &SheetTagAttrib::pseudoConstructor)

// The labels a face carries, in list order: tens for the body, units for the face's place.
std::vector<int32_t> labelsOf(const KvMdFace* face) {
  std::vector<int32_t> labels;
  for (const KvMdAttribPtr& attrib : face->attribs)
    if (const KvSmartPtr<SheetTagAttrib> tag = SheetTagAttrib::query(attrib.get()))
      labels.push_back(tag->label);
  return labels;
}

struct TagCase {
  const char* name;
  int32_t mode;
  int32_t operation;
  // The labels of the result faces, face by face in the result's order.
  std::vector<std::vector<int32_t>> labels;
};

// The runtime that the tag class registers with, around each test.
template <class Case>
class TaggedSheets : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    KvMdAttrib::registerClass();
    SheetTagAttrib::registerClass();
  }
  void TearDown() override {
    SheetTagAttrib::unregisterClass();
    KvMdAttrib::unregisterClass();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services_;
};

class SheetAttributes : public TaggedSheets<TagCase> {};

// Each split face of body i gets the label 10 * (i + 1) + 1 on the overlap, + 2 outside it.
TEST_P(SheetAttributes, FollowTheFacesIntoTheResult) {
  const TagCase& c = GetParam();
  std::vector<std::vector<int32_t>> labels;
  {
    SheetRun run(firstSquare(), secondSquare(), c.mode, c.operation);
    for (int32_t i = 0; i < 2; ++i)
      for (KvMdFace* face : run.split.bodies[i]->collectFaces()) {
        const bool overlap = run.split.modifiers[i].m_overlapPartners.lookup(face) != nullptr;
        face->attribs.add(SheetTagAttrib::make(10 * (i + 1) + (overlap ? 1 : 2)));
      }
    run.combine();
    for (const KvMdFace* face : run.result().collectFaces())
      labels.push_back(labelsOf(face));
  }
  EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetAttributes,
    ::testing::Values(
        TagCase{"CombinedIntersectionCarriesThePartnersToo", kMdBooleanOnRegions, 2, {{11, 21}}},
        TagCase{
            "CombinedUnionMovesBodyOnesFaceTags", kMdBooleanOnRegions, 0, {{11, 21}, {12}, {22}}},
        TagCase{"CombinedSubtractionKeepsBodyZerosOwn", kMdBooleanOnRegions, 1, {{12}}},
        TagCase{
            "AssembledUnionRecordsCopiesWithoutMerging", kMdBooleanOnSheets, 0, {{11}, {12}, {}}}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

// --- a sheet and a solid (mode 4), the kept faces chosen by hand ---

// The faces of body 0 whose inner point lies inside the solid are kept for an intersection, the
// others for a subtraction, with their edges and vertices.
void keepSheetFacesByHand(SheetRun& run, int32_t operation) {
  for (KvMdBooleanBodyModifier& m : run.split.modifiers) {
    m.m_faces = m.m_body->collectFaces();
    m.m_edges = m.m_body->collectEdges();
    m.m_vertices = m.m_body->collectVertices();
    for (KvMdFace* face : m.m_faces)
      m.m_keptFaces[face] = false;
    for (KvMdEdge* edge : m.m_edges)
      m.m_keptEdges[edge] = false;
    for (KvMdVertex* vertex : m.m_vertices)
      m.m_keptVertices[vertex] = false;
  }
  KvMdBooleanBodyModifier& sheet = run.m0();
  for (KvMdFace* face : sheet.m_faces) {
    KvGePoint3d inner;
    ASSERT_TRUE(face->generateInnerPoint(inner));
    const int32_t where = run.split.bodies[1]->classifyPoint(inner, run.split.tol);
    ASSERT_NE(where, 2);
    if ((where == 0) != (operation == 2)) continue;
    sheet.m_keptFaces[face] = true;
    for (KvMdEdge* edge : face->collectEdges())
      sheet.m_keptEdges[edge] = true;
    for (KvMdVertex* vertex : face->collectVertices())
      sheet.m_keptVertices[vertex] = true;
  }
}

struct SheetSolidCase {
  const char* name;
  int32_t operation;
  bool nonRegularized;
  std::unique_ptr<KvMdBody> (*sheet)();
  double area;
  int32_t faceComplexes;
  int32_t wireComplexes;
  int32_t freeEdges;
  int32_t pointComplexes;
};

// Across the unit box at x = 0.5, from y = -0.5 to 1.5 and z = 0.25 to 0.75.
std::unique_ptr<KvMdBody> crossingSheet() {
  return kvmdtest::makeRectangleSheet(KvGePoint3d(0.5, -0.5, 0.25), KvGeVector3d(0, 2, 0),
                                      KvGeVector3d(0, 0, 0.5));
}
// Standing on the box's top face along y = 0.5, x from 0.2 to 0.8.
std::unique_ptr<KvMdBody> sheetOnTop() {
  return kvmdtest::makeRectangleSheet(KvGePoint3d(0.2, 0.5, 1), KvGeVector3d(0.6, 0, 0),
                                      KvGeVector3d(0, 0, 1));
}
// Touching the box at its corner (1, 1, 1) only.
std::unique_ptr<KvMdBody> sheetAtCorner() {
  return kvmdtest::makeRectangleSheet(KvGePoint3d(1, 1, 1), KvGeVector3d(1, 0, 1),
                                      KvGeVector3d(-1, 2, 1));
}

// Three sheets in one body: two standing on the box's top face along y = 0.3 and y = 0.7, and
// the sheet of sheetAtCorner.
std::unique_ptr<KvMdBody> twoSheetsOnTopAndOneAtACorner() {
  const KvGeVector3d y(0, 1, 0);
  const KvGePoint3d corner(1, 1, 1);
  const KvGeVector3d du(1, 0, 1), dv(-1, 2, 1);
  return kvmdtest::makePlanarBody(
      {{kvmdtest::axisRectangle({0.2, 0.3, 1}, {0.8, 0.3, 2}, y)},
       {kvmdtest::axisRectangle({0.2, 0.7, 1}, {0.8, 0.7, 2}, y)},
       {kvmdtest::PlanarFaceSpec{{corner, corner + du, corner + du + dv, corner + dv}, du.cross(dv)}}});
}

// A triangle inside the box but for its corner at the box's corner (1, 1, 1): the two bodies
// share that vertex, and the kept triangle uses it.
std::unique_ptr<KvMdBody> triangleFromTheCorner() {
  const KvGePoint3d a(1, 1, 1), b(0.5, 0.5, 0.5), c(0.5, 0.8, 0.5);
  return kvmdtest::makePlanarBody({{kvmdtest::PlanarFaceSpec{{a, b, c}, (b - a).cross(c - a)}}});
}

class SheetAndSolid : public ::testing::TestWithParam<SheetSolidCase> {};

// The component stages as the boolean runs them before the assembly of a sheet and a solid.
void keepSheetFacesByStages(SheetRun& run, int32_t operation) {
  run.split.bodies[0]->bodyTypeCache = kMdSheetBody;
  run.split.bodies[1]->bodyTypeCache = kMdSolidBody;
  for (KvMdBooleanBodyModifier& m : run.split.modifiers)
    m.findShellComponents();
  for (KvMdBooleanBodyModifier& m : run.split.modifiers)
    m.filterShellComponents(operation);
  for (KvMdBooleanBodyModifier& m : run.split.modifiers)
    m.prepareTransitionCoedges();
  for (KvMdBooleanBodyModifier& m : run.split.modifiers)
    m.prepareTransitionData();
}

void expectSheetAndSolidResult(SheetRun& run, const SheetSolidCase& c) {
  EXPECT_TRUE(run.m0().assembleSheetSolid(c.operation));
  KvMdBody& body = run.result();
  int32_t faceComplexes = 0, wireComplexes = 0, freeEdges = 0, pointComplexes = 0;
  for (const KvMdComplex* complex : body.complexes) {
    ASSERT_EQ(complex->shells.length(), 1);
    const KvMdShell* shell = complex->shells[0];
    if (!shell->faces.isEmpty()) ++faceComplexes;
    if (!shell->freeEdges.isEmpty()) ++wireComplexes;
    if (!shell->freeVertices.isEmpty()) ++pointComplexes;
    freeEdges += shell->freeEdges.length();
    for (KvMdEdge* edge : shell->freeEdges) {
      EXPECT_TRUE(edge->hasNoCoedges());
      for (const KvMdVertex* end : {edge->start, edge->end}) {
        EXPECT_NEAR(end->point.z, 1.0, 1e-12);
        EXPECT_EQ(end->incidentEdges, KvArray<KvMdEdge*>{edge});
      }
    }
    for (const KvMdVertex* vertex : shell->freeVertices) {
      EXPECT_TRUE(vertex->hasNoEdges());
      EXPECT_LT(vertex->point.distanceTo(KvGePoint3d(1, 1, 1)), 1e-12);
    }
  }
  EXPECT_EQ(faceComplexes, c.faceComplexes);
  EXPECT_EQ(wireComplexes, c.wireComplexes);
  EXPECT_EQ(freeEdges, c.freeEdges);
  EXPECT_EQ(pointComplexes, c.pointComplexes);
  EXPECT_NEAR(kvmdtest::bodyArea(body), c.area, 1e-9);
  // Faces complexes come after the wire and point complexes.
  bool faceSeen = false;
  for (const KvMdComplex* complex : body.complexes) {
    const bool hasFaces = !complex->shells[0]->faces.isEmpty();
    EXPECT_FALSE(faceSeen && !hasFaces);
    faceSeen = faceSeen || hasFaces;
  }
  EXPECT_EQ(run.m0().m_copiedFaces.length(), body.collectFaces().length());
  if (c.faceComplexes > 0) EXPECT_EQ(sheetFindings(body), "");
  // Without faces the result is what its wires and points make it.
  if (c.faceComplexes == 0 && c.wireComplexes + c.pointComplexes > 0)
    EXPECT_EQ(body.bodyType(), c.pointComplexes == 0   ? kMdWireFrameBody
                               : c.wireComplexes == 0 ? kMdPointFrameBody
                                                      : kMdCompositeBody);
}

TEST_P(SheetAndSolid, KeepsTheFacesChosenByHandAndWhereTheBodiesTouch) {
  const SheetSolidCase& c = GetParam();
  SheetRun run(c.sheet(), kvmdsplitrun::boxAt(0, 0, 0, 1, 1, 1), kMdBooleanOnSheetAndSolid,
               c.operation, c.nonRegularized);
  keepSheetFacesByHand(run, c.operation);
  expectSheetAndSolidResult(run, c);
}

TEST_P(SheetAndSolid, KeepsTheFacesTheComponentStagesChoose) {
  const SheetSolidCase& c = GetParam();
  SheetRun run(c.sheet(), kvmdsplitrun::boxAt(0, 0, 0, 1, 1, 1), kMdBooleanOnSheetAndSolid,
               c.operation, c.nonRegularized);
  keepSheetFacesByStages(run, c.operation);
  expectSheetAndSolidResult(run, c);
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetAndSolid,
                         ::testing::Values(SheetSolidCase{"IntersectionKeepsThePieceInside", 2,
                                                          false, crossingSheet, 0.5, 1, 0, 0, 0},
                                           SheetSolidCase{"SubtractionKeepsBothPiecesOutside", 1,
                                                          false, crossingSheet, 0.5, 2, 0, 0, 0},
                                           SheetSolidCase{"NonRegularizedTouchAlongALineGivesAWire",
                                                          2, true, sheetOnTop, 0.0, 0, 1, 1, 0},
                                           SheetSolidCase{"RegularizedTouchAlongALineGivesNothing",
                                                          2, false, sheetOnTop, 0.0, 0, 0, 0, 0},
                                           SheetSolidCase{"NonRegularizedTouchAtACornerGivesAPoint",
                                                          2, true, sheetAtCorner, 0.0, 0, 0, 0, 1},
                                           SheetSolidCase{"SubtractionOfATouchKeepsTheWholeSheet",
                                                          1, false, sheetOnTop, 0.6, 1, 0, 0, 0},
                                           SheetSolidCase{"SeparateTouchesGiveAWireEachAndOnePoint",
                                                          2, true, twoSheetsOnTopAndOneAtACorner,
                                                          0.0, 0, 2, 2, 1},
                                           SheetSolidCase{"AVertexAKeptFaceUsesIsNoPoint", 2,
                                                          true, triangleFromTheCorner,
                                                          0.15 * std::numbers::sqrt2 / 2, 1, 0,
                                                          0, 0}),
                         [](const ::testing::TestParamInfo<SheetSolidCase>& info) {
                           return std::string(info.param.name);
                         });

// The union of a sheet and a solid takes no component selection: every face of both, the box's
// rebuilt in body 0 and joined to the sheet along the cuts.
TEST(SheetAndSolidUnion, KeepsEveryFaceOfBothJoinedAlongTheCuts) {
  SheetRun run(crossingSheet(), kvmdsplitrun::boxAt(0, 0, 0, 1, 1, 1), kMdBooleanOnSheetAndSolid,
               0);
  run.m0().assembleResult(false);
  KvMdBody& body = run.result();
  EXPECT_EQ(body.complexes.length(), 1);
  EXPECT_EQ(shellCount(body), 1);
  EXPECT_NEAR(kvmdtest::bodyArea(body), 7.0, 1e-9);
  expectOneBodyOfDistinctVertices(body);
  // The sheet's cut edges on the box's faces are the box's edges there: each is used by the
  // two sheet pieces beside it and by the box face it lies in, twice.
  int32_t cutEdges = 0;
  for (KvMdEdge* edge : body.collectEdges())
    if (edge->collectFaces().length() == 3) {
      ++cutEdges;
      EXPECT_EQ(edge->collectCoedges().length(), 4);
    }
  EXPECT_EQ(cutEdges, 2);
}


// --- orientation of the rebuilt sheets ---

// A Moebius band of 2n planar triangles about the z axis (radius 3, width 2): its cross-section
// turns half a turn on the way round, so the last strip joins the first with the two rails
// exchanged and no choice of sides makes the band consistently oriented. Each triangle is given
// the side its neighbour along the band has, which leaves the one join at angle 0 inconsistent.
std::vector<kvmdtest::PlanarFaceSpec> moebiusBand(int32_t n) {
  auto pointAt = [&](int32_t k, int32_t rail) {
    if (k == n) {
      k = 0;
      rail = 1 - rail;
    }
    const double angle = 2.0 * std::numbers::pi * k / n;
    const KvGeVector3d radial(std::cos(angle), std::sin(angle), 0);
    const KvGeVector3d across = radial * std::cos(angle / 2) + KvGeVector3d(0, 0, std::sin(angle / 2));
    return KvGePoint3d(0, 0, 0) + radial * 3.0 + across * (rail == 0 ? -1.0 : 1.0);
  };
  std::vector<kvmdtest::PlanarFaceSpec> faces;
  auto triangle = [&](const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c) {
    faces.push_back(kvmdtest::PlanarFaceSpec{{a, b, c}, (b - a).cross(c - a), -1});
  };
  for (int32_t k = 0; k < n; ++k) {
    triangle(pointAt(k, 0), pointAt(k + 1, 0), pointAt(k + 1, 1));
    triangle(pointAt(k, 0), pointAt(k + 1, 1), pointAt(k, 1));
  }
  return faces;
}

// Two unit squares far from the band, side by side along x = 11 but pointing to opposite sides:
// one of them must turn over for the pair to agree.
std::vector<kvmdtest::PlanarFaceSpec> disagreeingPair() {
  return {kvmdtest::axisRectangle({10, 0, 0}, {11, 1, 0}, KvGeVector3d(0, 0, 1)),
          kvmdtest::axisRectangle({11, 0, 0}, {12, 1, 0}, KvGeVector3d(0, 0, -1))};
}

struct OrientationCase {
  const char* name;
  bool withBand;
  // Body 0 also holds the unit square, and body 1 is the sheet standing on it along x = 0.5
  // (three faces at one edge); otherwise body 1 is a square far away.
  bool standing;
  int32_t turned;  // result faces that point to the other side of their source face
};

class SheetOrientation : public ::testing::TestWithParam<OrientationCase> {};

// A face is turned over only when every set of selected faces can be oriented consistently;
// otherwise every face keeps its side.
TEST_P(SheetOrientation, FacesTurnOnlyWhenEverySetCanBeOriented) {
  const OrientationCase& c = GetParam();
  std::vector<std::vector<kvmdtest::PlanarFaceSpec>> lumps{disagreeingPair()};
  if (c.withBand) lumps.push_back(moebiusBand(6));
  if (c.standing)
    lumps.push_back({kvmdtest::axisRectangle({0, 0, 0}, {1, 1, 0}, KvGeVector3d(0, 0, 1))});
  std::unique_ptr<KvMdBody> second =
      c.standing ? standingSheet() : kvmdtest::makeSquareSheet(-20, -20, 1, 1);
  SheetRun run(kvmdtest::makePlanarBody(lumps), std::move(second), kMdBooleanOnRegions, 0);
  ASSERT_EQ(run.split.codes[0], 0);
  ASSERT_EQ(run.split.codes[1], 0);
  // A rebuilt face names its source's plane; pieces of one face share theirs, and their side.
  std::map<const KvGeSurface*, bool> sides;
  const KvArray<KvMdFace*> sources = run.split.bodies[0]->collectFaces();
  for (const KvMdFace* face : sources)
    sides[face->surface] = face->reversed;
  run.combine();
  int32_t turned = 0, fromBody0 = 0;
  for (const KvMdFace* face : run.result().collectFaces()) {
    const auto source = sides.find(face->surface);
    if (source == sides.end()) continue;
    ++fromBody0;
    if (source->second != face->reversed) ++turned;
  }
  EXPECT_EQ(fromBody0, sources.length());
  EXPECT_EQ(turned, c.turned);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetOrientation,
    ::testing::Values(OrientationCase{"APairThatDisagreesIsTurnedToAgree", false, false, 1},
                      OrientationCase{"AMoebiusBandLeavesEveryFaceAsItWas", true, false, 0},
                      OrientationCase{"ThreeFacesAtAnEdgeLeaveEveryFaceAsItWas", false, true, 0}),
    [](const ::testing::TestParamInfo<OrientationCase>& info) {
      return std::string(info.param.name);
    });

// --- vertex attributes ---

// Vertices tagged 10 in body 0 and 20 in body 1 after the split: where the sheets' boundaries
// cross and where a corner of one lies on the other's boundary, the two bodies' vertices become
// one, which carries both tags; every other vertex carries its own body's.
struct VertexTagCase {
  const char* name;
  int32_t operation;
  int32_t shared;  // result vertices at the shared points
};

class SheetVertexAttributes : public TaggedSheets<VertexTagCase> {};

TEST_P(SheetVertexAttributes, MeetInTheVertexBothSheetsShare) {
  const int32_t operation = GetParam().operation;
  SheetRun run(firstSquare(), secondSquare(), kMdBooleanOnRegions, operation);
  for (int32_t i = 0; i < 2; ++i)
    for (KvMdVertex* vertex : run.split.bodies[i]->collectVertices())
      vertex->attribs.add(SheetTagAttrib::make(10 * (i + 1)));
  run.combine();
  const KvGePoint3d shared[] = {{1, 0.5, 0}, {0.5, 1, 0}, {1, 1, 0}, {0.5, 0.5, 0}};
  int32_t sharedSeen = 0;
  const KvArray<KvMdVertex*> vertices = run.result().collectVertices();
  ASSERT_FALSE(vertices.isEmpty());
  for (const KvMdVertex* vertex : vertices) {
    std::vector<int32_t> labels;
    for (const KvMdAttribPtr& attrib : vertex->attribs)
      if (const KvSmartPtr<SheetTagAttrib> tag = SheetTagAttrib::query(attrib.get()))
        labels.push_back(tag->label);
    std::sort(labels.begin(), labels.end());
    bool atShared = false;
    for (const KvGePoint3d& p : shared)
      atShared = atShared || vertex->point.distanceTo(p) < 1e-12;
    sharedSeen += atShared ? 1 : 0;
    const bool inFirst = vertex->point.x <= 1 + 1e-12 && vertex->point.y <= 1 + 1e-12;
    const std::vector<int32_t> expected =
        atShared ? std::vector<int32_t>{10, 20}
                 : std::vector<int32_t>{inFirst ? 10 : 20};
    EXPECT_EQ(labels, expected) << vertex->point.x << ", " << vertex->point.y;
  }
  EXPECT_EQ(sharedSeen, GetParam().shared);
}

INSTANTIATE_TEST_SUITE_P(Cases, SheetVertexAttributes,
                         ::testing::Values(VertexTagCase{"Union", 0, 4},
                                           VertexTagCase{"Subtraction", 1, 3},
                                           VertexTagCase{"Intersection", 2, 4}),
                         [](const ::testing::TestParamInfo<VertexTagCase>& info) {
                           return std::string(info.param.name);
                         });

// --- edge attributes ---

class SheetEdgeAttributes : public TaggedSheets<VertexTagCase> {};

// Edges tagged 10 in body 0 and 20 in body 1 after the split: an edge along the overlap's
// boundary is one edge of both sheets and carries both tags; every other edge carries its own
// body's, body 1's handed over to the rebuilt edge.
TEST_P(SheetEdgeAttributes, MeetInTheEdgeBothSheetsShare) {
  SheetRun run(firstSquare(), secondSquare(), kMdBooleanOnRegions, GetParam().operation);
  for (int32_t i = 0; i < 2; ++i)
    for (KvMdEdge* edge : run.split.bodies[i]->collectEdges())
      edge->attribs.add(SheetTagAttrib::make(10 * (i + 1)));
  run.combine();
  int32_t sharedSeen = 0;
  const KvArray<KvMdEdge*> edges = run.result().collectEdges();
  ASSERT_FALSE(edges.isEmpty());
  for (const KvMdEdge* edge : edges) {
    std::vector<int32_t> labels;
    for (const KvMdAttribPtr& attrib : edge->attribs)
      if (const KvSmartPtr<SheetTagAttrib> tag = SheetTagAttrib::query(attrib.get()))
        labels.push_back(tag->label);
    std::sort(labels.begin(), labels.end());
    // The sheets' edges are straight: the middle of the vertices lies on the edge.
    const double x = (edge->start->point.x + edge->end->point.x) / 2;
    const double y = (edge->start->point.y + edge->end->point.y) / 2;
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-12; };
    const bool inOverlap = x > 0.5 - 1e-12 && x < 1 + 1e-12 && y > 0.5 - 1e-12 && y < 1 + 1e-12;
    const bool shared = inOverlap && (near(x, 0.5) || near(x, 1) || near(y, 0.5) || near(y, 1));
    sharedSeen += shared ? 1 : 0;
    const bool inFirst = x < 1 + 1e-12 && y < 1 + 1e-12;
    const std::vector<int32_t> expected =
        shared ? std::vector<int32_t>{10, 20} : std::vector<int32_t>{inFirst ? 10 : 20};
    EXPECT_EQ(labels, expected) << x << ", " << y;
  }
  EXPECT_EQ(sharedSeen, GetParam().shared);
}

// The overlap's boundary is four edges; a subtraction keeps the two that bound body 0's rest.
INSTANTIATE_TEST_SUITE_P(Cases, SheetEdgeAttributes,
                         ::testing::Values(VertexTagCase{"Union", 0, 4},
                                           VertexTagCase{"Subtraction", 1, 2},
                                           VertexTagCase{"Intersection", 2, 4}),
                         [](const ::testing::TestParamInfo<VertexTagCase>& info) {
                           return std::string(info.param.name);
                         });

// A tag that belongs to the element it was put on: moving an element's tags leaves it behind.
class SheetFixedAttrib : public KvMdAttrib {
  KV_RX_DECLARE_MEMBERS(SheetFixedAttrib)

 public:
  static KvRxObjectPtr pseudoConstructor() {
    return KvRxObjectImpl<SheetFixedAttrib>::createObject();
  }
  static KvSmartPtr<SheetFixedAttrib> make(int32_t label) {
    KvSmartPtr<SheetFixedAttrib> tag = SheetFixedAttrib::cast(staticClass()->newInstance().get());
    tag->label = label;
    return tag;
  }
  bool staysWithOwner() const override { return true; }
  int32_t booleanMergePolicy() const override { return 3; }
  int32_t splitPolicy() const override { return 2; }
  bool mergeInto(const KvMdAttrib*) const override { return false; }
  void assignFrom(const KvRxObject* other) override {
    label = static_cast<const SheetFixedAttrib*>(other)->label;
  }

  int32_t label = 0;
};

KV_RX_DEFINE_MEMBERS(SheetFixedAttrib, KvMdAttrib, &SheetFixedAttrib::pseudoConstructor)

class SheetFixedAttributes : public TaggedSheets<int32_t> {
 protected:
  void SetUp() override {
    TaggedSheets<int32_t>::SetUp();
    SheetFixedAttrib::registerClass();
  }
  void TearDown() override {
    SheetFixedAttrib::unregisterClass();
    TaggedSheets<int32_t>::TearDown();
  }
};

std::vector<int32_t> fixedLabelsOf(const KvMdAttribArray& attribs) {
  std::vector<int32_t> labels;
  for (const KvMdAttribPtr& attrib : attribs)
    if (const KvSmartPtr<SheetFixedAttrib> tag = SheetFixedAttrib::query(attrib.get()))
      labels.push_back(tag->label);
  return labels;
}

// Faces and edges tagged 10 in body 0 and 20 in body 1 with tags that stay with their element:
// a union's rebuilt faces and edges away from the overlap carry copies of body 0's, and none of
// body 1's, whose elements hand over only what may leave them.
TEST_P(SheetFixedAttributes, StayBehindInBodyOneAndAreCopiedFromBodyZero) {
  SheetRun run(firstSquare(), secondSquare(), GetParam(), 0);
  for (int32_t i = 0; i < 2; ++i) {
    for (KvMdFace* face : run.split.bodies[i]->collectFaces())
      face->attribs.add(SheetFixedAttrib::make(10 * (i + 1)));
    for (KvMdEdge* edge : run.split.bodies[i]->collectEdges())
      edge->attribs.add(SheetFixedAttrib::make(10 * (i + 1)));
  }
  run.combine();
  int32_t checked = 0;
  for (const KvMdFace* face : run.result().collectFaces()) {
    KvGePoint3d inner;
    ASSERT_TRUE(face->generateInnerPoint(inner));
    const bool overlap = inner.x > 0.5 && inner.x < 1 && inner.y > 0.5 && inner.y < 1;
    if (overlap) continue;
    const bool inFirst = inner.x < 1 && inner.y < 1;
    EXPECT_EQ(fixedLabelsOf(face->attribs), inFirst ? std::vector<int32_t>{10}
                                                     : std::vector<int32_t>{})
        << "face at " << inner.x << ", " << inner.y;
    ++checked;
  }
  for (const KvMdEdge* edge : run.result().collectEdges()) {
    const double x = (edge->start->point.x + edge->end->point.x) / 2;
    const double y = (edge->start->point.y + edge->end->point.y) / 2;
    const bool onOverlap =
        x > 0.5 - 1e-12 && x < 1 + 1e-12 && y > 0.5 - 1e-12 && y < 1 + 1e-12;
    if (onOverlap) continue;
    const bool inFirst = x < 1 + 1e-12 && y < 1 + 1e-12;
    EXPECT_EQ(fixedLabelsOf(edge->attribs), inFirst ? std::vector<int32_t>{10}
                                                     : std::vector<int32_t>{})
        << "edge at " << x << ", " << y;
    ++checked;
  }
  // Two faces and eight edges outside the overlap.
  EXPECT_EQ(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(Combine, SheetFixedAttributes, ::testing::Values(kMdBooleanOnRegions));

// --- attributes of a sheet and solid union, assembled without copies ---

std::vector<int32_t> tagLabelsOf(const KvMdAttribArray& attribs) {
  std::vector<int32_t> labels;
  for (const KvMdAttribPtr& attrib : attribs)
    if (const KvSmartPtr<SheetTagAttrib> tag = SheetTagAttrib::query(attrib.get()))
      labels.push_back(tag->label);
  std::sort(labels.begin(), labels.end());
  return labels;
}

class SheetSolidUnionAttributes : public SheetFixedAttributes {};

// Every face, edge and vertex of body i tagged 10 * (i + 1), and given a tag 10 * (i + 1) + 1
// that stays with its element: body 0's elements keep theirs, the shared cut edges and their
// ends take body 1's tags beside their own, and body 1's elements rebuilt in body 0 carry only
// the tags that may leave the old ones.
TEST_P(SheetSolidUnionAttributes, MoveOrMergeIntoBodyZero) {
  SheetRun run(crossingSheet(), kvmdsplitrun::boxAt(0, 0, 0, 1, 1, 1), GetParam(), 0);
  for (int32_t i = 0; i < 2; ++i) {
    KvMdBody& body = *run.split.bodies[i];
    KvArray<KvMdTopology*> elements;
    for (KvMdFace* face : body.collectFaces())
      elements.pushBack(face);
    for (KvMdEdge* edge : body.collectEdges())
      elements.pushBack(edge);
    for (KvMdVertex* vertex : body.collectVertices())
      elements.pushBack(vertex);
    for (KvMdTopology* element : elements) {
      element->attribs.add(SheetTagAttrib::make(10 * (i + 1)));
      element->attribs.add(SheetFixedAttrib::make(10 * (i + 1) + 1));
    }
  }
  run.m0().assembleResult(false);
  KvMdBody& body = run.result();
  ASSERT_NEAR(kvmdtest::bodyArea(body), 7.0, 1e-9);
  // The sheet lies in x = 0.5; of the box only the cut edges and their ends lie there too.
  const auto onSheet = [](const KvGePoint3d& p) { return std::abs(p.x - 0.5) < 1e-12; };
  KvMdPtrHashSet shared(8);
  int32_t sharedEdges = 0;
  for (KvMdEdge* edge : body.collectEdges())
    if (edge->collectFaces().length() == 3) {
      ++sharedEdges;
      shared.insert(edge);
      shared.insert(edge->start);
      shared.insert(edge->end);
    }
  ASSERT_EQ(sharedEdges, 2);
  const auto expectTags = [&](const KvMdTopology* element, bool fromSheet, const char* what) {
    const bool isShared = shared.contains(element);
    const std::vector<int32_t> expected = isShared    ? std::vector<int32_t>{10, 20}
                                          : fromSheet ? std::vector<int32_t>{10}
                                                      : std::vector<int32_t>{20};
    EXPECT_EQ(tagLabelsOf(element->attribs), expected) << what;
    if (!isShared)
      EXPECT_EQ(fixedLabelsOf(element->attribs),
                fromSheet ? std::vector<int32_t>{11} : std::vector<int32_t>{})
          << what;
  };
  for (const KvMdFace* face : body.collectFaces()) {
    KvGePoint3d inner;
    ASSERT_TRUE(face->generateInnerPoint(inner));
    // The box's faces at y = 0 and y = 1 have their middle on the cuts: the sheet's faces are
    // the ones that also face along x.
    KvArray<KvGeVector3d> derivatives;
    KvGeVector3d normal;
    face->surface->evalPoint(KvGePoint2d(0, 0), 1, derivatives, normal);
    expectTags(face, onSheet(inner) && std::abs(normal.x) > 0.5, "face");
  }
  for (const KvMdEdge* edge : body.collectEdges())
    expectTags(edge, onSheet(edge->start->point) && onSheet(edge->end->point), "edge");
  for (const KvMdVertex* vertex : body.collectVertices())
    expectTags(vertex, onSheet(vertex->point), "vertex");
}

INSTANTIATE_TEST_SUITE_P(Assemble, SheetSolidUnionAttributes,
                         ::testing::Values(kMdBooleanOnSheetAndSolid));

// A sheet lying on the box's top face: its face takes the tags of the box face it covers, which
// leaves the result.
TEST_P(SheetSolidUnionAttributes, CoveringFaceTakesTheCoveredFacesTags) {
  SheetRun run(kvmdtest::makeSquareSheet(0.25, 0.25, 0.5, 0.5, 1),
               kvmdsplitrun::boxAt(0, 0, 0, 1, 1, 1), GetParam(), 0);
  for (int32_t i = 0; i < 2; ++i)
    for (KvMdFace* face : run.split.bodies[i]->collectFaces())
      face->attribs.add(SheetTagAttrib::make(10 * (i + 1)));
  ASSERT_GT(run.m0().m_overlapPartners.liveCount(), 0);
  run.m0().assembleResult(false);
  int32_t covering = 0;
  for (const KvMdFace* face : run.result().collectFaces()) {
    KvGePoint3d inner;
    ASSERT_TRUE(face->generateInnerPoint(inner));
    const bool onTop = std::abs(inner.z - 1) < 1e-12 && inner.x > 0.25 && inner.x < 0.75 &&
                       inner.y > 0.25 && inner.y < 0.75;
    if (!onTop) continue;
    ++covering;
    EXPECT_EQ(tagLabelsOf(face->attribs), (std::vector<int32_t>{10, 20}));
  }
  EXPECT_EQ(covering, 1);
}

// --- edges the assembled faces leave unused ---

class AssembledVertices : public ::testing::TestWithParam<int32_t> {};

// The edges of the faces an assembly drops leave the result: no vertex of it still lists one.
TEST_P(AssembledVertices, ListOnlyEdgesOfTheResult) {
  SheetRun run(firstSquare(), secondSquare(), kMdBooleanOnSheets, GetParam());
  run.combine();
  KvMdBody& body = run.result();
  const KvArray<KvMdEdge*> edges = body.collectEdges();
  KvMdPtrHashSet inResult(edges.length() + 1);
  for (KvMdEdge* edge : edges)
    inResult.insert(edge);
  const KvArray<KvMdVertex*> vertices = body.collectVertices();
  ASSERT_FALSE(vertices.isEmpty());
  for (const KvMdVertex* vertex : vertices)
    for (const KvMdEdge* edge : vertex->incidentEdges)
      EXPECT_TRUE(inResult.contains(edge)) << vertex->point.x << ", " << vertex->point.y;
}

INSTANTIATE_TEST_SUITE_P(Operations, AssembledVertices, ::testing::Values(0, 1, 2));

// --- open parameter intervals ---

class OpenIntervals : public ::testing::TestWithParam<int32_t> {};

// An outer edge of body i left open below and its coedge left open above: the rebuilt edge and
// coedge close them at -1e100 and 1e100 and keep the other bound.
TEST_P(OpenIntervals, AreClosedFarOutWhenRebuilt) {
  const int32_t side = GetParam();
  const double outerY = side == 0 ? 0 : 1.5;
  SheetRun run(firstSquare(), secondSquare(), kMdBooleanOnRegions, 0);
  KvMdEdge* open = nullptr;
  for (KvMdEdge* edge : run.split.bodies[side]->collectEdges())
    if (edge->start->point.y == outerY && edge->end->point.y == outerY) open = edge;
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->copairs.length(), 1);
  KvMdCoedge* coedge = open->copairs[0][0] ? open->copairs[0][0] : open->copairs[0][1];
  ASSERT_NE(coedge, nullptr);
  const double edgeUpper = open->domain.upperBound;
  const double coedgeLower = coedge->domain.lowerBound;
  open->domain.boundedBelow = false;
  coedge->domain.boundedAbove = false;
  run.combine();
  const KvMdEdge* made = nullptr;
  for (const KvMdEdge* edge : run.result().collectEdges())
    if (edge->start->point.y == outerY && edge->end->point.y == outerY) made = edge;
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->domain.boundedBelow);
  EXPECT_EQ(made->domain.lowerBound, -1e100);
  EXPECT_EQ(made->domain.upperBound, edgeUpper);
  ASSERT_EQ(made->copairs.length(), 1);
  const KvMdCoedge* madeCoedge = made->copairs[0][0] ? made->copairs[0][0] : made->copairs[0][1];
  ASSERT_NE(madeCoedge, nullptr);
  EXPECT_TRUE(madeCoedge->domain.boundedAbove);
  EXPECT_EQ(madeCoedge->domain.upperBound, 1e100);
  EXPECT_EQ(madeCoedge->domain.lowerBound, coedgeLower);
}

INSTANTIATE_TEST_SUITE_P(BothBodies, OpenIntervals, ::testing::Values(0, 1));

// --- wrap flag of faces rebuilt from body 1 ---

struct WrapCase {
  const char* name;
  bool copy;
  double sheetZ;  // the square sheet's plane: 5 keeps it clear of the cylinder, 0.5 cuts it
  double area;
};

class WrappedFaceOfBodyOne : public ::testing::TestWithParam<WrapCase> {};

// The side of a seamless cylinder goes round its axis without a seam edge, its loops open in the
// parameter plane: rebuilt in body 0 by a union, each such face still wraps, and the result's
// face regions close.
TEST_P(WrappedFaceOfBodyOne, StillWrapsWhenRebuiltInBodyZero) {
  const WrapCase& c = GetParam();
  SheetRun run(kvmdtest::makeSquareSheet(-1, -1, 2, 2, c.sheetZ),
               kvmdtest::makeSeamlessCylinder(0.5, 1),
               c.copy ? kMdBooleanOnSheets : kMdBooleanOnSheetAndSolid, 0);
  ASSERT_EQ(run.split.codes[0], 0);
  ASSERT_EQ(run.split.codes[1], 0);
  int32_t wrapping = 0;
  for (const KvMdFace* face : run.split.bodies[1]->collectFaces())
    wrapping += face->seamless ? 1 : 0;
  ASSERT_GT(wrapping, 0);
  run.m0().assembleResult(c.copy);
  KvMdBody& body = run.result();
  int32_t wrappingAfter = 0;
  for (const KvMdFace* face : body.collectFaces())
    wrappingAfter += face->seamless ? 1 : 0;
  EXPECT_EQ(wrappingAfter, wrapping);
  EXPECT_NEAR(kvmdtest::bodyArea(body), c.area, 1e-9 * c.area);
  EXPECT_EQ(sheetFindings(body), "");
  expectOneBodyOfDistinctVertices(body);
}

// The square's 4 and the cylinder's side pi and two caps pi / 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrappedFaceOfBodyOne,
    ::testing::Values(WrapCase{"SheetAndSolidApart", false, 5, 4 + 1.5 * std::numbers::pi},
                      WrapCase{"SheetsApart", true, 5, 4 + 1.5 * std::numbers::pi},
                      WrapCase{"SheetAndSolidCut", false, 0.5, 4 + 1.5 * std::numbers::pi},
                      WrapCase{"SheetsCut", true, 0.5, 4 + 1.5 * std::numbers::pi}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// --- the sheet modes through the whole boolean ---

struct RunCase {
  const char* name;
  int32_t mode;
  int32_t operation;
  bool nonRegularized;
  std::unique_ptr<KvMdBody> (*first)();
  std::unique_ptr<KvMdBody> (*second)();
  double area;
  int32_t freeEdges;
  int32_t freeVertices;
};

std::unique_ptr<KvMdBody> unitBox() { return kvmdsplitrun::boxAt(0, 0, 0, 1, 1, 1); }
std::unique_ptr<KvMdBody> plainSecondSquare() { return secondSquare(); }
std::unique_ptr<KvMdBody> touchingSquare() { return kvmdtest::makeSquareSheet(1, 0, 1, 1); }
std::unique_ptr<KvMdBody> halfCylinder() { return kvmdtest::makeCylinderPatch(0.5, 1, std::numbers::pi); }
std::unique_ptr<KvMdBody> squareAcrossTheCylinder() { return kvmdtest::makeSquareSheet(-1, -1, 2, 2, 0.5); }
std::unique_ptr<KvMdBody> twoFaceSecondSquare() {
  const KvGeVector3d z(0, 0, 1);
  return kvmdtest::makePlanarBody({{kvmdtest::axisRectangle({0.5, 0.5, 0}, {1.5, 1, 0}, z),
                                    kvmdtest::axisRectangle({0.5, 1, 0}, {1.5, 1.5, 0}, z)}});
}
std::unique_ptr<KvMdBody> bigSquare() { return kvmdtest::makeSquareSheet(0, 0, 2, 2); }
std::unique_ptr<KvMdBody> innerSquare() { return kvmdtest::makeSquareSheet(0.5, 0.5, 1, 1); }

// The runtime and the checking services a whole boolean needs, around each test.
template <class Case>
class WholeBoolean : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }
  KvFakeSystemServices services_;
};

class SheetBooleanRun : public WholeBoolean<RunCase> {};

// The boolean from its input checks to its output validation gives each sheet mode's result.
TEST_P(SheetBooleanRun, GivesTheAreaOfTheOperation) {
  const RunCase& c = GetParam();
  KvMdBooleanSettings settings;
  settings.setMode(c.mode).setOperation(c.operation).setNonRegularized(c.nonRegularized);
  KvMdBoolean boolean(settings);
  boolean.setInputBody(0, c.first().release(), true);
  boolean.setInputBody(1, c.second().release(), true);
  ASSERT_EQ(int32_t(boolean.run()), 0);
  std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
  ASSERT_NE(result, nullptr);
  EXPECT_NEAR(kvmdtest::bodyArea(*result), c.area, 1e-9 * (c.area > 0 ? c.area : 1));
  const KvArray<KvMdEdge*> wires = result->collectFreeEdges();
  const KvArray<KvMdVertex*> points = result->collectFreeVertices();
  EXPECT_EQ(wires.length(), c.freeEdges);
  EXPECT_EQ(points.length(), c.freeVertices);
  // What stands alone names nothing the clean-up deleted.
  for (const KvMdEdge* wire : wires)
    for (const KvMdVertex* end : {wire->start, wire->end}) {
      ASSERT_NE(end, nullptr);
      EXPECT_EQ(end->incidentEdges, KvArray<KvMdEdge*>{const_cast<KvMdEdge*>(wire)});
    }
  for (const KvMdVertex* point : points)
    EXPECT_TRUE(point->hasNoEdges());
  if (c.freeEdges + c.freeVertices == 0 && c.area > 0 && c.mode != kMdBooleanOnSheetAndSolid)
    EXPECT_EQ(sheetFindings(*result), "");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SheetBooleanRun,
    ::testing::Values(
        RunCase{"CombineUnion", kMdBooleanOnRegions, 0, false, firstSquare, plainSecondSquare,
                1.75, 0, 0},
        RunCase{"CombineSubtraction", kMdBooleanOnRegions, 1, false, firstSquare,
                plainSecondSquare, 0.75, 0, 0},
        RunCase{"CombineIntersection", kMdBooleanOnRegions, 2, false, firstSquare,
                plainSecondSquare, 0.25, 0, 0},
        RunCase{"AssembleUnion", kMdBooleanOnSheets, 0, false, firstSquare, plainSecondSquare,
                1.75, 0, 0},
        RunCase{"AssembleSubtraction", kMdBooleanOnSheets, 1, false, firstSquare,
                plainSecondSquare, 0.75, 0, 0},
        RunCase{"AssembleIntersection", kMdBooleanOnSheets, 2, false, firstSquare,
                plainSecondSquare, 0.25, 0, 0},
        RunCase{"CombineUnionOfEqualSquares", kMdBooleanOnRegions, 0, false, firstSquare,
                firstSquare, 1.0, 0, 0},
        RunCase{"CombineUnionWithASquareInside", kMdBooleanOnRegions, 0, false, bigSquare,
                innerSquare, 4.0, 0, 0},
        RunCase{"CombineSubtractionOfEqualSquares", kMdBooleanOnRegions, 1, false, firstSquare,
                firstSquare, 0.0, 0, 0},
        RunCase{"CombineSubtractionWithASquareInside", kMdBooleanOnRegions, 1, false, bigSquare,
                innerSquare, 3.0, 0, 0},
        RunCase{"CombineIntersectionOfEqualSquares", kMdBooleanOnRegions, 2, false, firstSquare,
                firstSquare, 1.0, 0, 0},
        RunCase{"CombineIntersectionWithASquareInside", kMdBooleanOnRegions, 2, false, bigSquare,
                innerSquare, 1.0, 0, 0},
        RunCase{"AssembleUnionOfEqualSquares", kMdBooleanOnSheets, 0, false, firstSquare,
                firstSquare, 1.0, 0, 0},
        RunCase{"AssembleUnionWithASquareInside", kMdBooleanOnSheets, 0, false, bigSquare,
                innerSquare, 4.0, 0, 0},
        RunCase{"AssembleSubtractionOfEqualSquares", kMdBooleanOnSheets, 1, false, firstSquare,
                firstSquare, 0.0, 0, 0},
        RunCase{"AssembleSubtractionWithASquareInside", kMdBooleanOnSheets, 1, false, bigSquare,
                innerSquare, 3.0, 0, 0},
        RunCase{"AssembleIntersectionOfEqualSquares", kMdBooleanOnSheets, 2, false, firstSquare,
                firstSquare, 1.0, 0, 0},
        RunCase{"AssembleIntersectionWithASquareInside", kMdBooleanOnSheets, 2, false, bigSquare,
                innerSquare, 1.0, 0, 0},
        RunCase{"CombineUnionAcrossACurve", kMdBooleanOnRegions, 0, false, squareAcrossTheCylinder,
                halfCylinder, 4 + std::numbers::pi / 2, 0, 0},
        RunCase{"CombineUnionWithTwoFaces", kMdBooleanOnRegions, 0, false, firstSquare,
                twoFaceSecondSquare, 1.75, 0, 0},
        RunCase{"CombineSubtractionWithTwoFaces", kMdBooleanOnRegions, 1, false, firstSquare,
                twoFaceSecondSquare, 0.75, 0, 0},
        RunCase{"CombineIntersectionWithTwoFaces", kMdBooleanOnRegions, 2, false, firstSquare,
                twoFaceSecondSquare, 0.25, 0, 0},
        RunCase{"AssembleUnionAcrossACurve", kMdBooleanOnSheets, 0, false, squareAcrossTheCylinder,
                halfCylinder, 4 + std::numbers::pi / 2, 0, 0},
        RunCase{"AssembleUnionWithTwoFaces", kMdBooleanOnSheets, 0, false, firstSquare,
                twoFaceSecondSquare, 1.75, 0, 0},
        RunCase{"AssembleSubtractionWithTwoFaces", kMdBooleanOnSheets, 1, false, firstSquare,
                twoFaceSecondSquare, 0.75, 0, 0},
        RunCase{"AssembleIntersectionWithTwoFaces", kMdBooleanOnSheets, 2, false, firstSquare,
                twoFaceSecondSquare, 0.25, 0, 0},
        RunCase{"AssembleTouchingIntersectionKeepsTheWire", kMdBooleanOnSheets, 2, true,
                firstSquare, touchingSquare, 0.0, 1, 0},
        RunCase{"SheetSolidIntersection", kMdBooleanOnSheetAndSolid, 2, false, crossingSheet,
                unitBox, 0.5, 0, 0},
        RunCase{"SheetSolidSubtraction", kMdBooleanOnSheetAndSolid, 1, false, crossingSheet,
                unitBox, 0.5, 0, 0},
        RunCase{"SheetSolidUnion", kMdBooleanOnSheetAndSolid, 0, false, crossingSheet, unitBox,
                7.0, 0, 0},
        RunCase{"SheetSolidTouchAlongALineKeepsTheWire", kMdBooleanOnSheetAndSolid, 2, true,
                sheetOnTop, unitBox, 0.0, 1, 0},
        RunCase{"SheetSolidTouchAtACornerKeepsThePoint", kMdBooleanOnSheetAndSolid, 2, true,
                sheetAtCorner, unitBox, 0.0, 0, 1},
        RunCase{"SheetSolidKeptFaceAtACornerKeepsNoPoint", kMdBooleanOnSheetAndSolid, 2, true,
                triangleFromTheCorner, unitBox, 0.15 * std::numbers::sqrt2 / 2, 0, 0}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });


// A sheet stage that fails gives the code of its mode: the combination of mode 1 and the
// assembly of mode 2 19, the union of a sheet and a solid 24, its other operations 15.
struct StageFailureCase {
  const char* name;
  int32_t mode;
  int32_t operation;
  KvMdBooleanImpl::Stage stage;
  std::unique_ptr<KvMdBody> (*first)();
  std::unique_ptr<KvMdBody> (*second)();
  int32_t code;
};

struct FailingSheetStage {
  KvMdBooleanImpl::Stage stage;
  bool reached = false;
  static void call(void* context, KvMdBooleanImpl::Stage stage) {
    auto* probe = static_cast<FailingSheetStage*>(context);
    if (stage != probe->stage) return;
    probe->reached = true;
    throw KvError(eGeneralModelingFailure, "sheet stage fails");
  }
};

class SheetStageFailure : public WholeBoolean<StageFailureCase> {};

TEST_P(SheetStageFailure, GivesTheCodeOfTheMode) {
  const StageFailureCase& c = GetParam();
  KvMdBooleanSettings settings;
  settings.setMode(c.mode).setOperation(c.operation);
  KvMdBooleanImpl impl(settings);
  impl.setInputBody(0, c.first().release(), true);
  impl.setInputBody(1, c.second().release(), true);
  FailingSheetStage probe{c.stage};
  impl.setStageProbe(&FailingSheetStage::call, &probe);
  EXPECT_EQ(impl.runByMode(false), c.code);
  EXPECT_TRUE(probe.reached);
  EXPECT_EQ(impl.takeResultBody(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SheetStageFailure,
    ::testing::Values(
        StageFailureCase{"Combine", kMdBooleanOnRegions, 2, KvMdBooleanImpl::Stage::kCombineSheets,
                         firstSquare, plainSecondSquare, 19},
        StageFailureCase{"Assemble", kMdBooleanOnSheets, 0, KvMdBooleanImpl::Stage::kAssemble,
                         firstSquare, plainSecondSquare, 19},
        StageFailureCase{"SheetSolidUnion", kMdBooleanOnSheetAndSolid, 0,
                         KvMdBooleanImpl::Stage::kAssemble, crossingSheet, unitBox, 24},
        StageFailureCase{"SheetSolidSubtraction", kMdBooleanOnSheetAndSolid, 1,
                         KvMdBooleanImpl::Stage::kAssemble, crossingSheet, unitBox, 15},
        StageFailureCase{"SheetSolidIntersection", kMdBooleanOnSheetAndSolid, 2,
                         KvMdBooleanImpl::Stage::kAssemble, crossingSheet, unitBox, 15}),
    [](const ::testing::TestParamInfo<StageFailureCase>& info) {
      return std::string(info.param.name);
    });

// --- attributes through the whole boolean ---

struct RunTagCase {
  const char* name;
  int32_t mode;
  int32_t operation;
  // Each result face's tags, faces in order of their smallest x then y of their inner point.
  std::vector<std::vector<int32_t>> labels;
};

class SheetRunAttributes : public TaggedSheets<RunTagCase> {};

// Every face of input i tagged 10 * (i + 1) before the run: both sheet modes bring the tags of
// body 1 to the result, on its own faces and on body 0's faces that coincide with its faces.
TEST_P(SheetRunAttributes, BringBothInputsTagsToTheResult) {
  const RunTagCase& c = GetParam();
  kvmdInstallCheckingServices();
  std::unique_ptr<KvMdBody> inputs[2] = {firstSquare(), secondSquare()};
  for (int32_t i = 0; i < 2; ++i)
    for (KvMdFace* face : inputs[i]->collectFaces())
      face->attribs.add(SheetTagAttrib::make(10 * (i + 1)));
  KvMdBooleanSettings settings;
  settings.setMode(c.mode).setOperation(c.operation);
  KvMdBoolean boolean(settings);
  boolean.setInputBody(0, inputs[0].release(), true);
  boolean.setInputBody(1, inputs[1].release(), true);
  ASSERT_EQ(int32_t(boolean.run()), 0);
  std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
  ASSERT_NE(result, nullptr);
  std::vector<std::pair<std::pair<double, double>, std::vector<int32_t>>> faces;
  for (KvMdFace* face : result->collectFaces()) {
    KvGePoint3d inner;
    ASSERT_TRUE(face->generateInnerPoint(inner));
    std::vector<int32_t> labels = labelsOf(face);
    std::sort(labels.begin(), labels.end());
    faces.push_back({{inner.x, inner.y}, labels});
  }
  std::sort(faces.begin(), faces.end());
  std::vector<std::vector<int32_t>> labels;
  for (const auto& face : faces)
    labels.push_back(face.second);
  EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SheetRunAttributes,
    ::testing::Values(RunTagCase{"CombineUnion", kMdBooleanOnRegions, 0, {{10}, {10, 20}, {20}}},
                      RunTagCase{"AssembleUnion", kMdBooleanOnSheets, 0, {{10}, {10, 20}, {20}}},
                      RunTagCase{"CombineIntersection", kMdBooleanOnRegions, 2, {{10, 20}}},
                      RunTagCase{"AssembleIntersection", kMdBooleanOnSheets, 2, {{10, 20}}},
                      RunTagCase{"CombineSubtraction", kMdBooleanOnRegions, 1, {{10}}},
                      RunTagCase{"AssembleSubtraction", kMdBooleanOnSheets, 1, {{10}}}),
    [](const ::testing::TestParamInfo<RunTagCase>& info) { return std::string(info.param.name); });

class SheetRunVertexAttributes : public TaggedSheets<int32_t> {};

// Every vertex of input i tagged 10 * (i + 1) before the run; the vertices where the sheets'
// boundaries cross are new and carry nothing. Where a corner of one sheet lies on the other's
// boundary the two become one vertex with the corner's tag, in either sheet mode.
TEST_P(SheetRunVertexAttributes, KeepTheTagsOfTheCornersTheyWere) {
  kvmdInstallCheckingServices();
  std::unique_ptr<KvMdBody> inputs[2] = {firstSquare(), secondSquare()};
  for (int32_t i = 0; i < 2; ++i)
    for (KvMdVertex* vertex : inputs[i]->collectVertices())
      vertex->attribs.add(SheetTagAttrib::make(10 * (i + 1)));
  KvMdBooleanSettings settings;
  settings.setMode(GetParam()).setOperation(0);
  KvMdBoolean boolean(settings);
  boolean.setInputBody(0, inputs[0].release(), true);
  boolean.setInputBody(1, inputs[1].release(), true);
  ASSERT_EQ(int32_t(boolean.run()), 0);
  std::unique_ptr<KvMdBody> result(boolean.takeResultBody());
  ASSERT_NE(result, nullptr);
  std::map<std::pair<double, double>, std::vector<int32_t>> found;
  for (const KvMdVertex* vertex : result->collectVertices()) {
    std::vector<int32_t>& labels = found[{vertex->point.x, vertex->point.y}];
    for (const KvMdAttribPtr& attrib : vertex->attribs)
      if (const KvSmartPtr<SheetTagAttrib> tag = SheetTagAttrib::query(attrib.get()))
        labels.push_back(tag->label);
  }
  const std::map<std::pair<double, double>, std::vector<int32_t>> expected{
      {{0, 0}, {10}},      {{1, 0}, {10}},     {{0, 1}, {10}},       {{1, 1}, {10}},
      {{0.5, 0.5}, {20}},  {{1.5, 0.5}, {20}}, {{1.5, 1.5}, {20}},   {{0.5, 1.5}, {20}},
      {{1, 0.5}, {}},      {{0.5, 1}, {}}};
  EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(BothSheetModes, SheetRunVertexAttributes,
                         ::testing::Values(kMdBooleanOnRegions, kMdBooleanOnSheets));

}  // namespace
}  // namespace kvmdcombinesheetstest
