// The primitive solids: where their vertices, planes and edges stand for given dimensions, which
// template each dimension picks, the pyramid's faces and shared edges, and that every primitive
// reads back through the strict consistency check and is built the same way twice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "KvGePoint3d.h"

namespace acisprimitivestest {

using ACIS::File;
using ACIS::TableRecord;
namespace field = ACIS::field;

TableRecord* primitiveTable(ACIS::ENTITY* record) { return dynamic_cast<TableRecord*>(record); }

std::vector<TableRecord*> primitiveRecords(const File& file, const char* typeName) {
  std::vector<TableRecord*> out;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->typeName(700) == typeName)
      out.push_back(primitiveTable(file.recordAt(i)));
  return out;
}

std::vector<KvGePoint3d> primitiveVertices(const File& file) {
  std::vector<KvGePoint3d> out;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(ACIS::RecordClass::Vertex))
      out.push_back(ACIS::vertexPosition(file.recordAt(i)));
  return out;
}

bool primitiveHolds(const std::vector<KvGePoint3d>& points, double x, double y, double z) {
  for (const KvGePoint3d& p : points)
    if (std::fabs(p.x - x) < 1e-12 && std::fabs(p.y - y) < 1e-12 && std::fabs(p.z - z) < 1e-12)
      return true;
  return false;
}

// The document written as SAT and read back with the strict check: no message.
void expectConsistent(File& file, const std::string& what) {
  const std::string text = acistestfiles::write(file, ACIS::kWordText | 700);
  File back;
  back.clock = acistestfiles::fixedTime;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  EXPECT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 nullptr, 1, &sink, false))
      << what << "\n"
      << text;
  EXPECT_TRUE(sink.messages.empty()) << what << ": " << sink.messages.front();
  EXPECT_EQ(acistestfiles::write(back, ACIS::kWordText | 700), text) << what;
}

struct Primitive {
  const char* what;
  std::function<void(File&)> build;
  size_t faces, edges, vertices;
};

const std::vector<Primitive>& primitiveCases() {
  static const std::vector<Primitive> cases = {
      {"box", [](File& f) { f.buildBox(2, 6, 10); }, 6, 12, 8},
      {"box of negative lengths", [](File& f) { f.buildBox(-2, 4, -6); }, 6, 12, 8},
      {"sphere", [](File& f) { f.buildSphere(2.5); }, 1, 0, 0},
      {"frustum", [](File& f) { f.buildFrustum(4, 2, 2, 1); }, 3, 2, 2},
      {"elliptic frustum", [](File& f) { f.buildFrustum(4, 2, 1, 1); }, 3, 2, 2},
      {"cone", [](File& f) { f.buildFrustum(4, 2, 2, 0); }, 2, 2, 2},
      {"torus (5, 1)", [](File& f) { f.buildTorus(5, 1); }, 1, 0, 0},
      {"torus (1, 5)", [](File& f) { f.buildTorus(1, 5); }, 1, 2, 2},
      {"torus (-1, 5)", [](File& f) { f.buildTorus(-1, 5); }, 1, 2, 2},
      {"torus (5, 5)", [](File& f) { f.buildTorus(5, 5); }, 1, 2, 2},
      {"wedge", [](File& f) { f.buildWedge(2, 6, 10); }, 5, 9, 6},
      {"pyramid with a top", [](File& f) { f.buildPyramid(3, 5, 2, 1); }, 7, 15, 10},
      {"pyramid with an apex", [](File& f) { f.buildPyramid(3, 6, 2, 0); }, 7, 12, 7},
  };
  return cases;
}

TEST(AcisPrimitives, EveryPrimitivePassesTheCheckAndIsBuiltTheSameTwice) {
  for (const Primitive& c : primitiveCases()) {
    File first, second;
    c.build(first);
    c.build(second);
    EXPECT_EQ(first.faceIds().size(), c.faces) << c.what;
    EXPECT_EQ(first.edgeIds().size(), c.edges) << c.what;
    EXPECT_EQ(first.vertexIds().size(), c.vertices) << c.what;
    EXPECT_EQ(first.bodyKind(), 2) << c.what;
    // All of the version the templates carry, so that no target above 400 loses them.
    EXPECT_EQ(first.version, 700) << c.what;
    EXPECT_EQ(acistestfiles::write(first, ACIS::kWordText | 700),
              acistestfiles::write(second, ACIS::kWordText | 700))
        << c.what;
    expectConsistent(first, c.what);
  }
}

// Each template carries its own product line, and all of them the same tolerances.
TEST(AcisPrimitives, EachTemplateKeepsItsProductLine) {
  const std::string autocad = "Autodesk AutoCAD", asm604 = "ASM 6.0.4.7009 NT";
  const std::string kestrel = "Kestrel Vector Guild ACIS Builder", acis700 = "ACIS 7.00 NT";
  const struct {
    const char* what;
    std::function<void(File&)> build;
    std::string product, version, date;
  } cases[] = {
      {"sphere", [](File& f) { f.buildSphere(2); }, autocad, asm604, "Wed May 05 14:46:44 2004"},
      {"box", [](File& f) { f.buildBox(1, 2, 3); }, autocad, asm604, "Wed May 05 14:46:44 2004"},
      {"frustum", [](File& f) { f.buildFrustum(4, 2, 2, 1); }, autocad, asm604,
       "Wed May 05 14:46:44 2004"},
      {"cone", [](File& f) { f.buildFrustum(4, 2, 2, 0); }, autocad, asm604,
       "Wed May 05 14:46:44 2004"},
      {"wedge", [](File& f) { f.buildWedge(1, 2, 3); }, autocad, asm604,
       "Mon May 17 12:27:31 2004"},
      {"torus", [](File& f) { f.buildTorus(5, 1); }, kestrel, acis700, "Wed Aug 24 08:53:14 2005"},
      {"torus touching its axis", [](File& f) { f.buildTorus(5, 5); }, kestrel, acis700,
       "Wed Aug 24 08:53:00 2005"},
      {"torus of no positive major radius", [](File& f) { f.buildTorus(-1, 5); }, kestrel,
       acis700, "Wed Aug 24 08:53:14 2005"},
      {"torus of a smaller major radius", [](File& f) { f.buildTorus(1, 5); }, kestrel, acis700,
       "Wed Aug 24 08:54:05 2005"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    c.build(file);
    EXPECT_EQ(file.version, 700);
    EXPECT_EQ(file.header.product, c.product);
    EXPECT_EQ(file.header.versionText, c.version);
    EXPECT_EQ(file.header.date, c.date);
    EXPECT_EQ(file.header.firstTolerance, 9.9999999999999995e-007);
    EXPECT_EQ(file.header.secondTolerance, 1e-10);
  }
}

TEST(AcisPrimitives, ABoxStandsOnItsHalfLengths) {
  File file;
  file.buildBox(2, 6, 10);
  const std::vector<KvGePoint3d> points = primitiveVertices(file);
  ASSERT_EQ(points.size(), 8u);
  for (int sx : {-1, 1})
    for (int sy : {-1, 1})
      for (int sz : {-1, 1})
        EXPECT_TRUE(primitiveHolds(points, sx * 1.0, sy * 3.0, sz * 5.0)) << sx << sy << sz;
  const std::vector<TableRecord*> planes = primitiveRecords(file, "plane-surface");
  ASSERT_EQ(planes.size(), 6u);
  const double expected[3][3] = {{0, 0, 5}, {0, 0, 1}, {1, 0, 0}};
  for (size_t f = 0; f < 3; ++f)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(planes[0]->field(f + 1).numbers[i], expected[f][i]) << f << " " << i;
}

// The box's faces come in the template's order, which names them by subentity index: top,
// bottom, front, left, back, right.
TEST(AcisPrimitives, TheBoxsFacesComeInTheTemplatesOrder) {
  File file;
  file.buildBox(2, 6, 10);
  const double roots[6][3] = {{0, 0, 5}, {0, 0, -5}, {0, -3, 0}, {-1, 0, 0}, {0, 3, 0}, {1, 0, 0}};
  ASSERT_EQ(file.faceIds().size(), 6u);
  for (int32_t k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    TableRecord* face = primitiveTable(file.entityOfSubentId(1, k));
    ASSERT_NE(face, nullptr);
    TableRecord* plane = primitiveTable(face->link(ACIS::field::kFaceSurface));
    ASSERT_NE(plane, nullptr);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(plane->field(1).numbers[i], roots[k - 1][i]) << i;
  }
}

// A minus before an open number belongs to the template: a negative length must still give
// numbers of one sign ("--2" reads as no number and would put the plane through the origin).
TEST(AcisPrimitives, NegativeLengthsGiveNumbersOfOneSign) {
  const std::function<void(File&)> builds[] = {
      [](File& f) { f.buildBox(-2, 4, -6); }, [](File& f) { f.buildWedge(2, -4, 6); },
      [](File& f) { f.buildFrustum(-4, 2, 2, 1); }, [](File& f) { f.buildTorus(3, -5); }};
  for (const auto& build : builds) {
    File file;
    build(file);
    const std::string text = acistestfiles::write(file, ACIS::kWordText | 700);
    EXPECT_EQ(text.find("--"), std::string::npos) << text;
    EXPECT_EQ(text.find("-+"), std::string::npos) << text;
  }
  File box;
  box.buildBox(-2, 4, -6);
  const std::string text = acistestfiles::write(box, ACIS::kWordText | 700);
  for (const char* plane : {"plane-surface $-1 -1 $-1 0 0 3 ", "plane-surface $-1 -1 $-1 0 0 -3 ",
                            "plane-surface $-1 -1 $-1 1 0 0 ", "plane-surface $-1 -1 $-1 -1 0 0 "})
    EXPECT_NE(text.find(plane), std::string::npos) << plane << "\n" << text;
}

TEST(AcisPrimitives, SmallNumbersTakeThreeExponentDigits) {
  File file;
  file.buildSphere(2.5e-7);
  const std::string text = acistestfiles::write(file, ACIS::kWordText | 700);
  // Seventeen significant digits: the nearest double to 2.5e-7 shows its last digits.
  EXPECT_NE(text.find(" 2.4999999999999999e-007 "), std::string::npos) << text;
  EXPECT_EQ(primitiveRecords(file, "sphere-surface").at(0)->field(2).numbers[0], 2.5e-7);
}

TEST(AcisPrimitives, FrustumRadiiCloseTogetherAreMerged) {
  struct Case {
    double h, rb, ry, rt;
    double ratio, sine, cosine;
    bool apex;
  };
  const double slope = std::atan2(1.0 - 2.0, 4.0);
  const Case cases[] = {
      {4, 2, 2 + 0.5e-6, 1, 1.0, std::sin(std::atan2(1 - (2 + 0.25e-6), 4)),
       std::cos(std::atan2(1 - (2 + 0.25e-6), 4)), false},
      {4, 2, 2, 2 + 0.5e-6, 1.0, 0.0, 1.0, false},
      {4, 2, 1, 1, 0.5, std::sin(slope), std::cos(slope), false},
      {4, 2, 2, 1e-6, 1.0, std::sin(std::atan2(1e-6 - 2, 4)), std::cos(std::atan2(1e-6 - 2, 4)),
       true},
      {4, 2, 2, -0.5e-6, 1.0, std::sin(std::atan2(-0.5e-6 - 2, 4)),
       std::cos(std::atan2(-0.5e-6 - 2, 4)), true},
  };
  for (const Case& c : cases) {
    File file;
    file.buildFrustum(c.h, c.rb, c.ry, c.rt);
    const std::vector<TableRecord*> cones = primitiveRecords(file, "cone-surface");
    ASSERT_EQ(cones.size(), 1u) << c.rt;
    EXPECT_EQ(cones[0]->field(4).numbers[0], c.ratio) << c.ry;
    EXPECT_NEAR(cones[0]->field(6).numbers[0], c.sine, 1e-15) << c.rt;
    EXPECT_NEAR(cones[0]->field(7).numbers[0], c.cosine, 1e-15) << c.rt;
    EXPECT_EQ(primitiveHolds(primitiveVertices(file), 0, 0, c.h / 2), c.apex) << c.rt;
  }
}

TEST(AcisPrimitives, TorusRadiiPickTheirTemplate) {
  struct Case {
    double R, s;
    size_t records;
    double major, minor, axisVertex;
  };
  const Case cases[] = {
      {5, 1, 5, 5, 1, 0},
      {1, 5, 15, 1, 5, std::sqrt(24.0)},
      {-1, 5, 15, -1, 5, std::sqrt(24.0)},
      {5, 5, 15, 5, 5, 1e-6},
      {-5, 1, 0, 0, 0, 0},
      {5, -1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    File file;
    file.buildTorus(c.R, c.s);
    ASSERT_EQ(file.recordCount() > 0, c.records > 0) << c.R << " " << c.s;
    EXPECT_EQ(primitiveRecords(file, "torus-surface").size(), c.records ? 1u : 0u);
    if (!c.records) continue;
    const TableRecord* torus = primitiveRecords(file, "torus-surface").at(0);
    EXPECT_EQ(torus->field(3).numbers[0], c.major);
    EXPECT_EQ(torus->field(4).numbers[0], c.minor);
    const std::vector<KvGePoint3d> points = primitiveVertices(file);
    if (c.axisVertex == 0) {
      EXPECT_TRUE(points.empty());
      continue;
    }
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(primitiveHolds(points, 0, 0, c.axisVertex));
    EXPECT_TRUE(primitiveHolds(points, 0, 0, -c.axisVertex));
  }
}

TEST(AcisPrimitives, TheWedgeSlopesFromTheTopOfItsBackToTheFrontOfItsBase) {
  File file;
  file.buildWedge(2, 6, 10);
  int sloping = 0;
  for (TableRecord* edge : primitiveRecords(file, "edge"))
    if (edge->field(field::kEdgeRangeEnd).numbers[0] == 10.198039027185569) ++sloping;
  EXPECT_EQ(sloping, 2);
  EXPECT_DOUBLE_EQ(std::sqrt(104.0), 10.198039027185569);
  bool slopingPlane = false;
  for (TableRecord* plane : primitiveRecords(file, "plane-surface")) {
    const double* n = plane->field(2).numbers;
    slopingPlane |= n[0] == 0.98058067569092022 && n[1] == 0 && n[2] == 0.19611613513818404;
  }
  EXPECT_TRUE(slopingPlane);
  const std::vector<KvGePoint3d> points = primitiveVertices(file);
  for (const auto& p : {KvGePoint3d(1, 3, -5), KvGePoint3d(-1, -3, -5), KvGePoint3d(-1, 3, 5)})
    EXPECT_TRUE(primitiveHolds(points, p.x, p.y, p.z));
}

TEST(AcisPrimitives, PyramidsOutsideTheirRangeBuildNothing) {
  struct Case {
    double h;
    int32_t n;
    double r, rt;
  };
  const Case cases[] = {{1, 2, 1, 0},    {1, 33, 1, 0},    {1e-6, 4, 1, 0},
                        {1, 4, 1e-6, 0}, {1, 4, 1, -1e-9}, {NAN, 4, 1, 0}};
  for (const Case& c : cases) {
    File file;
    EXPECT_EQ(file.buildPyramid(c.h, c.n, c.r, c.rt), eOutOfRange) << c.n;
    EXPECT_EQ(file.recordCount(), 0);
  }
}

// Counts, shared edges and the base polygon's angles, from the side count alone.
TEST(AcisPrimitives, PyramidsShareEveryEdgeBetweenTwoFacesOfOppositeSense) {
  for (int32_t n = 3; n <= 32; ++n)
    for (double top : {0.0, 1e-11, 0.75}) {
      File file;
      ASSERT_EQ(file.buildPyramid(2, n, 1.5, top), eOk);
      const bool hasTop = top > 1e-10;
      const size_t un = size_t(n);
      EXPECT_EQ(file.faceIds().size(), hasTop ? un + 2 : un + 1) << n;
      EXPECT_EQ(file.edgeIds().size(), hasTop ? 3 * un : 2 * un) << n;
      EXPECT_EQ(file.vertexIds().size(), hasTop ? 2 * un : un + 1) << n;
      for (TableRecord* edge : primitiveRecords(file, "edge")) {
        TableRecord* first = primitiveTable(edge->link(field::kEdgeCoedge));
        ASSERT_NE(first, nullptr);
        TableRecord* second = primitiveTable(first->link(field::kCoedgePartner));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(primitiveTable(second->link(field::kCoedgePartner)), first);
        EXPECT_NE(first->field(field::kCoedgeSense).logical,
                  second->field(field::kCoedgeSense).logical);
      }
      const std::vector<KvGePoint3d> points = primitiveVertices(file);
      const double step = 2 * M_PI / n;
      double angle = n % 2 ? M_PI : M_PI + step / 2;
      for (int32_t i = 0; i < n; ++i, angle += step)
        EXPECT_TRUE(primitiveHolds(points, 1.5 * std::cos(angle), 1.5 * std::sin(angle), -1))
            << n << " " << i;
      if (!hasTop) EXPECT_TRUE(primitiveHolds(points, 0, 0, 1));
    }
  // Four sides start at 5 pi / 4: the base is a square with its sides along the axes.
  File square;
  ASSERT_EQ(square.buildPyramid(2, 4, std::sqrt(2.0), 0), eOk);
  const std::vector<KvGePoint3d> points = primitiveVertices(square);
  for (int sx : {-1, 1})
    for (int sy : {-1, 1}) {
      bool found = false;
      for (const KvGePoint3d& p : points)
        found |= std::fabs(p.x - sx) < 1e-12 && std::fabs(p.y - sy) < 1e-12 && p.z == -1;
      EXPECT_TRUE(found) << sx << " " << sy;
    }
}

// Every face of a pyramid turns its loop counter-clockwise about its outward normal: the plane
// normal points away from the centre of the solid.
TEST(AcisPrimitives, PyramidFacesFaceOutwards) {
  File file;
  ASSERT_EQ(file.buildPyramid(2, 7, 1.5, 0.5), eOk);
  for (TableRecord* plane : primitiveRecords(file, "plane-surface")) {
    const double* root = plane->field(1).numbers;
    const double* normal = plane->field(2).numbers;
    EXPECT_GT(root[0] * normal[0] + root[1] * normal[1] + root[2] * normal[2], 0);
  }
  expectConsistent(file, "pyramid of seven sides");
}

}  // namespace acisprimitivestest
