// Documents merged, split into bodies, cut down to one face and exploded; and compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "AcisTopologyBuilder.h"
#include "KvAcisFixtures.h"
#include "KvGeCurve3d.h"
#include "KvGePoint3d.h"

namespace acisfileoperationstest {

using ACIS::File;
using ACIS::RecordClass;
using ACIS::TableRecord;

std::unique_ptr<File> readSat(const std::string& text) {
  auto file = std::make_unique<File>();
  EXPECT_TRUE(acistestfiles::read(*file, text));
  return file;
}

int32_t countOf(const File& file, RecordClass kind) {
  int32_t n = 0;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(kind)) ++n;
  return n;
}

// The strict check of a document as a reader would run it: no message, no exception.
void expectPassesCheck(File& file) {
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  EXPECT_NO_THROW(file.checkConsistency(sink));
  EXPECT_EQ(sink.errors, 0) << (sink.messages.empty() ? "" : sink.messages.front());
}

// Two documents of boxes merged into one document of two bodies.
std::unique_ptr<File> twoBodies(int firstLumps, int secondLumps) {
  auto merged = std::make_unique<File>();
  std::unique_ptr<File> a = readSat(kvacisfixtures::boxesSat(firstLumps));
  std::unique_ptr<File> b = readSat(kvacisfixtures::boxesSat(secondLumps));
  EXPECT_TRUE(merged->mergeFiles({a.get(), b.get()}));
  return merged;
}

TEST(AcisFileOperations, MergingNothingChangesNothing) {
  // A curve made before the body: a merge that sorted the records would move the body forward.
  File file;
  ACIS::makeRecord(file, "straight-curve");
  ACIS::makeRecord(file, "body");
  const std::string before = acistestfiles::write(file, 700);
  EXPECT_TRUE(file.mergeFiles({}));
  EXPECT_EQ(acistestfiles::write(file, 700), before);
  EXPECT_EQ(file.recordAt(1)->recordClass(), RecordClass::Body);
}

TEST(AcisFileOperations, MergeWithRoundTripResolvesTheMergedDocumentAfresh) {
  for (bool roundTrip : {false, true}) {
    SCOPED_TRACE(roundTrip);
    File merged;
    std::unique_ptr<File> a = readSat(kvacisfixtures::boxesSat(1));
    std::unique_ptr<File> b = readSat(kvacisfixtures::boxesSat(2));
    ASSERT_TRUE(merged.mergeFiles({a.get(), b.get()}, roundTrip));
    EXPECT_EQ(countOf(merged, RecordClass::Body), 2);
    EXPECT_EQ(countOf(merged, RecordClass::Face), 18);
    // Subentity ids name the first body's faces.
    EXPECT_EQ(merged.faceIds().size(), 6u);
    EXPECT_EQ(merged.readBinary, roundTrip);
    expectPassesCheck(merged);
    // The document reads back from its own bytes as it is.
    File again;
    ASSERT_TRUE(acistestfiles::read(again, acistestfiles::write(merged, 0)));
    EXPECT_TRUE(again.isSameAs(merged));
  }
}

// The round trip writes and reads with the document's own option byte: with 0, the curve and
// surface records carry their extra integer both ways.
TEST(AcisFileOperations, TheMergeRoundTripUsesTheDocumentsOptionBothWays) {
  for (uint8_t option : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(option));
    File merged;
    std::unique_ptr<File> a = readSat(kvacisfixtures::boxesSat(1));
    std::unique_ptr<File> b = readSat(kvacisfixtures::boxesSat(1));
    a->streamOption = option;
    ASSERT_TRUE(merged.mergeFiles({a.get(), b.get()}, true));
    EXPECT_EQ(countOf(merged, RecordClass::Surface), 12);
    EXPECT_EQ(countOf(merged, RecordClass::Curve), 24);
    expectPassesCheck(merged);
  }
}

TEST(AcisFileOperations, SplitGivesOneCheckedDocumentPerLeadingBody) {
  struct Case {
    const char* name;
    std::unique_ptr<File> file;
    std::vector<int32_t> faces;  // per split; none: not split
  };
  std::vector<Case> cases;
  cases.push_back({"one body", readSat(kvacisfixtures::boxesSat(2)), {}});
  cases.push_back({"two bodies", twoBodies(1, 2), {6, 12}});
  {
    // A body made after the records of two: it does not lead, so it is not split out, and the
    // two leading bodies still are.
    std::unique_ptr<File> three = twoBodies(1, 1);
    ACIS::makeRecord(*three, "body");
    three->renumber();
    cases.push_back({"third body after the others' records", std::move(three), {6, 6}});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.file->recordCount(), 0);
    const std::string before = acistestfiles::write(*c.file, 0);
    std::vector<std::unique_ptr<File>> extracted;
    EXPECT_EQ(c.file->splitIntoBodies(extracted), !c.faces.empty());
    ASSERT_EQ(extracted.size(), c.faces.size());
    for (size_t k = 0; k < extracted.size(); ++k) {
      SCOPED_TRACE(k);
      File& split = *extracted[k];
      EXPECT_EQ(countOf(split, RecordClass::Body), 1);
      EXPECT_EQ(countOf(split, RecordClass::AsmHeader), countOf(*c.file, RecordClass::AsmHeader));
      EXPECT_EQ(countOf(split, RecordClass::Face), c.faces[k]);
      EXPECT_EQ(int32_t(split.faceIds().size()), c.faces[k]);
      // Every box has 8 corners of its own.
      EXPECT_EQ(countOf(split, RecordClass::Point), c.faces[k] / 6 * 8);
      expectPassesCheck(split);
    }
    EXPECT_EQ(acistestfiles::write(*c.file, 0), before) << "the source changed";
  }
}

// A body taken out of a document, by splitting the document or by reading it one document per
// body, gives every vertex an edge link: the first edge that starts or ends at it.
TEST(AcisFileOperations, EveryVertexOfASplitBodyLinksAnEdge) {
  std::unique_ptr<File> source = twoBodies(1, 1);
  for (int32_t i = 0; i < source->recordCount(); ++i)
    if (auto* vertex = dynamic_cast<TableRecord*>(source->recordAt(i));
        vertex && vertex->isA(RecordClass::Vertex))
      vertex->field(ACIS::field::kVertexEdge).ref.set(nullptr);
  const std::string before = acistestfiles::write(*source, 0);
  std::vector<std::unique_ptr<File>> split, read;
  ASSERT_TRUE(source->splitIntoBodies(split));
  EXPECT_EQ(acistestfiles::write(*source, 0), before) << "the source changed";
  ASSERT_TRUE(ACIS::readDocumentsPerBody(reinterpret_cast<const uint8_t*>(before.data()),
                                         before.size(), 1, nullptr, read, nullptr));
  for (auto* parts : {&split, &read}) {
    ASSERT_EQ(parts->size(), 2u);
    for (const std::unique_ptr<File>& part : *parts) {
      int32_t vertices = 0;
      for (int32_t i = 0; i < part->recordCount(); ++i) {
        auto* vertex = dynamic_cast<TableRecord*>(part->recordAt(i));
        if (!vertex || !vertex->isA(RecordClass::Vertex)) continue;
        ++vertices;
        auto* edge = dynamic_cast<TableRecord*>(ACIS::linkOf(vertex, ACIS::field::kVertexEdge));
        ASSERT_NE(edge, nullptr) << "vertex " << i;
        EXPECT_TRUE(ACIS::edgeHasVertex(*edge, vertex));
        // The first such edge in record order.
        for (int32_t k = 0; k < edge->index(); ++k)
          if (auto* other = dynamic_cast<TableRecord*>(part->recordAt(k));
              other && other->isA(RecordClass::Edge))
            EXPECT_FALSE(ACIS::edgeHasVertex(*other, vertex)) << "edge " << k;
      }
      EXPECT_EQ(vertices, 8);
      expectPassesCheck(*part);
    }
  }
}

// The partner of every coedge, by record index: how the rings of a document stand.
std::vector<int32_t> partnerRings(File& file) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(RecordClass::Coedge)) {
      ACIS::ENTITY* partner = ACIS::linkOf(file.recordAt(i), ACIS::field::kCoedgePartner);
      out.push_back(partner ? partner->index() : -1);
    }
  return out;
}

TEST(AcisFileOperations, ExtractedFaceStandsAloneAndTheSourceKeepsItsRings) {
  std::unique_ptr<File> box = readSat(kvacisfixtures::boxesSat(1, true));
  const std::string before = acistestfiles::write(*box, 0);
  const std::vector<int32_t> rings = partnerRings(*box);
  for (int32_t id = 1; id <= 6; ++id) {
    SCOPED_TRACE(id);
    std::unique_ptr<File> face;
    ASSERT_TRUE(box->extractFaceBySubentId({1, id}, face));
    ASSERT_TRUE(face);
    struct Count {
      RecordClass kind;
      int32_t n;
    } counts[] = {{RecordClass::Body, 1},
                  {RecordClass::Lump, 1},
                  {RecordClass::Shell, 1},
                  {RecordClass::Face, 1},
                  {RecordClass::Loop, 1},
                  {RecordClass::Coedge, 4},
                  {RecordClass::Edge, 4},
                  {RecordClass::Vertex, 4},
                  {RecordClass::Point, 4},
                  {RecordClass::Surface, 1},
                  {RecordClass::Curve, 4},
                  // The colour hangs on the first face only.
                  {RecordClass::Attrib, id == 1 ? 1 : 0}};
    for (const Count& c : counts)
      EXPECT_EQ(countOf(*face, c.kind), c.n) << int(c.kind);
    ACIS::ENTITY* body = face->firstBody();
    ACIS::ENTITY* lump = ACIS::linkOf(body, ACIS::field::kBodyLump);
    ACIS::ENTITY* shell = ACIS::linkOf(lump, ACIS::field::kLumpShell);
    auto* f = dynamic_cast<TableRecord*>(ACIS::linkOf(shell, ACIS::field::kShellFace));
    ASSERT_TRUE(f && f->isA(RecordClass::Face));
    EXPECT_EQ(ACIS::linkOf(f, ACIS::field::kFaceNext), nullptr);
    EXPECT_TRUE(f->field(6).logical) << "double-sided";
    for (int32_t i = 0; i < face->recordCount(); ++i) {
      ACIS::ENTITY* r = face->recordAt(i);
      if (r->isA(RecordClass::Vertex)) {
        ACIS::ENTITY* edge = ACIS::linkOf(r, ACIS::field::kVertexEdge);
        ASSERT_TRUE(edge && edge->isA(RecordClass::Edge));
        EXPECT_TRUE(ACIS::linkOf(edge, ACIS::field::kEdgeStart) == r ||
                    ACIS::linkOf(edge, ACIS::field::kEdgeEnd) == r);
      }
      if (r->isA(RecordClass::Edge)) {
        ACIS::ENTITY* coedge = ACIS::linkOf(r, ACIS::field::kEdgeCoedge);
        ASSERT_TRUE(coedge && coedge->isA(RecordClass::Coedge));
        EXPECT_EQ(ACIS::linkOf(coedge, ACIS::field::kCoedgeEdge), r);
        // The neighbour's coedge stayed behind.
        EXPECT_EQ(ACIS::linkOf(coedge, ACIS::field::kCoedgePartner), nullptr);
      }
    }
    expectPassesCheck(*face);
    EXPECT_EQ(partnerRings(*box), rings);
  }
  EXPECT_EQ(acistestfiles::write(*box, 0), before);
}

TEST(AcisFileOperations, OnlyAFaceIdThatExistsIsExtracted) {
  std::unique_ptr<File> box = readSat(kvacisfixtures::boxesSat(1));
  struct Case {
    std::vector<int32_t> id;
    bool made;
  } cases[] = {{{1, 1}, true},  {{1, 6}, true},  {{1, 7}, false}, {{1, 0}, false},
               {{2, 1}, false}, {{3, 1}, false}, {{1}, false},    {{}, false}};
  for (const Case& c : cases) {
    std::unique_ptr<File> out;
    EXPECT_EQ(box->extractFaceBySubentId(c.id, out), c.made) << c.id.size();
    EXPECT_EQ(out != nullptr, c.made);
  }
  EXPECT_EQ(box->extractFace(box->firstBody()), nullptr);
  EXPECT_EQ(box->extractFace(nullptr), nullptr);
  EXPECT_EQ(box->extractBody(box->recordAt(box->faceIds()[0])), nullptr);
}

TEST(AcisFileOperations, ExplodeGivesFaceDocumentsOrTheOneFacesEdgeCurves) {
  std::unique_ptr<File> box = readSat(kvacisfixtures::boxesSat(1));
  const std::string before = acistestfiles::write(*box, 0);
  std::vector<std::unique_ptr<File>> documents;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  std::vector<KvGePoint3d> points;
  ASSERT_TRUE(box->explode(documents, curves, points));
  EXPECT_EQ(documents.size(), 6u);
  EXPECT_TRUE(curves.empty());
  EXPECT_TRUE(points.empty());
  for (auto& d : documents) {
    EXPECT_EQ(countOf(*d, RecordClass::Face), 1);
    expectPassesCheck(*d);
  }
  EXPECT_EQ(acistestfiles::write(*box, 0), before) << "every ring as it was";

  // One face: no document, its four edges as unit segments between corners of the unit cube.
  File& face = *documents[0];
  std::vector<std::unique_ptr<File>> none;
  ASSERT_TRUE(face.explode(none, curves, points));
  EXPECT_TRUE(none.empty());
  ASSERT_EQ(curves.size(), 4u);
  EXPECT_TRUE(points.empty());
  for (const auto& curve : curves) {
    KvGePoint3d a, b;
    ASSERT_TRUE(curve->hasStartPoint(a));
    ASSERT_TRUE(curve->hasEndPoint(b));
    EXPECT_NEAR(a.distanceTo(b), 1.0, 1e-12);
    for (const KvGePoint3d& p : {a, b})
      for (double v : {p.x, p.y, p.z})
        EXPECT_TRUE(std::fabs(v) < 1e-12 || std::fabs(v - 1) < 1e-12) << v;
  }

  File empty;
  ASSERT_TRUE(empty.explode(none, curves, points));
  EXPECT_TRUE(none.empty() && curves.empty() && points.empty());
}

// A wire body of one edge from (2, 3, 4) to (1, 0, 0), on the curve given (none: "$-1").
std::string wireEdge(const std::string& curve, const std::string& more = "") {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "body $-1 -1 $-1 $-1 $1 $-1 #\r\n"
         "wire $-1 -1 $-1 $-1 $2 $0 $-1 out #\r\n"
         "coedge $-1 -1 $-1 $2 $2 $-1 $3 forward $1 $-1 #\r\n"
         "edge $-1 -1 $-1 $4 0 $5 1 $2 " + curve + " forward @7 unknown #\r\n"
         "vertex $-1 -1 $-1 $3 $6 #\r\nvertex $-1 -1 $-1 $3 $7 #\r\n"
         "point $-1 -1 $-1 2 3 4 #\r\npoint $-1 -1 $-1 1 0 0 #\r\n" + more +
         "End-of-ACIS-data \r\n";
}

TEST(AcisFileOperations, ExplodeGivesTheCurvesOfWiresAndTheStartPointsOfEdgesWithoutCurve) {
  struct Case {
    const char* what;
    std::string text;
    size_t curves;
    size_t points;
  } cases[] = {
      {"no curve", wireEdge("$-1"), 0, 1},
      {"a straight", wireEdge("$8", "straight-curve $-1 -1 $-1 2 3 4 -1 -3 -4 I I #\r\n"), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<File> file = readSat(c.text);
    std::vector<std::unique_ptr<File>> documents;
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    std::vector<KvGePoint3d> points;
    ASSERT_TRUE(file->explode(documents, curves, points));
    EXPECT_TRUE(documents.empty());
    ASSERT_EQ(curves.size(), c.curves);
    ASSERT_EQ(points.size(), c.points);
    if (c.points) EXPECT_NEAR(points[0].distanceTo(KvGePoint3d(2, 3, 4)), 0.0, 1e-12);
    if (c.curves) {
      KvGePoint3d a, b;
      ASSERT_TRUE(curves[0]->hasStartPoint(a));
      ASSERT_TRUE(curves[0]->hasEndPoint(b));
      EXPECT_NEAR(a.distanceTo(KvGePoint3d(2, 3, 4)), 0.0, 1e-12);
      EXPECT_NEAR(b.distanceTo(KvGePoint3d(1, 0, 0)), 0.0, 1e-12);
    }
  }
}

TEST(AcisFileOperations, MergedDocumentsKeepTheTargetsHeaderOrTakeTheFirstSources) {
  const auto scaled = [](const char* version, const char* scale) {
    return readSat(std::string(version) + " 0 1 0 \r\n@1 a @1 b @1 c \r\n" + scale +
                   " 1e-07 1e-10 \r\nbody $-1 -1 $-1 $-1 $-1 $-1 #\r\nEnd-of-ACIS-data \r\n");
  };
  {
    std::unique_ptr<File> target = scaled("21800", "25.4");
    std::unique_ptr<File> source = scaled("700", "2");
    ASSERT_TRUE(target->mergeFiles({source.get()}));
    EXPECT_EQ(target->version, 21800);
    EXPECT_EQ(target->header.unitsScale, 25.4);
    EXPECT_EQ(countOf(*target, RecordClass::Body), 2);
  }
  {
    // The subtypes move with the records: written in another form after the source is gone, the
    // curves still hold their B-splines, the one shared by reference included.
    std::unique_ptr<File> target = scaled("700", "1");
    std::unique_ptr<File> source = readSat(kvacisfixtures::curvesSat(2, 8));
    ASSERT_TRUE(target->mergeFiles({source.get()}));
    source.reset();
    std::unique_ptr<File> back = readSat(acistestfiles::write(*target, ACIS::kWordBinary | 21800));
    const std::string text = acistestfiles::write(*back, 700);
    EXPECT_NE(text.find("{ exactcur full nubs 3 open"), std::string::npos) << text;
    EXPECT_NE(text.find("{ ref 0 }"), std::string::npos) << text;
  }
  {
    // An empty document holds no header of its own: it takes the first source's.
    File target;
    std::unique_ptr<File> first = scaled("700", "2");
    std::unique_ptr<File> second = scaled("21800", "25.4");
    ASSERT_TRUE(target.mergeFiles({first.get(), second.get()}));
    EXPECT_EQ(target.version, 700);
    EXPECT_EQ(target.header.unitsScale, 2.0);
    EXPECT_EQ(countOf(target, RecordClass::Body), 2);
  }
}

// Damaged links: a coedge cycle that comes round to itself, a partner naming a face, a coedge
// its own partner. Every operation ends.
TEST(AcisFileOperations, DamagedRingsAndLinksStayBounded) {
  const std::string sat = kvacisfixtures::boxesSat(1);
  struct Case {
    const char* from;
    const char* to;
  } cases[] = {
      // The first coedge (record 15) its own next.
      {"coedge $-1 -1 $-1 $16 $18 $35", "coedge $-1 -1 $-1 $15 $18 $35"},
      // The first coedge's partner a face.
      {"coedge $-1 -1 $-1 $16 $18 $35", "coedge $-1 -1 $-1 $16 $18 $3"},
      // The first coedge its own partner.
      {"coedge $-1 -1 $-1 $16 $18 $35", "coedge $-1 -1 $-1 $16 $18 $15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = sat;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.from).size(), c.to);
    File file;
    // The reader takes these links as they stand; the operations meet them.
    ASSERT_TRUE(acistestfiles::read(file, text));
    std::vector<std::unique_ptr<File>> documents;
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    std::vector<KvGePoint3d> points;
    const bool exploded = file.explode(documents, curves, points);
    if (!exploded) EXPECT_TRUE(documents.empty() && curves.empty() && points.empty());
    for (int32_t id = 1; id <= int32_t(file.faceIds().size()); ++id) {
      std::unique_ptr<File> out;
      file.extractFaceBySubentId({1, id}, out);
    }
    std::vector<std::unique_ptr<File>> extracted;
    EXPECT_FALSE(file.splitIntoBodies(extracted));
  }
}

TEST(AcisFileOperations, DocumentsAreTheSameWithinTheTolerance) {
  const std::string sat = kvacisfixtures::boxesSat(1);
  const std::string corner = "point $-1 -1 $-1 1 0 0 #";
  ASSERT_NE(sat.find(corner), std::string::npos);
  struct Case {
    const char* x;
    bool same;
  } cases[] = {{"1", true},
               {"1.0000005", true},
               {"0.9999995", true},
               {"1.000002", false},
               {"0.999998", false}};
  std::unique_ptr<File> reference = readSat(sat);
  EXPECT_TRUE(reference->isSameAs(*reference));
  // Compared as written at one version: the same records read from another version are the same.
  std::unique_ptr<File> newer = readSat(acistestfiles::write(*reference, 21800));
  EXPECT_TRUE(newer->isSameAs(*reference));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    std::string text = sat;
    text.replace(text.find(corner), corner.size(),
                 std::string("point $-1 -1 $-1 ") + c.x + " 0 0 #");
    std::unique_ptr<File> other = readSat(text);
    other->header.firstTolerance = 1e-3;  // header values are not compared
    EXPECT_EQ(reference->isSameAs(*other), c.same);
    EXPECT_EQ(other->isSameAs(*reference), c.same);
  }
}

}  // namespace acisfileoperationstest
