// Sections through whole drawings: the section entities, their settings objects and the
// drawing's section manager come back field by field from DWG and DXF files of 2007 and later
// (the versions that have them), a second save of a read DXF file is the same file, and the DXF
// files read clean in the independent DXF reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbLoadTestSupport.h"
#include "KvDbSection.h"
#include "KvDbSectionManager.h"
#include "KvDbSectionSettings.h"
#include "KvIndependentReader.h"

namespace kvqsectionfiletest {

namespace {

struct SectionFields {
  uint64_t handle;
  int32_t state;
  std::string name;
  KvGeVector3d direction;
  double top, bottom;
  int32_t transparency;
  KvCmColor fill;
  bool live, slice;
  double depth;
  int32_t lineCount;
  std::vector<KvGePoint3d> points;
  std::map<int32_t, KvDbSectionTypeSettings> settings;
  int32_t currentType;
};

class KvqSectionFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    {
      const KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
          KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                               KvGePoint3d(14, 6, 0)},
          KvGeVector3d(0, 0, 1));
      s->putName(KvString(u"Section A"));
      s->putState(KvDbSection::kVolume);
      s->putTopHeight(12.0);
      s->putBottomHeight(3.0);
      s->putLiveSectionEnabled(true);
      s->putIsSlice(true);
      s->putThicknessDepth(0.75);
      KvCmColor band;
      band.assignRgb(200, 40, 90);
      s->putIndicatorFillColor(band);
      s->putIndicatorTransparency(25);
      first = space->addEntity(s.get());
      const KvSmartPtr<KvDbSectionSettings> settings = s->fetchSettings(KvDb::openForWriting);
      settings->putCurrentSectionType(4);
      settings->putGeometryVisible(4, 8, false);
      settings->putHatchPattern(2, 2, 2, KvString(u"ANSI31"));
    }
    {
      const KvSmartPtr<KvDbSection> s = KvDbSection::createWithVertices(
          KvArray<KvGePoint3d>{KvGePoint3d(0, 20, 0), KvGePoint3d(0, 30, 0)},
          KvGeVector3d(0, 0, 1));
      second = space->addEntity(s.get());
    }
    const KvSmartPtr<KvDbSectionManager> manager = KvDbSectionManager::createInstance();
    KvSmartPtr<KvDbDictionary>::fromObject(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"ACAD_SECTION_MANAGER"), manager.get());
  }

  static SectionFields fieldsOf(KvDbObjectId id) {
    const KvSmartPtr<KvDbSection> s = KvDbSection::cast(id.openOrThrow(KvDb::openForWriting).get());
    SectionFields f{uint64_t(id.handleValue()),
                    s->fetchState(),
                    s->fetchName().toAnsi(),
                    s->fetchVerticalDirection(),
                    s->fetchTopHeight(),
                    s->fetchBottomHeight(),
                    s->fetchIndicatorTransparency(),
                    s->fetchIndicatorFillColor(),
                    s->isLiveSectionEnabled(),
                    s->isSlice(),
                    s->fetchThicknessDepth(),
                    s->fetchSectionLineCount(),
                    {},
                    {},
                    0};
    for (const KvGePoint3d& p : s->fetchAllPoints()) f.points.push_back(p);
    const KvSmartPtr<KvDbSectionSettings> settings = s->fetchSettings();
    EXPECT_TRUE(settings);
    if (settings) {
      f.settings = settings->fetchTypeSettings();
      f.currentType = settings->fetchCurrentSectionType();
      EXPECT_EQ(settings->ownerObjectId(), id) << "the section owns its settings";
    }
    return f;
  }

  static void expectSame(const SectionFields& a, const SectionFields& b) {
    EXPECT_EQ(a.handle, b.handle);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.name, b.name);
    EXPECT_LE((a.direction - b.direction).length(), 1e-12);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_EQ(a.transparency, b.transparency);
    EXPECT_TRUE(a.fill == b.fill);
    EXPECT_EQ(a.live, b.live);
    EXPECT_EQ(a.slice, b.slice);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.lineCount, b.lineCount);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t i = 0; i < a.points.size(); ++i)
      EXPECT_LE(a.points[i].distanceTo(b.points[i]), 1e-12) << i;
    EXPECT_EQ(a.currentType, b.currentType);
    EXPECT_EQ(a.settings.size(), b.settings.size());
    for (const auto& [type, t] : a.settings) {
      SCOPED_TRACE(type);
      ASSERT_EQ(b.settings.count(type), 1u);
      EXPECT_TRUE(t.geometrySettings == b.settings.at(type).geometrySettings);
      EXPECT_EQ(t.optionFlags, b.settings.at(type).optionFlags);
    }
  }

  static std::vector<uint64_t> managedHandles(KvDbDatabase* drawing) {
    std::vector<uint64_t> handles;
    const KvDbObjectId id = drawing->sectionManagerId();
    EXPECT_FALSE(id.isNull()) << "the manager is under its key";
    if (id.isNull()) return handles;
    const KvSmartPtr<KvDbSectionManager> manager =
        KvDbSectionManager::query(id.openOrThrow(KvDb::openForWriting).get());
    EXPECT_TRUE(manager);
    if (!manager) return handles;
    manager->fullUpdate();
    for (const KvDbObjectId& s : manager->fetchSectionIds()) handles.push_back(uint64_t(s.handleValue()));
    return handles;
  }

  KvDbObjectId first, second;
};

}  // namespace

TEST_F(KvqSectionFile, SectionsTheirSettingsAndTheManagerComeBackFromEveryFileThatHoldsThem) {
  const std::vector<SectionFields> expected = {fieldsOf(first), fieldsOf(second)};
  ASSERT_EQ(expected[0].points.size(), 5u) << "a volume section of three points and its back line";
  const std::vector<uint64_t> sections = {uint64_t(first.handleValue()),
                                          uint64_t(second.handleValue())};
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } formats[] = {
      // Files older than the class keep the records all the same.
      {kFileTypeDwg, KvDb::kDwgAC1014},       {kFileTypeDwg, KvDb::kDwgAC1015},
      {kFileTypeDwg, KvDb::kDwgAC1018},       {kFileTypeAsciiDxf, KvDb::kDwgAC1018},
      {kFileTypeDwg, KvDb::kDwgAC1021},       {kFileTypeDwg, KvDb::kDwgAC1024},
      {kFileTypeDwg, KvDb::kDwgAC1027},       {kFileTypeDwg, KvDb::kDwgAC1032},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1021},  {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1032},
  };
  KvDxfAuditBatch audit("section");
  for (const auto& f : formats) {
    const std::string tag =
        "type-" + std::to_string(f.fileType) + "-version-" + std::to_string(int(f.version));
    SCOPED_TRACE(tag);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), f.fileType, f.version);
    ASSERT_NE(file.get(), nullptr);
    const std::string bytes = contentsOf(file.get());
    if (f.fileType == kFileTypeAsciiDxf) {
      EXPECT_NE(bytes.find("SECTIONOBJECT\r\n"), std::string::npos);
      EXPECT_NE(bytes.find("SECTION_SETTINGS\r\n"), std::string::npos);
      EXPECT_NE(bytes.find("SECTION_MANAGER\r\n"), std::string::npos);
      audit.add(tag, bytes);
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbObjectId> read = modelSpaceEntitiesOf<KvDbSection>(loaded.get());
    ASSERT_EQ(read.size(), 2u) << "read by the section class, not kept as proxies";
    for (size_t i = 0; i < read.size(); ++i) expectSame(fieldsOf(read[i]), expected[i]);
    if (f.fileType == kFileTypeAsciiDxf) {
      // A read drawing saved and read again saves to the same file but for the save times.
      // (The first save of a new drawing adds what any save adds, so it is the second save that
      // must be stable.)
      const KvSmartPtr<KvMemoryStream> again = saveDrawing(loaded.get(), f.fileType, f.version);
      ASSERT_NE(again.get(), nullptr);
      const std::string second = contentsOf(again.get());
      const KvSmartPtr<KvDbDatabase> reread = loadDrawing(again.get());
      ASSERT_NE(reread.get(), nullptr);
      const KvSmartPtr<KvMemoryStream> third = saveDrawing(reread.get(), f.fileType, f.version);
      ASSERT_NE(third.get(), nullptr);
      EXPECT_TRUE(kvdbloadtestsupport::withoutSaveTimes(contentsOf(third.get())) ==
                  kvdbloadtestsupport::withoutSaveTimes(second))
          << "a save of a read file changes it";
    }
    EXPECT_EQ(managedHandles(loaded.get()), sections) << "each section listed once";
  }
  audit.check();
}

TEST_F(KvqSectionFile, ReleaseTwelveFilesLeaveTheSectionsOutAndSaySo) {
  host.warnings.clear();
  const KvSmartPtr<KvMemoryStream> file =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1009);
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(contentsOf(file.get()).find("SECTIONOBJECT"), std::string::npos);
  bool told = false;
  for (const std::string& w : host.warnings)
    told = told || w.find("SECTIONOBJECT") != std::string::npos;
  EXPECT_TRUE(told) << "the host hears what was left out";
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
  ASSERT_NE(loaded.get(), nullptr);
  EXPECT_TRUE(modelSpaceEntitiesOf<KvDbSection>(loaded.get()).empty());
  EXPECT_EQ(modelSpaceEntitiesOf<KvDbSection>(database.get()).size(), 2u)
      << "the drawing keeps them";
}

TEST_F(KvqSectionFile, AManagerWithAPendingUpdateFindsEverySectionOfTheDrawingOnce) {
  const KvSmartPtr<KvDbSectionManager> manager = KvDbSectionManager::query(
      database->sectionManagerId().openOrThrow(KvDb::openForWriting).get());
  ASSERT_TRUE(manager);
  EXPECT_TRUE(manager->requiresFullUpdate());
  EXPECT_EQ(manager->fetchLiveSection(), first);
  EXPECT_FALSE(manager->requiresFullUpdate());
  EXPECT_EQ(manager->fetchSectionIds(), (std::vector<KvDbObjectId>{first, second}));
}

// A list read from a file with an update pending already names some sections; the update adds
// the others, and none twice.
TEST_F(KvqSectionFile, AListReadWithAPendingUpdateNamesEachSectionOnce) {
  const KvSmartPtr<KvMemoryStream> file =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032);
  ASSERT_NE(file.get(), nullptr);
  std::string text = contentsOf(file.get());
  const std::string pending = "AcDbSectionManager\r\n 70\r\n     1\r\n 90\r\n        0\r\n";
  const size_t at = text.find(pending);
  ASSERT_NE(at, std::string::npos) << "written with the update pending and an empty list";
  text.replace(at, pending.size(),
               "AcDbSectionManager\r\n 70\r\n     1\r\n 90\r\n        1\r\n330\r\n" +
                   std::string(second.handleValue().toHexText().toAnsi()) + "\r\n");
  const KvSmartPtr<KvMemoryStream> edited = KvMemoryStream::createNew(4096);
  edited->writeBytes(text.data(), uint32_t(text.size()));
  edited->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(edited.get());
  ASSERT_NE(loaded.get(), nullptr);
  EXPECT_EQ(managedHandles(loaded.get()),
            (std::vector<uint64_t>{uint64_t(second.handleValue()), uint64_t(first.handleValue())}));
}

}  // namespace kvqsectionfiletest
