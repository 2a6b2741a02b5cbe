// Real entities of a drawing read from DXF drawn through the base vectorizer into a recording
// simplifier, and the extents calculator against the database's own extents.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "KvGiDbDrawingFixture.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntity.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiClasses.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorClasses.h"
#include "KvGiExtCalc.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "KvTestPaths.h"

namespace kvgivectorizerdrawingtest {
namespace {

// A small Release 12 drawing: a red layer, and one entity of each kind that draws today.
const std::string kDrawing = kvgiR12Drawing(
    "0\nLINE\n8\nRED\n10\n0\n20\n0\n30\n0\n11\n10\n21\n5\n31\n0\n"
    "0\nARC\n8\n0\n39\n2\n10\n20\n20\n0\n30\n0\n40\n3\n50\n0\n51\n90\n"
    "0\nCIRCLE\n8\n0\n62\n3\n10\n-5\n20\n-5\n30\n0\n40\n2\n"
    "0\nSOLID\n8\n0\n10\n0\n20\n10\n30\n0\n11\n4\n21\n10\n31\n0\n12\n0\n22\n14\n32\n0\n13\n4\n23\n14\n33\n0\n"
    "0\n3DFACE\n8\n0\n10\n30\n20\n0\n30\n0\n11\n34\n21\n0\n31\n1\n12\n34\n22\n4\n32\n2\n13\n30\n23\n4\n33\n3\n"
    "0\nPOINT\n8\n0\n10\n7\n20\n8\n30\n9\n"
    "0\nTEXT\n8\n0\n10\n1\n20\n30\n30\n0\n40\n2.5\n1\nHELLO\n", true);

struct Primitive {
  std::string kind;
  int32_t count = 0;
  int32_t columns = 0;
  KvCmEntityColor color;
  KvGiObjectId layer = nullptr;
  int32_t lineWeight = 0;
};

class Recorder : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    note("polyline", count, 0);
    if (count > 1 && points[0].isEqualTo(points[count - 1])) out.back().kind = "closed";
  }
  void facePolygonOut(int32_t count, const KvGePoint3d*, const KvGeVector3d*) override {
    note("face", count, 0);
  }
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override {
    note("triangle", 3, 0);
    KvGiGeometrySimplifier::triangleOutByIndex(indices, normal);
  }
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* v, const KvGiEdgeData* e,
                const KvGiFaceData* f, const KvGiVertexData* d) override {
    note("mesh", rows, columns);
    KvGiGeometrySimplifier::meshProc(rows, columns, v, e, f, d);
  }
  void note(const char* kind, int32_t count, int32_t columns) {
    const KvGiSubEntityTraitsData& t = drawContext()->effectiveTraits();
    out.push_back({kind, count, columns, t.trueColor, t.layer, t.lineWeight});
  }
  std::vector<Primitive> out;
};

class VectorizerDrawingTest : public KvGiDbPipelineFixture {};

TEST_F(VectorizerDrawingTest, RealEntitiesGiveTheKnownPrimitives) {
  const KvSmartPtr<KvDbDatabase> db = read(kDrawing);
  const auto entities = modelSpace(db.get());
  ASSERT_EQ(entities.size(), 7u);
  KvGiDbDrawingSession<> session(db.get(), true);
  KvGiBaseVectorizer& v = session.vectorizer;
  Recorder recorder;
  session.beginDrawingInto(recorder);
  std::map<std::string, std::vector<Primitive>> byEntity;
  for (const auto& e : entities) {
    recorder.out.clear();
    v.drawNested(e.get());
    byEntity[e->dynamicClass()->className().toAnsi()] = recorder.out;
  }
  v.endDrawing();

  const auto& line = byEntity["AcDbLine"];
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].count, 2);
  EXPECT_EQ(line[0].color.color(), 0xC3000001u);  // by layer, the layer is red
  ASSERT_NE(line[0].layer, nullptr);

  const auto& arc = byEntity["AcDbArc"];
  ASSERT_FALSE(arc.empty());
  EXPECT_EQ(arc[0].kind, "mesh");
  EXPECT_EQ(arc[0].columns, 2);

  const auto& circle = byEntity["AcDbCircle"];
  ASSERT_EQ(circle.size(), 1u);
  EXPECT_EQ(circle[0].kind, "closed");
  EXPECT_EQ(circle[0].count, 33);
  EXPECT_EQ(circle[0].color.color(), 0xC3000003u);

  // The solid draws for a view: its shell comes out once viewport drawing is allowed.
  EXPECT_FALSE(byEntity["AcDbSolid"].empty());

  const auto& face = byEntity["AcDbFace"];
  EXPECT_FALSE(face.empty());
  const auto& point = byEntity["AcDbPoint"];
  ASSERT_FALSE(point.empty());
  EXPECT_EQ(point[0].count, 2);
  for (const auto& [name, primitives] : byEntity)
    for (const Primitive& p : primitives) EXPECT_GE(p.lineWeight, 0) << name;  // resolved
}

// Kinds whose two extents calculations are both exact.
bool exactKind(const std::string& name) {
  return name == "AcDbLine" || name == "AcDbCircle" || name == "AcDbPoint" ||
         name == "AcDbSolid" || name == "AcDbFace" || name == "AcDbTrace";
}

void compareExtents(KvDbDatabase* db, const std::vector<KvSmartPtr<KvDbEntity>>& entities,
                    std::map<std::string, int>& compared) {
  KvGiContextForDbDatabase context;
  context.attachDatabase(db, false);
  KvGiExtCalc calc;
  calc.bindContext(&context);
  // The box of an entity does not depend on whether its layer is shown.
  calc.setVectorizerFlags(calc.vectorizerFlags() | KvGiBaseVectorizer::kDrawLayerOff |
                          KvGiBaseVectorizer::kDrawLayerFrozen);
  calc.beginDrawing();
  for (const auto& e : entities) {
    const std::string name = e->dynamicClass()->className().toAnsi();
    if (!exactKind(name)) continue;
    KvGeExtents3d fast, full;
    if (!kvdbFastGeometricExtents(e.get(), fast)) continue;
    calc.resetExtents();
    calc.drawNested(e.get());
    ASSERT_TRUE(calc.accumulatedExtents(full)) << name;
    const double size = std::max(1.0, (fast.maxPoint - fast.minPoint).length());
    EXPECT_NEAR(full.minPoint.x, fast.minPoint.x, 1e-9 * size) << name;
    EXPECT_NEAR(full.minPoint.y, fast.minPoint.y, 1e-9 * size) << name;
    EXPECT_NEAR(full.minPoint.z, fast.minPoint.z, 1e-9 * size) << name;
    EXPECT_NEAR(full.maxPoint.x, fast.maxPoint.x, 1e-9 * size) << name;
    EXPECT_NEAR(full.maxPoint.y, fast.maxPoint.y, 1e-9 * size) << name;
    EXPECT_NEAR(full.maxPoint.z, fast.maxPoint.z, 1e-9 * size) << name;
    ++compared[name];
  }
  calc.endDrawing();
}

TEST_F(VectorizerDrawingTest, ExtentsAgreeWithTheDatabase) {
  const KvSmartPtr<KvDbDatabase> db = read(kDrawing);
  std::map<std::string, int> compared;
  compareExtents(db.get(), modelSpace(db.get()), compared);
  EXPECT_EQ(compared["AcDbLine"], 1);
  EXPECT_EQ(compared["AcDbSolid"], 1);
}

TEST_F(VectorizerDrawingTest, CorpusExtentsAgreeWithTheFastCalculator) {
  const std::filesystem::path folder =
      std::filesystem::path(kvDxfProbePath()).parent_path().parent_path() / ".." / "shared" /
      "corpus-dev" / "dxf";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus";
  std::map<std::string, int> compared;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".dxf" || entry.file_size() > 20'000'000) continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KvSmartPtr<KvDbDatabase> db;
    try {
      db = read(bytes);
    } catch (const KvError&) {
      continue;  // a drawing this reader refuses is another suite's finding
    }
    compareExtents(db.get(), modelSpace(db.get()), compared);
  }
  for (const auto& [name, n] : compared) std::cout << "[ extents  ] " << name << ": " << n << "\n";
}

}  // namespace
}  // namespace kvgivectorizerdrawingtest
