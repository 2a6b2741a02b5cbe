// The ACIS builder: bodies described through the neutral interface, built into documents,
// written as SAT and SAB, read back and walked record by record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisBrepBuilderVZ.h"
#include "AcisBuildContext.h"
#include "AcisColors.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisTolerantData.h"
#include "AcisTopologyBuilder.h"
#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeExternalSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"
#include "KvIGeExternalSurface.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGiMapper.h"
#include "KvGeReplayOperators.h"
#include "KvReplayManager.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvBrepBuilderShapes.h"
#include "KvRxVoidStore.h"

namespace {

using Id = KvBrepBuilderId;
using ACIS::ENTITY;
using ACIS::TableRecord;
namespace field = ACIS::field;

KvResult acisBuilderCodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// Messages are ASCII: enough to show one in a failure.
std::string acisBuilderAscii(const KvString& text) {
  std::string out;
  for (std::u16string_view v = text.view(); char16_t ch : v)
    out.push_back(char(ch));
  return out;
}

std::unique_ptr<ACIS::File> acisBuilderDocumentOf(const KvRxObjectPtr& result) {
  auto* store = static_cast<KvRxVoidStore*>(result.get());
  return std::unique_ptr<ACIS::File>(static_cast<ACIS::File*>(store ? store->data() : nullptr));
}

using kvbrepshapes::AcisBuilderBox;
using kvbrepshapes::AcisBuilderShapes;

std::map<std::string, int32_t> acisBuilderRecordCounts(const ACIS::File& file) {
  std::map<std::string, int32_t> counts;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    ++counts[file.recordAt(i)->typeName(700)];
  // The header record a version-7 write adds says nothing about the body.
  counts.erase("asmheader");
  return counts;
}

std::unique_ptr<ACIS::File> acisBuilderReadBack(ACIS::File& file, int32_t form) {
  std::string bytes;
  file.writeToBytes(bytes, form | 700, 1, nullptr);
  auto back = std::make_unique<ACIS::File>();
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  EXPECT_TRUE(back->readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  nullptr, 1, &sink, false));
  EXPECT_TRUE(sink.messages.empty()) << (sink.messages.empty() ? "" : sink.messages.front());
  return back;
}

KvGePoint3d acisBuilderVertexPoint(ENTITY* vertex) {
  const auto* point = static_cast<const TableRecord*>(
      static_cast<TableRecord*>(vertex)->link(field::kVertexPoint));
  const ACIS::FieldValue& at = point->field(0);
  return KvGePoint3d(at.numbers[0], at.numbers[1], at.numbers[2]);
}

// Every edge of a closed solid has exactly two coedges, of opposite sense; a collapsed edge at a
// pole (no curve) is the one use of its face.
void acisBuilderExpectManifoldSenses(const ACIS::File& file) {
  for (int32_t id : file.edgeIds()) {
    ENTITY* edge = file.recordAt(id);
    if (static_cast<TableRecord*>(edge)->link(field::kEdgeCurve) == nullptr) continue;
    std::vector<ENTITY*> coedges;
    file.collectCoedgesAround(edge, coedges);
    ASSERT_EQ(coedges.size(), 2u);
    const auto* a = static_cast<const TableRecord*>(coedges[0]);
    const auto* b = static_cast<const TableRecord*>(coedges[1]);
    EXPECT_NE(a->field(field::kCoedgeSense).logical, b->field(field::kCoedgeSense).logical);
  }
}

}  // namespace

TEST(AcisBrepBuilder, BoxRoundTripsThroughSatAndSab) {
  AcisBuilderBox box(2, 3, 4);
  AcisBrepBuilderRX builder(1);
  box.describe(builder);
  std::unique_ptr<ACIS::File> built = acisBuilderDocumentOf(builder.build());
  ASSERT_NE(built, nullptr);
  EXPECT_TRUE(builder.validationErrors()->isEmpty());
  EXPECT_EQ(built->faceIds().size(), 6u);
  EXPECT_EQ(built->edgeIds().size(), 12u);
  EXPECT_EQ(built->vertexIds().size(), 8u);
  EXPECT_EQ(built->bodyKind(), 2);
  acisBuilderExpectManifoldSenses(*built);
  const auto counts = acisBuilderRecordCounts(*built);
  EXPECT_EQ(counts.at("coedge"), 24);
  EXPECT_EQ(counts.at("plane-surface"), 6);
  for (int32_t form : {ACIS::kWordText, ACIS::kWordBinary}) {
    std::unique_ptr<ACIS::File> back = acisBuilderReadBack(*built, form);
    EXPECT_EQ(acisBuilderRecordCounts(*back), counts) << form;
    ASSERT_EQ(back->vertexIds().size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
      const KvGePoint3d p = acisBuilderVertexPoint(back->recordAt(back->vertexIds()[i]));
      const KvGePoint3d q = acisBuilderVertexPoint(built->recordAt(built->vertexIds()[i]));
      EXPECT_LE(p.distanceTo(q), 1e-9);
      bool isCorner = false;
      for (const KvGePoint3d& c : box.corners)
        isCorner = isCorner || c.distanceTo(p) <= 1e-9;
      EXPECT_TRUE(isCorner);
    }
    acisBuilderExpectManifoldSenses(*back);
    EXPECT_TRUE(back->isSameAs(*built));
  }
}

TEST(AcisBrepBuilder, EmptyInputIsNotAllowedUnlessValidationIsOff) {
  {
    AcisBrepBuilderRX builder(1);
    EXPECT_EQ(acisBuilderCodeOf([&] { builder.build(); }), eEmptyAcisFile);
    ASSERT_EQ(builder.validationErrors()->length(), 1);
    EXPECT_EQ(std::u16string(builder.validationErrors()->first().message.c_str()),
              u"\n\nEmpty sat not allowed");
    // A second build starts its own list and reports its own fault again, once.
    EXPECT_EQ(acisBuilderCodeOf([&] { builder.build(); }), eEmptyAcisFile);
    EXPECT_EQ(builder.validationErrors()->length(), 1);
  }
  AcisBrepBuilderRX builder(1);
  builder.setValidationEnabled(false);
  std::unique_ptr<ACIS::File> built = acisBuilderDocumentOf(builder.build());
  ASSERT_NE(built, nullptr);
  // The body record alone: no lump, no face.
  EXPECT_EQ(built->bodyKind(), 1);
  EXPECT_TRUE(built->faceIds().empty());
  EXPECT_EQ(acisBuilderRecordCounts(*built), (std::map<std::string, int32_t>{{"body", 1}}));
  EXPECT_EQ(builder.validationErrors()->first().code, eEmptyAcisFile);
}

TEST(AcisBrepBuilder, EmptyShellsAreReportedAndLeaveTheirLumpOut) {
  AcisBrepBuilderRX builder(0);
  builder.setValidationEnabled(false);
  const Id complex = builder.addComplex();
  builder.addShell(complex);
  builder.addShell(complex);
  std::unique_ptr<ACIS::File> built = acisBuilderDocumentOf(builder.build());
  const KvArray<BrepBuilderError>& errors = *builder.validationErrors();
  ASSERT_EQ(errors.length(), 4);
  EXPECT_EQ(std::u16string(errors[0].message.c_str()), u"\n\nEmpty shell. Shell 0, lump 0");
  EXPECT_EQ(std::u16string(errors[1].message.c_str()), u"\n\nEmpty shell. Shell 1, lump 0");
  EXPECT_EQ(errors[1].shell, 1);
  EXPECT_EQ(errors[1].complex, 0);
  EXPECT_EQ(std::u16string(errors[2].message.c_str()), u"\n\nEmpty lump 0");
  EXPECT_EQ(errors[3].code, eEmptyAcisFile);
}

TEST(AcisBrepBuilder, OpenFaceOfASolidHasNoAdjacentFace) {
  AcisBrepBuilderRX builder(1);
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const Id shell = builder.addShell(builder.addComplex());
  const Id face = builder.addFace(&plane, false, shell);
  builder.addCoedge(builder.addLoop(face), builder.addEdge(&circle), false, nullptr);
  EXPECT_EQ(acisBuilderCodeOf([&] { builder.build(); }), eInvalidInput);
  ASSERT_FALSE(builder.validationErrors()->isEmpty());
  EXPECT_EQ(std::u16string(builder.validationErrors()->last().message.c_str()),
            u"\n\nCreating entity is a solid but face 0 hasn't any adjacent face.");
  // As a sheet the same disc builds, double-sided.
  AcisBrepBuilderRX sheet(0);
  const Id sheetShell = sheet.addShell(sheet.addComplex());
  const Id sheetFace = sheet.addFace(&plane, false, sheetShell);
  sheet.addCoedge(sheet.addLoop(sheetFace), sheet.addEdge(&circle), false, nullptr);
  std::unique_ptr<ACIS::File> built = acisBuilderDocumentOf(sheet.build());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->faceIds().size(), 1u);
  EXPECT_EQ(built->edgeIds().size(), 1u);
  EXPECT_EQ(built->vertexIds().size(), 1u);
  acisBuilderReadBack(*built, ACIS::kWordText);
}

TEST(AcisBrepBuilder, ParameterCurvesMustBeNurbsWhileValidating) {
  AcisBrepBuilderRX builder(0);
  KvGePlane plane;
  KvGeLineSeg3d line;
  KvGeLineSeg2d pcurve(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  const Id loop = builder.addLoop(builder.addFace(&plane, false, Id::noShell()));
  const Id edge = builder.addEdge(&line);
  EXPECT_EQ(acisBuilderCodeOf([&] { builder.addCoedge(loop, edge, false, &pcurve); }),
            eInvalidInput);
  EXPECT_EQ(builder.loopAt(0).coedgeCount(), 0);
  builder.setValidationEnabled(false);
  EXPECT_EQ(builder.addCoedge(loop, edge, false, &pcurve).value(), 0x50000000u);
}

TEST(AcisBrepBuilder, EdgeColoursRefusePenAndLayerStates) {
  AcisBrepBuilderRX builder(0);
  KvGeLineSeg3d line;
  KvGePlane plane;
  const Id edge = builder.addEdge(&line);
  const Id face = builder.addFace(&plane, false, Id::noShell());
  const struct {
    uint32_t color;
    KvResult edgeResult;
  } cases[] = {{0xC0000000u, eOk},          {0xC1000000u, eOk},         {0xC2102030u, eOk},
               {0xC3000005u, eOk},          {0xC5000000u, eOk},         {0xC8000000u, eOk},
               {0xC4000001u, eInvalidInput}, {0xC6000000u, eInvalidInput}, {0xC7000003u, eInvalidInput}};
  for (const auto& c : cases) {
    const uint32_t before = builder.edges()[0]->color;
    EXPECT_EQ(builder.setEdgeColor(edge, KvCmEntityColor(c.color)), c.edgeResult) << std::hex << c.color;
    EXPECT_EQ(builder.edges()[0]->color, c.edgeResult == eOk ? c.color : before);
    // Faces take any colour.
    EXPECT_EQ(builder.setFaceColor(face, KvCmEntityColor(c.color)), eOk);
    EXPECT_EQ(builder.faces()[0]->color, c.color);
  }
}

TEST(AcisTolerantData, EdgeOffItsSurfaceGetsAWidenedTolerance) {
  const struct {
    double offset;
    double expected;
  } cases[] = {{0.01, 0.0105}, {0.0, 0.0}, {5e-7, 0.0}, {0.002, 0.0021}};
  for (const auto& c : cases) {
    KvBrepBuilderBase builder(0);
    KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
    KvGeLineSeg3d line(KvGePoint3d(0, 0, c.offset), KvGePoint3d(1, 0, c.offset));
    builder.addCoedge(builder.addLoop(builder.addFace(&plane, false, Id::noShell())),
                      builder.addEdge(&line), false, nullptr);
    AcisTolerantData data(&builder, nullptr);
    data.compute();
    ASSERT_NE(data.edges[0], nullptr);
    EXPECT_NEAR(data.edges[0]->tolerance, c.expected, 1e-12) << c.offset;
  }
}

// A circle round a cylinder with its parameter curve, the line of the circle's height across the
// angles: the edge lies on its face within rounding at any radius, so it stays exact; a parameter
// curve at another height is measured as off by that height, widened.
TEST(AcisTolerantData, ACircleOnACylinderIsMeasuredAgainstItsExactParameterCurve) {
  const double twoPi = 2.0 * std::numbers::pi;
  const struct {
    double radius;
    double curveHeight;
    double expected;
  } cases[] = {{10.0, 0.0, 0.0}, {0.01, 0.0, 0.0}, {1000.0, 0.0, 0.0}, {10.0, 1e-3, 1.05e-3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    KvBrepBuilderBase builder(0);
    KvGeCylinder cylinder(c.radius, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                          KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), 0.0, twoPi);
    KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                         c.radius, 0.0, twoPi);
    const double u = cylinder.paramOf(KvGePoint3d(c.radius, 0, c.curveHeight)).x;
    KvArray<KvGePoint2d> ends;
    ends.pushBack(KvGePoint2d(u, 0.0));
    ends.pushBack(KvGePoint2d(u, twoPi));
    const double knots[] = {0.0, 0.0, twoPi, twoPi};
    KvGeNurbCurve2d parameterCurve(1, KvGeKnotSequence(4, knots, 1e-9), ends);
    builder.addCoedge(builder.addLoop(builder.addFace(&cylinder, false, Id::noShell())),
                      builder.addEdge(&circle), false, &parameterCurve);
    AcisTolerantData data(&builder, nullptr);
    data.compute();
    ASSERT_NE(data.edges[0], nullptr);
    EXPECT_NEAR(data.edges[0]->tolerance, c.expected, 1e-9);
    ASSERT_EQ(data.vertices.length(), 1);
    EXPECT_NEAR(data.vertices[0]->tolerance, c.expected == 0.0 ? 0.0 : 2 * c.expected, 1e-9);
  }
}

TEST(AcisTolerantData, SquareAndCircleMakeTheirVertexRecords) {
  // One full circle: one record serves both ends, tolerance 0.
  {
    KvBrepBuilderBase builder(0);
    KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
    KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 2.0);
    builder.addCoedge(builder.addLoop(builder.addFace(&plane, false, Id::noShell())),
                      builder.addEdge(&circle), false, nullptr);
    AcisTolerantData data(&builder, nullptr);
    data.compute();
    ASSERT_EQ(data.vertices.length(), 1);
    EXPECT_EQ(data.edges[0]->start, data.edges[0]->end);
    EXPECT_NEAR(data.vertices[0]->tolerance, 0.0, 1e-12);
  }
  // A square whose last corner is 1e-4 off: four records, the joined one widened; the
  // records come out by decreasing tolerance, creation order breaking ties.
  KvBrepBuilderBase builder(0);
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGePoint3d p[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0),
                            KvGePoint3d(0, 1, 0)};
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  for (int32_t i = 0; i < 4; ++i) {
    KvGePoint3d to = p[(i + 1) % 4];
    if (i == 3) to = KvGePoint3d(1e-4, 0, 0);
    lines.push_back(std::make_unique<KvGeLineSeg3d>(p[i], to));
  }
  const Id loop = builder.addLoop(builder.addFace(&plane, false, Id::noShell()));
  for (auto& line : lines)
    builder.addCoedge(loop, builder.addEdge(line.get()), false, nullptr);
  ACIS::AcisBuildContext context;
  AcisTolerantData data(&builder, &context);
  data.compute();
  ASSERT_EQ(data.vertices.length(), 4);
  EXPECT_NEAR(data.vertices[0]->tolerance, 1e-4, 1e-12);
  EXPECT_EQ(data.vertices[0]->point, p[0]);
  for (int32_t i = 1; i < 4; ++i) {
    EXPECT_EQ(data.vertices[i]->tolerance, 0.0);
    EXPECT_LT(data.vertices[i - 1]->order, data.vertices[i]->order);
    EXPECT_NE(data.vertices[i]->documentVertex, nullptr);
  }
  EXPECT_EQ(data.edges[3]->end, data.edges[0]->start);
  EXPECT_NEAR(data.extents.maxPoint.x, 1.0, 1e-12);
}

TEST(AcisBrepBuilder, BodiesOfEveryKindRoundTripThroughSatAndSab) {
  const struct {
    const char* name;
    int32_t flag;
    void (AcisBuilderShapes::*describe)(KvIBrepBuilder&);
    size_t faces, edges, vertices;
    const char* surface;
  } cases[] = {
      {"capped cylinder", 1, &AcisBuilderShapes::cappedCylinder, 3, 2, 2, "cone-surface"},
      {"cone with apex", 1, &AcisBuilderShapes::coneWithApex, 2, 2, 2, "cone-surface"},
      {"sphere", 1, &AcisBuilderShapes::sphere, 1, 0, 0, "sphere-surface"},
      {"torus", 1, &AcisBuilderShapes::torus, 1, 0, 0, "torus-surface"},
      {"region with hole", 0, &AcisBuilderShapes::regionWithHole, 1, 5, 5, "plane-surface"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AcisBuilderShapes shapes;
    AcisBrepBuilderRX builder(c.flag);
    (shapes.*c.describe)(builder);
    std::unique_ptr<ACIS::File> built;
    const KvResult code = acisBuilderCodeOf([&] { built = acisBuilderDocumentOf(builder.build()); });
    ASSERT_EQ(code, eOk) << (builder.validationErrors()->isEmpty()
                                 ? std::string()
                                 : acisBuilderAscii(builder.validationErrors()->last().message));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->faceIds().size(), c.faces);
    EXPECT_EQ(built->edgeIds().size(), c.edges);
    EXPECT_EQ(built->vertexIds().size(), c.vertices);
    const auto counts = acisBuilderRecordCounts(*built);
    EXPECT_GE(counts.count(c.surface), 1u);
    if (c.flag == 1) acisBuilderExpectManifoldSenses(*built);
    for (int32_t form : {ACIS::kWordText, ACIS::kWordBinary}) {
      std::unique_ptr<ACIS::File> back = acisBuilderReadBack(*built, form);
      EXPECT_EQ(acisBuilderRecordCounts(*back), counts);
      ASSERT_EQ(back->vertexIds().size(), c.vertices);
      for (size_t i = 0; i < c.vertices; ++i)
        EXPECT_LE(acisBuilderVertexPoint(back->recordAt(back->vertexIds()[i]))
                      .distanceTo(acisBuilderVertexPoint(built->recordAt(built->vertexIds()[i]))),
                  1e-9);
      if (c.flag == 1) acisBuilderExpectManifoldSenses(*back);
      ACIS::ABAuditInfo sink;
      back->checkConsistency(sink);
      EXPECT_TRUE(sink.messages.empty()) << (sink.messages.empty() ? "" : sink.messages.front());
      EXPECT_TRUE(back->isSameAs(*built));
    }
  }
}

TEST(AcisBrepBuilder, ColoursAndMaterialsReachTheDocumentRecords) {
  const struct {
    uint32_t color;
    bool hasIndex;
    uint16_t index;
    bool hasTrue;
  } cases[] = {
      {0xC2FF0000u, true, 1, true},  {0xC3000005u, true, 5, false}, {0xC0000000u, true, 256, false},
      {0xC1000000u, true, 0, false}, {0xC7000003u, true, 3, false}, {0xC8000000u, false, 0, false},
  };
  for (const auto& c : cases) {
    AcisBuilderBox box(1, 1, 1);
    AcisBrepBuilderRX builder(1);
    box.describe(builder);
    EXPECT_EQ(builder.setFaceColor(KvBrepBuilderId(KvBrepBuilderId::kFace, 0), KvCmEntityColor(c.color)), eOk);
    const KvResult edgeResult =
        builder.setEdgeColor(KvBrepBuilderId(KvBrepBuilderId::kEdge, 0), KvCmEntityColor(c.color));
    builder.setFaceMaterial(KvBrepBuilderId(KvBrepBuilderId::kFace, 1), 0x42);
    std::unique_ptr<ACIS::File> built = acisBuilderDocumentOf(builder.build());
    ASSERT_NE(built, nullptr);
    std::unique_ptr<ACIS::File> back = acisBuilderReadBack(*built, ACIS::kWordText);
    // Faces and edges are found by what they carry, not by their place in the file.
    int32_t colouredFaces = 0;
    for (int32_t id : back->faceIds()) {
      ENTITY* face = back->recordAt(id);
      uint16_t index = 0;
      uint32_t packed = 0;
      const bool hasIndex = ACIS::colorIndexOf(*face, index);
      const bool hasTrue = ACIS::trueColorOf(*face, packed);
      if (!hasIndex && !hasTrue) continue;
      ++colouredFaces;
      EXPECT_EQ(hasIndex, c.hasIndex) << std::hex << c.color;
      if (hasIndex) EXPECT_EQ(index, c.index) << std::hex << c.color;
      EXPECT_EQ(hasTrue, c.hasTrue) << std::hex << c.color;
      if (hasTrue) EXPECT_EQ(packed & 0xFFFFFFu, c.color & 0xFFFFFFu);
    }
    EXPECT_EQ(colouredFaces, c.hasIndex || c.hasTrue ? 1 : 0) << std::hex << c.color;
    int32_t colouredEdges = 0;
    for (int32_t id : back->edgeIds()) {
      uint16_t index = 0;
      if (ACIS::colorIndexOf(*back->recordAt(id), index)) {
        ++colouredEdges;
        EXPECT_EQ(index, c.index);
      }
    }
    EXPECT_EQ(colouredEdges, edgeResult == eOk && c.hasIndex ? 1 : 0) << std::hex << c.color;
    EXPECT_TRUE(back->hasMaterials());
  }
}

namespace {

// A builder whose result cannot be made: the build must throw its code and free the document
// (the sanitizer's leak check holds it to that).
class AcisBuilderRefusingResult : public AcisBrepBuilderRX {
 public:
  AcisBuilderRefusingResult() : AcisBrepBuilderRX(1) {}
  KvResult makeResult(ACIS::File* document, KvRxObjectPtr&) override {
    seen = document;
    return eLoadFailed;
  }
  ACIS::File* seen = nullptr;
};

}  // namespace

TEST(AcisBrepBuilder, FailedResultThrowsItsCodeAndFreesTheDocument) {
  AcisBuilderBox box(1, 2, 3);
  AcisBuilderRefusingResult builder;
  box.describe(builder);
  EXPECT_EQ(acisBuilderCodeOf([&] { builder.build(); }), eLoadFailed);
  EXPECT_NE(builder.seen, nullptr);
}

// Without the creator service the VZ builder runs the whole build, its input found sound, and
// only then fails with eLoadFailed; a missing document is eNullPtr.
TEST(AcisBrepBuilder, VzBuildWithoutCreatorServiceFailsAfterACompleteBuild) {
  AcisBuilderBox box(1, 2, 3);
  AcisBrepBuilderVZ builder(1);
  box.describe(builder);
  EXPECT_EQ(acisBuilderCodeOf([&] { builder.build(); }), eLoadFailed);
  EXPECT_TRUE(builder.validationErrors()->isEmpty());
  KvRxObjectPtr result;
  EXPECT_EQ(builder.makeResult(nullptr, result), eNullPtr);
  EXPECT_TRUE(result.isNull());
  // The same input builds through the RX variant, so the failure was the result's alone.
  AcisBrepBuilderRX rx(1);
  box.describe(rx);
  EXPECT_NE(acisBuilderDocumentOf(rx.build()), nullptr);
}

TEST(AcisBrepBuilder, EdgeOfThreeFacesGetsOneDocumentEdgeWithThreeCoedges) {
  // Three triangles hinged on the edge from (0,0,0) to (0,0,1), as a sheet.
  AcisBrepBuilderRX builder(0);
  const KvGePoint3d hingeA(0, 0, 0), hingeB(0, 0, 1);
  KvGeLineSeg3d hinge(hingeA, hingeB);
  std::vector<std::unique_ptr<KvGeEntity3d>> keep;
  const Id vA = builder.addVertex(hingeA);
  const Id vB = builder.addVertex(hingeB);
  const Id hingeEdge = builder.addEdge(&hinge, vA, vB);
  const Id shell = builder.addShell(builder.addComplex());
  for (int32_t n = 0; n < 3; ++n) {
    const double angle = n * 2.0 * M_PI / 3.0;
    const KvGePoint3d tip(std::cos(angle), std::sin(angle), 0.5);
    auto* up = new KvGeLineSeg3d(hingeB, tip);
    auto* down = new KvGeLineSeg3d(tip, hingeA);
    auto* plane = new KvGePlane(hingeA, hingeB, tip);
    keep.emplace_back(up);
    keep.emplace_back(down);
    keep.emplace_back(plane);
    const Id vTip = builder.addVertex(tip);
    const Id loop = builder.addLoop(builder.addFace(plane, false, shell));
    builder.addCoedge(loop, hingeEdge, false, nullptr);
    builder.addCoedge(loop, builder.addEdge(up, vB, vTip), false, nullptr);
    builder.addCoedge(loop, builder.addEdge(down, vTip, vA), false, nullptr);
  }
  std::unique_ptr<ACIS::File> built = acisBuilderDocumentOf(builder.build());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->faceIds().size(), 3u);
  EXPECT_EQ(built->edgeIds().size(), 7u);
  int32_t widest = 0;
  for (int32_t id : built->edgeIds()) {
    std::vector<ENTITY*> coedges;
    built->collectCoedgesAround(built->recordAt(id), coedges);
    widest = std::max(widest, int32_t(coedges.size()));
  }
  EXPECT_EQ(widest, 3);
  std::unique_ptr<ACIS::File> back = acisBuilderReadBack(*built, ACIS::kWordBinary);
  EXPECT_EQ(acisBuilderRecordCounts(*back), acisBuilderRecordCounts(*built));
}

TEST(AcisBrepBuilder, ZeroLengthEdgeOffAPoleIsWarnedAndDropped) {
  AcisBrepBuilderRX builder(0);
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGePoint3d p[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(0, 2, 0)};
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  const Id loop = builder.addLoop(builder.addFace(&plane, false, builder.addShell(builder.addComplex())));
  for (int32_t i = 0; i < 3; ++i) {
    lines.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 3]));
    builder.addCoedge(loop, builder.addEdge(lines.back().get()), false, nullptr);
    if (i == 0) {
      lines.push_back(std::make_unique<KvGeLineSeg3d>(p[1], p[1]));
      builder.addCoedge(loop, builder.addEdge(lines.back().get()), false, nullptr);
    }
  }
  std::unique_ptr<ACIS::File> built = acisBuilderDocumentOf(builder.build());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->edgeIds().size(), 3u);
  const KvArray<BrepBuilderError>& errors = *builder.validationErrors();
  ASSERT_EQ(errors.length(), 1);
  EXPECT_EQ(acisBuilderAscii(errors[0].message),
            "\n\nWarning! Edge 1 has zero-length geometry. Complex 0 - shell 0 - face 0 - coedge 1");
  EXPECT_EQ(errors[0].edge, 1);
  EXPECT_EQ(errors[0].coedge, 1);
  EXPECT_EQ(errors[0].complex, 0);
}

// Without validation the zero-length segment reaches the build context, which makes no curve
// record of it: the coedge is reported and skipped, and the rest of the loop is built.
TEST(AcisBrepBuilder, ZeroLengthEdgeWithoutValidationIsReportedAsNoGeometry) {
  AcisBrepBuilderRX builder(0);
  builder.setValidationEnabled(false);
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGePoint3d p[3] = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(0, 2, 0)};
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  const Id loop = builder.addLoop(builder.addFace(&plane, false, builder.addShell(builder.addComplex())));
  for (int32_t i = 0; i < 3; ++i) {
    lines.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 3]));
    builder.addCoedge(loop, builder.addEdge(lines.back().get()), false, nullptr);
    if (i == 0) {
      lines.push_back(std::make_unique<KvGeLineSeg3d>(p[1], p[1]));
      builder.addCoedge(loop, builder.addEdge(lines.back().get()), false, nullptr);
    }
  }
  std::unique_ptr<ACIS::File> built;
  ASSERT_EQ(acisBuilderCodeOf([&] { built = acisBuilderDocumentOf(builder.build()); }), eOk);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built->edgeIds().size(), 3u);
  const KvArray<BrepBuilderError>& errors = *builder.validationErrors();
  ASSERT_EQ(errors.length(), 1);
  EXPECT_EQ(acisBuilderAscii(errors[0].message),
            "\n\nCan't create acis edge geometry. Face 0, loop 0, edge 1");
  EXPECT_EQ(errors[0].code, eInvalidInput);
  EXPECT_EQ(errors[0].edge, 1);
}

namespace {

// A trimmed surface of another system that says only which analytic kind it is.
class AcisBuilderTrimmed final : public KvIGeExtBoundedSurface {
 public:
  explicit AcisBuilderTrimmed(KvGeEntityKind is) : is_(is) {}
  int32_t externalSurfaceKind() const override { return 0; }
  bool isPlane() const override { return is_ == kPlane; }
  bool isSphere() const override { return is_ == kSphere; }
  bool isCylinder() const override { return is_ == kCylinder; }
  bool isCone() const override { return is_ == kCone; }
  bool isEllipCylinder() const override { return is_ == kEllipCylinder; }
  bool isEllipCone() const override { return is_ == kEllipCone; }
  bool isTorus() const override { return is_ == kTorus; }
  bool isNurbs() const override { return false; }
  bool isDefined() const override { return true; }
  bool isOwnerOfSurface() const override { return true; }
  void getEnvelope(KvGeParamInterval& u, KvGeParamInterval& v) const override {
    u = KvGeParamInterval(0.0, 1.0);
    v = KvGeParamInterval(0.0, 1.0);
  }
  bool isClosedInU(const KvGeTolerance&) const override { return false; }
  bool isClosedInV(const KvGeTolerance&) const override { return false; }
  // The plane z = 0, parameters as x and y.
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d& normal) const override {
    normal = KvGeVector3d(0, 0, 1);
    return evalPoint(uv, order, derivatives);
  }
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order,
                        KvArray<KvGeVector3d>& derivatives) const override {
    derivatives.clear();
    if (order >= 1) {
      derivatives.pushBack(KvGeVector3d(1, 0, 0));
      if (order >= 2) derivatives.pushBack(KvGeVector3d());
      derivatives.pushBack(KvGeVector3d(0, 1, 0));
      if (order >= 2) {
        derivatives.pushBack(KvGeVector3d());
        derivatives.pushBack(KvGeVector3d());
      }
    }
    return evalPoint(uv);
  }
  KvGePoint3d evalPoint(const KvGePoint2d& uv) const override { return KvGePoint3d(uv.x, uv.y, 0); }
  KvGePoint2d paramOf(const KvGePoint3d& p, const KvGeTolerance&) const override {
    return KvGePoint2d(p.x, p.y);
  }
  bool isNormalFlipped() const override { return false; }
  bool isOn(const KvGePoint3d& p, KvGePoint2d& uv, const KvGeTolerance& tol) const override {
    uv = KvGePoint2d(p.x, p.y);
    return std::fabs(p.z) <= tol.equalPoint;
  }
  KvGePoint3d closestPointTo(const KvGePoint3d& p, const KvGeTolerance&) const override {
    return KvGePoint3d(p.x, p.y, 0);
  }
  double distanceTo(const KvGePoint3d& p, const KvGeTolerance&) const override {
    return std::fabs(p.z);
  }
  void flipNormal() override {}
  void getClosestPointTo(const KvGePoint3d&, KvGePointOnSurface&,
                         const KvGeTolerance&) const override {}
  int32_t kind() const override { return kExternalBoundedSurface; }
  bool isOfKind(int32_t k) const override { return k == kExternalBoundedSurface; }
  KvIGeExtSurface* copy() const override { return new AcisBuilderTrimmed(is_); }
  void getBaseSurface(KvGeExternalSurface&) const override {}
  void getBaseSurface(KvGeSurface*& base) const override { base = nullptr; }
  bool isExternalSurface() const override { return false; }
  int32_t numContours() const override { return 0; }
  void getContours(KvArray<int32_t>&, KvArray<KvGeCurve2d*>&) const override {}

 private:
  KvGeEntityKind is_;
};

}  // namespace

// A collapsed line segment is a pole edge on the surfaces that have poles or an apex, also when
// they come as trimmed surfaces of another system; on a plane, or with any length, not.
TEST(AcisBrepBuilder, PoleEdgesAreFoundOnTrimmedSurfacesToo) {
  KvGeCone cone;
  KvGeSphere sphere;
  KvGePlane plane;
  KvGeLineSeg3d collapsed(KvGePoint3d(1, 2, 3), KvGePoint3d(1, 2, 3 + 1e-7));
  KvGeLineSeg3d segment(KvGePoint3d(1, 2, 3), KvGePoint3d(1, 2, 4));
  const struct {
    const char* name;
    KvGeEntityKind kind;
    bool trimmed;
    KvGeLineSeg3d* curve;
    bool pole;
  } cases[] = {
      {"cone", kCone, false, &collapsed, true},
      {"sphere", kSphere, false, &collapsed, true},
      {"plane", kPlane, false, &collapsed, false},
      {"cone, long segment", kCone, false, &segment, false},
      {"trimmed cone", kCone, true, &collapsed, true},
      {"trimmed sphere", kSphere, true, &collapsed, true},
      {"trimmed torus", kTorus, true, &collapsed, true},
      {"trimmed elliptical cone", kEllipCone, true, &collapsed, true},
      {"trimmed plane", kPlane, true, &collapsed, false},
      {"trimmed cylinder", kCylinder, true, &collapsed, false},
      {"trimmed cone, long segment", kCone, true, &segment, false},
  };
  for (const auto& c : cases) {
    AcisBuilderTrimmed foreign(c.kind);
    KvGeExternalBoundedSurface trimmed(static_cast<KvIGeExtSurface*>(&foreign), kExternalInterface,
                                       false);
    KvGeSurface* surface = c.trimmed ? static_cast<KvGeSurface*>(&trimmed)
                           : c.kind == kCone ? static_cast<KvGeSurface*>(&cone)
                           : c.kind == kSphere ? static_cast<KvGeSurface*>(&sphere)
                                               : static_cast<KvGeSurface*>(&plane);
    AcisBrepBuilderRX builder(1);
    builder.addFace(surface, false, Id::noShell());
    builder.addEdge(c.curve);
    EXPECT_EQ(builder.isPoleEdge(0, 0), c.pole) << c.name;
  }
}

// Every later face of a shell goes in right after the first: the shell's chain runs first, last,
// second to last, ..., second.
TEST(AcisBrepBuilder, ShellChainRunsFirstThenTheOthersBackwards) {
  AcisBuilderBox box(1, 2, 3);
  AcisBrepBuilderRX builder(1);
  box.describe(builder);
  std::unique_ptr<ACIS::File> built = acisBuilderDocumentOf(builder.build());
  ASSERT_NE(built, nullptr);
  ASSERT_EQ(built->vertexIds().size(), 8u);
  auto* shell = static_cast<TableRecord*>(built->recordAt(built->faceIds()[0]))->link(field::kFaceShell);
  ASSERT_NE(shell, nullptr);
  const size_t expected[] = {0, 5, 4, 3, 2, 1};
  auto* face = static_cast<TableRecord*>(static_cast<TableRecord*>(shell)->link(field::kShellFace));
  for (size_t n : expected) {
    ASSERT_NE(face, nullptr) << n;
    KvGeVector3d normal;
    ASSERT_TRUE(ACIS::facePlaneNormal(*face, &normal));
    EXPECT_LE((normal - box.planes[n]->unitNormal()).length(), 1e-9) << n;
    face = static_cast<TableRecord*>(face->link(field::kFaceNext));
  }
  EXPECT_EQ(face, nullptr);
}

// A face whose surface has no document record: recorded once when the surfaces are made and
// once when the face would be; with validation off it is left out without a "hasn't loops"
// record; its shell, its lump and the body are then empty.
TEST(AcisBrepBuilder, FaceWithoutASurfaceRecordIsReportedTwiceAndLeftOut) {
  // No knots, no control points: nothing to make a spline record from.
  KvGeNurbSurface unset;
  KvGeCircArc3d circle(KvGePoint3d(0.5, 0.5, 0), KvGeVector3d(0, 0, 1), 0.25);
  for (int32_t flag : {0, 1}) {
    SCOPED_TRACE(flag);
    AcisBrepBuilderRX builder(flag);
    builder.setValidationEnabled(false);
    const Id face = builder.addFace(&unset, false, builder.addShell(builder.addComplex()));
    builder.addCoedge(builder.addLoop(face), builder.addEdge(&circle), false, nullptr);
    ASSERT_EQ(acisBuilderCodeOf([&] { acisBuilderDocumentOf(builder.build()); }), eOk);
    const KvArray<BrepBuilderError>& errors = *builder.validationErrors();
    ASSERT_EQ(errors.length(), 5);
    EXPECT_EQ(acisBuilderAscii(errors[0].message),
              "\n\nFace 0 is not created because surface is NULL. SurfType - 49 ");
    EXPECT_EQ(errors[0].code, eInvalidInput);
    EXPECT_EQ(errors[0].face, 0);
    EXPECT_EQ(acisBuilderAscii(errors[1].message), "\n\nCan't create acis face. Surface 0 is NULL");
    EXPECT_EQ(errors[1].code, eInvalidInput);
    EXPECT_EQ(errors[1].face, 0);
    EXPECT_EQ(acisBuilderAscii(errors[2].message), "\n\nEmpty shell. Shell 0, lump 0");
    EXPECT_EQ(acisBuilderAscii(errors[3].message), "\n\nEmpty lump 0");
    EXPECT_EQ(errors[4].code, eEmptyAcisFile);
  }
}

// A plane face whose only edge is a point: while validating, the zero-area check reports it and
// the builder leaves it out silently; with validation off the zero-length edge is not looked at,
// the build context refuses it as degenerate, and the face, left without loops, is reported with
// code 454 and left out. Neither throws.
TEST(AcisBrepBuilder, PlaneFaceWhoseLoopsAllFailedIsLeftOut) {
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  // Shorter than the tolerance: its ends are one vertex.
  KvGeLineSeg3d collapsed(KvGePoint3d(1, 1, 0), KvGePoint3d(1, 1 + 1e-7, 0));
  KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 5.0);
  const struct {
    bool validating;
    std::vector<std::string> messages;
    KvResult lastCode;
  } cases[] = {
      {true, {"\n\t\nFace has zero area tol 0.0000000)"}, eInvalidInput},
      {false,
       {"\n\nWarning! The Asis edge was not created because the start vertex is equal to the end "
        "vertex. Degenerate edges are not allowed. Face 1, loop 1, edge 1",
        "\n\nCan't create acis face 1 - it hasn't loops"},
       eNoTrimmigLoop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.validating);
    AcisBrepBuilderRX builder(0);
    builder.setValidationEnabled(c.validating);
    const Id shell = builder.addShell(builder.addComplex());
    const Id disc = builder.addFace(&plane, false, shell);
    builder.addCoedge(builder.addLoop(disc), builder.addEdge(&circle), false, nullptr);
    const Id spot = builder.addFace(&plane, false, shell);
    builder.addCoedge(builder.addLoop(spot), builder.addEdge(&collapsed), false, nullptr);
    std::unique_ptr<ACIS::File> built;
    ASSERT_EQ(acisBuilderCodeOf([&] { built = acisBuilderDocumentOf(builder.build()); }), eOk);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->faceIds().size(), 1u);
    const KvArray<BrepBuilderError>& errors = *builder.validationErrors();
    ASSERT_EQ(size_t(errors.length()), c.messages.size());
    for (size_t n = 0; n < c.messages.size(); ++n)
      EXPECT_EQ(acisBuilderAscii(errors[int32_t(n)].message), c.messages[n]);
    EXPECT_EQ(errors.last().code, c.lastCode);
    if (!c.validating) EXPECT_EQ(errors.last().face, 1);
  }
}

// A face's material mapping reaches its document face as the mapper attribute: projection, the
// u tiling, the auto-transform flag and the transform row by row.
TEST(AcisBrepBuilder, FaceMaterialMappingBecomesTheMapperAttribute) {
  AcisBuilderBox box(1, 1, 1);
  AcisBrepBuilderRX builder(1);
  box.describe(builder);
  KvGiMapper mapping;
  mapping.projection = 2;
  mapping.uTiling = 3;
  mapping.vTiling = 3;
  mapping.autoTransform = 4;
  mapping.transform.setTranslationPart(KvGeVector3d(5, 6, 7));
  ASSERT_EQ(builder.setFaceMaterialMapping(KvBrepBuilderId(KvBrepBuilderId::kFace, 3), mapping), eOk);
  std::unique_ptr<ACIS::File> built = acisBuilderDocumentOf(builder.build());
  ASSERT_NE(built, nullptr);
  int32_t mapped = 0;
  for (int32_t id : built->faceIds())
    for (TableRecord* a : ACIS::attributeChain(*built->recordAt(id))) {
      if (std::string(a->schema().typeName) != "materialmapper-adesk-attrib") continue;
      ++mapped;
      EXPECT_EQ(a->field(3).integer, 2);
      EXPECT_EQ(a->field(4).integer, 3);
      EXPECT_EQ(a->field(5).integer, 4);
      for (int32_t r = 0; r < 4; ++r)
        for (int32_t q = 0; q < 4; ++q)
          EXPECT_EQ(a->field(size_t(6 + r * 4 + q)).numbers[0], mapping.transform.entry[r][q]);
    }
  EXPECT_EQ(mapped, 1);
}

// The partner of a coedge is the other use of its edge, found from either side, and only for a
// solid; an edge of one use has none.
TEST(AcisBrepBuilder, PartnerParameterCurveIsTheOtherUseOfTheEdge) {
  KvGePlane plane;
  KvGeLineSeg3d shared(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  KvGeLineSeg3d alone(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0));
  const double knots[] = {0.0, 0.0, 1.0, 1.0};
  KvArray<KvGePoint2d> points;
  points.pushBack(KvGePoint2d(0, 0));
  points.pushBack(KvGePoint2d(1, 0));
  KvGeNurbCurve2d first(1, KvGeKnotSequence(4, knots, 1e-9), points);
  KvGeNurbCurve2d second(1, KvGeKnotSequence(4, knots, 1e-9), points);
  for (int32_t flag : {1, 0}) {
    SCOPED_TRACE(flag);
    AcisBrepBuilderRX builder(flag);
    const Id shell = builder.addShell(builder.addComplex());
    const Id edge = builder.addEdge(&shared);
    const Id single = builder.addEdge(&alone);
    const Id loop0 = builder.addLoop(builder.addFace(&plane, false, shell));
    builder.addCoedge(loop0, single, false, &first);
    builder.addCoedge(loop0, edge, false, &first);
    const Id loop1 = builder.addLoop(builder.addFace(&plane, false, shell));
    builder.addCoedge(loop1, edge, true, &second);
    const bool solid = flag == 1;
    EXPECT_EQ(builder.partnerParamCurve(edge.index(), 0, 0), solid ? &second : nullptr);
    EXPECT_EQ(builder.partnerParamCurve(edge.index(), 1, 0), solid ? &first : nullptr);
    EXPECT_EQ(builder.partnerParamCurve(single.index(), 0, 0), nullptr);
  }
}

namespace {

// Counts the point projections recorded for replay, by what was projected on.
class AcisTolerantProjections : public ::testing::Test, public ReplayManager::Listener {
 protected:
  void SetUp() override {
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.whiteList = {"ProjectPoint"};
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
  }
  void writeRecord(KvReplay::Operator& op, const KvString&, bool withOutput, int32_t) override {
    if (withOutput) return;
    auto* projection = dynamic_cast<KvGeReplayProjectPoint*>(&op);
    ASSERT_NE(projection, nullptr);
    const bool onFace = projection->geometry.kind() == KvGeReplayEntityRef::kSurface &&
                        projection->geometry.entity3d() == surface;
    ++(onFace ? onSurface : other);
  }
  const KvGeEntity3d* surface = nullptr;
  int32_t onSurface = 0;
  int32_t other = 0;

 private:
  ReplayManager::Settings saved_;
};

}  // namespace

// The pass projects onto the face's surface through the recorded queries, a NURBS surface
// through its own precise one: 21 samples and both ends without a parameter curve, 21 samples
// of the lifted curve with one.
TEST_F(AcisTolerantProjections, SurfaceProjectionsAreRecorded) {
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const double knots[] = {0.0, 0.0, 1.0, 1.0};
  KvArray<KvGePoint3d> corners;
  for (const KvGePoint3d& p : {KvGePoint3d(-5, -5, 0), KvGePoint3d(-5, 5, 0), KvGePoint3d(5, -5, 0),
                               KvGePoint3d(5, 5, 0)})
    corners.pushBack(p);
  KvGeNurbSurface sheet(1, 1, 0, 0, 2, 2, corners, KvArray<double>(),
                        KvGeKnotSequence(4, knots, 1e-9), KvGeKnotSequence(4, knots, 1e-9));
  KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  for (KvGeSurface* s : {static_cast<KvGeSurface*>(&plane), static_cast<KvGeSurface*>(&sheet)}) {
    SCOPED_TRACE(s->kind());
    KvBrepBuilderBase builder(0);
    builder.addCoedge(builder.addLoop(builder.addFace(s, false, Id::noShell())),
                      builder.addEdge(&line), false, nullptr);
    surface = s;
    onSurface = 0;
    AcisTolerantData data(&builder, nullptr);
    data.compute();
    EXPECT_EQ(onSurface, 23);
  }
  const double twoPi = 2.0 * std::numbers::pi;
  KvGeCylinder cylinder(10.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        KvGeParamInterval(-5.0, 5.0), 0.0, twoPi);
  KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 10.0,
                       0.0, twoPi);
  KvArray<KvGePoint2d> ends;
  ends.pushBack(KvGePoint2d(0.0, 0.0));
  ends.pushBack(KvGePoint2d(0.0, twoPi));
  const double angles[] = {0.0, 0.0, twoPi, twoPi};
  KvGeNurbCurve2d parameterCurve(1, KvGeKnotSequence(4, angles, 1e-9), ends);
  KvBrepBuilderBase builder(0);
  builder.addCoedge(builder.addLoop(builder.addFace(&cylinder, false, Id::noShell())),
                    builder.addEdge(&circle), false, &parameterCurve);
  surface = &cylinder;
  onSurface = 0;
  AcisTolerantData data(&builder, nullptr);
  data.compute();
  EXPECT_EQ(onSurface, 21);
}

// Two squares on one edge: the first coedge makes the edge's record, the second only raises its
// tolerance and merges the second loop's records at the edge's ends into the edge's own, which
// then get no document vertex. An unbounded edge curve brings the origin into the extents.
TEST(AcisTolerantData, SharedEdgeMergesTheSecondLoopsVertexRecords) {
  KvBrepBuilderBase builder(0);
  KvGePlane planeA(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGePlane planeB(KvGePoint3d(0, 0, 0.01), KvGeVector3d(0, 0, 1));
  const KvGePoint3d p[6] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0),
                            KvGePoint3d(0, 1, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 1, 0)};
  const int32_t ends[7][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 4}, {4, 5}, {5, 2}};
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  std::vector<Id> edges;
  for (const auto& e : ends) {
    lines.push_back(std::make_unique<KvGeLineSeg3d>(p[e[0]], p[e[1]]));
    edges.push_back(builder.addEdge(lines.back().get()));
  }
  const Id loopA = builder.addLoop(builder.addFace(&planeA, false, Id::noShell()));
  for (int32_t k = 0; k < 4; ++k)
    builder.addCoedge(loopA, edges[size_t(k)], false, nullptr);
  const Id loopB = builder.addLoop(builder.addFace(&planeB, false, Id::noShell()));
  for (int32_t k = 4; k < 7; ++k)
    builder.addCoedge(loopB, edges[size_t(k)], false, nullptr);
  builder.addCoedge(loopB, edges[1], true, nullptr);
  ACIS::AcisBuildContext context;
  AcisTolerantData data(&builder, &context);
  data.compute();
  ASSERT_EQ(data.vertices.length(), 8);
  int32_t alive = 0;
  for (const AcisTolerantVertex* v : data.vertices) {
    alive += v->alive ? 1 : 0;
    EXPECT_EQ(v->documentVertex != nullptr, v->alive);
  }
  EXPECT_EQ(alive, 6);
  // The edge's own records serve the second loop too.
  EXPECT_EQ(data.edges[4]->start, data.edges[1]->start);
  EXPECT_EQ(data.edges[6]->end, data.edges[1]->end);
  EXPECT_EQ(data.edges[0]->end, data.edges[1]->start);
  // Lying in the first face, the edge is off the second by 0.01.
  EXPECT_NEAR(data.edges[1]->tolerance, 0.0105, 1e-12);
  EXPECT_NEAR(data.edges[0]->tolerance, 0.0, 1e-12);

  KvBrepBuilderBase unbounded(0);
  KvGeLine3d line(KvGePoint3d(3, 4, 0), KvGeVector3d(1, 0, 0));
  unbounded.addCoedge(unbounded.addLoop(unbounded.addFace(&planeA, false, Id::noShell())),
                      unbounded.addEdge(&line), false, nullptr);
  AcisTolerantData far(&unbounded, nullptr);
  far.compute();
  EXPECT_EQ(far.extents.minPoint, KvGePoint3d());
  EXPECT_EQ(far.extents.maxPoint, KvGePoint3d());
}
