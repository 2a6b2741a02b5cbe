// Dimension associativity through whole drawings: the association in a dimension's extension
// dictionary comes back from 2000-and-later DWG and DXF files with its references; Release 13
// and 14 files carry it as a proxy that reading turns back into the association; Release 12
// files leave it out; the DXF files read clean in the independent DXF reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbDimAssoc.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDbSymbolTable.h"
#include "KvIndependentReader.h"

namespace kvqdimassocfiletest {

namespace {

class KvqDimAssocFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(0, 0, 0));
    line->putEndPoint(KvGePoint3d(4, 0, 0));
    lineId = addEntity(line.get());
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    d->putXLine1Point(KvGePoint3d(0, 0, 0));
    d->putXLine2Point(KvGePoint3d(4, 0, 0));
    d->putDimLinePoint(KvGePoint3d(0, 1, 0));
    // Without the recompute module the dimension would go to the files without a block, which
    // readers drop: it gets one of its own, a line along its dimension line.
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"*D"));
    KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(block.get());
    const KvSmartPtr<KvDbLine> drawn = KvDbLine::createInstance();
    drawn->putStartPoint(KvGePoint3d(0, 1, 0));
    drawn->putEndPoint(KvGePoint3d(4, 1, 0));
    block->addEntity(drawn.get());
    d->putDimBlockId(block->id(), false);
    dimensionId = addEntity(d.get());
    d->ensureExtensionDictionary();
    const KvDbDimAssocPtr a = KvDbDimAssoc::createInstance();
    a->setDimensionId(dimensionId);
    a->setRotatedDimensionType(2);
    for (int32_t slot : {0, 1}) {
      const KvSmartPtr<KvDbOsnapPointRef> r = KvDbOsnapPointRef::createInstance();
      r->snapType = slot == 0 ? 1 : 13;
      r->mainPath.ids = {lineId};
      r->mainPath.subentType = 1;
      r->nearParameter = slot;
      r->snapPoint = KvGePoint3d(4.0 * slot, 0, 0);
      a->setPointRef(slot, r.get());
    }
    const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(
        d->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    assocId = dictionary->store(KvString(u"ACAD_DIMASSOC"), a.get());
    d->attachPersistentReactor(assocId);
    line->attachPersistentReactor(assocId);
  }

  KvDbObjectId addEntity(KvDbEntity* entity) {
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }

  // The association under the dimension of the drawing; null when it has none.
  static KvDbDimAssocPtr associationIn(KvDbDatabase* drawing, KvDbObjectId& dimension) {
    const std::vector<KvDbObjectId> dims = modelSpaceEntitiesOf<KvDbRotatedDimension>(drawing);
    if (dims.size() != 1) return nullptr;
    dimension = dims[0];
    const KvDbObjectId dictionaryId = dims[0].openOrThrow()->extensionDictionaryId();
    if (dictionaryId.isNull()) return nullptr;
    const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(dictionaryId.openOrThrow().get());
    if (!dictionary->hasKey(KvString(u"ACAD_DIMASSOC"))) return nullptr;
    return KvDbDimAssoc::query(dictionary->openFor(KvString(u"ACAD_DIMASSOC")).get());
  }

  KvDbObjectId lineId, dimensionId, assocId;
};

}  // namespace

TEST_F(KvqDimAssocFile, AssociationsComeBackFromEveryVersionThatHoldsThemAndLeaveRelease12) {
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } formats[] = {
      {kFileTypeDwg, KvDb::kDwgAC1009},      {kFileTypeAsciiDxf, KvDb::kDwgAC1009},
      {kFileTypeDwg, KvDb::kDwgAC1014},      {kFileTypeAsciiDxf, KvDb::kDwgAC1014},
      {kFileTypeDwg, KvDb::kDwgAC1015},      {kFileTypeAsciiDxf, KvDb::kDwgAC1015},
      {kFileTypeDwg, KvDb::kDwgAC1018},      {kFileTypeAsciiDxf, KvDb::kDwgAC1018},
      {kFileTypeDwg, KvDb::kDwgAC1024},      {kFileTypeAsciiDxf, KvDb::kDwgAC1024},
      {kFileTypeDwg, KvDb::kDwgAC1032},      {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1032},
  };
  const KvDbDimAssocPtr original = KvDbDimAssoc::cast(assocId.openOrThrow().get());
  KvDxfAuditBatch audit("dimassoc");
  for (const auto& f : formats) {
    const std::string tag =
        "type-" + std::to_string(f.fileType) + "-version-" + std::to_string(int(f.version));
    SCOPED_TRACE(tag);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), f.fileType, f.version);
    ASSERT_NE(file.get(), nullptr);
    if (f.fileType == kFileTypeAsciiDxf) {
      const std::string text = contentsOf(file.get());
      EXPECT_EQ(text.find("DIMASSOC") != std::string::npos, f.version > KvDb::kDwgAC1009);
      audit.add(tag, text);
    }
    // The save's conversion leaves the drawing's association in place.
    EXPECT_FALSE(assocId.objectErased());
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    KvDbObjectId dimension;
    const KvDbDimAssocPtr read = associationIn(loaded.get(), dimension);
    if (f.version <= KvDb::kDwgAC1009) {
      EXPECT_EQ(read.get(), nullptr);
      continue;
    }
    ASSERT_NE(read.get(), nullptr);
    EXPECT_EQ(read->dimensionId(), dimension);
    EXPECT_EQ(read->rotatedDimensionType(), 2);
    const std::vector<KvDbObjectId> lines = modelSpaceEntitiesOf<KvDbLine>(loaded.get());
    ASSERT_EQ(lines.size(), 1u);
    for (int32_t slot = 0; slot < KvDbDimAssoc::kSlotCount; ++slot) {
      SCOPED_TRACE(slot);
      const KvSmartPtr<KvDbOsnapPointRef> a = original->pointRef(slot), b = read->pointRef(slot);
      ASSERT_EQ(a.get() != nullptr, b.get() != nullptr);
      if (!a) continue;
      EXPECT_EQ(b->snapType, a->snapType);
      EXPECT_EQ(b->mainPath.ids, std::vector<KvDbObjectId>{lines[0]});
      EXPECT_EQ(b->mainPath.subentType, a->mainPath.subentType);
      EXPECT_EQ(b->nearParameter, a->nearParameter);
      EXPECT_LE(b->snapPoint.distanceTo(a->snapPoint), 1e-12);
    }
  }
  audit.check();
}

}  // namespace kvqdimassocfiletest
