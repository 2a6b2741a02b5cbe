// A 3D solid's change GUID through files that have no field for it: DWG of the 2004 and 2010
// formats and DXF of the 2010 format carry it as "ACAD_OBJECT_CHANGE_GUID" extended data, which
// the load takes back and removes; the drawing in memory keeps nothing of the save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcisFile.h"
#include "KvAcisFixtures.h"
#include "KvAppTestSupport.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbFileType.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvGuid.h"
#include "KvResBuf.h"
#include "KvqDrawingSave.h"
#include "KvqServices.h"

namespace kvqsolidchangeguidfiletest {

namespace {

const KvString kGuidApp(u"ACAD_OBJECT_CHANGE_GUID");

std::vector<uint8_t> unitBoxSat() {
  const std::string sat = kvacisfixtures::boxesSat(1, true);
  return {sat.begin(), sat.end()};
}

KvDbModelerGeometryImpl& modelerImplOf(KvDbObject* object) {
  return dynamic_cast<KvDbModelerGeometryImpl&>(*KvDbObjectImpl::of(object));
}

// A 3D solid of a unit box added to model space, closed; its handle.
KvDbHandle addUnitBoxSolid(KvDbDatabase* database) {
  const auto solid = KvDb3dSolid::createInstance();
  kvdbSetModelerData(*solid, unitBoxSat());
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(solid.get());
  return solid->id().handleValue();
}

// The solid of that handle read back from the file, checked to be a 3D solid that kept its data.
KvSmartPtr<KvDbObject> readBackSolid(KvqServices& engine, const std::string& path,
                                     KvDbHandle handle, KvSmartPtr<KvDbDatabase>& back) {
  back = engine.readDrawing(path);
  EXPECT_TRUE(back) << engine.lastErrorText();
  if (!back) return {};
  KvSmartPtr<KvDbObject> read = back->getObjectIdByHandle(handle).openOrThrow();
  EXPECT_TRUE(KvDb3dSolid::query(read.get()));
  EXPECT_FALSE(kvdbModelerDataOf(*KvDbEntity::cast(read.get())).empty());
  return KvDb3dSolid::query(read.get()) ? read : KvSmartPtr<KvDbObject>();
}

}  // namespace

TEST(KvqSolidChangeGuid, TheGuidGoesThroughFilesBeforeThe2013FormatAndComesBack) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const struct {
    const char* name;
    int32_t fileType;
    KvDb::DwgVersion version;
  } targets[] = {{"2004.dwg", kFileTypeDwg, KvDb::kDwgAC1018},
                 {"2010.dwg", kFileTypeDwg, KvDb::kDwgAC1024},
                 {"2010.dxf", kFileTypeAsciiDxf, KvDb::kDwgAC1024}};
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    const KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
    const KvDbHandle handle = addUnitBoxSolid(database.get());
    KvGuid guid;
    {
      const KvSmartPtr<KvDbObject> solid =
          database->getObjectIdByHandle(handle).openOrThrow(KvDb::openForWriting);
      modelerImplOf(solid.get()).renewChangeGuid();
      guid = modelerImplOf(solid.get()).changeGuid_;
    }

    const std::string path = temp.path(target.name);
    saveDrawingFile(database.get(), path, target.fileType, target.version);
    EXPECT_FALSE(database->getObjectIdByHandle(handle).openOrThrow()->xDataFor(kGuidApp))
        << "the save's extended data stay out of the drawing in memory";

    KvSmartPtr<KvDbDatabase> back;
    const KvSmartPtr<KvDbObject> read = readBackSolid(engine, path, handle, back);
    if (!read) continue;
    const KvDbModelerGeometryImpl& impl = modelerImplOf(read.get());
    EXPECT_TRUE(impl.changeGuid_ == guid);
    EXPECT_TRUE(impl.changeGuidSet_);
    EXPECT_FALSE(read->xDataFor(kGuidApp)) << "taken back and removed";
    EXPECT_TRUE(
        KvDbSymbolTable::cast(back->regAppTableId().openOrThrow().get())->containsName(kGuidApp))
        << "the file registers the application";
  }
}

// A solid whose change GUID was never set (as many files hold them) comes back from every file
// kind with none: reading a drawing is no change of the solid that would give it one.
TEST(KvqSolidChangeGuid, AGuidNeverSetStaysUnsetThroughEveryFile) {
  KvqServices engine;
  engine.initializeKit();
  KvTempFolder temp;
  const struct {
    const char* name;
    int32_t fileType;
    KvDb::DwgVersion version;
  } targets[] = {{"2010.dwg", kFileTypeDwg, KvDb::kDwgAC1024},
                 {"2018.dwg", kFileTypeDwg, KvDb::kDwgAC1032},
                 {"2010.dxf", kFileTypeAsciiDxf, KvDb::kDwgAC1024},
                 {"2013.dxf", kFileTypeAsciiDxf, KvDb::kDwgAC1027},
                 {"2018-binary.dxf", kFileTypeBinaryDxf, KvDb::kDwgAC1032}};
  for (const auto& target : targets) {
    SCOPED_TRACE(target.name);
    const KvSmartPtr<KvDbDatabase> database = engine.newDatabase(true, 1);
    const KvDbHandle handle = addUnitBoxSolid(database.get());
    {
      // Closing the new solid gave it a GUID; take it away again, as a file without one would.
      const KvSmartPtr<KvDbObject> solid =
          database->getObjectIdByHandle(handle).openOrThrow(KvDb::openForWriting);
      ASSERT_TRUE(modelerImplOf(solid.get()).changeGuidSet_);
      modelerImplOf(solid.get()).changeGuid_ = KvGuid();
      modelerImplOf(solid.get()).changeGuidSet_ = false;
    }
    ASSERT_FALSE(modelerImplOf(database->getObjectIdByHandle(handle).openOrThrow().get())
                     .changeGuidSet_);

    const std::string path = temp.path(target.name);
    saveDrawingFile(database.get(), path, target.fileType, target.version);
    KvSmartPtr<KvDbDatabase> back;
    const KvSmartPtr<KvDbObject> read = readBackSolid(engine, path, handle, back);
    if (!read) continue;
    const KvDbModelerGeometryImpl& impl = modelerImplOf(read.get());
    EXPECT_FALSE(impl.changeGuidSet_);
    EXPECT_TRUE(impl.changeGuid_.isNull()) << impl.changeGuid_.toString(2).toAnsi();
  }
}

}  // namespace kvqsolidchangeguidfiletest
