#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdSplitPairFixture.h"
#include "KvMdTopology.h"

namespace kvmdcomponentselectiontest {
namespace {

using kvmdsplitpair::SplitPair;
using kvmdtest::PolygonFace;

std::vector<PolygonFace> selectionBox(double x0, double y0, double z0, double x1, double y1,
                                      double z1) {
  return kvmdtest::boxPolygonFaces(KvGePoint3d(x0, y0, z0), KvGePoint3d(x1, y1, z1));
}

struct SelectionFixture {
  const char* name;
  std::vector<PolygonFace> faces[2];
  bool overlaps;
};

std::vector<SelectionFixture> selectionFixtures() {
  return {
      {"corner cut",
       {kvmdsplitpair::cornerSplitBoxFaces(false), kvmdsplitpair::cornerSplitBoxFaces(true)},
       false},
      {"equal", {selectionBox(0, 0, 0, 1, 1, 1), selectionBox(0, 0, 0, 1, 1, 1)}, true},
      {"touching", {selectionBox(0, 0, 0, 1, 1, 1), selectionBox(1, 0, 0, 2, 1, 1)}, true},
      {"disjoint", {selectionBox(0, 0, 0, 1, 1, 1), selectionBox(3, 0, 0, 4, 1, 1)}, false},
      {"nested", {selectionBox(0, 0, 0, 3, 3, 3), selectionBox(1, 1, 1, 2, 2, 2)}, false},
  };
}

// The outward normal at the face's centre.
KvGeVector3d outwardNormal(KvMdFace* face) {
  const KvGePoint2d uv =
      face->surface->paramOf(kvmdsplitpair::faceCentre(face), kvgeDefaultTolerance);
  KvGePoint3d at;
  KvGeVector3d normal;
  kvmdFaceNormalAt(face, uv, 1, at, normal);
  return normal;
}

// Whether a face goes into the result of a boolean of two solids, from the geometry alone:
// a face apart from the other body by where its centre lies against the other body's box, a
// coincident face by how the two outward normals relate.
struct KeepRule {
  bool keepInside[2];
  // For body 0's coincident faces (body 1's never go in).
  bool keepSameWay;
};

bool keptByRule(const KeepRule& rule, int b, KvMdFace* face, KvMdBooleanBodyModifier& m,
                const KvGeExtents3d& otherBox) {
  if (auto* coincident = m.m_overlapPartners.lookupAs<KvMdFace>(face)) {
    if (b == 1) return false;
    const bool sameWay = outwardNormal(face).dotProduct(outwardNormal(coincident)) > 0;
    return sameWay == rule.keepSameWay;
  }
  const bool inside = kvmdsplitpair::strictlyInsideBox(kvmdsplitpair::faceCentre(face),
                                                       otherBox.minPoint, otherBox.maxPoint);
  return inside == rule.keepInside[b];
}

TEST(KvMdComponentSelection, EachOperationKeepsTheComponentsItAsksFor) {
  struct OperationCase {
    int32_t operation;
    KeepRule rule;
  };
  // Union: what lies outside the other body, coincident faces pointing the same way once.
  // Subtraction: of body 0 what is outside, coincident faces pointing opposite ways; of body 1
  // what is inside, turned over. Intersection: what is inside, coincident faces pointing the
  // same way once.
  const std::vector<OperationCase> operations = {
      {0, {{false, false}, true}},
      {1, {{false, true}, false}},
      {2, {{true, true}, true}},
  };
  for (const SelectionFixture& fixture : selectionFixtures())
    for (const OperationCase& c : operations) {
      SCOPED_TRACE(testing::Message() << fixture.name << " operation " << c.operation);
      SplitPair pair(fixture.faces[0], fixture.faces[1], kvmdsplitpair::solidSettings(),
                     fixture.overlaps);
      const double volume1 = kvmdtest::bodyVolume(pair.body(1));
      const KvGeExtents3d boxes[2] = {pair.body(0).getExtents(), pair.body(1).getExtents()};
      pair.findComponents();
      // Judged before the subtraction turns body 1 over.
      std::set<const KvMdFace*> keptFaces[2];
      for (int b = 0; b < 2; ++b)
        for (KvMdFace* face : pair.modifier(b).m_faces)
          if (keptByRule(c.rule, b, face, pair.modifier(b), boxes[1 - b]))
            keptFaces[b].insert(face);
      pair.select(c.operation);
      for (int b = 0; b < 2; ++b) {
        KvMdBooleanBodyModifier& m = pair.modifier(b);
        const std::set<const KvMdFace*>& kept = keptFaces[b];
        for (KvMdFace* face : m.m_faces)
          EXPECT_EQ(m.m_keptFaces.valueOr(face), kept.count(face) == 1)
              << "body " << b << " face " << face->index;
        for (const KvMdFaceComponent& record : m.m_shellComponents)
          for (const KvMdFace* face : record.faces)
            EXPECT_EQ(record.state != 0, kept.count(face) == 1);
        // Edges: body 0 keeps what a kept face uses, body 1 only what all its faces keep;
        // the transition edges are those between a kept and a dropped face.
        std::set<const KvMdEdge*> transitions;
        for (KvMdEdge* edge : m.m_edges) {
          int keptFaces = 0, faces = 0;
          for (const KvMdFace* face : edge->collectFaces()) {
            ++faces;
            keptFaces += int(kept.count(face));
          }
          const bool expected = b == 0 ? keptFaces > 0 : keptFaces == faces;
          EXPECT_EQ(m.m_keptEdges.valueOr(edge), expected)
              << "body " << b << " edge " << edge->index;
          if (keptFaces == 1 && faces == 2) transitions.insert(edge);
        }
        EXPECT_EQ(std::set<const KvMdEdge*>(m.m_transitionEdges.begin(), m.m_transitionEdges.end()),
                  transitions);
        EXPECT_EQ(m.m_transitionEdges.length(), int32_t(transitions.size()));
        for (const KvMdEdge* edge : m.m_transitionEdges)
          EXPECT_TRUE(pair.onCurve(b, edge) || fixture.overlaps);
      }
      // The subtracted body is turned inside out, and so are its outer-shell marks.
      const double sign = c.operation == 1 ? -1.0 : 1.0;
      EXPECT_NEAR(kvmdtest::bodyVolume(pair.body(1)), sign * volume1, 1e-9);
      EXPECT_EQ(pair.modifier(1).m_connectedShells[0].state != 0, c.operation != 1);
      EXPECT_TRUE(pair.modifier(0).m_connectedShells[0].state);
    }
}

TEST(KvMdComponentSelection, TheKeptFacesOfBothBodiesBoundTheResult) {
  // The faces the two bodies keep, the subtracted body turned over, close up into the result's
  // boundary: its volume (by the divergence theorem over those faces) and area.
  struct ResultCase {
    const char* fixture;
    int32_t operation;
    double volume;
    double area;
  };
  const std::vector<ResultCase> cases = {
      {"corner cut", 0, 15, 42},  {"corner cut", 2, 1, 6},  {"corner cut", 1, 7, 24},
      {"nested", 1, 26, 60},      {"nested", 0, 27, 54},    {"nested", 2, 1, 6},
      {"disjoint", 0, 2, 12},     {"disjoint", 2, 0, 0},    {"disjoint", 1, 1, 6},
      {"touching", 2, 0, 0},      {"touching", 0, 2, 10},   {"touching", 1, 1, 6},
      {"equal", 0, 1, 6},         {"equal", 2, 1, 6},       {"equal", 1, 0, 0},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " operation " << c.operation);
    for (const SelectionFixture& fixture : selectionFixtures()) {
      if (std::string(fixture.name) != c.fixture) continue;
      SplitPair pair(fixture.faces[0], fixture.faces[1], kvmdsplitpair::solidSettings(),
                     fixture.overlaps);
      pair.findComponents();
      pair.select(c.operation);
      double flux = 0.0, area = 0.0;
      for (int b = 0; b < 2; ++b)
        for (const KvMdFace* face : pair.modifier(b).m_faces)
          if (pair.modifier(b).m_keptFaces.valueOr(face)) {
            const kvmdtest::FaceMeasure measure = kvmdtest::measureFace(*face);
            flux += measure.fluxOfPosition;
            area += measure.area;
          }
      EXPECT_NEAR(flux / 3.0, c.volume, 1e-9 * (1 + c.volume));
      EXPECT_NEAR(area, c.area, 1e-9 * (1 + c.area));
    }
  }
}

TEST(KvMdComponentSelection, EverySubtractionFilterTurnsTheSubtractedBodyOver) {
  SplitPair pair(selectionBox(0, 0, 0, 3, 3, 3), selectionBox(1, 1, 1, 2, 2, 2),
                 kvmdsplitpair::solidSettings(), false);
  pair.findComponents();
  const double volumes[2] = {kvmdtest::bodyVolume(pair.body(0)),
                             kvmdtest::bodyVolume(pair.body(1))};
  for (int call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    pair.modifier(1).filterShellComponents(1);
    EXPECT_NEAR(kvmdtest::bodyVolume(pair.body(1)), (call % 2 ? -1 : 1) * volumes[1], 1e-9);
    EXPECT_NEAR(kvmdtest::bodyVolume(pair.body(0)), volumes[0], 1e-9);
  }
}

TEST(KvMdComponentSelection, ASubtractedBodyThatCannotBeTurnedOverFailsTheFilter) {
  // A reversal that reports failure has left the body as it was: kept as it is, the subtracted
  // body would come back as material.
  struct RestoreReverseStep {
    KvMdBodyProcessorStep previous = kvmdSetBodyProcessorStep(
        KvMdBodyProcessorSettings::reverseBody,
        [](KvMdBodyProcessor&) -> KvResult { return eGeneralModelingFailure; });
    ~RestoreReverseStep() {
      kvmdSetBodyProcessorStep(KvMdBodyProcessorSettings::reverseBody, previous);
    }
  };
  SplitPair pair(selectionBox(0, 0, 0, 3, 3, 3), selectionBox(1, 1, 1, 2, 2, 2),
                 kvmdsplitpair::solidSettings(), false);
  pair.findComponents();
  RestoreReverseStep failing;
  pair.modifier(0).filterShellComponents(1);
  EXPECT_THROW(pair.modifier(1).filterShellComponents(1), KvError);
}

TEST(KvMdComponentSelection, AnOpenSideOfAnIncompleteSecondInputStays) {
  // The second input is the corner-split box [1, 3]^3 without its x = 3 side. Its open edges
  // lie on no intersection curve: they stay though their faces go, and are no transition.
  KvMdBooleanSettings settings;
  settings.setAllowIncomplete(true);
  std::vector<PolygonFace> open = kvmdsplitpair::cornerSplitBoxFaces(true);
  open.erase(open.begin());
  SplitPair pair(kvmdsplitpair::cornerSplitBoxFaces(false), open, settings, false);
  for (int b = 0; b < 2; ++b)
    pair.body(b).bodyTypeCache = 1;
  ASSERT_TRUE(pair.modifier(1).isIncompleteInput());
  pair.findComponents();
  KvMdBooleanBodyModifier& m = pair.modifier(1);
  const KvArray<KvMdEdge*> lamina = pair.body(1).getLaminaEdges();
  ASSERT_EQ(lamina.length(), 4);
  // An edge the classification has listed without a curve counts as one on a curve: it goes.
  m.m_edgeCurves.insert(lamina[0]) = nullptr;
  pair.select(2);
  for (const KvMdEdge* edge : lamina) {
    EXPECT_FALSE(m.m_keptFaces.valueOr(edge->collectFaces()[0]));
    EXPECT_EQ(m.m_keptEdges.valueOr(edge), edge != lamina[0]);
    EXPECT_FALSE(m.m_transitionEdges.contains(const_cast<KvMdEdge*>(edge)));
  }
  // The corner in body 0 is kept, its cut edges are body 1's transitions.
  int keptFaces = 0;
  for (const auto& entry : m.m_keptFaces)
    keptFaces += int(entry.value);
  EXPECT_EQ(keptFaces, 3);
  EXPECT_EQ(m.m_transitionEdges.length(), 6);
}

TEST(KvMdComponentSelection, ASheetAgainstASolidKeepsWhatTheOperationSelects) {
  // One input a sheet, the other a solid, in a mode other than 0. Nothing of the solid goes in;
  // of the sheet, subtraction keeps what is outside the solid and drops the coincident faces,
  // intersection keeps what is inside and the coincident faces of a first input only, union
  // what is outside and the coincident faces of a first input only.
  struct SheetCase {
    const char* name;
    // The sheet's faces, then the solid's.
    std::vector<PolygonFace> faces[2];
    bool overlaps;
    int32_t operation;
    int keptFaces;
    // Which input the sheet is.
    int sheetBody = 0;
  };
  const std::vector<PolygonFace> small = selectionBox(1, 1, 1, 2, 2, 2);
  const std::vector<PolygonFace> big = selectionBox(0, 0, 0, 3, 3, 3);
  const std::vector<PolygonFace> left = selectionBox(0, 0, 0, 1, 1, 1);
  const std::vector<PolygonFace> right = selectionBox(1, 0, 0, 2, 1, 1);
  const std::vector<SheetCase> cases = {
      {"inside, subtraction", {small, big}, false, 1, 0},
      {"inside, intersection", {small, big}, false, 2, 6},
      {"inside, union", {small, big}, false, 0, 0},
      {"touching, subtraction", {left, right}, true, 1, 5},
      {"touching, intersection", {left, right}, true, 2, 1},
      {"touching, union", {left, right}, true, 0, 6},
      {"second inside, subtraction", {small, big}, false, 1, 0, 1},
      {"second inside, intersection", {small, big}, false, 2, 6, 1},
      {"second inside, union", {small, big}, false, 0, 0, 1},
      {"second touching, subtraction", {left, right}, true, 1, 5, 1},
      {"second touching, intersection", {left, right}, true, 2, 0, 1},
      {"second touching, union", {left, right}, true, 0, 5, 1},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    KvMdBooleanSettings settings;
    settings.setMode(4);
    const int sheet = c.sheetBody;
    const int solid = 1 - sheet;
    SplitPair pair(c.faces[sheet], c.faces[solid], settings, c.overlaps);
    pair.body(sheet).bodyTypeCache = 2;
    pair.body(solid).bodyTypeCache = 1;
    pair.findComponents();
    pair.select(c.operation);
    int kept[2] = {0, 0};
    for (int b = 0; b < 2; ++b)
      for (const auto& entry : pair.modifier(b).m_keptFaces)
        kept[b] += int(entry.value);
    EXPECT_EQ(kept[sheet], c.keptFaces);
    EXPECT_EQ(kept[solid], 0);
  }
}

TEST(KvMdComponentSelection, BothStagesAreTraced) {
  SplitPair pair(selectionBox(0, 0, 0, 1, 1, 1), selectionBox(3, 0, 0, 4, 1, 1),
                 kvmdsplitpair::solidSettings(), false);
  pair.findComponents();
  kvmdsplitpair::TraceCapture trace;
  pair.select(0);
  EXPECT_EQ(trace.scopes("filterShellComponents"), std::make_pair(2, 2));
  EXPECT_EQ(trace.scopes("prepareTransitionCoedges"), std::make_pair(2, 2));
}

}  // namespace
}  // namespace kvmdcomponentselectiontest
