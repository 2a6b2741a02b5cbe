// Saves with the clock fixed by SOURCE_DATE_EPOCH: the same drawing saved twice gives the same
// bytes in every family of writer (DXF, the paged 2018 DWG, the 2007 container with its random
// seeds and pad bytes, Release 12), and the save time is the fixed instant; without the variable
// a save is dated now, as before.
#include <gtest/gtest.h>

#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvScopedEnvironment.h"
#include "KvTimeStamp.h"

namespace kvreproduciblesavetest {

namespace {

using KvDb::DwgVersion;

// 2026-01-01 12:34:56 UTC.
constexpr int64_t kFixedSeconds = 1767270896;

const struct Target {
  int32_t fileType;
  DwgVersion version;
  const char* name;
} kTargets[] = {
    {kFileTypeAsciiDxf, KvDb::kDwgAC1032, "DXF 2018"},
    {kFileTypeDwg, KvDb::kDwgAC1032, "DWG 2018"},
    {kFileTypeDwg, KvDb::kDwgAC1021, "DWG 2007"},
    {kFileTypeDwg, KvDb::kDwgAC1009, "Release 12 DWG"},
};

// Milliseconds since 1970 of a universal time stamp.
int64_t millisecondsOf(const KvTimeStamp& t) {
  return (int64_t(t.julianDay()) - 2440588) * 86400000 + t.msecPastMidnight();
}

class ReproducibleSave : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const auto model = KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const auto line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(1, 2, 3));
    line->putEndPoint(KvGePoint3d(4, 5, 6));
    model->addEntity(line.get());
    const auto circle = KvDbCircle::createInstance();
    circle->putCenter(KvGePoint3d(7, 8, 0));
    circle->putRadius(2.5);
    model->addEntity(circle.get());
  }

  // The save time the file holds, read back.
  int64_t savedMilliseconds(KvMemoryStream* file) {
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file);
    return loaded ? millisecondsOf(loaded->fetchTDUUPDATE()) : -1;
  }
};

}  // namespace

// Each save raises the drawing's count of saves, which DWG files keep: the same drawing is
// read twice from one file, as two runs of the converter read it, and each copy saved once.
TEST_F(ReproducibleSave, TheSameDrawingSavedTwiceGivesTheSameBytesDatedTheFixedInstant) {
  const KvScopedEnvironment fixed("SOURCE_DATE_EPOCH", std::to_string(kFixedSeconds).c_str());
  const KvSmartPtr<KvMemoryStream> source =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032);
  ASSERT_TRUE(source);
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    std::string bytes[2];
    for (std::string& saved : bytes) {
      source->moveTo(0, KvStreamBuf::kBegin);
      const KvSmartPtr<KvDbDatabase> copy = loadDrawing(source.get());
      ASSERT_TRUE(copy);
      const KvSmartPtr<KvMemoryStream> file = saveDrawing(copy.get(), target.fileType, target.version);
      ASSERT_TRUE(file);
      saved = contentsOf(file.get());
      EXPECT_EQ(savedMilliseconds(file.get()), kFixedSeconds * 1000);
    }
    EXPECT_GT(bytes[0].size(), 1000u);
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the two saves differ";
  }
}

TEST_F(ReproducibleSave, WithoutTheVariableASaveIsDatedNow) {
  const KvScopedEnvironment unset("SOURCE_DATE_EPOCH", nullptr);
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    const int64_t before = millisecondsOf(KvTimeStamp(KvTimeStamp::kUniversalNow));
    const KvSmartPtr<KvMemoryStream> file =
        saveDrawing(database.get(), target.fileType, target.version);
    const int64_t after = millisecondsOf(KvTimeStamp(KvTimeStamp::kUniversalNow));
    ASSERT_TRUE(file);
    // A millisecond either side: the day fraction a file stores rounds to the nearest one.
    const int64_t saved = savedMilliseconds(file.get());
    EXPECT_GE(saved, before - 1);
    EXPECT_LE(saved, after + 1);
  }
}

}  // namespace kvreproduciblesavetest
