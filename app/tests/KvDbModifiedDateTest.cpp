// The date a drawing file says it was last saved, read through the I/O module without loading
// the drawing: only the formats with summary information (2004 and later) hold one.
#include <gtest/gtest.h>

#include "KvDbDatabase.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDate.h"
#include "KvDbEngineTest.h"
#include "KvDbIOModule.h"
#include "KvMemoryStream.h"

namespace kvdbmodifieddatetest {

namespace {

using KvDb::DwgVersion;

class ModifiedDate : public KvDbDrawingEngineTest<> {};

}  // namespace

TEST_F(ModifiedDate, PagedFormatsGiveTheSavedUpdateTimeAndOthersTheEmptyDate) {
  const struct {
    int32_t fileType;
    DwgVersion version;
    bool dated;
  } cases[] = {
      {kFileTypeDwg, KvDb::kDwgAC1015, false},   {kFileTypeDwg, KvDb::kDwgAC1018, true},
      {kFileTypeDwg, KvDb::kDwgAC1021, true},   {kFileTypeDwg, KvDb::kDwgAC1024, true},
      {kFileTypeDwg, KvDb::kDwgAC1027, true},    {kFileTypeDwg, KvDb::kDwgAC1032, true},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1032, false},
  };
  // A drawing without summary information writes no section for it.
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
  info->setTitle(KvString(u"dated"));
  kvdbPutSummaryInfo(info.get());
  const KvSmartPtr<KvDbIOModule> io = kvdbLoadIOModule();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.fileType << ", version " << int(c.version));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(file);
    const KvDbDate date = io->readModifiedDate(file.get());
    if (!c.dated) {
      EXPECT_EQ(date.julianDay(), 0u);
      EXPECT_EQ(date.msecPastMidnight(), 0u);
      continue;
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    const KvTimeStamp saved = loaded->fetchTDUUPDATE();
    EXPECT_NE(saved.julianDay(), 0u);
    EXPECT_EQ(date.julianDay(), saved.julianDay());
    EXPECT_EQ(date.msecPastMidnight(), saved.msecPastMidnight());
  }
}

}  // namespace kvdbmodifieddatetest
