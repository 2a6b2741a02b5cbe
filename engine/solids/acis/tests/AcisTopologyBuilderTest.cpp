// Topology made in a document rather than read: a triangle sheet built record by record is
// written, read back through the consistency check and written again unchanged; partner rings and
// loop rings take their coedges in order.
#include "AcisTopologyBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "AcisTolerances.h"
#include "AcisRecordGeometry.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace acistopologybuildertest {

using ACIS::File;
using ACIS::TableRecord;
namespace field = ACIS::field;

TableRecord* straight(File& file, const KvGePoint3d& from, const KvGePoint3d& to) {
  TableRecord* curve = ACIS::makeRecord(file, "straight-curve");
  const double root[3] = {from.x, from.y, from.z};
  const double direction[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  std::copy(root, root + 3, curve->field(1).numbers);
  std::copy(direction, direction + 3, curve->field(2).numbers);
  return curve;
}

// A sheet of one triangle on the plane z = 0: its corner at the origin tolerant, the edge from
// there along x tolerant with a tolerant coedge.
void buildTriangle(File& file) {
  TableRecord* body = ACIS::makeRecord(file, "body");
  TableRecord* lump = ACIS::makeRecord(file, "lump");
  TableRecord* shell = ACIS::makeRecord(file, "shell");
  const KvGePoint3d p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  TableRecord* v[3] = {ACIS::makeTvertexAt(file, p[0], 0.001), ACIS::makeVertexAt(file, p[1]),
                       ACIS::makeVertexAt(file, p[2])};
  TableRecord* e[3] = {
      ACIS::makeTedge(file, straight(file, p[0], p[1]), v[0], v[1], false, 0.002),
      ACIS::makeEdge(file, straight(file, p[1], p[2]), v[1], v[2], false),
      // Its line runs from the origin: the edge is reversed on it.
      ACIS::makeEdge(file, straight(file, p[0], p[2]), v[2], v[0], true)};
  std::vector<TableRecord*> coedges = {ACIS::makeTcoedge(file, e[0], false, 0, 1), nullptr,
                                       ACIS::makeCoedge(file, e[1], false),
                                       ACIS::makeCoedge(file, e[2], false)};
  TableRecord* loop = ACIS::makeLoop(file, coedges);
  TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
  plane->field(2).numbers[2] = 1;
  plane->field(3).numbers[0] = 1;
  TableRecord* face = ACIS::makeFace(file, loop, plane);
  body->field(field::kBodyLump).ref.set(lump);
  lump->field(field::kLumpShell).ref.set(shell);
  lump->field(field::kLumpBody).ref.set(body);
  shell->field(field::kShellFace).ref.set(face);
  shell->field(field::kShellLump).ref.set(lump);
  face->field(field::kFaceShell).ref.set(shell);
}

TEST(AcisTopologyBuilder, ATriangleBuiltRecordByRecordReadsBackThroughTheCheck) {
  File file;
  file.version = 700;
  buildTriangle(file);
  const std::string text = acistestfiles::write(file, 700);
  File back;
  back.clock = acistestfiles::fixedTime;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  ASSERT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 nullptr, 1, &sink, false))
      << text;
  EXPECT_TRUE(sink.messages.empty()) << sink.messages.front();
  EXPECT_EQ(acistestfiles::write(back, 700), text);
  EXPECT_EQ(back.faceIds().size(), 1u);
  EXPECT_EQ(back.edgeIds().size(), 3u);
  EXPECT_EQ(back.vertexIds().size(), 3u);
  // An open sheet: each edge has one coedge.
  EXPECT_EQ(back.bodyKind(), 3);
  // The ranges come from the vertices: the reversed edge runs from 1 to 0 on its line, negated.
  std::vector<std::pair<double, double>> ranges;
  for (int32_t i = 0; i < back.recordCount(); ++i)
    if (back.recordAt(i)->isA(ACIS::RecordClass::Edge)) {
      auto* edge = dynamic_cast<TableRecord*>(back.recordAt(i));
      ranges.emplace_back(edge->field(field::kEdgeRangeStart).numbers[0],
                          edge->field(field::kEdgeRangeEnd).numbers[0]);
    }
  const std::vector<std::pair<double, double>> expected = {{0, 1}, {0, 1}, {-1, 0}};
  EXPECT_EQ(ranges, expected);
  EXPECT_NE(text.find("double out #"), std::string::npos) << text;
  // The corner meets its edges exactly: its estimate is the least.
  TableRecord* corner = nullptr;
  for (int32_t i = 0; i < back.recordCount() && !corner; ++i)
    if (back.recordAt(i)->recordClass() == ACIS::RecordClass::Tvertex)
      corner = dynamic_cast<TableRecord*>(back.recordAt(i));
  ASSERT_NE(corner, nullptr);
  EXPECT_NEAR(ACIS::firstToleranceEstimate(*corner), 1e-11, 1e-17);
  EXPECT_NEAR(ACIS::secondToleranceEstimate(*corner, 0.001), 0.002 + 1e-10, 1e-17);
  // The face lies on its plane, the normal turned with a reversed face; a second face spliced
  // in after it takes its shell.
  TableRecord* face = nullptr;
  for (int32_t i = 0; i < back.recordCount() && !face; ++i)
    if (back.recordAt(i)->isA(ACIS::RecordClass::Face))
      face = dynamic_cast<TableRecord*>(back.recordAt(i));
  ASSERT_NE(face, nullptr);
  KvGeVector3d normal;
  ASSERT_TRUE(ACIS::facePlaneNormal(*face, &normal));
  EXPECT_NEAR((normal - KvGeVector3d(0, 0, 1)).length(), 0, 1e-15);
  face->field(5).logical = true;
  ASSERT_TRUE(ACIS::facePlaneNormal(*face, &normal));
  EXPECT_NEAR((normal - KvGeVector3d(0, 0, -1)).length(), 0, 1e-15);
  TableRecord* other = ACIS::makeRecord(back, "face");
  ACIS::linkNextFace(*face, *other);
  EXPECT_EQ(ACIS::linkOf(face, field::kFaceNext), other);
  EXPECT_EQ(ACIS::linkOf(other, field::kFaceShell), ACIS::linkOf(face, field::kFaceShell));
  EXPECT_FALSE(ACIS::facePlaneNormal(*other, nullptr));

  // A material replaces the face's one; id 0 leaves none. The mapping likewise.
  const double matrix[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
  ACIS::setFaceMaterial(*face, 7);
  ACIS::setFaceMaterial(*face, 0x100000002ull);
  ACIS::setFaceMaterialMapping(*face, 1, 2, 3, matrix);
  ACIS::setFaceMaterialMapping(*face, 4, 5, 6, matrix);
  const std::string mapped = acistestfiles::write(back, 700);
  // The low word first.
  EXPECT_NE(mapped.find(" 2 1 #"), std::string::npos) << mapped;
  EXPECT_NE(mapped.find(" 4 5 6 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1 #"), std::string::npos) << mapped;
  int materials = 0, mappers = 0;
  for (TableRecord* a : ACIS::attributeChain(*face)) {
    const std::string name = a->schema().typeName;
    materials += name == "material-adesk-attrib";
    mappers += name == "materialmapper-adesk-attrib";
  }
  EXPECT_EQ(materials, 1);
  EXPECT_EQ(mappers, 1);
  EXPECT_TRUE(back.hasMaterials());
  ACIS::setFaceMaterial(*face, 0);
  EXPECT_FALSE(back.hasMaterials());
  File again;
  ASSERT_TRUE(acistestfiles::read(again, acistestfiles::write(back, 700)));
  EXPECT_EQ(acistestfiles::write(again, 700), acistestfiles::write(back, 700));
}

TEST(AcisTopologyBuilder, PartnerAndLoopRingsTakeTheirCoedgesInOrder) {
  File file;
  TableRecord* a = ACIS::makeVertexAt(file, KvGePoint3d(0, 0, 0));
  TableRecord* b = ACIS::makeVertexAt(file, KvGePoint3d(1, 0, 0));
  TableRecord* edge = ACIS::makeEdge(file, nullptr, a, b, false);
  EXPECT_EQ(ACIS::linkOf(a, field::kVertexEdge), edge);
  std::vector<TableRecord*> ring;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ring.push_back(ACIS::makeCoedge(file, edge, k % 2 == 1));
    EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeCoedge), ring.front());
    // One coedge has no partner; two or more close a ring in the order they came.
    for (size_t i = 0; i < ring.size(); ++i)
      EXPECT_EQ(ACIS::linkOf(ring[i], field::kCoedgePartner),
                ring.size() == 1 ? nullptr : ring[(i + 1) % ring.size()]);
  }
  // A loop of them in array order, a null entry left out.
  TableRecord* loop = ACIS::makeLoop(file, {ring[0], nullptr, ring[1], ring[2]});
  EXPECT_EQ(ACIS::loopCoedgeCount(*loop), 3);
  for (size_t i = 0; i < ring.size(); ++i) {
    EXPECT_EQ(ACIS::linkOf(ring[i], field::kCoedgeNext), ring[(i + 1) % 3]);
    EXPECT_EQ(ACIS::linkOf(ring[i], field::kCoedgePrevious), ring[(i + 2) % 3]);
    EXPECT_EQ(ACIS::linkOf(ring[i], field::kCoedgeOwner), loop);
  }
  EXPECT_THROW(ACIS::makeLoop(file, {nullptr}), ACIS::ABException);
  EXPECT_THROW(ACIS::makeCoedge(file, a, false), ACIS::ABException);
  // A loop takes one face only.
  TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
  ACIS::makeFace(file, loop, plane);
  EXPECT_THROW(ACIS::makeFace(file, loop, plane), ACIS::ABException);
  // Finding coedges in the loop; a second loop hangs at the chain's end.
  EXPECT_EQ(ACIS::loopCoedgeOfEdge(*loop, edge), ring[0]);
  EXPECT_EQ(ACIS::loopCoedgeOfEdge(*loop, a), nullptr);
  // The coedges alternate forward and reversed: the first reversed one starts at b.
  EXPECT_EQ(ACIS::loopCoedgeStartingAt(*loop, a), ring[0]);
  EXPECT_EQ(ACIS::loopCoedgeStartingAt(*loop, b), ring[1]);
  TableRecord* second = ACIS::makeLoop(file, {ACIS::makeCoedge(file, edge, false)});
  TableRecord* third = ACIS::makeLoop(file, {ACIS::makeCoedge(file, edge, false)});
  ACIS::appendLoop(*loop, *second);
  ACIS::appendLoop(*loop, *third);
  EXPECT_EQ(ACIS::linkOf(loop, field::kLoopNext), second);
  EXPECT_EQ(ACIS::linkOf(second, field::kLoopNext), third);
  ACIS::setFirstCoedge(*second, *ring[1]);
  for (TableRecord* c : ring)
    EXPECT_EQ(ACIS::linkOf(c, field::kCoedgeOwner), second);
  // Tolerant vertices: -2 stands for 0, the later tolerances widen the first.
  const ACIS::FieldValue& t =
      ACIS::makeTvertexAt(file, KvGePoint3d(), -2)->field(field::kTvertexTolerances);
  EXPECT_EQ(t.numbers[0], 0.0);
  EXPECT_EQ(t.numbers[1], 1e-10);
  EXPECT_FALSE(t.pending[0] || t.pending[1] || t.pending[2]);
}

TEST(AcisTopologyBuilder, PartnerRingsKeepOnlyTheNumberedCoedges) {
  // A ring of four coedges on one edge, some of them left out (index -1).
  struct Case {
    const char* what;
    std::vector<bool> kept;
    std::vector<int> partners;  // of each kept coedge, by its place in the ring; -1 none
    int first;                  // the edge's coedge
  } cases[] = {
      {"all kept", {true, true, true, true}, {1, 2, 3, 0}, 0},
      {"the first left out", {false, true, true, true}, {-1, 2, 3, 1}, 1},
      {"two kept", {true, false, true, false}, {2, -1, 0, -1}, 0},
      // The only one kept keeps naming its old partner.
      {"one kept", {false, false, true, false}, {-1, -1, 3, -1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    TableRecord* edge = ACIS::makeEdge(file, nullptr, ACIS::makeVertexAt(file, KvGePoint3d()),
                                       ACIS::makeVertexAt(file, KvGePoint3d(1, 0, 0)), false);
    std::vector<TableRecord*> ring;
    for (int k = 0; k < 4; ++k)
      ring.push_back(ACIS::makeCoedge(file, edge, false));
    for (size_t k = 0; k < 4; ++k)
      if (!c.kept[k]) ring[k]->setIndex(-1);
    ACIS::prunePartnerRings({edge});
    EXPECT_EQ(ACIS::linkOf(edge, field::kEdgeCoedge), ring[size_t(c.first)]);
    for (size_t k = 0; k < 4; ++k) {
      if (!c.kept[k]) continue;
      EXPECT_EQ(ACIS::linkOf(ring[k], field::kCoedgePartner),
                c.partners[k] < 0 ? nullptr : ring[size_t(c.partners[k])])
          << k;
    }
  }
  // An edge whose coedges are all left out.
  File file;
  TableRecord* edge = ACIS::makeEdge(file, nullptr, nullptr, nullptr, false);
  ACIS::makeCoedge(file, edge, false)->setIndex(-1);
  EXPECT_THROW(ACIS::prunePartnerRings({edge}), ACIS::ABException);
}

TEST(AcisTopologyBuilder, CoedgeLoopAndFaceSettersWriteAndReadBack) {
  File file;
  file.version = 700;
  TableRecord* a = ACIS::makeVertexAt(file, KvGePoint3d(0, 0, 0));
  TableRecord* b = ACIS::makeVertexAt(file, KvGePoint3d(2, 0, 0));
  TableRecord* edge = ACIS::makeEdge(file, straight(file, {0, 0, 0}, {2, 0, 0}), a, b, false);
  TableRecord* first = ACIS::makeCoedge(file, edge, false);
  TableRecord* second = ACIS::makeTcoedge(file, edge, true, 0, 0);
  TableRecord* loop = ACIS::makeLoop(file, {first});
  TableRecord* other = ACIS::makeRecord(file, "loop");
  TableRecord* face = ACIS::makeRecord(file, "face");
  TableRecord* plane = ACIS::makeRecord(file, "plane-surface");
  plane->field(2).numbers[2] = 1;
  plane->field(3).numbers[0] = 1;
  TableRecord* shell = ACIS::makeRecord(file, "shell");

  ACIS::setCoedgeNext(*first, second);
  ACIS::setCoedgePrevious(*first, second);
  ACIS::setCoedgeNext(*second, first);
  ACIS::setCoedgePrevious(*second, first);
  ACIS::setCoedgeLoop(*second, loop);
  ACIS::setTcoedgeRange(*second, -1.5, -0.5);
  ACIS::setLoopFace(*loop, face);
  ACIS::setFaceSurface(*face, plane);
  ACIS::setFaceShell(*face, shell);
  ACIS::setFaceDoubleSided(*face, true);
  ACIS::setFaceSense(*face, true);
  face->field(field::kFaceLoop).ref.set(loop);
  // The plain coedge answers its edge's parameters, the tolerant one its own range.
  EXPECT_NEAR(ACIS::coedgeStartParameter(*first), 0, 1e-12);
  EXPECT_NEAR(ACIS::coedgeEndParameter(*first), 1, 1e-12);
  EXPECT_EQ(ACIS::coedgeStartParameter(*second), -1.5);
  EXPECT_EQ(ACIS::coedgeEndParameter(*second), -0.5);

  // A pcurve made for the coedge: a 2D line over [0, 1] on the plane, open like its edge.
  const double knots[] = {0, 0, 1, 1};
  KvArray<KvGePoint2d> points;
  points.append(KvGePoint2d(0, 0));
  points.append(KvGePoint2d(2, 0));
  const KvGeNurbCurve2d line(1, KvGeKnotSequence(4, knots, 1e-9), points);
  TableRecord* pcurve = ACIS::makeCoedgePCurve(*first, false, plane, line);
  EXPECT_EQ(ACIS::linkOf(first, field::kCoedgePCurve), pcurve);

  const std::string text = acistestfiles::write(file, 700);
  File back;
  ASSERT_TRUE(acistestfiles::read(back, text)) << text;
  // A subtype read back is written as the tokens it was read as (the made one breaks its lines
  // where it writes itself): from the second write on the bytes stay.
  const std::string again = acistestfiles::write(back, 700);
  File third;
  ASSERT_TRUE(acistestfiles::read(third, again));
  EXPECT_EQ(acistestfiles::write(third, 700), again);
  std::vector<TableRecord*> coedges, faces, loops;
  for (int32_t i = 0; i < back.recordCount(); ++i) {
    auto* r = dynamic_cast<TableRecord*>(back.recordAt(i));
    if (r && r->isA(ACIS::RecordClass::Coedge)) coedges.push_back(r);
    if (r && r->isA(ACIS::RecordClass::Face)) faces.push_back(r);
    if (r && r->isA(ACIS::RecordClass::Loop)) loops.push_back(r);
  }
  ASSERT_EQ(coedges.size(), 2u);
  ASSERT_EQ(faces.size(), 1u);
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(ACIS::linkOf(coedges[0], field::kCoedgeNext), coedges[1]);
  EXPECT_EQ(ACIS::linkOf(coedges[0], field::kCoedgePrevious), coedges[1]);
  EXPECT_EQ(ACIS::linkOf(coedges[1], field::kCoedgeNext), coedges[0]);
  EXPECT_EQ(ACIS::linkOf(coedges[1], field::kCoedgeOwner), loops[0]);
  EXPECT_EQ(coedges[1]->field(field::kTcoedgeRangeStart).numbers[0], -1.5);
  EXPECT_EQ(coedges[1]->field(field::kTcoedgeRangeEnd).numbers[0], -0.5);
  EXPECT_EQ(ACIS::linkOf(loops[0], field::kLoopFace), faces[0]);
  EXPECT_TRUE(ACIS::linkOf(faces[0], field::kFaceSurface)->isA(ACIS::RecordClass::Surface));
  EXPECT_TRUE(ACIS::linkOf(faces[0], field::kFaceShell)->isA(ACIS::RecordClass::Shell));
  EXPECT_TRUE(faces[0]->field(5).logical);
  EXPECT_TRUE(faces[0]->field(6).logical);
  auto* readPCurve = dynamic_cast<TableRecord*>(ACIS::linkOf(coedges[0], field::kCoedgePCurve));
  ASSERT_NE(readPCurve, nullptr);
  const std::unique_ptr<KvGeNurbCurve2d> curve2d = ACIS::pcurveOf(*readPCurve);
  ASSERT_NE(curve2d, nullptr);
  EXPECT_NEAR(curve2d->evalPoint(0.25).x, 0.5, 1e-12);
  EXPECT_NE(again.find("exppc nubs 1 open"), std::string::npos) << again;

  // Refusals: a loop with a face takes no other; links to records of other kinds.
  const std::function<void()> refused[] = {
      [&] { ACIS::setLoopFace(*loop, face); },
      [&] { ACIS::setCoedgeNext(*first, edge); },
      [&] { ACIS::setCoedgePartner(*first, loop); },
      [&] { ACIS::setCoedgeEdge(*first, first); },
      [&] { ACIS::setCoedgeWire(*first, loop); },
      [&] { ACIS::setTcoedgeRange(*first, 0, 1); },
      [&] { ACIS::setFaceSurface(*face, edge); },
      [&] { ACIS::setFaceShell(*face, other); },
      // Chains walked through a link to a record of another kind: a loop chain, a coedge
      // ring and a partner ring.
      [&] {
        TableRecord* chain = ACIS::makeRecord(file, "loop");
        chain->field(field::kLoopNext).ref.set(face);
        ACIS::appendLoop(*chain, *ACIS::makeRecord(file, "loop"));
      },
      [&] {
        TableRecord* ring = ACIS::makeRecord(file, "coedge");
        ring->field(field::kCoedgeNext).ref.set(edge);
        ACIS::insertAfter(*ring, *ACIS::makeRecord(file, "coedge"));
      },
      [&] {
        TableRecord* used = ACIS::makeRecord(file, "edge");
        used->field(field::kEdgeCoedge).ref.set(loop);
        ACIS::addCoedge(*used, *ACIS::makeRecord(file, "coedge"));
      },
  };
  const int32_t codes[] = {6, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13};
  for (size_t i = 0; i < std::size(refused); ++i) {
    try {
      refused[i]();
      ADD_FAILURE() << "setter " << i << " took it";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), codes[i]) << "setter " << i;
    }
  }
  EXPECT_EQ(ACIS::linkOf(first, field::kCoedgeNext), second);
  EXPECT_EQ(ACIS::linkOf(face, field::kFaceSurface), plane);
}

TEST(AcisTopologyBuilder, FacesAndWiresFindTheNextOfTheirShellThroughItsSubshells) {
  File file;
  file.version = 700;
  TableRecord* shell = ACIS::makeRecord(file, "shell");
  TableRecord* a = ACIS::makeRecord(file, "subshell");
  TableRecord* b = ACIS::makeRecord(file, "subshell");
  TableRecord* c = ACIS::makeRecord(file, "subshell");
  // Subshell fields: parent, next, child, face, wire. A and B are top-level, C is B's child.
  shell->field(field::kShellSubShell).ref.set(a);
  a->field(1).ref.set(b);
  b->field(2).ref.set(c);
  c->field(0).ref.set(b);
  const auto face = [&](TableRecord* subshell) {
    TableRecord* f = ACIS::makeRecord(file, "face");
    f->field(field::kFaceShell).ref.set(shell);
    f->field(field::kFaceSubShell).ref.set(subshell);
    return f;
  };
  TableRecord* f0 = face(nullptr);
  TableRecord* f1 = face(nullptr);
  TableRecord* fa = face(a);
  TableRecord* fc = face(c);
  f0->field(field::kFaceNext).ref.set(f1);
  shell->field(field::kShellFace).ref.set(f0);
  a->field(3).ref.set(fa);
  c->field(3).ref.set(fc);
  const auto wire = [&](TableRecord* subshell) {
    TableRecord* w = ACIS::makeRecord(file, "wire");
    w->field(field::kWireOwner).ref.set(shell);
    w->field(3).ref.set(subshell);
    return w;
  };
  TableRecord* w0 = wire(nullptr);
  TableRecord* w1 = wire(nullptr);
  TableRecord* wc = wire(c);
  w0->field(field::kWireNext).ref.set(w1);
  c->field(4).ref.set(wc);

  struct Step {
    const char* what;
    TableRecord* from;
    TableRecord* next;
  };
  const Step steps[] = {
      {"chain", f0, f1},
      {"last of the chain to the first subshell's face", f1, fa},
      {"on to the sibling's child", fa, fc},
      {"the last face", fc, nullptr},
      {"wire chain", w0, w1},
      {"wire into the tree: none in A or B, C's", w1, wc},
      {"the last wire", wc, nullptr},
  };
  for (const Step& s : steps) {
    TableRecord* got = s.from->isA(ACIS::RecordClass::Face) ? ACIS::faceNextInShell(*s.from)
                                                            : ACIS::wireNextInShell(*s.from);
    EXPECT_EQ(got, s.next) << s.what;
  }
  // A shell without a wire of its own finds the one two subshell levels down; with its own,
  // that one.
  EXPECT_EQ(ACIS::shellFirstWire(*shell), wc);
  shell->field(field::kShellWire).ref.set(w0);
  EXPECT_EQ(ACIS::shellFirstWire(*shell), w0);
  shell->field(field::kShellWire).ref.set(nullptr);
  c->field(4).ref.set(nullptr);
  EXPECT_EQ(ACIS::shellFirstWire(*shell), nullptr);
  c->field(4).ref.set(wc);
  // A subshell chain that comes round again ends the walk.
  b->field(1).ref.set(a);
  c->field(3).ref.set(nullptr);
  EXPECT_EQ(ACIS::faceNextInShell(*fa), nullptr);
  // A face owned by no shell has no next beyond its chain.
  f1->field(field::kFaceShell).ref.set(nullptr);
  EXPECT_EQ(ACIS::faceNextInShell(*f1), nullptr);

  TableRecord* v = ACIS::makeVertexAt(file, KvGePoint3d(0, 0, 0));
  TableRecord* edge = ACIS::makeEdge(file, nullptr, v, nullptr, false);
  EXPECT_TRUE(ACIS::edgeHasVertex(*edge, v));
  EXPECT_FALSE(ACIS::edgeHasVertex(*edge, nullptr));
  EXPECT_FALSE(ACIS::edgeHasVertex(*edge, f0));
}

}  // namespace acistopologybuildertest
