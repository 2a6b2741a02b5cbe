#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdSplitPairFixture.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace kvmdcomponentclassificationtest {
namespace {

using kvmdsplitpair::Segment;
using kvmdsplitpair::SplitPair;
using kvmdtest::boxPolygonFaces;
using kvmdtest::PolygonFace;

std::vector<bool> flagsOf(const KvMdBooleanBodyModifier& modifier) {
  std::vector<bool> flags;
  for (const KvMdFaceComponent& record : modifier.m_shellComponents)
    flags.push_back(record.state != 0);
  return flags;
}

std::vector<PolygonFace> box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return boxPolygonFaces(KvGePoint3d(x0, y0, z0), KvGePoint3d(x1, y1, z1));
}

// The code a stage raised (that of the error a message wraps) and its message's first line.
std::pair<int32_t, std::string> errorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const KvError& e) {
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    const std::string full(e.fullText().toAnsi());
    return {code, full.substr(0, full.find('\n'))};
  }
  return {0, ""};
}

TEST(KvMdComponentClassification, ComponentsAreInsideOutsideOrAgreeWithTheirCoincidentFace) {
  struct PairCase {
    const char* name;
    std::vector<PolygonFace> faces[2];
    bool overlaps;
    // Per body, the flag of each component in component order.
    std::vector<bool> flags[2];
  };
  const std::vector<PairCase> cases = {
      // The corner of each split box lies in the other box; the rest of it outside.
      {"corner cut",
       {kvmdsplitpair::cornerSplitBoxFaces(false), kvmdsplitpair::cornerSplitBoxFaces(true)},
       false,
       {{false, true}, {false, true}}},
      // Every face coincides with one pointing the same way.
      {"equal boxes",
       {box(0, 0, 0, 1, 1, 1), box(0, 0, 0, 1, 1, 1)},
       true,
       {std::vector<bool>(6, true), std::vector<bool>(6, true)}},
      // The shared face's normals oppose; the rest of each box is outside the other. The first
      // box's first face is its x = 0 side, the second's its shared x = 1 side.
      {"touching face to face",
       {box(0, 0, 0, 1, 1, 1), box(1, 0, 0, 2, 1, 1)},
       true,
       {{false, false}, {false, false}}},
      {"disjoint", {box(0, 0, 0, 1, 1, 1), box(3, 0, 0, 4, 1, 1)}, false, {{false}, {false}}},
      {"nested", {box(0, 0, 0, 3, 3, 3), box(1, 1, 1, 2, 2, 2)}, false, {{false}, {true}}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    SplitPair pair(c.faces[0], c.faces[1], kvmdsplitpair::solidSettings(), c.overlaps);
    pair.findComponents();
    for (int b = 0; b < 2; ++b)
      EXPECT_EQ(flagsOf(pair.modifier(b)), c.flags[b]) << "body " << b;
  }
}

TEST(KvMdComponentClassification, AReversedFaceIsJudgedByItsOwnOutwardNormal) {
  // The first box's x = 1 side lies on a plane whose normal points along -x, the face turned
  // over to point out of its box. Against the touching box the plane's normal agrees with that
  // of the coincident face, the outward normals do not; against an equal box the reverse.
  struct ReversedCase {
    const char* name;
    std::vector<PolygonFace> other;
    bool sameWay;
  };
  const std::vector<ReversedCase> cases = {
      {"touching", box(1, 0, 0, 2, 1, 1), false},
      {"equal", box(0, 0, 0, 1, 1, 1), true},
  };
  for (const ReversedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PolygonFace> first = box(0, 0, 0, 1, 1, 1);
    first[1].reversed = true;
    SplitPair pair(first, c.other, kvmdsplitpair::solidSettings(), true);
    ASSERT_TRUE(pair.body(0).collectFaces()[1]->reversed);
    pair.modifier(0).findShellComponents();
    for (const KvMdFaceComponent& record : pair.modifier(0).m_shellComponents)
      if (record.faces[0] == pair.body(0).collectFaces()[1]) {
        EXPECT_NE(record.partner, nullptr);
        EXPECT_EQ(record.state != 0, c.sameWay);
      }
  }
}

TEST(KvMdComponentClassification, AComponentThatNoVoteClassifiesIsAnError) {
  // Equal boxes not paired as overlaps: every point inside a face lies on the other body's
  // boundary, so every vote fails.
  SplitPair pair(box(0, 0, 0, 1, 1, 1), box(0, 0, 0, 1, 1, 1), kvmdsplitpair::solidSettings(),
                 false);
  EXPECT_EQ(errorOf([&] { pair.modifier(0).findShellComponents(); }),
            std::make_pair(int32_t(eGeneralModelingFailure),
                           std::string("No vote classifies the shell component")));
  // What was grouped before the failure stays.
  EXPECT_EQ(pair.modifier(0).m_shellComponents.length(), 6);
}

TEST(KvMdComponentClassification, TheVotesStopOnceTheyLeanOneWayAndATieIsOutside) {
  // Of the split box [0, 2]^3, the corner squares on x = 2 and y = 2 and the L on y = 2 form one
  // component: every other edge is taken for a graph curve.
  struct VoteCase {
    const char* name;
    std::vector<PolygonFace> other;
    bool inside;
    // The one-face component that lies inside the other box; -1 when not checked.
    int insideSingle;
  };
  const std::vector<VoteCase> cases = {
      // The first face lies on the other box's boundary (its vote fails), the second inside, the
      // third outside: the votes never settle, and the tie is outside. The square on z = 2
      // alone lies inside that box.
      {"fail, inside, outside", box(1, 1, 1, 2, 3, 3), false, 8},
      // The first face lies inside, the other two outside: the first vote settles it.
      {"inside, then no more votes", box(1.9, 0.5, 0.5, 3, 1.99, 2.5), true, -1},
  };
  const auto faces = kvmdsplitpair::cornerSplitBoxFaces(false);
  const auto plain = kvmdtest::makePolygonBody({faces});
  const std::vector<Segment> joins = {{KvGePoint3d(2, 2, 1), KvGePoint3d(2, 2, 2)},
                                      {KvGePoint3d(1, 2, 1), KvGePoint3d(2, 2, 1)},
                                      {KvGePoint3d(1, 2, 1), KvGePoint3d(1, 2, 2)}};
  std::vector<Segment> stops;
  for (const KvMdEdge* edge : plain->collectEdges()) {
    bool join = false;
    for (const Segment& s : joins)
      join = join || kvmdsplitpair::edgeBetween(*plain, s.a, s.b) == edge;
    if (!join) stops.push_back({edge->start->point, edge->end->point});
  }
  for (const VoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    SplitPair pair(faces, c.other, kvmdsplitpair::solidSettings(), false, &stops);
    pair.modifier(0).findShellComponents();
    const KvArray<KvMdFace*> all = pair.body(0).collectFaces();
    // Faces 4, 6 and 5: the corner square on x = 2, the one on y = 2, the L on y = 2.
    const KvMdFaceComponent* three = nullptr;
    for (const KvMdFaceComponent& record : pair.modifier(0).m_shellComponents)
      if (record.faces.length() == 3) three = &record;
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->faces, (KvArray<KvMdFace*>{all[4], all[6], all[5]}));
    EXPECT_EQ(three->state != 0, c.inside);
    if (c.insideSingle < 0) continue;
    for (const KvMdFaceComponent& record : pair.modifier(0).m_shellComponents)
      if (record.faces.length() == 1)
        EXPECT_EQ(record.state != 0, record.faces[0] == all[c.insideSingle]);
  }
}

// A body of one planar face on z = 0 without loops: no point lies inside it.
std::unique_ptr<KvMdBody> looplessPlaneBody() {
  KvMdTopologyFactory factory;
  KvMdFace* face = factory.createFace(
      new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)), false,
      KvArray<KvMdLoop*>(), false);
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
}

TEST(KvMdComponentClassification, AnOverlapFaceWithoutAnInnerPointIsAnError) {
  kvmdInstallCheckingServices();
  KvMdBooleanImpl boolean{KvMdBooleanSettings()};
  std::unique_ptr<KvMdBody> bodies[2] = {looplessPlaneBody(), looplessPlaneBody()};
  KvMdBooleanBodyModifier modifiers[2] = {KvMdBooleanBodyModifier(nullptr),
                                          KvMdBooleanBodyModifier(nullptr)};
  for (int i = 0; i < 2; ++i)
    modifiers[i].setInput(i, bodies[i].get(), nullptr, &modifiers[1 - i], &boolean);
  KvMdFace* faces[2] = {bodies[0]->collectFaces()[0], bodies[1]->collectFaces()[0]};
  modifiers[0].m_overlapPartners.insert(faces[0]) = faces[1];
  kvmdsplitpair::TraceCapture trace;
  EXPECT_EQ(errorOf([&] { modifiers[0].findShellComponents(); }),
            std::make_pair(int32_t(eGeneralModelingFailure),
                           std::string("Inner params generation failed")));
  ASSERT_EQ(modifiers[0].m_shellComponents.length(), 1);
  EXPECT_EQ(modifiers[0].m_shellComponents[0].partner, faces[1]);
  // The scope the failure leaves is closed.
  EXPECT_EQ(trace.scopes("classComp:overlap"), std::make_pair(1, 1));
}

TEST(KvMdComponentClassification, AFaceWithinTheToleranceOfTheOtherBodyIsTriedAgainWithATightOne) {
  // A square sheet 5e-4 above the top of the unit cube, with a boolean tolerance of 1e-3:
  // every point of it lies within that of the cube's boundary, so only the second search, with
  // the tight tolerance, finds a point to classify: outside.
  kvmdInstallCheckingServices();
  KvMdBooleanSettings settings;
  settings.tolerance = KvGeTolerance{1e-3, 1e-3};
  KvMdBooleanImpl boolean{settings};
  const double z = 1 + 5e-4;
  std::unique_ptr<KvMdBody> bodies[2] = {
      kvmdtest::makePolygonBody({{PolygonFace{KvGeVector3d(0, 0, 1),
                                              {{KvGePoint3d(0.25, 0.25, z), KvGePoint3d(0.75, 0.25, z),
                                                KvGePoint3d(0.75, 0.75, z),
                                                KvGePoint3d(0.25, 0.75, z)}}}}}),
      kvmdtest::makePolygonBody({box(0, 0, 0, 1, 1, 1)})};
  KvMdBooleanBodyModifier modifiers[2] = {KvMdBooleanBodyModifier(nullptr),
                                          KvMdBooleanBodyModifier(nullptr)};
  for (int i = 0; i < 2; ++i)
    modifiers[i].setInput(i, bodies[i].get(), nullptr, &modifiers[1 - i], &boolean);
  EXPECT_EQ(errorOf([&] { modifiers[0].findShellComponents(); }),
            std::make_pair(int32_t(0), std::string()));
  EXPECT_EQ(flagsOf(modifiers[0]), std::vector<bool>{false});
}

TEST(KvMdComponentClassification, PointsOnTheOtherBodysBoundaryAreRejected) {
  // A square sheet on z = 1 over [0, 2]^2 against the unit cube, whose top is on z = 1.
  const auto sheet =
      kvmdtest::makePolygonBody({{PolygonFace{KvGeVector3d(0, 0, 1),
                                              {{KvGePoint3d(0, 0, 1), KvGePoint3d(2, 0, 1),
                                                KvGePoint3d(2, 2, 1), KvGePoint3d(0, 2, 1)}}}}});
  const auto cube = kvmdtest::makePolygonBody({box(0, 0, 0, 1, 1, 1)});
  KvMdFace* face = sheet->collectFaces()[0];
  KvMdRejectPointContext context{cube.get(), face, KvGeTolerance{1e-10, 1e-6}};
  struct PointCase {
    KvGePoint3d point;
    bool accepted;
  };
  const std::vector<PointCase> cases = {
      {KvGePoint3d(0.5, 0.5, 1), false},      {KvGePoint3d(1, 0.5, 1), false},
      {KvGePoint3d(1 + 5e-7, 0.5, 1), false}, {KvGePoint3d(1 + 5e-6, 0.5, 1), true},
      {KvGePoint3d(1.5, 1.5, 1), true},
  };
  for (const PointCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y);
    const KvGePoint2d uv = face->surface->paramOf(c.point, kvgeDefaultTolerance);
    EXPECT_EQ(kvmdRejectPointOnOtherBody(uv, &context), c.accepted);
  }
}

TEST(KvMdComponentClassification, OutsideTheSolidModeASolidAgainstASheetNeedsNoGeometry) {
  // Outside mode 0 the solid's components are outside and the sheet's overlap faces agree,
  // whatever the geometry says; mode 0 always asks the geometry. Touching boxes: by geometry
  // the shared faces oppose and the rest lies outside ([rest, shared] and [shared, rest]).
  // Nested boxes: by geometry the inner one is inside the outer.
  struct ModeCase {
    const char* name;
    std::vector<PolygonFace> faces[2];
    int32_t mode;
    int32_t types[2];
    std::vector<bool> flags[2];
  };
  const std::vector<PolygonFace> left = box(0, 0, 0, 1, 1, 1), right = box(1, 0, 0, 2, 1, 1);
  const std::vector<PolygonFace> outer = box(0, 0, 0, 3, 3, 3), inner = box(1, 1, 1, 2, 2, 2);
  const std::vector<ModeCase> cases = {
      {"touching", {left, right}, 0, {2, 1}, {{false, false}, {false, false}}},
      {"touching", {left, right}, 4, {1, 1}, {{false, false}, {false, false}}},
      {"touching", {left, right}, 4, {2, 1}, {{false, true}, {false, false}}},
      {"touching", {left, right}, 4, {1, 2}, {{false, false}, {true, false}}},
      {"nested", {outer, inner}, 0, {2, 1}, {{false}, {true}}},
      {"nested", {outer, inner}, 4, {2, 1}, {{false}, {false}}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.name << " mode " << c.mode << " types " << c.types[0] << " " << c.types[1]);
    KvMdBooleanSettings settings;
    settings.setMode(c.mode);
    SplitPair pair(c.faces[0], c.faces[1], settings, true);
    for (int b = 0; b < 2; ++b)
      pair.body(b).bodyTypeCache = c.types[b];
    pair.findComponents();
    for (int b = 0; b < 2; ++b)
      EXPECT_EQ(flagsOf(pair.modifier(b)), c.flags[b]) << "body " << b;
  }
}

// The corner-split box [0, 2]^3 without its x = 0 side: an open sheet.
std::vector<PolygonFace> openCornerSplitBox() {
  std::vector<PolygonFace> faces = kvmdsplitpair::cornerSplitBoxFaces(false);
  faces.erase(faces.begin());
  return faces;
}

TEST(KvMdComponentClassification, AnIncompleteSheetVotesAtItsBoundaryEdges) {
  KvMdBooleanSettings settings;
  settings.setAllowIncomplete(true);
  SplitPair pair(openCornerSplitBox(), kvmdsplitpair::cornerSplitBoxFaces(true), settings, false);
  // The solid mode treats both inputs as solids.
  for (int b = 0; b < 2; ++b)
    pair.body(b).bodyTypeCache = 1;
  EXPECT_TRUE(pair.modifier(0).isIncompleteInput());
  EXPECT_FALSE(pair.modifier(1).isIncompleteInput());
  kvmdsplitpair::TraceCapture trace;
  pair.modifier(0).findShellComponents();
  EXPECT_EQ(flagsOf(pair.modifier(0)), (std::vector<bool>{false, true}));
  EXPECT_EQ(trace.scopes("classComp:disjLocal"), std::make_pair(2, 2));
  EXPECT_EQ(trace.scopes("classComp:disjGlobal"), std::make_pair(0, 0));

  // Without the other body's edges along the curves every local vote fails.
  SplitPair alone(openCornerSplitBox(), kvmdsplitpair::cornerSplitBoxFaces(true), settings, false);
  for (int b = 0; b < 2; ++b)
    alone.body(b).bodyTypeCache = 1;
  alone.modifier(1).m_curveEdges = KvMdPtrHashMap(1);
  EXPECT_EQ(errorOf([&] { alone.modifier(0).findShellComponents(); }).first,
            eGeneralModelingFailure);
}

TEST(KvMdComponentClassification, OnlyTheModesThatReadAnInputAsASolidAcceptItIncomplete) {
  struct IncompleteCase {
    bool allow;
    int32_t mode;
    bool open[2];
    bool incomplete[2];
  };
  const std::vector<IncompleteCase> cases = {
      {true, 0, {true, true}, {true, true}},    {true, 0, {true, false}, {true, false}},
      {false, 0, {true, true}, {false, false}}, {true, 4, {true, true}, {false, true}},
      {true, 1, {true, true}, {false, false}},  {true, 2, {true, true}, {false, false}},
      {true, 3, {true, true}, {false, false}},
  };
  for (const IncompleteCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.allow << " mode " << c.mode << " " << c.open[0] << " " << c.open[1]);
    KvMdBooleanSettings settings;
    settings.setAllowIncomplete(c.allow);
    settings.setMode(c.mode);
    std::vector<PolygonFace> faces[2];
    for (int b = 0; b < 2; ++b) {
      faces[b] = box(b, 0, 0, b + 1, 1, 1);
      if (c.open[b]) faces[b].pop_back();
    }
    SplitPair pair(faces[0], faces[1], settings, false);
    for (int b = 0; b < 2; ++b)
      EXPECT_EQ(pair.modifier(b).isIncompleteInput(), c.incomplete[b]) << "body " << b;
  }
}

}  // namespace
}  // namespace kvmdcomponentclassificationtest
