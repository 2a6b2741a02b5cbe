// What closing a section does in a whole drawing: a new one makes the drawing's section manager
// (under "ACAD_SECTION_MANAGER") and is listed by it, gets its settings and its indicator visual
// style; a live one switches the other live sections off; an erased one leaves the list. The
// drawing goes through DWG and DXF files with all of it, and the DXF files read clean in the
// independent DXF reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbSection.h"
#include "KvDbSectionManager.h"
#include "KvDbVisualStyle.h"
#include "KvGiVisualStyleImpl.h"
#include "KvIndependentReader.h"

namespace kvqsectionclosehooktest {

namespace {

class KvqSectionCloseHook : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  KvDbObjectId addSection(double x, bool live) {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
        KvArray<KvGePoint3d>{KvGePoint3d(x, 0, 0), KvGePoint3d(x + 10, 0, 0)},
        KvGeVector3d(0, 0, 1));
    s->putLiveSectionEnabled(live);
    s->putIndicatorTransparency(40);
    return space->addEntity(s.get());
  }

  static std::vector<KvDbObjectId> listedIn(KvDbDatabase* drawing) {
    const KvDbObjectId managerId = drawing->sectionManagerId();
    if (managerId.isNull()) return {};
    const KvSmartPtr<KvDbSectionManager> manager =
        KvDbSectionManager::query(managerId.openOrThrow().get());
    EXPECT_TRUE(manager);
    return manager ? manager->fetchSectionIds() : std::vector<KvDbObjectId>();
  }

  static bool isLive(KvDbObjectId id) {
    return KvDbSection::query(id.openOrThrow().get())->isLiveSectionEnabled();
  }
};

}  // namespace

TEST_F(KvqSectionCloseHook, ANewSectionIsListedAndGetsItsSettingsAndItsStyle) {
  EXPECT_TRUE(database->sectionManagerId().isNull()) << "no manager before the first section";
  const KvDbObjectId id = addSection(0, false);
  EXPECT_EQ(listedIn(database.get()), std::vector<KvDbObjectId>{id});
  const KvSmartPtr<KvDbSection> section = KvDbSection::query(id.openOrThrow().get());
  EXPECT_FALSE(section->storedSettingsId().isNull());
  const KvDbObjectId styleId = section->fetchVisualStyleId(false);
  ASSERT_FALSE(styleId.isNull());
  const KvSmartPtr<KvDbDictionary> styles = KvSmartPtr<KvDbDictionary>::queryFrom(
      database->visualStyleDictionaryId(false).openOrThrow().get());
  ASSERT_TRUE(styles);
  EXPECT_EQ(styles->idFor(KvString(u"AcSection") + id.handle().toHexText()), styleId);
  const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::cast(styleId.openOrThrow().get());
  EXPECT_EQ(style->type(), 10);
  EXPECT_TRUE(style->isInternalUseOnly());
  EXPECT_DOUBLE_EQ(style->faceStyle().fetchOpacity(), (100 - 40) * 0.01);
  // A second section joins the same manager.
  const KvDbObjectId other = addSection(20, false);
  EXPECT_EQ(listedIn(database.get()), (std::vector<KvDbObjectId>{id, other}));
}

TEST_F(KvqSectionCloseHook, ALiveSectionSwitchesTheOthersOffAndAnErasedOneLeavesTheList) {
  const KvDbObjectId first = addSection(0, true);
  const KvDbObjectId second = addSection(20, false);
  EXPECT_TRUE(isLive(first));
  {
    const KvSmartPtr<KvDbSection> s = KvDbSection::query(second.openOrThrow(KvDb::openForWriting).get());
    s->putLiveSectionEnabled(true);
  }
  EXPECT_TRUE(isLive(second));
  EXPECT_FALSE(isLive(first)) << "one live section at a time";
  EXPECT_EQ(listedIn(database.get()), (std::vector<KvDbObjectId>{first, second}));
  first.openOrThrow(KvDb::openForWriting)->setErased(true);
  EXPECT_EQ(listedIn(database.get()), std::vector<KvDbObjectId>{second});
}

TEST_F(KvqSectionCloseHook, TheManagerAndTheStylesComeBackFromEveryFile) {
  const KvDbObjectId id = addSection(0, true);
  const KvString key = KvString(u"AcSection") + id.handle().toHexText();
  KvDxfAuditBatch audit("section-close-hook");
  for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf, kFileTypeBinaryDxf}) {
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
      const std::string tag = std::to_string(fileType) + "-" + std::to_string(int(version));
      SCOPED_TRACE(tag);
      const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, version);
      ASSERT_NE(file.get(), nullptr);
      if (fileType == kFileTypeAsciiDxf) audit.add(tag, contentsOf(file.get()));
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
      ASSERT_NE(loaded.get(), nullptr);
      const std::vector<KvDbObjectId> listed = listedIn(loaded.get());
      ASSERT_EQ(listed.size(), 1u);
      EXPECT_EQ(listed[0].handleValue(), id.handleValue());
      EXPECT_TRUE(isLive(listed[0]));
      const KvSmartPtr<KvDbDictionary> styles = KvSmartPtr<KvDbDictionary>::queryFrom(
          loaded->visualStyleDictionaryId(false).openOrThrow().get());
      ASSERT_TRUE(styles);
      const KvDbObjectId style = styles->idFor(key);
      ASSERT_FALSE(style.isNull());
      EXPECT_TRUE(KvDbVisualStyle::cast(style.openOrThrow().get())->isInternalUseOnly());
    }
  }
  audit.check();
}

}  // namespace kvqsectionclosehooktest
