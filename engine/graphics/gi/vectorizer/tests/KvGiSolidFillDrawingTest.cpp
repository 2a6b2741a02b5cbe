// SOLIDs of a drawing drawn through the base vectorizer into the geometry simplifier in the plan
// view of render mode 0: the simplifier fills the faces the solid asks to be filled, draws the
// wires of the others, and an extruded solid gives its filled bottom and its wire shell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbSolid.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiDbDrawingFixture.h"
#include "KvGiGeometrySimplifier.h"

namespace kvgisolidfilldrawingtest {
namespace {

const char* const kSolidFillDrawing =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";

// The face-list sizes of the shells whose faces, and of those whose wires, come out.
class SolidFillRecorder : public KvGiGeometrySimplifier {
 public:
  void shellFacesOut(int32_t faceListSize, const int32_t*, const KvGiEdgeData*,
                     const KvGiFaceData*) override {
    faces.push_back(faceListSize);
  }
  void shellWiresOut(int32_t faceListSize, const int32_t*, const KvGiEdgeData*,
                     const KvGiFaceData*) override {
    wires.push_back(faceListSize);
  }
  std::vector<int32_t> faces;
  std::vector<int32_t> wires;
};

using SolidFillDrawing = KvGiDbPipelineFixture;

TEST_F(SolidFillDrawing, TheSimplifierFillsWhatTheSolidAsksFor) {
  const struct {
    const char* name;
    const char16_t* block;  // null: model space; "*D" the table numbers as an anonymous block
    bool fillMode;
    KvGeVector3d normal;
    double thickness;
    std::vector<int32_t> faces;
    std::vector<int32_t> wires;
  } kCases[] = {
      {"seen along its normal", nullptr, true, {0, 0, 1}, 0, {5}, {}},
      {"FILLMODE off", nullptr, false, {0, 0, 1}, 0, {}, {5}},
      {"seen edge on", nullptr, true, {1, 0, 0}, 0, {}, {5}},
      {"seen edge on in a dimension block", u"*D", true, {1, 0, 0}, 0, {5}, {}},
      {"dimension block, FILLMODE off", u"*D", false, {1, 0, 0}, 0, {}, {5}},
      {"extruded, seen along its normal", nullptr, true, {0, 0, 1}, 2, {5}, {30}},
      {"extruded, seen edge on", nullptr, true, {1, 0, 0}, 2, {}, {30}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbDatabase> db = read(kSolidFillDrawing);
    ASSERT_TRUE(db);
    db->assignFILLMODE(c.fillMode);
    KvDbObjectId owner = db->modelSpaceBlockId();
    if (c.block) {
      const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
      record->putName(KvString(c.block));
      owner = KvDbBlockTable::query(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
                  ->addRecord(record.get());
    }
    KvDbObjectId id;
    {
      const auto solid = KvDbSolid::createInstance();
      solid->putPointAt(1, KvGePoint3d(1, 0, 0));
      solid->putPointAt(2, KvGePoint3d(0, 1, 0));
      solid->putPointAt(3, KvGePoint3d(1, 1, 0));
      solid->putNormal(c.normal);
      solid->putThickness(c.thickness);
      KvDbBlockTableRecord::query(owner.openOrThrow(KvDb::openForWriting).get())
          ->addEntity(solid.get());
      id = solid->id();
    }

    KvGiDbDrawingSession<> session(db.get(), true);
    SolidFillRecorder out;
    session.beginDrawingInto(out);
    session.vectorizer.drawNested(id.openOrThrow().get());
    session.vectorizer.endDrawing();
    EXPECT_EQ(out.faces, c.faces);
    EXPECT_EQ(out.wires, c.wires);
  }
}

}  // namespace
}  // namespace kvgisolidfilldrawingtest
