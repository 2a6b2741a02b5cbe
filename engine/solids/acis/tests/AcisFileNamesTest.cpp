// Persistent names of faces and edges: made, looked up from paths, and carried to a new read.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AcisEdgeCurve.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvAcisFixtures.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvResult.h"

namespace acisfilenamestest {

using ACIS::ENTITY;
using ACIS::File;
using ACIS::RecordClass;
using ACIS::TableRecord;

constexpr const char* kPersubent = "persubent-acadsolidhistory-attrib";

// Hangs a name attribute (1, u, w) on the record, made directly rather than through the
// operation under test.
void hangName(File& file, ENTITY& owner, int32_t u, int32_t w, int32_t first = 1) {
  TableRecord* a = ACIS::makeRecord(file, kPersubent);
  for (size_t i = 0; i < a->schema().fields.size(); ++i)
    if (a->schema().fields[i].kind == ACIS::FieldKind::HistoryEntries)
      a->field(i).more().integers = {first, u, w};
  owner.appendAttrib(a);
  file.renumber();
}

std::unique_ptr<File> box() {
  auto file = std::make_unique<File>();
  EXPECT_TRUE(acistestfiles::read(*file, kvacisfixtures::boxesSat(1)));
  return file;
}

TEST(AcisFileNames, NewNamesFollowTheNamesOfTheDocument) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> present;  // on faces 2, 3, ... in record order
    std::vector<int32_t> start;
    std::pair<int32_t, int32_t> made;
  } cases[] = {
      {"first name", {}, {}, {1, 0}},
      {"after one name", {{3, 20}}, {3, 20}, {3, 30}},
      {"after two names", {{3, 20}, {2, 90}}, {3, 20}, {3, 100}},
      {"empty list with names", {{3, 20}}, {}, {1, 0}},
      {"past 100", {{4, 100}}, {4, 95}, {5, 10}},
      {"first numbers of 5000 are not followed", {{6000, 50}}, {2, 10}, {2, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> file = box();
    for (size_t k = 0; k < c.present.size(); ++k)
      hangName(*file, *file->entityOfSubentId(1, int32_t(k) + 2), c.present[k].first,
               c.present[k].second);
    ENTITY* face = file->entityOfSubentId(1, 1);
    std::vector<int32_t> list = c.start;
    EXPECT_EQ(file->ensurePersistentName(face, list), eOk);
    std::vector<int32_t> want = c.start;
    want.push_back(c.made.first);
    want.push_back(c.made.second);
    EXPECT_EQ(list, want);
    int32_t u = 0, w = 0;
    ASSERT_TRUE(File::persistentNameOf(*face, u, w));
    EXPECT_EQ(std::make_pair(u, w), c.made);
    // Named again: the pair it has.
    std::vector<int32_t> again;
    EXPECT_EQ(file->ensurePersistentName(face, again), eAlreadyInDb);
    EXPECT_EQ(again, (std::vector<int32_t>{c.made.first, c.made.second}));
    // The name is written as one history entry.
    const std::string text = acistestfiles::write(*file, 700);
    EXPECT_NE(text.find(std::string(" 1 1 ") + std::to_string(c.made.first) + " " +
                        std::to_string(c.made.second) + " #"),
              std::string::npos);
  }
  std::vector<int32_t> list;
  EXPECT_EQ(box()->ensurePersistentName(nullptr, list), eUnknownHandle);
  EXPECT_TRUE(list.empty());
}

TEST(AcisFileNames, AnEdgeOfKind55NamesBothFacesBesideIt) {
  std::unique_ptr<File> file = box();
  ENTITY* edge = file->entityOfSubentId(2, 1);
  std::vector<int32_t> list;
  EXPECT_EQ(file->ensurePersistentNameOfSubentity(edge, 55, 0, list), eUnknownHandle);
  EXPECT_EQ(list, (std::vector<int32_t>{1, 0, 1, 10}));
  list.clear();
  EXPECT_EQ(file->ensurePersistentNameOfSubentity(edge, 55, 0, list), eAlreadyInDb);
  EXPECT_EQ(list, (std::vector<int32_t>{1, 0, 1, 10}));
  int32_t u, w;
  EXPECT_FALSE(File::persistentNameOf(*edge, u, w));
  // Another kind names the record itself.
  list.clear();
  EXPECT_EQ(file->ensurePersistentNameOfSubentity(edge, 54, 0, list), eOk);
  EXPECT_TRUE(File::persistentNameOf(*edge, u, w));
  EXPECT_EQ(file->ensurePersistentNameOfSubentity(file->entityOfSubentId(1, 1), 55, 0, list),
            eUnknownHandle);
  EXPECT_EQ(file->ensurePersistentNameOfSubentity(nullptr, 54, 0, list), eUnknownHandle);
}

// The arc's point at the angle, from its own definition.
KvGePoint3d ellipsePoint(const KvGeEllipArc3d& e, double t) {
  return e.center() + e.majorAxis() * (e.majorRadius() * std::cos(t)) +
         e.minorAxis() * (e.minorRadius() * std::sin(t));
}

TEST(AcisFileNames, EdgeCurvesComeAsArcsOrSegmentsPlaced) {
  const KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(KvGeVector3d(5, 0, 0));
  // An elliptic frustum: a base ellipse of radii 2 and 1 at z = -2 (centred on the origin, height
  // 4), and a top one half that.
  File frustum;
  frustum.buildFrustum(4, 2, 1, 1);
  int checked = 0;
  for (int32_t id = 1; id <= int32_t(frustum.edgeIds().size()); ++id) {
    auto* edge = static_cast<TableRecord*>(frustum.entityOfSubentId(2, id));
    if (ACIS::edgeCurveKind(*edge) != kEllipArc3d) continue;
    std::unique_ptr<KvGeCurve3d> curve;
    ASSERT_EQ(File::curveOfEdgeForKind(edge, shift, curve), eOk);
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->kind(), kEllipArc3d);
    const auto& arc = static_cast<const KvGeEllipArc3d&>(*curve);
    // Major radius first: x runs twice as far as y, on either ellipse.
    EXPECT_NEAR(arc.majorRadius(), 2 * arc.minorRadius(), 1e-9);
    EXPECT_TRUE(std::fabs(arc.majorRadius() - 2) < 1e-9 || std::fabs(arc.majorRadius() - 1) < 1e-9);
    for (double t : {0.0, 0.7, 2.0, 4.0}) {
      const KvGePoint3d p = ellipsePoint(arc, t);
      const double a = arc.majorRadius(), b = arc.minorRadius();
      EXPECT_NEAR((p.x - 5) * (p.x - 5) / (a * a) + p.y * p.y / (b * b), 1.0, 1e-9);
    }
    ++checked;
  }
  EXPECT_EQ(checked, 2);

  File cylinder;
  cylinder.buildFrustum(4, 1, 1, 1);
  auto* circle = static_cast<TableRecord*>(cylinder.entityOfSubentId(2, 1));
  ASSERT_EQ(ACIS::edgeCurveKind(*circle), kCircArc3d);
  std::unique_ptr<KvGeCurve3d> curve;
  ASSERT_EQ(File::curveOfEdgeForKind(circle, shift, curve), eOk);
  ASSERT_EQ(curve->kind(), kCircArc3d);
  const auto& arc = static_cast<const KvGeCircArc3d&>(*curve);
  EXPECT_NEAR(arc.radius(), 1, 1e-12);
  EXPECT_NEAR(arc.center().x, 5, 1e-12);
  // The arc runs where the edge does: its ends at the edge's vertices, shifted.
  KvGePoint3d start;
  ASSERT_TRUE(curve->hasStartPoint(start));
  std::vector<KvGePoint3d> ends;
  ASSERT_TRUE(ACIS::edgeVertexPositions(*circle, 0, ends));
  EXPECT_NEAR(start.distanceTo(ends[0] + KvGeVector3d(5, 0, 0)), 0, 1e-9);

  std::unique_ptr<File> cube = box();
  auto* straight = static_cast<TableRecord*>(cube->entityOfSubentId(2, 1));
  ASSERT_EQ(File::curveOfEdgeForKind(straight, shift, curve), eOk);
  KvGePoint3d a, b;
  ASSERT_TRUE(curve->hasStartPoint(a) && curve->hasEndPoint(b));
  EXPECT_NEAR(a.distanceTo(ACIS::vertexPosition(ACIS::linkOf(straight, ACIS::field::kEdgeStart)) +
                           KvGeVector3d(5, 0, 0)),
              0, 1e-12);
  EXPECT_NEAR(a.distanceTo(b), 1, 1e-12);

  // An edge without curve, and none.
  File bare;
  TableRecord* v1 = ACIS::makeVertexAt(bare, KvGePoint3d(0, 0, 0));
  TableRecord* v2 = ACIS::makeVertexAt(bare, KvGePoint3d(1, 0, 0));
  TableRecord* loose = ACIS::makeEdge(bare, nullptr, v1, v2, false);
  EXPECT_EQ(File::curveOfEdgeForKind(loose, shift, curve), eInvalidStyle);
  EXPECT_FALSE(curve);
  EXPECT_EQ(File::curveOfEdgeForKind(nullptr, shift, curve), eInvalidInput);
  // Kind 55 finds no faces beside an edge without coedge.
  std::vector<int32_t> list;
  EXPECT_EQ(bare.ensurePersistentNameOfSubentity(loose, 55, 0, list), eUnknownHandle);
  EXPECT_TRUE(list.empty());
}

// The two ends of a line segment in either order, against the expected pair.
void expectSegment(const KvGeCurve3d& curve, const KvGePoint3d& p, const KvGePoint3d& q) {
  KvGePoint3d a, b;
  ASSERT_TRUE(curve.hasStartPoint(a) && curve.hasEndPoint(b));
  const bool same = a.distanceTo(p) < 1e-9 && b.distanceTo(q) < 1e-9;
  const bool swapped = a.distanceTo(q) < 1e-9 && b.distanceTo(p) < 1e-9;
  EXPECT_TRUE(same || swapped) << a.x << " " << a.y << " " << a.z << " / " << b.x << " " << b.y
                               << " " << b.z;
}

TEST(AcisFileNames, PathsDesignateCurvesThroughTheirNames) {
  std::unique_ptr<File> cube = box();
  ACIS::TransformData place;
  place.axes[3][0] = 10;
  ASSERT_TRUE(cube->transformFirstBody(place));
  // Faces 1 (z = 0) and 3 (y = 0) share the edge from (0,0,0) to (1,0,0); face 2 is z = 1.
  hangName(*cube, *cube->entityOfSubentId(1, 1), 1, 20);
  hangName(*cube, *cube->entityOfSubentId(1, 2), 1, 40);
  hangName(*cube, *cube->entityOfSubentId(1, 3), 1, 30);
  auto* edge = static_cast<TableRecord*>(cube->entityOfSubentId(2, 1));
  hangName(*cube, *edge, 1, 10);
  const KvGeVector3d t(10, 0, 0);
  const KvGePoint3d from = ACIS::vertexPosition(ACIS::linkOf(edge, ACIS::field::kEdgeStart)) + t;
  const KvGePoint3d to = ACIS::vertexPosition(ACIS::linkOf(edge, ACIS::field::kEdgeEnd)) + t;
  struct Case {
    std::vector<int32_t> path;
    KvResult result;
    bool curve;
    KvGePoint3d p, q;
  } cases[] = {
      {{0, 61, 1, 10}, eOk, true, from, to},
      {{0, 54, 1, 10}, eOk, true, from, to},
      {{0, 56, 1, 10}, eOk, true, from, to},
      {{0, 24, 1, 10}, eOk, true, from, to},
      {{0, 55, 1, 20, 1, 30}, eOk, true, KvGePoint3d(10, 0, 0), KvGePoint3d(11, 0, 0)},
      {{0, 55, 1, 20, 1, 40}, eOk, false, {}, {}},  // opposite faces share no edge
      {{0, 43, 1, 20}, eOk, true, {}, {}},
      {{0, 53, 1, 20}, eOk, true, {}, {}},
      {{0, 58, 1, 10}, eOk, true, from, to},
      {{0, 60, 1, 10}, eOk, true, from, to},
      {{0, 64, 1, 10}, eOk, true, from, to},
      {{0, 62, 1, 10}, eOk, true, from, to},
      {{0, 26, 1, 10}, eOk, true, from, to},
      {{0, 27, 1, 10}, eOk, true, from, to},
      {{0, 65, 1, 20, 1, 30}, eOk, true, KvGePoint3d(10, 0, 0), KvGePoint3d(11, 0, 0)},
      {{0, 65, 1, 20, 1, 40}, eOk, false, {}, {}},
      {{0, 57, 1, 10}, eInvalidInput, false, {}, {}},
      {{0, 30, 1, 10}, eInvalidInput, false, {}, {}},
      {{0, 61, 7, 7}, eInvalidInput, false, {}, {}},
      {{0, 61, 1}, eInvalidInput, false, {}, {}},
      {{0, 55, 1, 20, 1}, eInvalidInput, false, {}, {}},
      // Kind 61 takes whatever the pair names as its edge: a face's name gives none.
      {{0, 61, 1, 20}, eInvalidInput, false, {}, {}},
      // With path[2] 0 the pair at 8 and 9 names the edge; a path too short for it is an error
      // of the caller, raised once a name is met.
      {{0, 25, 0, 0, 0, 0, 0, 0, 1, 10}, eOk, true, from, to},
      {{0, 25, 0, 0, 0, 0, 0, 0, 1, 40}, eOk, false, {}, {}},  // a face's name: no edge
      {{0, 25, 0, 0, 0, 0, 0, 0, 1}, eInvalidIndex, false, {}, {}},
      {{0, 26, 0, 10}, eInvalidIndex, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path[1]);
    SCOPED_TRACE(c.path.size());
    std::unique_ptr<KvGeCurve3d> curve;
    KvResult result = eOk;
    try {
      result = cube->curveOfPersistentPath(c.path, curve);
      EXPECT_NE(result, eInvalidIndex) << "answered, where it is raised";
    } catch (const KvError& e) {
      result = e.resultCode();
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(curve != nullptr, c.curve);
    const bool firstLoopEdge = c.path[1] == 43 || c.path[1] == 53;
    if (curve && !firstLoopEdge) expectSegment(*curve, c.p, c.q);
    if (curve && firstLoopEdge) {
      // The edge of the face's first coedge: a unit segment on z = 0, shifted.
      KvGePoint3d a, b;
      ASSERT_TRUE(curve->hasStartPoint(a) && curve->hasEndPoint(b));
      EXPECT_NEAR(a.z, 0, 1e-12);
      EXPECT_NEAR(b.z, 0, 1e-12);
      EXPECT_NEAR(a.distanceTo(b), 1, 1e-12);
      EXPECT_GE(std::min(a.x, b.x), 10 - 1e-12);
    }
  }
}

TEST(AcisFileNames, RuleAMakesACircleOfAnEllipseAndOtherKindsPassTheEdgesCurveOn) {
  File frustum;
  frustum.buildFrustum(4, 2, 1, 1);
  TableRecord* ellipse = nullptr;
  for (int32_t id = 1; id <= int32_t(frustum.edgeIds().size()) && !ellipse; ++id) {
    auto* edge = static_cast<TableRecord*>(frustum.entityOfSubentId(2, id));
    if (ACIS::edgeCurveKind(*edge) == kEllipArc3d) ellipse = edge;
  }
  ASSERT_NE(ellipse, nullptr);
  hangName(frustum, *ellipse, 1, 10);
  std::unique_ptr<KvGeCurve3d> exact, circle;
  ASSERT_EQ(frustum.curveOfPersistentPath({0, 61, 1, 10}, exact), eOk);
  ASSERT_TRUE(exact);
  ASSERT_EQ(exact->kind(), kEllipArc3d);
  ASSERT_EQ(frustum.curveOfPersistentPath({0, 24, 1, 10}, circle), eOk);
  ASSERT_TRUE(circle);
  ASSERT_EQ(circle->kind(), kCircArc3d);
  const auto& e = static_cast<const KvGeEllipArc3d&>(*exact);
  const auto& c = static_cast<const KvGeCircArc3d&>(*circle);
  EXPECT_NEAR(c.radius(), e.minorRadius(), 1e-12);
  EXPECT_NEAR(c.center().distanceTo(e.center()), 0, 1e-12);

  // An edge without curve: kinds that hand the edge to the curve lookup give its refusal.
  File bare;
  TableRecord* v1 = ACIS::makeVertexAt(bare, KvGePoint3d(0, 0, 0));
  TableRecord* v2 = ACIS::makeVertexAt(bare, KvGePoint3d(1, 0, 0));
  TableRecord* loose = ACIS::makeEdge(bare, nullptr, v1, v2, false);
  hangName(bare, *loose, 1, 10);
  for (int32_t kind : {61, 54}) {
    std::unique_ptr<KvGeCurve3d> curve;
    EXPECT_EQ(bare.curveOfPersistentPath({0, kind, 1, 10}, curve), eInvalidStyle) << kind;
    EXPECT_FALSE(curve);
  }
}

TEST(AcisFileNames, AnAttributeChainThroughAnotherRecordIsRefused) {
  std::unique_ptr<File> file = box();
  ENTITY* face = file->entityOfSubentId(1, 1);
  face->attributes.set(ACIS::linkOf(face, ACIS::field::kFaceLoop));
  std::vector<int32_t> list;
  try {
    file->ensurePersistentName(face, list);
    ADD_FAILURE() << "named";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 13);
  }
}

// The end points of an edge, in order.
std::pair<KvGePoint3d, KvGePoint3d> endsOf(ENTITY* edge) {
  return {ACIS::vertexPosition(ACIS::linkOf(edge, ACIS::field::kEdgeStart)),
          ACIS::vertexPosition(ACIS::linkOf(edge, ACIS::field::kEdgeEnd))};
}

bool sameEnds(ENTITY* x, ENTITY* y) {
  const auto [a, b] = endsOf(x);
  const auto [c, d] = endsOf(y);
  return (a.distanceTo(c) < 1e-12 && b.distanceTo(d) < 1e-12) ||
         (a.distanceTo(d) < 1e-12 && b.distanceTo(c) < 1e-12);
}

TEST(AcisFileNames, MatchesSpreadFromOneSeedOverTheWholeSolid) {
  std::unique_ptr<File> before = box();
  std::unique_ptr<File> after = box();
  ACIS::EdgeMatches oldToNew, newToOld;
  for (int32_t id = 1; id <= 12; ++id) {
    oldToNew[before->entityOfSubentId(2, id)] = nullptr;
    newToOld[after->entityOfSubentId(2, id)] = nullptr;
  }
  ENTITY* seedOld = before->entityOfSubentId(2, 1);
  ENTITY* seedNew = after->entityOfSubentId(2, 1);
  oldToNew[seedOld] = seedNew;
  newToOld[seedNew] = seedOld;
  EXPECT_EQ(ACIS::propagateEdgeMatches(oldToNew, newToOld, {seedOld}, {}), 5);
  EXPECT_EQ(
      ACIS::propagateEdgeMatches(oldToNew, newToOld, {before->firstBody()}, {after->firstBody()}),
      5);
  // The old state holds one record more than the new (as after an edit): matches still spread.
  ENTITY* extraFace = before->entityOfSubentId(1, 1);
  oldToNew[extraFace] = nullptr;
  EXPECT_EQ(ACIS::propagateEdgeMatches(oldToNew, newToOld, {seedOld}, {seedNew}), 0);
  EXPECT_EQ(oldToNew[extraFace], nullptr) << "faces are matched later, not by the edge walk";
  oldToNew.erase(extraFace);
  for (const auto& [old, match] : oldToNew) {
    ASSERT_TRUE(match);
    EXPECT_TRUE(sameEnds(old, match));
    EXPECT_EQ(newToOld[match], old);
  }
}

// A coedge its own next and another its own partner: the walks end.
TEST(AcisFileNames, MatchingOverDamagedLoopsEnds) {
  std::string text = kvacisfixtures::boxesSat(1);
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"coedge $-1 -1 $-1 $16 $18 $35",
                                            "coedge $-1 -1 $-1 $15 $18 $35"},
        {"coedge $-1 -1 $-1 $17 $15 $31", "coedge $-1 -1 $-1 $17 $15 $16"}}) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), to);
  }
  File damaged;
  ASSERT_TRUE(acistestfiles::read(damaged, text));
  std::unique_ptr<File> whole = box();
  for (File* a : {&damaged, whole.get()}) {
    File* b = a == &damaged ? whole.get() : &damaged;
    ACIS::EdgeMatches oldToNew, newToOld;
    for (int32_t i = 0; i < a->recordCount(); ++i)
      if (a->recordAt(i)->isA(RecordClass::Edge)) oldToNew[a->recordAt(i)] = nullptr;
    for (int32_t i = 0; i < b->recordCount(); ++i)
      if (b->recordAt(i)->isA(RecordClass::Edge)) newToOld[b->recordAt(i)] = nullptr;
    std::vector<ENTITY*> oldSeeds, newSeeds;
    for (const auto& [old, _] : oldToNew)
      for (const auto& [fresh, __] : newToOld)
        if (sameEnds(old, fresh)) oldSeeds.push_back(old), newSeeds.push_back(fresh);
    EXPECT_EQ(ACIS::propagateEdgeMatches(oldToNew, newToOld, oldSeeds, newSeeds), 0);
  }
}

TEST(AcisFileNames, NamesCarryOverToTheSameSolidReadAgain) {
  std::unique_ptr<File> before = box();
  std::vector<int32_t> list;
  for (int32_t id = 1; id <= 6; ++id)
    ASSERT_EQ(before->ensurePersistentName(before->entityOfSubentId(1, id), list), eOk);
  for (int32_t id = 1; id <= 12; ++id)
    ASSERT_EQ(before->ensurePersistentName(before->entityOfSubentId(2, id), list), eOk);
  const std::string bytes = acistestfiles::write(*before, 700);
  // The same solid without its names, as an edit would give it back.
  std::unique_ptr<File> bare = box();
  const std::string fresh = acistestfiles::write(*bare, 700);
  File after;
  for (int32_t i = 0; i < before->recordCount(); ++i)
    after.referenceRecords.push_back(before->recordAt(i));
  ASSERT_TRUE(acistestfiles::read(after, fresh));
  after.referenceRecords.clear();
  for (int32_t id = 1; id <= 12; ++id) {
    ENTITY* edge = after.entityOfSubentId(2, id);
    int32_t u, w;
    ASSERT_TRUE(File::persistentNameOf(*edge, u, w)) << id;
    // The old edge on the same place has the same name.
    bool found = false;
    for (int32_t k = 1; k <= 12; ++k) {
      ENTITY* old = before->entityOfSubentId(2, k);
      int32_t ou, ow;
      if (sameEnds(old, edge) && File::persistentNameOf(*old, ou, ow)) found = ou == u && ow == w;
      if (sameEnds(old, edge)) break;
    }
    EXPECT_TRUE(found) << id;
  }
  for (int32_t id = 1; id <= 6; ++id) {
    int32_t u, w, ou, ow;
    ASSERT_TRUE(File::persistentNameOf(*after.entityOfSubentId(1, id), u, w)) << id;
    // The box is read in the same order, so the face of each id is the same face.
    ASSERT_TRUE(File::persistentNameOf(*before->entityOfSubentId(1, id), ou, ow));
    EXPECT_EQ(std::make_pair(u, w), std::make_pair(ou, ow)) << id;
  }
  EXPECT_NE(bytes, acistestfiles::write(*bare, 700));
}

// The first history entry of the record's name attribute (the only attribute here holding
// history entries), as it stands.
std::vector<int32_t> nameEntry(ENTITY& record) {
  for (TableRecord* a : ACIS::attributeChain(record))
    for (size_t i = 0; i < a->schema().fields.size(); ++i)
      if (a->schema().fields[i].kind == ACIS::FieldKind::HistoryEntries)
        return a->field(i).more().integers;
  return {};
}

TEST(AcisFileNames, CircleEdgesMatchByCentreAndShapeAndFacesNeedTwoMatchedEdges) {
  File before;
  before.buildFrustum(4, 1, 1, 1);
  std::vector<int32_t> list;
  const int32_t edges = int32_t(before.edgeIds().size());
  const int32_t faces = int32_t(before.faceIds().size());
  for (int32_t id = 1; id <= edges; ++id)
    ASSERT_EQ(before.ensurePersistentName(before.entityOfSubentId(2, id), list), eOk);
  for (int32_t id = 1; id <= faces; ++id)
    ASSERT_EQ(before.ensurePersistentName(before.entityOfSubentId(1, id), list), eOk);
  // A cylinder: two circles of the same shape on different centres, and three faces whose first
  // loops hold one circle each.
  ASSERT_EQ(edges, 2);
  ASSERT_EQ(faces, 3);
  for (int32_t id = 1; id <= edges; ++id)
    ASSERT_EQ(ACIS::edgeCurveKind(*static_cast<TableRecord*>(before.entityOfSubentId(2, id))),
              kCircArc3d);
  File bare;
  bare.buildFrustum(4, 1, 1, 1);
  File after;
  for (int32_t i = 0; i < before.recordCount(); ++i)
    after.referenceRecords.push_back(before.recordAt(i));
  ASSERT_TRUE(acistestfiles::read(after, acistestfiles::write(bare, 700)));
  after.referenceRecords.clear();
  // Each circle takes the name of the circle on its own centre.
  for (int32_t id = 1; id <= edges; ++id) {
    int32_t u = 0, w = 0, ou = 0, ow = 0;
    EXPECT_TRUE(File::persistentNameOf(*after.entityOfSubentId(2, id), u, w)) << id;
    ASSERT_TRUE(File::persistentNameOf(*before.entityOfSubentId(2, id), ou, ow));
    EXPECT_EQ(std::make_pair(u, w), std::make_pair(ou, ow)) << id;
  }
  // One matched edge is not enough to match a face.
  for (int32_t id = 1; id <= faces; ++id) {
    int32_t u = 0, w = 0;
    EXPECT_FALSE(File::persistentNameOf(*after.entityOfSubentId(1, id), u, w)) << id;
  }
}

TEST(AcisFileNames, AStraightEdgeLeftUnmatchedTakesTheEdgeSharingAnEndThatRunsMostAlike) {
  const std::string head = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n";
  // Before: one wire edge from the origin to (1, 0, 0).
  File before;
  ASSERT_TRUE(acistestfiles::read(
      before, head + "body $-1 -1 $-1 $-1 $1 $-1 #\r\nwire $-1 -1 $-1 $-1 $2 $0 $-1 out #\r\n"
                     "coedge $-1 -1 $-1 $2 $2 $-1 $3 forward $1 $-1 #\r\n"
                     "edge $-1 -1 $-1 $4 0 $5 1 $2 $8 forward @7 unknown #\r\n"
                     "vertex $-1 -1 $-1 $3 $6 #\r\nvertex $-1 -1 $-1 $3 $7 #\r\n"
                     "point $-1 -1 $-1 0 0 0 #\r\npoint $-1 -1 $-1 1 0 0 #\r\n"
                     "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #\r\nEnd-of-ACIS-data \r\n"));
  ENTITY* old = before.entityOfSubentId(2, 1);
  ASSERT_NE(old, nullptr);
  hangName(before, *old, 1, 10);
  // After: from the origin, first an edge up y, then one twice as long along x. Neither has the
  // old ends; both share its start, and the one along x runs its way.
  const std::string text =
      head + "body $-1 -1 $-1 $-1 $1 $-1 #\r\nwire $-1 -1 $-1 $-1 $2 $0 $-1 out #\r\n"
             "coedge $-1 -1 $-1 $3 $3 $-1 $4 forward $1 $-1 #\r\n"
             "coedge $-1 -1 $-1 $2 $2 $-1 $5 forward $1 $-1 #\r\n"
             "edge $-1 -1 $-1 $6 0 $7 1 $2 $10 forward @7 unknown #\r\n"
             "edge $-1 -1 $-1 $6 0 $8 2 $3 $11 forward @7 unknown #\r\n"
             "vertex $-1 -1 $-1 $4 $9 #\r\nvertex $-1 -1 $-1 $4 $12 #\r\nvertex $-1 -1 $-1 $5 $13 #\r\n"
             "point $-1 -1 $-1 0 0 0 #\r\n"
             "straight-curve $-1 -1 $-1 0 0 0 0 1 0 I I #\r\nstraight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #\r\n"
             "point $-1 -1 $-1 0 1 0 #\r\npoint $-1 -1 $-1 2 0 0 #\r\nEnd-of-ACIS-data \r\n";
  File after;
  for (int32_t i = 0; i < before.recordCount(); ++i)
    after.referenceRecords.push_back(before.recordAt(i));
  ASSERT_TRUE(acistestfiles::read(after, text));
  after.referenceRecords.clear();
  ASSERT_EQ(after.edgeIds().size(), 2u);
  int32_t u = 0, w = 0;
  ENTITY* up = after.entityOfSubentId(2, 1);
  ENTITY* along = after.entityOfSubentId(2, 2);
  ASSERT_NEAR(endsOf(along).second.x, 2.0, 1e-12);
  EXPECT_FALSE(File::persistentNameOf(*up, u, w));
  ASSERT_TRUE(File::persistentNameOf(*along, u, w));
  EXPECT_EQ(std::make_pair(u, w), std::make_pair(1, 10));
}

TEST(AcisFileNames, ACarriedNameKeepsAllThreeValuesOfItsEntry) {
  std::unique_ptr<File> before = box();
  ENTITY* edge = before->entityOfSubentId(2, 1);
  hangName(*before, *edge, 4, 70, 7);
  File after;
  for (int32_t i = 0; i < before->recordCount(); ++i)
    after.referenceRecords.push_back(before->recordAt(i));
  ASSERT_TRUE(acistestfiles::read(after, acistestfiles::write(*box(), 700)));
  after.referenceRecords.clear();
  int named = 0;
  for (int32_t id = 1; id <= 12; ++id) {
    ENTITY* fresh = after.entityOfSubentId(2, id);
    const std::vector<int32_t> entry = nameEntry(*fresh);
    EXPECT_EQ(sameEnds(edge, fresh), !entry.empty()) << id;
    if (entry.empty()) continue;
    ++named;
    EXPECT_EQ(entry, (std::vector<int32_t>{7, 4, 70}));
  }
  EXPECT_EQ(named, 1);

  // A name without entries reads as (1, -1, 0).
  std::unique_ptr<File> file = box();
  ENTITY* face = file->entityOfSubentId(1, 1);
  face->appendAttrib(ACIS::makeRecord(*file, kPersubent));
  int32_t u = 5, w = 5;
  ASSERT_TRUE(File::persistentNameOf(*face, u, w));
  EXPECT_EQ(u, -1);
  EXPECT_EQ(w, 0);
}

}  // namespace acisfilenamestest
