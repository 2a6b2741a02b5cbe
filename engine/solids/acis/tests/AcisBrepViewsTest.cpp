// Walking a solid-model document through its B-rep access views: the document's own steps over
// bodies, lumps, shells, vertices and the faces and edges in id order, and the records' steps
// over shells, faces, loops, coedges, partners, vertices and the edges and loops at a vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AcisBrepViews.h"
#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "AcisVertexEdges.h"
#include "KvAcisFixtures.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvIBrEntity.h"

namespace acisbrepviewstest {

using ACIS::ENTITY;
using ACIS::File;
using ACIS::RecordClass;
using ACIS::TableRecord;
namespace field = ACIS::field;

// Every element a traverser meets: steps from a null start, then from the first element until
// the step gives it back (or null); bounded so that a step that never ends fails the test.
template <class View, class Step>
std::vector<View*> walk(Step step) {
  std::vector<View*> out;
  View* cursor = nullptr;
  View* first = step(nullptr, cursor);
  if (!first) return out;
  out.push_back(first);
  cursor = first;
  for (int i = 0; i < 10000; ++i) {
    View* next = step(first, cursor);
    if (!next || next == first) return out;
    out.push_back(next);
  }
  ADD_FAILURE() << "the walk does not end";
  return out;
}

TableRecord* table(ENTITY* e) { return dynamic_cast<TableRecord*>(e); }

// The call must raise KvError with the code, and nothing else.
template <class Call>
void expectEngineError(Call call, KvResult code) {
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), code);
  } catch (...) {
    ADD_FAILURE() << "an exception other than KvError";
  }
}

TEST(AcisBrepViews, TheDocumentAnswersTheEntityQueriesWithItsConstants) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat(1)));
  const KvIBrFile* view = file.brepFile();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isEqualTo(view));
  EXPECT_FALSE(view->isEqualTo(file.viewOf(file.firstBody())));
  EXPECT_FALSE(view->isNull());
  EXPECT_TRUE(view->isValid());
  EXPECT_FALSE(view->auxiliaryFlag());
  using Query = KvResult (KvIBrEntity::*)() const;
  const Query queries[] = {&KvIBrEntity::reservedQuery1, &KvIBrEntity::reservedQuery2,
                           &KvIBrEntity::reservedQuery3, &KvIBrEntity::reservedQuery4,
                           &KvIBrEntity::reservedQuery5, &KvIBrEntity::reservedQuery6,
                           &KvIBrEntity::reservedQuery7};
  for (size_t k = 0; k < std::size(queries); ++k)
    EXPECT_EQ((view->*queries[k])(), eNotImplementedYet) << k + 1;
  EXPECT_EQ(view->entityFlags(), 0u);
  int32_t id = 7;
  EXPECT_EQ(view->getId(id), eNotImplementedYet);
}

TEST(AcisBrepViews, TheFaceWalkEndsAtAnIdThatNamesNoFace) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat(1)));
  // The face of id 3 leaves the shell's chain and the document; its id names nothing until the
  // ids are given anew.
  auto* second = static_cast<TableRecord*>(file.entityOfSubentId(1, 2));
  second->field(field::kFaceNext).ref.set(file.entityOfSubentId(1, 4));
  file.deleteRecord(file.entityOfSubentId(1, 3));
  ASSERT_EQ(file.entityOfSubentId(1, 3), nullptr);
  const std::vector<KvIBrFace*> faces =
      walk<KvIBrFace>([&](KvIBrFace* s, KvIBrFace*& c) { return file.brepFile()->stepFace(s, c); });
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(ACIS::recordOfView(faces[0]), file.entityOfSubentId(1, 1));
  EXPECT_EQ(ACIS::recordOfView(faces[1]), file.entityOfSubentId(1, 2));
  file.rebuildSubentityLists();
  EXPECT_EQ(walk<KvIBrFace>([&](KvIBrFace* s, KvIBrFace*& c) {
              return file.brepFile()->stepFace(s, c);
            }).size(),
            5u);
}

TEST(AcisBrepViews, TheDocumentGivesFacesAndEdgesInIdOrderAndEachRecordKindOnce) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat(2)));
  EXPECT_EQ(file.brepFile()->ownerFile(), file.brepFile());
  int32_t kind = -1, id = -1;
  EXPECT_EQ(file.brepFile()->getSubentId(kind, id), eOk);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(id, 0);

  struct IdWalk {
    int32_t type;
    std::vector<KvIBrEntity*> views;
  } idWalks[] = {
      {1, {}},
      {2, {}},
  };
  for (KvIBrFace* f :
       walk<KvIBrFace>([&](KvIBrFace* s, KvIBrFace*& c) { return file.brepFile()->stepFace(s, c); }))
    idWalks[0].views.push_back(f);
  for (KvIBrEdge* e :
       walk<KvIBrEdge>([&](KvIBrEdge* s, KvIBrEdge*& c) { return file.brepFile()->stepEdge(s, c); }))
    idWalks[1].views.push_back(e);
  EXPECT_EQ(idWalks[0].views.size(), file.faceIds().size());
  EXPECT_EQ(idWalks[1].views.size(), file.edgeIds().size());
  EXPECT_EQ(file.faceIds().size(), 12u);
  for (const IdWalk& w : idWalks)
    for (size_t k = 0; k < w.views.size(); ++k) {
      SCOPED_TRACE(std::to_string(w.type) + ":" + std::to_string(k + 1));
      EXPECT_EQ(w.views[k], file.brepFile()->entityOfSubentId(w.type, int32_t(k) + 1));
      EXPECT_EQ(ACIS::recordOfView(w.views[k]), file.entityOfSubentId(w.type, int32_t(k) + 1));
      ASSERT_EQ(w.views[k]->getSubentId(kind, id), eOk);
      EXPECT_EQ(kind, w.type);
      EXPECT_EQ(id, int32_t(k) + 1);
      EXPECT_EQ(w.views[k]->ownerFile(), file.brepFile());
    }

  // Record kinds: each record of the kind once, in record order.
  struct KindWalk {
    RecordClass kind;
    std::vector<KvIBrEntity*> views;
  } kindWalks[] = {{RecordClass::Body, {}}, {RecordClass::Lump, {}}, {RecordClass::Shell, {}},
                   {RecordClass::Vertex, {}}};
  for (auto* v :
       walk<KvIBrBrep>([&](KvIBrBrep* s, KvIBrBrep*& c) { return file.brepFile()->stepBrep(s, c); }))
    kindWalks[0].views.push_back(v);
  for (auto* v : walk<KvIBrComplex>(
           [&](KvIBrComplex* s, KvIBrComplex*& c) { return file.brepFile()->stepComplex(s, c); }))
    kindWalks[1].views.push_back(v);
  for (auto* v : walk<KvIBrShell>(
           [&](KvIBrShell* s, KvIBrShell*& c) { return file.brepFile()->stepShell(s, c); }))
    kindWalks[2].views.push_back(v);
  for (auto* v : walk<KvIBrVertex>(
           [&](KvIBrVertex* s, KvIBrVertex*& c) { return file.brepFile()->stepVertex(s, c); }))
    kindWalks[3].views.push_back(v);
  for (const KindWalk& w : kindWalks) {
    std::vector<KvIBrEntity*> expected;
    for (int32_t i = 0; i < file.recordCount(); ++i)
      if (file.recordAt(i)->isA(w.kind)) expected.push_back(file.viewOf(file.recordAt(i)));
    EXPECT_EQ(w.views, expected) << int(w.kind);
    EXPECT_FALSE(expected.empty());
  }
  EXPECT_EQ(kindWalks[1].views.size(), 2u);
  EXPECT_EQ(kindWalks[3].views.size(), 16u);

  // A loop is no subentity; ids outside the lists name nothing.
  ENTITY* loop = table(file.entityOfSubentId(1, 1))->link(field::kFaceLoop);
  EXPECT_EQ(file.viewOf(loop)->getSubentId(kind, id), eNotImplementedYet);
  const int32_t none[][2] = {{1, 0}, {1, 13}, {4, 1}, {2, 25}};
  for (const auto& n : none)
    EXPECT_EQ(file.brepFile()->entityOfSubentId(n[0], n[1]), nullptr);
  EXPECT_EQ(file.viewOf(file.recordAt(0)), nullptr);  // the asmheader record
  EXPECT_EQ(file.viewOf(nullptr), nullptr);
  EXPECT_EQ(ACIS::recordOfView(file.brepFile()), nullptr);
}

// A cylinder of radius 1 from z = 0 to z = 2: its side face's loop runs round the top circle
// from the seam's top vertex, down the seam, round the bottom circle and up the seam again, so
// it passes each of its two vertices twice. The side loop's first coedge is the one given.
std::string cylinderSat(int sideLoopFirstCoedge) {
  const char* records[] = {
      "body $-1 -1 $-1 $1 $-1 $-1 #",
      "lump $-1 -1 $-1 $-1 $2 $0 #",
      "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #",
      "face $-1 -1 $-1 $4 $6 $2 $-1 $22 forward single #",
      "face $-1 -1 $-1 $5 $7 $2 $-1 $23 forward single #",
      "face $-1 -1 $-1 $-1 $8 $2 $-1 $24 forward single #",
      nullptr,  // the side loop
      "loop $-1 -1 $-1 $-1 $13 $4 #",
      "loop $-1 -1 $-1 $-1 $14 $5 #",
      "coedge $-1 -1 $-1 $10 $12 $13 $15 reversed $6 $-1 #",  // top circle, from the top
      "coedge $-1 -1 $-1 $11 $9 $12 $16 reversed $6 $-1 #",   // seam, down
      "coedge $-1 -1 $-1 $12 $10 $14 $17 forward $6 $-1 #",   // bottom circle
      "coedge $-1 -1 $-1 $9 $11 $10 $16 forward $6 $-1 #",    // seam, up
      "coedge $-1 -1 $-1 $13 $13 $9 $15 forward $7 $-1 #",
      "coedge $-1 -1 $-1 $14 $14 $11 $17 reversed $8 $-1 #",
      "edge $-1 -1 $-1 $18 0 $18 6.2831853071795862 $9 $25 forward @7 unknown #",
      "edge $-1 -1 $-1 $19 0 $18 2 $10 $26 forward @7 unknown #",
      "edge $-1 -1 $-1 $19 0 $19 6.2831853071795862 $11 $27 forward @7 unknown #",
      "vertex $-1 -1 $-1 $15 $20 #",
      "vertex $-1 -1 $-1 $16 $21 #",
      "point $-1 -1 $-1 1 0 2 #",
      "point $-1 -1 $-1 1 0 0 #",
      "cone-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 1 I I 0 1 1 forward I I I I #",
      "plane-surface $-1 -1 $-1 0 0 2 0 0 1 1 0 0 forward_v I I I I #",
      "plane-surface $-1 -1 $-1 0 0 0 0 0 -1 1 0 0 forward_v I I I I #",
      "ellipse-curve $-1 -1 $-1 0 0 2 0 0 1 1 0 0 1 I I #",
      "straight-curve $-1 -1 $-1 1 0 0 0 0 1 I I #",
      "ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 1 0 0 1 I I #",
  };
  std::string text =
      "700 28 1 0 \r\n@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT "
      "@24 Wed May 05 14:46:44 2004 \r\n1 9.9999999999999995e-007 1e-010 \r\n";
  for (const char* r : records)
    text += (r ? std::string(r)
               : "loop $-1 -1 $-1 $-1 $" + std::to_string(sideLoopFirstCoedge) + " $3 #") +
            "\r\n";
  return text + "End-of-ACIS-data \r\n";
}

TEST(AcisBrepViews, ALoopAlongASeamGivesEachOfItsVerticesOnce) {
  // Records by their place in the text; the document puts its header record first.
  constexpr int kTop = 18, kBottom = 19;
  struct Case {
    int firstCoedge;
    std::vector<int> vertices;  // in loop order
  } cases[] = {{9, {kTop, kBottom}}, {10, {kTop, kBottom}}, {11, {kBottom, kTop}},
               {12, {kBottom, kTop}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstCoedge);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, cylinderSat(c.firstCoedge)));
    // The seam's two coedges are partners within the side face: the solid is closed.
    EXPECT_EQ(file.bodyKind(), 2);
    const int32_t base = file.firstBody()->index();
    auto viewAt = [&](int i) { return file.viewOf(file.recordAt(base + i)); };
    auto* side = dynamic_cast<KvIBrLoop*>(viewAt(6));
    ASSERT_NE(side, nullptr);
    // The side loop has four coedges, and its vertex walk comes back where it started.
    EXPECT_EQ(walk<KvIBrCoedge>([&](KvIBrCoedge* s, KvIBrCoedge*& k) {
                return side->stepCoedge(s, k);
              }).size(),
              4u);
    const std::vector<KvIBrVertex*> vertices =
        walk<KvIBrVertex>([&](KvIBrVertex* s, KvIBrVertex*& k) { return side->stepVertex(s, k); });
    std::vector<KvIBrEntity*> expected;
    for (int v : c.vertices)
      expected.push_back(viewAt(v));
    EXPECT_EQ(std::vector<KvIBrEntity*>(vertices.begin(), vertices.end()), expected);
    // Started from the far vertex, the walk meets the other and comes back.
    auto* far = dynamic_cast<KvIBrVertex*>(viewAt(c.vertices.back()));
    KvIBrVertex* cursor = nullptr;
    EXPECT_EQ(side->stepVertex(far, cursor), viewAt(c.vertices.front()));
    EXPECT_EQ(side->stepVertex(far, cursor), far);
    // The cap loops pass their one vertex once.
    for (int cap : {7, 8}) {
      auto* loop = dynamic_cast<KvIBrLoop*>(viewAt(cap));
      const std::vector<KvIBrVertex*> one = walk<KvIBrVertex>(
          [&](KvIBrVertex* s, KvIBrVertex*& k) { return loop->stepVertex(s, k); });
      ASSERT_EQ(one.size(), 1u);
      EXPECT_EQ(one[0], viewAt(cap == 7 ? kTop : kBottom));
    }
  }
}

TEST(AcisBrepViews, ASingleShellOrAnEmptyListEndsTheWalkAtOnce) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat()));
  KvIBrShell* cursor = nullptr;
  KvIBrShell* shell = file.brepFile()->stepShell(nullptr, cursor);
  ASSERT_NE(shell, nullptr);
  cursor = nullptr;
  EXPECT_EQ(file.brepFile()->stepShell(shell, cursor), shell);
  EXPECT_EQ(cursor, shell);
  File empty;
  KvIBrFace* face = nullptr;
  EXPECT_EQ(empty.brepFile()->stepFace(nullptr, face), nullptr);
  KvIBrBrep* body = nullptr;
  EXPECT_EQ(empty.brepFile()->stepBrep(nullptr, body), nullptr);
}

// From the body down: every step of the block's views, checked against the records' links.
TEST(AcisBrepViews, ABlockWalkedFromItsBodyMeetsEveryFaceLoopCoedgeAndVertex) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat()));
  std::vector<KvIBrComplex*> lumps = walk<KvIBrComplex>(
      [&](KvIBrComplex* s, KvIBrComplex*& c) { return file.brepFile()->stepComplex(s, c); });
  ASSERT_EQ(lumps.size(), 1u);
  std::vector<KvIBrShell*> shells =
      walk<KvIBrShell>([&](KvIBrShell* s, KvIBrShell*& c) { return lumps[0]->stepShell(s, c); });
  ASSERT_EQ(shells.size(), 1u);
  EXPECT_EQ(shells[0]->owningComplex(), lumps[0]);
  std::vector<KvIBrFace*> faces =
      walk<KvIBrFace>([&](KvIBrFace* s, KvIBrFace*& c) { return shells[0]->stepFace(s, c); });
  ASSERT_EQ(faces.size(), 6u);
  std::set<KvIBrEdge*> edges;
  std::set<KvIBrVertex*> vertices;
  for (size_t f = 0; f < faces.size(); ++f) {
    SCOPED_TRACE(f);
    EXPECT_EQ(faces[f], file.brepFile()->entityOfSubentId(1, int32_t(f) + 1));
    EXPECT_EQ(faces[f]->owningShell(), shells[0]);
    std::vector<KvIBrLoop*> loops =
        walk<KvIBrLoop>([&](KvIBrLoop* s, KvIBrLoop*& c) { return faces[f]->stepLoop(s, c); });
    ASSERT_EQ(loops.size(), 1u);
    KvIBrLoop* loop = loops[0];
    EXPECT_EQ(loop->owningFace(), faces[f]);
    std::vector<KvIBrCoedge*> coedges =
        walk<KvIBrCoedge>([&](KvIBrCoedge* s, KvIBrCoedge*& c) { return loop->stepCoedge(s, c); });
    std::vector<KvIBrVertex*> corners =
        walk<KvIBrVertex>([&](KvIBrVertex* s, KvIBrVertex*& c) { return loop->stepVertex(s, c); });
    ASSERT_EQ(coedges.size(), 4u);
    ASSERT_EQ(corners.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      KvIBrCoedge* coedge = coedges[k];
      EXPECT_EQ(coedge->loop(), loop);
      KvIBrEdge* edge = coedge->edge();
      ASSERT_NE(edge, nullptr);
      edges.insert(edge);
      EXPECT_EQ(loop->coedgeOfEdge(edge), coedge);
      // The coedge runs from its corner to the next one, along its edge or against it.
      const bool forward = loop->isCoedgeSameSense(coedge);
      KvIBrVertex* from = forward ? edge->startVertex() : edge->endVertex();
      KvIBrVertex* to = forward ? edge->endVertex() : edge->startVertex();
      EXPECT_EQ(from, corners[k]);
      EXPECT_EQ(to, corners[(k + 1) % 4]);
      EXPECT_EQ(forward, !table(ACIS::recordOfView(coedge))->field(field::kCoedgeSense).logical);
      // Each edge of a closed block has two coedges, partners of each other.
      std::vector<KvIBrCoedge*> ring = walk<KvIBrCoedge>(
          [&](KvIBrCoedge* s, KvIBrCoedge*& c) { return edge->stepCoedge(s, c); });
      ASSERT_EQ(ring.size(), 2u);
      EXPECT_TRUE(ring[0] == coedge || ring[1] == coedge);
      KvIBrCoedge* partner = nullptr;
      coedge->stepPartner(nullptr, partner);
      EXPECT_EQ(partner, coedge);
      coedge->stepPartner(coedge, partner);
      EXPECT_EQ(partner, ring[0] == coedge ? ring[1] : ring[0]);
      EXPECT_NE(partner->loop(), loop);
      coedge->stepPartner(coedge, partner);
      EXPECT_EQ(partner, coedge);
    }
    vertices.insert(corners.begin(), corners.end());
  }
  EXPECT_EQ(edges.size(), 12u);
  ASSERT_EQ(vertices.size(), 8u);
  std::set<std::vector<double>> positions;
  for (KvIBrVertex* v : vertices) {
    KvGePoint3d p;
    v->getPoint(p);
    positions.insert({p.x, p.y, p.z});
    for (double c : {p.x, p.y, p.z})
      EXPECT_TRUE(c == 0.0 || c == 1.0);
    // Three edges and three faces' loops meet at each corner; each edge really ends there.
    std::vector<KvIBrEdge*> at =
        walk<KvIBrEdge>([&](KvIBrEdge* s, KvIBrEdge*& c) { return v->stepEdge(s, c); });
    EXPECT_EQ(at.size(), 3u);
    for (KvIBrEdge* e : at)
      EXPECT_TRUE(e->startVertex() == v || e->endVertex() == v);
    std::vector<KvIBrLoop*> loopsAt =
        walk<KvIBrLoop>([&](KvIBrLoop* s, KvIBrLoop*& c) { return v->stepLoop(s, c); });
    EXPECT_EQ(loopsAt.size(), 3u);
    EXPECT_EQ(std::set<KvIBrLoop*>(loopsAt.begin(), loopsAt.end()).size(), 3u);
  }
  EXPECT_EQ(positions.size(), 8u);
}

TEST(AcisBrepViews, ThePlacementOfTheBody) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat()));
  KvIBrBrep* cursor = nullptr;
  KvIBrBrep* body = file.brepFile()->stepBrep(nullptr, cursor);
  ASSERT_NE(body, nullptr);
  KvGeMatrix3d m;
  EXPECT_FALSE(body->getTransformation(m));
  ACIS::TransformData placement;
  // x to 2y, y to -2x, z to 2z: the record keeps the uniform scale apart from its axes.
  placement.axes[0][0] = 0, placement.axes[0][1] = 2;
  placement.axes[1][0] = -2, placement.axes[1][1] = 0;
  placement.axes[2][2] = 2;
  placement.axes[3][0] = 5, placement.axes[3][2] = -2;
  ASSERT_TRUE(file.transformFirstBody(placement));
  ASSERT_TRUE(body->getTransformation(m));
  const auto* placed = table(table(file.firstBody())->link(field::kBodyTransform));
  ASSERT_NE(placed, nullptr);
  EXPECT_DOUBLE_EQ(placed->field(0).extra->transform.scale, 2.0);
  const double expected[3][4] = {{0, -2, 0, 5}, {2, 0, 0, 0}, {0, 0, 2, -2}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_DOUBLE_EQ(m.entry[r][c], expected[r][c]) << r << c;
}

// Damaged and unusual links, each edited into a block.
TEST(AcisBrepViews, TailsOpenRingsMissingIdsAndLinksOfAnotherKind) {
  struct Case {
    const char* what;
    void (*check)(File&);
  } cases[] = {
      {"a loop entered through a tail starts at the cycle's entry",
       [](File& file) {
         ENTITY* loop = table(file.entityOfSubentId(1, 1))->link(field::kFaceLoop);
         ENTITY* c0 = table(loop)->link(field::kLoopCoedge);
         ENTITY* c1 = table(c0)->link(field::kCoedgeNext);
         ENTITY* c3 = table(c0)->link(field::kCoedgePrevious);
         table(c3)->field(field::kCoedgeNext).ref.set(c1);
         EXPECT_EQ(ACIS::loopRingStart(loop), c1);
         auto* view = dynamic_cast<KvIBrLoop*>(file.viewOf(loop));
         std::vector<KvIBrCoedge*> ring = walk<KvIBrCoedge>(
             [&](KvIBrCoedge* s, KvIBrCoedge*& c) { return view->stepCoedge(s, c); });
         ASSERT_EQ(ring.size(), 3u);
         EXPECT_EQ(ACIS::recordOfView(ring[0]), c1);
         EXPECT_EQ(view->coedgeOfEdge(dynamic_cast<KvIBrEdge*>(file.viewOf(
                       table(c0)->link(field::kCoedgeEdge)))),
                   nullptr);
       }},
      {"an open chain keeps its coedges, coming round to its first",
       [](File& file) {
         ENTITY* loop = table(file.entityOfSubentId(1, 2))->link(field::kFaceLoop);
         ENTITY* c0 = table(loop)->link(field::kLoopCoedge);
         table(table(c0)->link(field::kCoedgePrevious))->field(field::kCoedgeNext).ref.set(nullptr);
         EXPECT_EQ(ACIS::loopRingStart(loop), c0);
         auto* view = dynamic_cast<KvIBrLoop*>(file.viewOf(loop));
         EXPECT_EQ(walk<KvIBrCoedge>([&](KvIBrCoedge* s, KvIBrCoedge*& c) {
                     return view->stepCoedge(s, c);
                   }).size(),
                   4u);
       }},
      {"an edge of one coedge gives it again",
       [](File& file) {
         ENTITY* edge = file.entityOfSubentId(2, 1);
         ENTITY* coedge = table(edge)->link(field::kEdgeCoedge);
         table(coedge)->field(field::kCoedgePartner).ref.set(nullptr);
         auto* view = dynamic_cast<KvIBrEdge*>(file.viewOf(edge));
         KvIBrCoedge* cursor = nullptr;
         KvIBrCoedge* first = view->stepCoedge(nullptr, cursor);
         EXPECT_EQ(ACIS::recordOfView(first), coedge);
         EXPECT_EQ(view->stepCoedge(first, cursor), first);
         KvIBrCoedge* partner = nullptr;
         first->stepPartner(first, partner);
         EXPECT_EQ(partner, first);
       }},
      {"faces the body no longer reaches have no id",
       [](File& file) {
         ENTITY* third = file.entityOfSubentId(1, 3);
         ENTITY* fourth = table(third)->link(field::kFaceNext);
         table(third)->field(field::kFaceNext).ref.set(nullptr);
         file.rebuildSubentityLists();
         EXPECT_EQ(file.faceIds().size(), 3u);
         int32_t kind = 7, id = 7;
         EXPECT_EQ(file.viewOf(fourth)->getSubentId(kind, id), eUnrecoverableErrors);
         EXPECT_EQ(kind, 7);
         EXPECT_EQ(id, 7);
         EXPECT_EQ(walk<KvIBrFace>([&](KvIBrFace* s, KvIBrFace*& c) {
                     return file.brepFile()->stepFace(s, c);
                   }).size(),
                   3u);
       }},
      // The views are where code outside the document enters it: the document's own exception
      // leaves them as the engine's error.
      {"a link to a record of another kind raises eWrongObjectType",
       [](File& file) {
         ENTITY* face = file.entityOfSubentId(1, 1);
         table(face)->field(field::kFaceLoop).ref.set(file.entityOfSubentId(3, 1));
         auto* view = dynamic_cast<KvIBrFace*>(file.viewOf(face));
         KvIBrLoop* cursor = nullptr;
         expectEngineError([&] { view->stepLoop(nullptr, cursor); }, eWrongObjectType);
       }},
      {"a vertex without point raises eInvalidInput",
       [](File& file) {
         ENTITY* vertex = file.entityOfSubentId(3, 1);
         table(vertex)->field(field::kVertexPoint).ref.set(nullptr);
         KvGePoint3d p;
         expectEngineError([&] { dynamic_cast<KvIBrVertex*>(file.viewOf(vertex))->getPoint(p); },
                           eInvalidInput);
       }},
      {"an edge's curve with a vertex without point raises eInvalidInput",
       [](File& file) {
         ENTITY* edge = file.entityOfSubentId(2, 1);
         ENTITY* vertex = table(edge)->link(field::kEdgeStart);
         table(vertex)->field(field::kVertexPoint).ref.set(nullptr);
         auto* view = dynamic_cast<KvIBrEdge*>(file.viewOf(edge));
         expectEngineError([&] { std::unique_ptr<KvGeCurve3d> curve(view->createCurve()); },
                           eInvalidInput);
       }},
      {"an edge whose curve link names a record of another kind raises eWrongObjectType",
       [](File& file) {
         ENTITY* edge = file.entityOfSubentId(2, 1);
         table(edge)->field(field::kEdgeCurve).ref.set(file.entityOfSubentId(3, 1));
         auto* view = dynamic_cast<KvIBrEdge*>(file.viewOf(edge));
         expectEngineError([&] { std::unique_ptr<KvGeCurve3d> curve(view->createCurve()); },
                           eWrongObjectType);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(acistestfiles::read(file, kvacisfixtures::boxesSat()));
    c.check(file);
  }
}

// What a face's boundary gives its parameter-space image: from each coedge met walking face,
// loops and coedges, its edge's curve with the coedge's range on it and its sense, and the
// edge's tolerance. Two edges of the block are made tolerant, one with less than a plain edge's.
TEST(AcisBrepViews, EachCoedgeOfABlockGivesItsCurveRangeSenseAndTolerance) {
  std::string sat = kvacisfixtures::boxesSat();
  const struct {
    double tolerance, expected;
  } tolerant[] = {{0.002, 0.002}, {1e-9, 1e-6}};
  size_t at = 0;
  for (const auto& t : tolerant) {
    at = sat.find("\r\nedge ", at);
    ASSERT_NE(at, std::string::npos);
    sat.replace(at + 2, 4, "tedge-edge");
    const size_t end = sat.find(" #", at);
    sat.insert(end, " " + std::to_string(t.tolerance));
  }
  File file;
  ASSERT_TRUE(acistestfiles::read(file, sat));
  std::vector<KvIBrFace*> faces =
      walk<KvIBrFace>([&](KvIBrFace* s, KvIBrFace*& c) { return file.brepFile()->stepFace(s, c); });
  ASSERT_EQ(faces.size(), 6u);
  int coedges = 0, reversed = 0;
  std::vector<double> tolerances;
  for (KvIBrFace* face : faces)
    for (KvIBrLoop* loop :
         walk<KvIBrLoop>([&](KvIBrLoop* s, KvIBrLoop*& c) { return face->stepLoop(s, c); }))
      for (KvIBrCoedge* view : walk<KvIBrCoedge>(
               [&](KvIBrCoedge* s, KvIBrCoedge*& c) { return loop->stepCoedge(s, c); })) {
        ++coedges;
        TableRecord& coedge = *table(ACIS::recordOfView(view));
        TableRecord& edge = *table(ACIS::recordOfView(view->edge()));
        const bool forward = loop->isCoedgeSameSense(view);
        if (!forward) ++reversed;
        const KvGePoint3d from = ACIS::vertexPosition(ACIS::coedgeVertex(&coedge, false));
        const KvGePoint3d to = ACIS::vertexPosition(ACIS::coedgeVertex(&coedge, true));
        // The edge's curve in its own direction over the coedge's range, read in coedge order.
        const std::unique_ptr<KvGeCurve3d> curve = ACIS::makeEdgeGeCurve(edge, 0);
        ASSERT_NE(curve, nullptr);
        const double t0 = ACIS::coedgeStartParameter(coedge);
        const double t1 = ACIS::coedgeEndParameter(coedge);
        // The block's edges all run along their curves; half its coedges against them.
        EXPECT_TRUE(view->edge()->isSameSenseAsCurve());
        EXPECT_NEAR(curve->evalPoint(t0).distanceTo(from), 0, 1e-12);
        EXPECT_NEAR(curve->evalPoint(t1).distanceTo(to), 0, 1e-12);
        EXPECT_EQ(forward ? t0 : t1, ACIS::edgeStartParameter(edge));
        EXPECT_EQ(forward ? t1 : t0, ACIS::edgeEndParameter(edge));
        // The coedge's own curve runs the same way.
        const std::unique_ptr<KvGeCurve3d> along = ACIS::makeCoedgeGeCurve(coedge);
        ASSERT_NE(along, nullptr);
        KvGeParamInterval range;
        along->getInterval(range);
        EXPECT_NEAR(along->evalPoint(range.lowerBound).distanceTo(from), 0, 1e-12);
        EXPECT_NEAR(along->evalPoint(range.upperBound).distanceTo(to), 0, 1e-12);
        tolerances.push_back(ACIS::edgeTolerance(edge));
      }
  EXPECT_EQ(coedges, 24);
  EXPECT_EQ(reversed, 12);
  // Each edge is met twice, once per face beside it.
  EXPECT_EQ(std::count(tolerances.begin(), tolerances.end(), 0.002), 2);
  EXPECT_EQ(std::count(tolerances.begin(), tolerances.end(), 1e-6), 22);
}

// Every edge with a curve fills the NURBS form of it over the edge's range, in curve direction,
// whatever kind its curve is; an edge without curve fills nothing.
TEST(AcisBrepViews, EveryEdgeFillsTheNurbsFormOfItsCurve) {
  std::string sat = kvacisfixtures::boxesSat();
  // The last edge loses its curve.
  const size_t last = sat.rfind("\r\nedge ");
  ASSERT_NE(last, std::string::npos);
  const size_t curve = sat.rfind(" $", sat.find(" forward", last));
  sat.replace(curve, sat.find(' ', curve + 1) - curve, " $-1");
  File file;
  ASSERT_TRUE(acistestfiles::read(file, sat));
  std::vector<KvIBrEdge*> edges =
      walk<KvIBrEdge>([&](KvIBrEdge* s, KvIBrEdge*& c) { return file.brepFile()->stepEdge(s, c); });
  ASSERT_EQ(edges.size(), 12u);
  int filled = 0;
  for (KvIBrEdge* view : edges) {
    TableRecord& edge = *table(ACIS::recordOfView(view));
    KvGeNurbCurve3d nurbs;
    const std::unique_ptr<KvGeCurve3d> own = ACIS::makeEdgeGeCurve(edge, 0);
    if (!own) {
      EXPECT_FALSE(view->fillNurbCurve(nurbs));
      continue;
    }
    ASSERT_TRUE(view->fillNurbCurve(nurbs));
    ++filled;
    KvGeParamInterval range, filledRange;
    own->getInterval(range);
    nurbs.getInterval(filledRange);
    EXPECT_NEAR(filledRange.lowerBound, range.lowerBound, 1e-12);
    EXPECT_NEAR(filledRange.upperBound, range.upperBound, 1e-12);
    for (double t : {range.lowerBound, (range.lowerBound + range.upperBound) / 2, range.upperBound})
      EXPECT_NEAR(nurbs.evalPoint(t).distanceTo(own->evalPoint(t)), 0, 1e-12);
  }
  EXPECT_EQ(filled, 11);
}

}  // namespace acisbrepviewstest
