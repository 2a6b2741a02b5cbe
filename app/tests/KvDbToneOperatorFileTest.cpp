// The tone operator parameters of views, viewport records and paper-space viewports live in
// xrecords of their extension dictionaries, so every DWG and DXF version since Release 13 must
// carry them through a save and the load that follows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewport.h"
#include "KvDbViewportTableRecord.h"
#include "KvGiToneOperatorParameters.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvTestPaths.h"

namespace kvdbtoneoperatorfiletest {

namespace {

using Photographic = KvStaticRxObject<KvGiPhotographicExposureParameters>;
using Plain = KvGiToneOperatorParametersStatic;

// Every field, so that a failure shows which one changed.
std::string fieldsOf(const KvGiToneOperatorParameters& p) {
  std::string text = std::to_string(p.option1()) + std::to_string(p.option2()) +
                     std::to_string(p.option3()) + std::to_string(p.option4()) + " " +
                     std::to_string(p.colour().color()) + " " + std::to_string(p.brightness()) +
                     " " + std::to_string(p.level2()) + " " + std::to_string(p.level3()) + " " +
                     std::to_string(p.exteriorDaylightMode());
  if (const KvGiPhotographicExposureParameters* photographic = kvgiPhotographicParameters(&p))
    text += " " + std::to_string(photographic->exposure()) + " " +
            std::to_string(photographic->temperature());
  return text;
}

class KvDbToneOperatorFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    record.setOption1(false);
    record.setColour(KvCmEntityColor(0xC2406080));
    ASSERT_TRUE(record.setBrightness(42.5));
    ASSERT_TRUE(record.setExposure(12.25));
    ASSERT_TRUE(record.setTemperature(3300.0));
    ASSERT_TRUE(record.setExteriorDaylightMode(KvGiToneOperatorParameters::kDaylightOff));
    view.setOption2(true);
    view.setOption4(true);
    ASSERT_TRUE(view.setLevel2(99.5));
    ASSERT_TRUE(view.setLevel3(0.01));
    viewport.setOption3(true);
    ASSERT_TRUE(viewport.setBrightness(180.0));
    // DXF reals carry 16 digits: a short exposure comes back exactly.
    ASSERT_TRUE(viewport.setExposure(-3.25));
    ASSERT_TRUE(viewport.setTemperature(20000.0));
    ASSERT_TRUE(viewport.setLevel2(0.0));

    activeRecordOf(database.get(), KvDb::openForWriting)->putToneOperatorParameters(record);
    const auto views = openAs<KvDbSymbolTable>(database->viewTableId());
    const auto toned = KvDbViewTableRecord::createInstance();
    toned->putName(KvString(u"Toned"));
    views->addRecord(toned.get());
    toned->putToneOperatorParameters(view);
    const auto plain = KvDbViewTableRecord::createInstance();
    plain->putName(KvString(u"Plain"));
    views->addRecord(plain.get());

    const KvDbViewportPtr entity = KvDbViewport::createInstance();
    entity->putCenterPoint(KvGePoint3d(6, 4, 0));
    entity->putWidth(5);
    entity->putHeight(3);
    const auto paper = openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId());
    paper->addEntity(entity.get());
    entity->putToneOperatorParameters(viewport);
  }

  static KvSmartPtr<KvDbViewportTableRecord> activeRecordOf(
      KvDbDatabase* drawing, KvDb::OpenMode mode = KvDb::openForReading) {
    const auto table = openAs<KvDbSymbolTable>(drawing->viewportTableId(), KvDb::openForReading);
    return openAs<KvDbViewportTableRecord>(table->fetchRecordId(KvString(u"*Active")), mode);
  }
  static KvSmartPtr<KvDbViewTableRecord> viewOf(KvDbDatabase* drawing, const KvChar* name) {
    const auto table = openAs<KvDbSymbolTable>(drawing->viewTableId(), KvDb::openForReading);
    return openAs<KvDbViewTableRecord>(table->fetchRecordId(KvString(name)), KvDb::openForReading);
  }
  // The one viewport of the paper space that is not the overall one, found by its centre.
  static KvDbViewportPtr viewportOf(KvDbDatabase* drawing) {
    const auto paper =
        openAs<KvDbBlockTableRecord>(drawing->paperSpaceBlockId(), KvDb::openForReading);
    for (KvDbObjectId id = paper->nextEntityId({}); !id.isNull(); id = paper->nextEntityId(id)) {
      const auto found = KvSmartPtr<KvDbViewport>::queryFrom(id.openOrThrow().get());
      if (found && found->fetchCenterPoint() == KvGePoint3d(6, 4, 0)) return found;
    }
    ADD_FAILURE() << "the viewport is gone";
    return {};
  }

  // Keys of up to 31 characters only in DXF files up to Release 14: the photographic xrecord's
  // key is longer, and there the general parameters alone come back.
  void expectKept(KvDbDatabase* drawing, bool photographicKept) {
    auto expectSame = [photographicKept](const Photographic& back, const Photographic& put) {
      if (photographicKept) {
        EXPECT_TRUE(back == put) << fieldsOf(back) << " for " << fieldsOf(put);
      } else {
        EXPECT_TRUE(static_cast<const KvGiToneOperatorParameters&>(back) == put)
            << fieldsOf(back) << " for " << fieldsOf(put);
        EXPECT_EQ(back.exposure(), Photographic().exposure());
      }
    };
    Photographic fromRecord;
    activeRecordOf(drawing)->fetchToneOperatorParameters(fromRecord);
    expectSame(fromRecord, record);

    // The view's parameters were general: a photographic caller gets their general fields.
    Photographic fromView;
    viewOf(drawing, u"Toned")->fetchToneOperatorParameters(fromView);
    EXPECT_TRUE(static_cast<const KvGiToneOperatorParameters&>(fromView) == view);
    EXPECT_EQ(fromView.exposure(), Photographic().exposure());

    Plain fromPlain;
    fromPlain.setOption4(true);
    const auto plainView = viewOf(drawing, u"Plain");
    plainView->fetchToneOperatorParameters(fromPlain);
    EXPECT_TRUE(fromPlain == Plain());
    EXPECT_TRUE(plainView->extensionDictionaryId().isNull());

    const KvDbViewportPtr entity = viewportOf(drawing);
    if (!entity) return;
    Photographic fromViewport;
    entity->fetchToneOperatorParameters(fromViewport);
    expectSame(fromViewport, viewport);
  }

  Photographic record;
  Plain view;
  Photographic viewport;
};

TEST_F(KvDbToneOperatorFile, EveryFileSinceRelease13KeepsTheParameters) {
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                       KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                       KvDb::kDwgAC1027, KvDb::kDwgAC1032};
  for (int32_t fileType : {0, 1, 2}) {
    for (KvDb::DwgVersion version : versions) {
      SCOPED_TRACE(::testing::Message() << "file type " << fileType << ", version " << version);
      const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
      ASSERT_TRUE(stream);
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
      ASSERT_TRUE(loaded);
      const bool photographicKept = fileType == 0 || version > KvDb::kDwgAC1014;
      expectKept(loaded.get(), photographicKept);
      // A second pass through the same version changes nothing.
      const KvSmartPtr<KvMemoryStream> again = saveDrawing(loaded.get(), fileType, version);
      ASSERT_TRUE(again);
      const KvSmartPtr<KvDbDatabase> reloaded = loadDrawing(again.get());
      ASSERT_TRUE(reloaded);
      expectKept(reloaded.get(), photographicKept);
    }
  }
}

// Release 13 and 14 files shorten dictionary keys to 31 characters; the save takes that back,
// so the drawing keeps its long keys and a later save of a newer version has them all.
TEST_F(KvDbToneOperatorFile, AnOlderDwgSaveLeavesTheLongKeysAsTheyWere) {
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(saveDrawing(database.get(), 0, version));
    const auto active = activeRecordOf(database.get());
    const auto xdict =
        openAs<KvDbDictionary>(active->extensionDictionaryId(), KvDb::openForReading);
    EXPECT_FALSE(xdict->idFor(KvString(u"ADSK_XREC_PHOTOGRAPHIC_TONE_OPERATOR_INFO")).isNull());
    EXPECT_TRUE(xdict->idFor(KvString(u"ADSK_XREC_PHOTOGRAPHIC_TON")).isNull());
    Photographic back;
    active->fetchToneOperatorParameters(back);
    EXPECT_TRUE(back == record) << fieldsOf(back);
  }
}

// The independent reader loads the records and viewports with their xrecords and finds nothing
// to repair.
TEST_F(KvDbToneOperatorFile, TheIndependentReaderAuditsTheDxfClean) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(version);
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 1, version);
    ASSERT_TRUE(stream);
    const std::string path = ::testing::TempDir() + "kv_tone_operator.dxf";
    std::ofstream(path, std::ios::binary) << contentsOf(stream.get());
    const KvIndependentVerdict verdict = kvIndependentAudit({path});
    EXPECT_EQ(verdict.status, 0);
    EXPECT_EQ(verdict.findings, "");
    std::remove(path.c_str());
  }
}

}  // namespace

}  // namespace kvdbtoneoperatorfiletest
