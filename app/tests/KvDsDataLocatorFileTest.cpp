// The data-storage records of a 2013-and-later drawing stay in the file behind locators through
// the whole load: each solid reads its own record when its data are first wanted, after every
// other section of the file has been read, and the file is never written to. Saving such a drawing keeps every record, those never read included.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb3dSolid.h"
#include "KvDbEngineTest.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbRegion.h"
#include "KvDsRecordIndex.h"

namespace kvdsdatalocatorfiletest {

namespace {

using Bytes = std::vector<uint8_t>;


class DataLocatorFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    KvSmartPtr<KvDbBlockTableRecord> space =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    auto add = [&](KvSmartPtr<KvDbEntity> e, const Bytes& data) {
      kvdbSetModelerData(*e, data);
      data_[uint64_t(space->addEntity(e.get()).handleValue())] = data;
    };
    add(KvDb3dSolid::createInstance(), kvSampleSat(700, 1));
    add(KvDbRegion::createInstance(), kvSampleSat(700, 2));
    add(KvDb3dSolid::createInstance(), kvSampleSab(21800, 3));
    // Above the size up to which a record is kept inline: a blob of two pages.
    add(KvDb3dSolid::createInstance(), kvSampleSatOfSize(0x110000));
    space = nullptr;
    const KvDbObjectId layout = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())
                                    ->owningLayoutId();
    thumbnail_ = Bytes(0x500, 0x3C);
    kvdsRecordIndexOf(database.get())
        .add(KvDsRecordIndex::kThumbnailSchema, layout.handleValue(), thumbnail_);
  }

  // The drawing read from the 2018 file.
  KvSmartPtr<KvDbDatabase> readFrom(KvMemoryStream* file) {
    file->moveTo(0, KvStreamBuf::kBegin);
    return loadDrawing(file);
  }

  std::map<uint64_t, Bytes> data_;
  Bytes thumbnail_;
};

TEST_F(DataLocatorFile, RecordsStayInTheFileUntilEachSolidWantsItsData) {
  const KvSmartPtr<KvMemoryStream> file =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1032);
  ASSERT_NE(file.get(), nullptr);
  const std::string written = contentsOf(file.get());
  const KvSmartPtr<KvDbDatabase> drawing = readFrom(file.get());
  ASSERT_NE(drawing.get(), nullptr);
  KvDsRecordIndex& index = kvdsRecordIndexOf(drawing.get());
  for (const auto& [handle, bytes] : data_)
    EXPECT_TRUE(index.isInFile(KvDsRecordIndex::kSolidSchema, KvDbHandle(handle))) << handle;
  EXPECT_TRUE(index.isInFile(KvDsRecordIndex::kThumbnailSchema,
                             openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId())
                                 ->owningLayoutId()
                                 .handleValue()));

  // Every object read, every other section done: the records are still where they were.
  for (const auto& [handle, bytes] : data_)
    EXPECT_TRUE(index.isInFile(KvDsRecordIndex::kSolidSchema, KvDbHandle(handle))) << handle;

  // Each solid now reads its own record, byte for byte, and the record leaves the index.
  for (const auto& [handle, bytes] : data_) {
    const KvDbObjectId id = drawing->getObjectIdByHandle(KvDbHandle(handle));
    const KvSmartPtr<KvDbEntity> entity = openAs<KvDbEntity>(id, KvDb::openForReading);
    ASSERT_NE(entity.get(), nullptr) << handle;
    EXPECT_EQ(kvdbModelerDataOf(*entity), bytes) << handle;
    EXPECT_FALSE(index.contains(KvDsRecordIndex::kSolidSchema, KvDbHandle(handle))) << handle;
  }
  EXPECT_EQ(contentsOf(file.get()), written) << "the file is only read";
}

// The audit after loading judges data still in the file by their record: every solid is kept
// and no record is read for it.
TEST_F(DataLocatorFile, TheAuditLeavesTheRecordsInTheFile) {
  const KvSmartPtr<KvMemoryStream> file =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1032);
  ASSERT_NE(file.get(), nullptr);
  const KvSmartPtr<KvDbDatabase> drawing = readFrom(file.get());
  ASSERT_NE(drawing.get(), nullptr);
  KvDbAuditInfo audit;
  audit.setFixErrors(true);
  for (const auto& [handle, bytes] : data_) {
    const KvDbObjectId id = drawing->getObjectIdByHandle(KvDbHandle(handle));
    openAs<KvDbEntity>(id, KvDb::openForWriting)->auditObject(audit);
  }
  EXPECT_EQ(audit.numErrors(), 0);
  EXPECT_EQ(audit.numFixes(), 0);
  KvDsRecordIndex& index = kvdsRecordIndexOf(drawing.get());
  for (const auto& [handle, bytes] : data_) {
    const KvDbObjectId id = drawing->getObjectIdByHandle(KvDbHandle(handle));
    EXPECT_FALSE(id.objectErased()) << handle;
    EXPECT_TRUE(index.isInFile(KvDsRecordIndex::kSolidSchema, KvDbHandle(handle))) << handle;
    EXPECT_EQ(kvdbModelerDataOf(*openAs<KvDbEntity>(id, KvDb::openForReading)), bytes) << handle;
  }
}

TEST_F(DataLocatorFile, ASaveKeepsRecordsNeverReadAndTheThumbnail) {
  const KvSmartPtr<KvMemoryStream> file =
      saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1032);
  ASSERT_NE(file.get(), nullptr);
  const KvSmartPtr<KvDbDatabase> drawing = readFrom(file.get());
  ASSERT_NE(drawing.get(), nullptr);
  const auto check = [&](KvDbDatabase* read, const char* label) {
    SCOPED_TRACE(label);
    for (const auto& [handle, bytes] : data_) {
      const KvSmartPtr<KvDbEntity> entity = openAs<KvDbEntity>(
          read->getObjectIdByHandle(KvDbHandle(handle)), KvDb::openForReading);
      ASSERT_NE(entity.get(), nullptr) << handle;
      EXPECT_EQ(kvdbModelerDataOf(*entity), bytes) << handle;
    }
    const KvDbObjectId layout =
        openAs<KvDbBlockTableRecord>(read->modelSpaceBlockId())->owningLayoutId();
    const auto thumbnails = kvdsRecordIndexOf(read).records(KvDsRecordIndex::kThumbnailSchema);
    ASSERT_EQ(thumbnails.count(uint64_t(layout.handleValue())), 1u);
    EXPECT_EQ(thumbnails.find(uint64_t(layout.handleValue()))->second, thumbnail_);
  };
  // Twice: the first save must leave the records in the file for the second.
  for (int save = 1; save <= 2; ++save) {
    const KvSmartPtr<KvMemoryStream> again =
        saveDrawing(drawing.get(), kFileTypeDwg, KvDb::kDwgAC1032);
    ASSERT_NE(again.get(), nullptr);
    check(loadDrawing(again.get()).get(), save == 1 ? "first save" : "second save");
  }
}

}  // namespace

}  // namespace kvdsdatalocatorfiletest
