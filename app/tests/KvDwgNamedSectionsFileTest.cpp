// The small named sections of the paged formats as whole files carry them: a drawing's VBA
// project and summary information saved by the program and read back by it, and the texts of
// the sections in the drawing's own code page (2004) or UTF-16 (2007 and later).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbRawHeader.h"
#include "KvDbVbaProject.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21PagedStream.h"
#include "KvMemoryStream.h"

namespace kvdwgnamedsectionsfiletest {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr KvDb::DwgVersion kPagedVersions[] = {KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                               KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                               KvDb::kDwgAC1032};

// Rows of the code page table that the tests store as DWGCODEPAGE.
constexpr int32_t kAnsi1251 = 29;

Bytes bytesOf(KvStreamBuf& s) {
  Bytes b(size_t(s.size()));
  s.moveTo(0, KvStreamBuf::kBegin);
  if (!b.empty()) s.readBytes(b.data(), uint32_t(b.size()));
  return b;
}

// The data of one named section of a saved file, read by the container reader of its format;
// empty when the file has no such section.
Bytes sectionData(KvMemoryStream* file, const char* name) {
  const Bytes whole = bytesOf(*file);
  file->moveTo(0, KvStreamBuf::kBegin);
  Bytes out;
  if (whole.size() >= 6 && std::memcmp(whole.data(), "AC1021", 6) == 0) {
    KvDwgR21FileController container;
    container.openContainer(file);
    if (KvDwgR21FileSection* s = container.findSection(name)) out = bytesOf(*s);
  } else {
    KvDwgR18FileController container;
    container.openContainer(file);
    if (KvDwgR18FileSection* s = container.findSection(name)) out = bytesOf(*s);
  }
  file->moveTo(0, KvStreamBuf::kBegin);
  return out;
}

// The page size a saved file gives one of its sections; 0 when it has no such section.
uint64_t sectionPageSize(KvMemoryStream* file, const char* name) {
  const Bytes whole = bytesOf(*file);
  file->moveTo(0, KvStreamBuf::kBegin);
  uint64_t size = 0;
  if (whole.size() >= 6 && std::memcmp(whole.data(), "AC1021", 6) == 0) {
    KvDwgR21FileController container;
    container.openContainer(file);
    if (KvDwgR21FileSection* s = container.findSection(name)) size = s->pageSize();
  } else {
    KvDwgR18FileController container;
    container.openContainer(file);
    if (KvDwgR18FileSection* s = container.findSection(name)) size = s->pageDataSize();
  }
  file->moveTo(0, KvStreamBuf::kBegin);
  return size;
}

bool contains(const Bytes& haystack, const Bytes& needle) {
  if (needle.empty() || needle.size() > haystack.size()) return needle.empty();
  for (size_t at = 0; at + needle.size() <= haystack.size(); ++at)
    if (std::memcmp(haystack.data() + at, needle.data(), needle.size()) == 0) return true;
  return false;
}

KvBinaryData pattern(int32_t length) {
  KvBinaryData data;
  for (int32_t k = 0; k < length; ++k)
    data.pushBack(uint8_t(k * 7 + 3));
  return data;
}

Bytes bytes(const KvBinaryData& data) { return Bytes(data.begin(), data.end()); }

class NamedSectionsFile : public KvDbDrawingEngineTest<> {
 protected:
  // Keeps a VBA project of the bytes where drawings keep it: "VBAProject" in "ACAD_VBA" of the
  // named objects.
  void addVbaProject(const KvBinaryData& data) {
    const auto named = openAs<KvDbDictionary>(database->namedObjectsDictionaryId());
    const auto vba = KvDbDictionary::createInstance();
    named->store(KvString(u"ACAD_VBA"), vba.get());
    const auto project = KvDbVbaProject::createInstance();
    vba->store(KvString(u"VBAProject"), project.get());
    project->setProjectData(data);
  }

  // The bytes of the project a drawing keeps; empty without one.
  static Bytes vbaProjectOf(KvDbDatabase* drawing) {
    const KvDbObjectPtr named = drawing->namedObjectsDictionaryId().openOrThrow();
    const KvDbObjectPtr vba = KvDbDictionary::cast(named.get())->openFor(KvString(u"ACAD_VBA"));
    if (!vba) return {};
    const KvDbObjectPtr project =
        KvDbDictionary::cast(vba.get())->openFor(KvString(u"VBAProject"));
    if (!project) return {};
    KvBinaryData data;
    KvDbVbaProject::cast(project.get())->projectData(data);
    return bytes(data);
  }

  void putSummary(const KvString& title, const KvString& author,
                  const std::vector<std::pair<KvString, KvString>>& custom) {
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
    info->setTitle(title);
    info->setAuthor(author);
    info->setComments(KvString(u"first line\r\nsecond line"));
    for (const auto& [name, value] : custom)
      info->addCustomInfo(name, value);
    kvdbPutSummaryInfo(info.get());
  }
};

}  // namespace

// The project's bytes stand in their own section from 2004 on; the object's record holds only
// their length, so a load that did not read the section back would come back empty or fail.
TEST_F(NamedSectionsFile, VbaProjectBytesComeBackFromEveryPagedVersion) {
  const KvBinaryData project = pattern(1500);
  addVbaProject(project);
  for (const KvDb::DwgVersion version : kPagedVersions) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), 0, version);
    ASSERT_TRUE(file);
    const Bytes section = sectionData(file.get(), KvDwgR18::kVbaProjectSection);
    // 16 bytes of prologue, the project, a closing zero word.
    ASSERT_EQ(section.size(), 16 + size_t(project.length()) + 4);
    EXPECT_EQ(Bytes(section.begin() + 16, section.end() - 4), bytes(project));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(vbaProjectOf(loaded.get()), bytes(project));
    // Saved again from what was read, the section is the same.
    const KvSmartPtr<KvMemoryStream> again = saveDrawing(loaded.get(), 0, version);
    ASSERT_TRUE(again);
    EXPECT_EQ(sectionData(again.get(), KvDwgR18::kVbaProjectSection), section);
  }
}

TEST_F(NamedSectionsFile, ADrawingWithoutAProjectHasNoProjectSection) {
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), 0, version);
    ASSERT_TRUE(file);
    EXPECT_TRUE(sectionData(file.get(), KvDwgR18::kVbaProjectSection).empty());
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(vbaProjectOf(loaded.get()).empty());
  }
}

// The summary texts of a 2004 file are narrow text in the drawing's code page, whatever the
// system's; later files hold UTF-16. Either way they read back unchanged.
TEST_F(NamedSectionsFile, SummaryTextsTravelInTheDrawingsCodePage) {
  const KvString title(u"\u0427\u0435\u0440\u0442\u0451\u0436");  // Cyrillic
  const KvString author(u"Zo\u00eb \u4e8c");  // outside 1251: kept as an escape
  putSummary(title, author, {{KvString(u"\u042d\u0442\u0430\u043f"), KvString(u"2")}});
  kvdbRawHeader(database.get()).vars.DWGCODEPAGE = kAnsi1251;
  const Bytes titleIn1251 = {0xD7, 0xE5, 0xF0, 0xF2, 0xB8, 0xE6};
  Bytes titleInUtf16;
  for (int32_t k = 0; k < title.charCount(); ++k) {
    titleInUtf16.push_back(uint8_t(title.charAt(k)));
    titleInUtf16.push_back(uint8_t(title.charAt(k) >> 8));
  }
  for (const KvDb::DwgVersion version : kPagedVersions) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), 0, version);
    ASSERT_TRUE(file);
    const Bytes section = sectionData(file.get(), KvDwgR18::kSummaryInfoSection);
    if (version == KvDb::kDwgAC1018) {
      // Count 7 (six bytes and the terminator), then the title in code page 1251.
      ASSERT_GE(section.size(), 9u);
      EXPECT_EQ(Bytes(section.begin(), section.begin() + 9),
                (Bytes{7, 0, 0xD7, 0xE5, 0xF0, 0xF2, 0xB8, 0xE6, 0}));
    } else {
      EXPECT_FALSE(contains(section, titleIn1251));
      EXPECT_TRUE(contains(section, titleInUtf16));
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->fetchDWGCODEPAGE(), kAnsi1251);
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(loaded.get());
    EXPECT_EQ(info->title(), title);
    EXPECT_EQ(info->author(), author);
    EXPECT_EQ(info->comments(), KvString(u"first line\r\nsecond line"));
    ASSERT_EQ(info->customInfoCount(), 1);
    KvString name, value;
    info->customInfoAt(0, name, value);
    EXPECT_EQ(name, KvString(u"\u042d\u0442\u0430\u043f"));
    EXPECT_EQ(value, KvString(u"2"));
  }
}

// The section lists the files the drawing's objects depend on, each under its feature, and gives
// them room by their number.
TEST_F(NamedSectionsFile, FileDependenciesListTheDrawingsFilesUnderTheirFeatures) {
  KvFileDependencyManager& list = database->databaseImpl()->fileDependencies_;
  list.addDependency(KvString(u"Acad:XRef"), KvString(u"site\\plan.dwg"), true, false);
  list.addDependency(KvString(u"Acad:Text"), KvString(u"romans.shx"), false, false);
  list.addDependency(KvString(u"Acad:Text"), KvString(u"romans.shx"), false, false);
  list.addDependency(KvString(u"Acad:Image"), KvString(u"\u00e9tage.png"), true, false);
  const int32_t n = list.entryCount();
  ASSERT_GE(n, 3);
  for (const KvDb::DwgVersion version : kPagedVersions) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), 0, version);
    ASSERT_TRUE(file);
    const uint64_t expectedPage =
        version == KvDb::kDwgAC1021 ? 128 * uint64_t(n + n / 2) : 0x80 * uint64_t(n);
    EXPECT_EQ(sectionPageSize(file.get(), KvDwgR18::kFileDepListSection), expectedPage);
    const Bytes data = sectionData(file.get(), KvDwgR18::kFileDepListSection);
    auto s = KvMemoryStreamImpl<>::createNew();
    s->writeBytes(data.data(), uint32_t(data.size()));
    s->toStart();
    KvDwgFileDepListRecord record;
    record.read(*s, KvDwgSectionTexts(int32_t(version), kvCodePageAnsi1252));
    EXPECT_TRUE(s->atEnd());
    ASSERT_EQ(record.entries.size(), size_t(n));
    struct Expected {
      const char16_t* feature;
      const char16_t* file;
      bool affectsGraphics;
      int32_t references;
    };
    for (const Expected& e : {Expected{u"Acad:XRef", u"site\\plan.dwg", true, 1},
                              Expected{u"Acad:Text", u"romans.shx", false, 2},
                              Expected{u"Acad:Image", u"\u00e9tage.png", true, 1}}) {
      SCOPED_TRACE(KvString(e.file).toAnsi());
      int found = 0;
      for (const KvDwgFileDependency& entry : record.entries) {
        if (entry.fullFileName != KvString(e.file)) continue;
        ++found;
        ASSERT_LT(size_t(entry.featureIndex), record.features.size());
        EXPECT_EQ(record.features[size_t(entry.featureIndex)], KvString(e.feature));
        EXPECT_EQ(entry.affectsGraphics, e.affectsGraphics);
        EXPECT_EQ(entry.referenceCount, e.references);
      }
      EXPECT_EQ(found, 1);
    }
    // Each feature is listed once.
    for (size_t a = 0; a < record.features.size(); ++a)
      for (size_t b = a + 1; b < record.features.size(); ++b)
        EXPECT_NE(record.features[a], record.features[b]);
  }
}

// Every file written counts as a save; a drawing read from a file goes on from its count.
TEST_F(NamedSectionsFile, TheSaveCountGoesOnFromTheFileRead) {
  for (const KvDb::DwgVersion version : kPagedVersions) {
    SCOPED_TRACE(int(version));
    const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    kvdbSaveCounts(drawing.get()).saves = 40000;
    const KvSmartPtr<KvMemoryStream> first = saveDrawing(drawing.get(), 0, version);
    ASSERT_TRUE(first);
    EXPECT_EQ(kvdbSaveCounts(drawing.get()).saves, 40001);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(first.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(kvdbSaveCounts(loaded.get()).saves, 40001);
    const KvSmartPtr<KvMemoryStream> second = saveDrawing(loaded.get(), 0, version);
    ASSERT_TRUE(second);
    const Bytes aux = sectionData(second.get(), KvDwgR18::kAuxHeaderSection);
    auto s = KvMemoryStreamImpl<>::createNew();
    s->writeBytes(aux.data(), uint32_t(aux.size()));
    s->toStart();
    KvDwgAuxHeaderRecord record;
    record.read(*s);
    EXPECT_EQ(record.saves, 40002);
    EXPECT_EQ(record.version, int16_t(version));
  }
}

}  // namespace kvdwgnamedsectionsfiletest
