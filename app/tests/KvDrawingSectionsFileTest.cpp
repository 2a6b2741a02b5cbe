// What a drawing keeps beside its objects, through whole files of every version that holds it:
// the VBA project (in its record up to 2000, in its own section from 2004 on) and the drawing
// properties with their custom properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbDxfLoader.h"
#include "KvDbEngineTest.h"
#include "KvDbPreviewImage.h"
#include "KvDbVbaProject.h"
#include "KvMemoryStream.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdrawingsectionsfiletest {

namespace {

class NamedStream : public KvMemoryStreamImpl<KvMemoryStream> {
 public:
  KvString sourceName() const override { return KvString(u"quay.dwg"); }
};

struct SavedFormat {
  std::string name;
  int32_t fileType;  // 0 DWG, 1 ASCII DXF, 2 binary DXF
  KvDb::DwgVersion version;
};

// Every format whose files hold a VBA project; DXF from 2000 on.
const std::vector<SavedFormat> kProjectFormats = {
    {"DWG R13", 0, KvDb::kDwgAC1012},  {"DWG R14", 0, KvDb::kDwgAC1014},
    {"DWG 2000", 0, KvDb::kDwgAC1015}, {"DWG 2004", 0, KvDb::kDwgAC1018},
    {"DWG 2007", 0, KvDb::kDwgAC1021}, {"DXF 2000", 1, KvDb::kDwgAC1015},
    {"DXF 2004", 1, KvDb::kDwgAC1018}, {"binary DXF 2010", 2, KvDb::kDwgAC1024},
    {"DXF 2018", 1, KvDb::kDwgAC1032},
};

// Every format whose files hold drawing properties: DWG through the properties record up to 2000
// and its own section from 2004 on, DXF through its header.
const std::vector<SavedFormat> kPropertyFormats = kProjectFormats;

std::string saveTo(KvDbDatabase* db, const SavedFormat& format, bool thumbnail = false) {
  const KvSmartPtr<NamedStream> stream(new KvRxObjectImpl<NamedStream>(), kvAdopt);
  try {
    db->saveToStream(stream.get(), format.fileType, format.version, thumbnail, 16);
  } catch (const KvError& e) {
    ADD_FAILURE() << "the save failed: " << e.fullText().toAnsi();
    return std::string();
  }
  std::string bytes(size_t(stream->size()), '\0');
  stream->moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty())
    stream->readBytes(reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()));
  return bytes;
}

KvBinaryData bytesOf(const std::string& text) {
  KvBinaryData data;
  for (char c : text)
    data.pushBack(uint8_t(c));
  return data;
}

std::string textOf(const KvBinaryData& data) { return std::string(data.begin(), data.end()); }

// The previews a file keeps: a bitmap (with the header block it travels with in DWG), and
// beside it the metafile and the PNG only DWG has room for.
KvDbPreviewImage samplePreview() {
  KvDbPreviewImage preview;
  preview.headerData = bytesOf(std::string(80, '\0'));
  std::string bitmap(40, '\x28');
  for (int i = 0; i < 300; ++i)
    bitmap.push_back(char(i * 37));
  preview.bitmap = bytesOf(bitmap);
  preview.metafile = bytesOf("metafile bytes");
  preview.png = bytesOf(std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the image");
  return preview;
}

// What the preview search of a DXF loader finds in an ASCII file that is not loaded.
KvDbPreviewImage searchedPreview(const std::string& file) {
  const KvSmartPtr<NamedStream> stream(new KvRxObjectImpl<NamedStream>(), kvAdopt);
  stream->writeBytes(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
  loader->setStream(stream.get());
  loader->setFiler(filer.get());
  KvDbPreviewImage holder;
  loader->readThumbnailAt(&holder);
  return holder;
}

// The result of reading the bytes into the drawing, and the error's text.
KvResult loadFrom(KvDbDatabase* db, const std::string& bytes, std::string* text) {
  const KvSmartPtr<NamedStream> stream(new KvRxObjectImpl<NamedStream>(), kvAdopt);
  if (!bytes.empty())
    stream->writeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  try {
    db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
  } catch (const KvError& e) {
    if (text) *text = e.fullText().toAnsi();
    return e.resultCode();
  }
  return eOk;
}

class KvDrawingSectionsFile : public KvDbEngineTest<KvWarningRecordingHost> {
 protected:
  void TearDown() override {
    database = nullptr;
    KvDbEngineTest::TearDown();
  }

  KvSmartPtr<KvDbDatabase> emptyDrawing() {
    KvSmartPtr<KvDbDatabase> db = newDatabase();
    db->createDefaultObjects(0);
    return db;
  }

  KvSmartPtr<KvDbDatabase> database;
};

KvBinaryData projectBytes(int32_t n) {
  KvBinaryData data;
  for (int32_t i = 0; i < n; ++i)
    data.pushBack(uint8_t((i * 131 + 7) & 0xFF));
  return data;
}

void storeProject(KvDbDatabase* db, const KvBinaryData& data) {
  const auto named =
      KvDbDictionary::cast(db->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  const auto vba = KvDbDictionary::createInstance();
  named->store(KvString(u"ACAD_VBA"), vba.get());
  const auto project = KvDbVbaProject::createInstance();
  vba->store(KvString(u"VBAProject"), project.get());
  project->setProjectData(data);
}

// The project bytes of the drawing; fails the test when it has none.
std::vector<uint8_t> projectOf(KvDbDatabase* db) {
  const auto named = KvDbDictionary::cast(db->namedObjectsDictionaryId().openOrThrow().get());
  const KvDbObjectId vbaId = named->idFor(KvString(u"ACAD_VBA"));
  if (vbaId.isNull()) {
    ADD_FAILURE() << "no ACAD_VBA dictionary";
    return {};
  }
  const auto vba = KvDbDictionary::cast(vbaId.openOrThrow().get());
  const KvDbObjectId projectId = vba->idFor(KvString(u"VBAProject"));
  const auto project = KvDbVbaProject::cast(projectId.openOrThrow().get());
  if (!project) {
    ADD_FAILURE() << "no VBA project";
    return {};
  }
  KvBinaryData data;
  project->projectData(data);
  return std::vector<uint8_t>(data.begin(), data.end());
}

}  // namespace

TEST_F(KvDrawingSectionsFile, VbaProjectBytesComeBackFromEveryFileThatHoldsThem) {
  // Sizes around the section's 32-byte page alignment and beyond one compressed page.
  for (const int32_t size : {1, 33, 40000}) {
    const KvBinaryData data = projectBytes(size);
    for (const SavedFormat& format : kProjectFormats) {
      SCOPED_TRACE(format.name + " " + std::to_string(size));
      database = emptyDrawing();
      storeProject(database.get(), data);
      host.warnings.clear();
      const std::string file = saveTo(database.get(), format);
      ASSERT_FALSE(file.empty());
      EXPECT_EQ(host.warnings, std::vector<std::string>());
      KvSmartPtr<KvDbDatabase> loaded = newDatabase();
      std::string text;
      ASSERT_EQ(loadFrom(loaded.get(), file, &text), eOk) << text;
      EXPECT_EQ(projectOf(loaded.get()), std::vector<uint8_t>(data.begin(), data.end()));
    }
  }
}

TEST_F(KvDrawingSectionsFile, DrawingPropertiesWithCustomPropertiesComeBack) {
  for (const SavedFormat& format : kPropertyFormats) {
    SCOPED_TRACE(format.name);
    database = emptyDrawing();
    {
      const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
      info->setTitle(KvString(u"Harbour wall"));
      info->setSubject(KvString(u"Sea defence"));
      info->setAuthor(KvString(u"J. Ortiz"));
      info->setKeywords(KvString(u"quay; wall"));
      info->setComments(KvString(u"Second issue"));
      info->setRevisionNumber(KvString(u"B"));
      info->setHyperlinkBase(KvString(u"https://example.org/quay/"));
      info->addCustomInfo(KvString(u"Phase"), KvString(u"2"));
      info->addCustomInfo(KvString(u"Checked by"), KvString(u"M. Lund"));
      info->addCustomInfo(KvString(u"Empty"), KvString());
      kvdbPutSummaryInfo(info.get());
    }
    const std::string file = saveTo(database.get(), format);
    ASSERT_FALSE(file.empty());
    KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    std::string text;
    ASSERT_EQ(loadFrom(loaded.get(), file, &text), eOk) << text;
    const KvDbDatabaseSummaryInfoPtr before = kvdbSummaryInfoOf(database.get());
    const KvDbDatabaseSummaryInfoPtr after = kvdbSummaryInfoOf(loaded.get());
    EXPECT_EQ(after->title(), before->title());
    EXPECT_EQ(after->subject(), before->subject());
    EXPECT_EQ(after->author(), before->author());
    EXPECT_EQ(after->keywords(), before->keywords());
    EXPECT_EQ(after->comments(), before->comments());
    EXPECT_EQ(after->lastSavedBy(), before->lastSavedBy());
    EXPECT_EQ(after->revisionNumber(), before->revisionNumber());
    EXPECT_EQ(after->hyperlinkBase(), before->hyperlinkBase());
    ASSERT_EQ(after->customInfoCount(), before->customInfoCount());
    for (int32_t k = 0; k < before->customInfoCount(); ++k) {
      KvString name, value, backName, backValue;
      before->customInfoAt(k, name, value);
      after->customInfoAt(k, backName, backValue);
      EXPECT_EQ(backName, name) << k;
      EXPECT_EQ(backValue, value) << k;
    }
  }
}

// Each save names the host's logon name as the one who saved last, in the drawing and in every
// file that holds drawing properties; a drawing without properties gets them. A name the system
// cannot tell leaves the one the drawing had.
TEST_F(KvDrawingSectionsFile, ASaveNamesTheHostsLogonAsLastSavedBy) {
  const struct {
    const char* name;
    const char16_t* earlier;  // the drawing's properties before the save; none when null
    const char16_t* login;
    const char16_t* savedBy;
  } cases[] = {
      {"no properties yet", nullptr, u"drafter", u"drafter"},
      {"saved by someone else", u"earlier", u"drafter", u"drafter"},
      {"the system cannot tell", u"earlier", u"", u"earlier"},
  };
  for (const SavedFormat& format : kPropertyFormats)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.name);
      host.loginName = KvString(c.login);
      database = emptyDrawing();
      if (c.earlier) {
        const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database.get());
        info->setTitle(KvString(u"Harbour wall"));
        info->setLastSavedBy(KvString(c.earlier));
        kvdbPutSummaryInfo(info.get());
      }
      const std::string file = saveTo(database.get(), format);
      ASSERT_FALSE(file.empty());
      EXPECT_EQ(kvdbSummaryInfoOf(database.get())->lastSavedBy(), KvString(c.savedBy));
      KvSmartPtr<KvDbDatabase> loaded = newDatabase();
      std::string text;
      ASSERT_EQ(loadFrom(loaded.get(), file, &text), eOk) << text;
      const KvDbDatabaseSummaryInfoPtr after = kvdbSummaryInfoOf(loaded.get());
      EXPECT_EQ(after->lastSavedBy(), KvString(c.savedBy));
      EXPECT_EQ(after->title(), KvString(c.earlier ? u"Harbour wall" : u""));
    }
}

// The preview a drawing holds is its own: a save that draws none (as the converter's) writes it
// all the same.
TEST_F(KvDrawingSectionsFile, APreviewTravelsWhetherOrNotTheSaveAsksForOne) {
  const KvDbPreviewImage preview = samplePreview();
  struct Case {
    SavedFormat format;
    bool allForms;  // DWG keeps every form; DXF the bitmap only
  };
  const Case cases[] = {
      {{"DWG R13", 0, KvDb::kDwgAC1012}, true},          {{"DWG R14", 0, KvDb::kDwgAC1014}, true},
      {{"DWG 2000", 0, KvDb::kDwgAC1015}, true},         {{"DWG 2004", 0, KvDb::kDwgAC1018}, true},
      {{"DWG 2007", 0, KvDb::kDwgAC1021}, true},         {{"DXF 2000", 1, KvDb::kDwgAC1015}, false},
      {{"binary DXF 2013", 2, KvDb::kDwgAC1027}, false},
  };
  for (const Case& c : cases) {
    for (const bool asked : {true, false}) {
      SCOPED_TRACE(c.format.name + (asked ? " with thumbnail" : " without"));
      database = emptyDrawing();
      database->databaseImpl()->preview_ = preview;
      const std::string file = saveTo(database.get(), c.format, asked);
      ASSERT_FALSE(file.empty());
      KvSmartPtr<KvDbDatabase> loaded = newDatabase();
      std::string text;
      ASSERT_EQ(loadFrom(loaded.get(), file, &text), eOk) << text;
      const KvDbPreviewImage& back = loaded->databaseImpl()->preview_;
      EXPECT_EQ(textOf(back.bitmap), textOf(preview.bitmap));
      EXPECT_EQ(textOf(back.headerData), c.allForms ? textOf(preview.headerData) : "");
      EXPECT_EQ(textOf(back.metafile), c.allForms ? textOf(preview.metafile) : "");
      EXPECT_EQ(textOf(back.png), c.allForms ? textOf(preview.png) : "");
    }
  }
}

TEST_F(KvDrawingSectionsFile, ADwgPreviewBecomesTheDxfThumbnailAndComesBack) {
  database = emptyDrawing();
  database->databaseImpl()->preview_ = samplePreview();
  const std::string dwg = saveTo(database.get(), {"DWG 2000", 0, KvDb::kDwgAC1015}, true);
  KvSmartPtr<KvDbDatabase> fromDwg = newDatabase();
  std::string text;
  ASSERT_EQ(loadFrom(fromDwg.get(), dwg, &text), eOk) << text;
  const std::string dxf = saveTo(fromDwg.get(), {"DXF 2018", 1, KvDb::kDwgAC1032}, true);
  KvSmartPtr<KvDbDatabase> fromDxf = newDatabase();
  ASSERT_EQ(loadFrom(fromDxf.get(), dxf, &text), eOk) << text;
  const std::string again = saveTo(fromDxf.get(), {"DWG 2004", 0, KvDb::kDwgAC1018}, true);
  KvSmartPtr<KvDbDatabase> last = newDatabase();
  ASSERT_EQ(loadFrom(last.get(), again, &text), eOk) << text;
  EXPECT_EQ(textOf(last->databaseImpl()->preview_.bitmap), textOf(samplePreview().bitmap));
}

TEST_F(KvDrawingSectionsFile, DxfThumbnailsAreCutInto127ByteChunksFromRelease2000On) {
  struct Case {
    KvDb::DwgVersion version;
    int32_t size;
    std::vector<int32_t> chunks;  // bytes per 310 group; none: no section
  };
  const Case cases[] = {
      {KvDb::kDwgAC1015, 127, {127}},      {KvDb::kDwgAC1015, 128, {127, 1}},
      {KvDb::kDwgAC1032, 254, {127, 127}}, {KvDb::kDwgAC1018, 5, {5}},
      {KvDb::kDwgAC1014, 128, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + " " + std::to_string(c.size));
    database = emptyDrawing();
    database->databaseImpl()->preview_.bitmap = bytesOf(std::string(size_t(c.size), 'B'));
    const std::string file = saveTo(database.get(), {"DXF", 1, c.version}, true);
    const size_t section = file.find("\nTHUMBNAILIMAGE\r\n");
    if (c.chunks.empty()) {
      EXPECT_EQ(section, std::string::npos);
      continue;
    }
    ASSERT_NE(section, std::string::npos);
    const size_t end = file.find("ENDSEC", section);
    std::vector<int32_t> chunks;
    size_t at = file.find(" 90\r\n", section);
    ASSERT_LT(at, end);
    EXPECT_EQ(std::stoi(file.substr(at + 5)), c.size);
    while ((at = file.find("310\r\n", at + 1)) < end) {
      const size_t value = at + 5;
      chunks.push_back(int32_t(file.find("\r\n", value) - value) / 2);
    }
    EXPECT_EQ(chunks, c.chunks);
  }
}

TEST_F(KvDrawingSectionsFile, DxfThumbnailBytesWithThePngSignatureAreAPng) {
  for (const std::string& image : {std::string("\x89PNG\r\n\x1a\n", 8) + "data",
                                   std::string("\x89PNG\r\n\x1a", 7), std::string("BM-like")}) {
    SCOPED_TRACE(image.size());
    database = emptyDrawing();
    database->databaseImpl()->preview_.bitmap = bytesOf(image);
    const std::string file = saveTo(database.get(), {"DXF 2010", 1, KvDb::kDwgAC1024}, true);
    KvSmartPtr<KvDbDatabase> loaded = newDatabase();
    std::string text;
    ASSERT_EQ(loadFrom(loaded.get(), file, &text), eOk) << text;
    const KvDbPreviewImage& back = loaded->databaseImpl()->preview_;
    const bool png = image.size() >= 8;
    EXPECT_EQ(textOf(back.png), png ? image : "");
    EXPECT_EQ(textOf(back.bitmap), png ? "" : image);
  }
}

TEST_F(KvDrawingSectionsFile, ThePreviewSearchFindsTheThumbnailOfFilesFrom2000On) {
  // A small file whose size the comments set.
  const auto fileOf = [](const char* version, size_t comments) {
    std::string text = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\n";
    text += std::string(version) + "\r\n  0\r\nENDSEC\r\n";
    for (size_t k = 0; k < comments; ++k)
      text += "999\r\nfiller comment line\r\n";
    text += "  0\r\nSECTION\r\n  2\r\nTHUMBNAILIMAGE\r\n 90\r\n3\r\n310\r\n414243\r\n";
    text += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    return text;
  };
  struct Case {
    std::string file;
    std::string bitmap;
  };
  const std::string small = fileOf("AC1015", 0);
  ASSERT_LT(small.size(), 1024u);
  const Case cases[] = {
      {fileOf("AC1015", 60), "ABC"},  // the section lies in the first window
      {fileOf("AC1032", 200), "ABC"},
      {fileOf("AC1014", 60), ""},  // older files have no thumbnail to search for
      {small, ""},                 // too short to be searched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 80) + "... " + std::to_string(c.file.size()) + " bytes");
    EXPECT_EQ(textOf(searchedPreview(c.file).bitmap), c.bitmap);
  }
  // A file the program wrote, with a thumbnail behind all its sections.
  database = emptyDrawing();
  database->databaseImpl()->preview_ = samplePreview();
  const std::string written = saveTo(database.get(), {"DXF 2004", 1, KvDb::kDwgAC1018}, true);
  EXPECT_EQ(textOf(searchedPreview(written).bitmap), textOf(samplePreview().bitmap));
}

}  // namespace kvdrawingsectionsfiletest
