#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAbstractViewTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDxfTestFiles.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbviewrecordsdxftest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

class RecordingHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class ViewRecordsDxf : public ::testing::Test {
 protected:
  void SetUp() override { database = newDatabase(); }
  KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> d =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    d->databaseImpl()->hostServices_ = &host;
    return d;
  }
  static KvDbObjectId addTo(KvDbObjectId table, KvDbSymbolTableRecord* record) {
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
  std::string write(KvDbObjectId table, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    table.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return kvTestStreamBytes(*stream);
  }
  // The groups of a written table, its leading 0 "TABLE" and the closing "EOF" left out.
  static Groups groupsOf(const std::string& text) {
    Groups groups;
    size_t at = 0;
    while (at < text.size()) {
      const size_t codeEnd = text.find('\n', at);
      const size_t valueEnd = text.find('\n', codeEnd + 1);
      std::string value = text.substr(codeEnd + 1, valueEnd - codeEnd - 1);
      value.erase(0, value.find_first_not_of(' '));
      if (!value.empty() && value.back() == '\r') value.pop_back();
      groups.emplace_back(std::stoi(text.substr(at, codeEnd - at)), value);
      at = valueEnd + 1;
    }
    if (!groups.empty() && groups.front() == std::pair<int, std::string>{0, "TABLE"})
      groups.erase(groups.begin());
    if (!groups.empty() && groups.back() == std::pair<int, std::string>{0, "EOF"})
      groups.pop_back();
    return groups;
  }
  static std::string textOf(const Groups& groups) {
    std::string text;
    char code[16];
    for (const auto& g : groups) {
      std::snprintf(code, sizeof(code), "%3d\n", g.first);
      text += code + g.second + "\n";
    }
    return text;
  }
  static const std::string* find(const Groups& groups, int code, int nth = 0) {
    for (const auto& g : groups)
      if (g.first == code && nth-- == 0) return &g.second;
    return nullptr;
  }
  KvResult read(KvDbDatabase* into, KvDbObjectId table, const Groups& groups,
                KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(textOf(groups) + "  0\nEOF\n");
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(into, nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(table);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    return table.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }
  std::vector<KvDbObjectId> items(KvDbObjectId table) {
    return KvDbSymbolTable::cast(table.openOrThrow().get())->tableImpl()->items_;
  }

  RecordingHost host;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfLoader> loader;
};

KvSmartPtr<KvDbViewportTableRecord> openVport(KvDbObjectId id) {
  return KvDbViewportTableRecord::query(id.openOrThrow().get());
}

TEST_F(ViewRecordsDxf, ViewportTablesWithDuplicateNamesReadBackFieldByField) {
  const KvDbObjectId table = database->addObject(KvDbViewportTable::createInstance().get(),
                                                 KvDbObjectId(), KvDbHandle(0x10));
  for (int i = 0; i < 2; ++i) {
    KvSmartPtr<KvDbViewportTableRecord> r = KvDbViewportTableRecord::createInstance();
    r->putName(KvString(u"*Active"));
    r->putLowerLeftCorner(KvGePoint2d(0.5 * i, 0));
    r->putUpperRightCorner(KvGePoint2d(0.5 * i + 0.5, 1));
    r->putViewHeight(8 + i);
    r->putViewWidth(16);
    r->putFrontClipAtEye(false);
    r->putRenderMode(3);
    r->putUcsPerViewport(true);
    r->putUcs(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
    r->putGridMajor(int16_t(9 + i));
    r->putBrightness(4.5);
    addTo(table, r.get());
  }
  const Groups written = groupsOf(write(table, KvDb::kDwgAC1024));
  ASSERT_NE(find(written, 41), nullptr);
  EXPECT_EQ(*find(written, 41), "2.0");
  EXPECT_EQ(*find(written, 71), "16");  // front clip not at the eye
  EXPECT_EQ(*find(written, 74), "7");

  KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId copy =
      other->addObject(KvDbViewportTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x10));
  ASSERT_EQ(read(other.get(), copy, written, KvDb::kDwgAC1024), eOk);
  const std::vector<KvDbObjectId> ids = items(copy);
  ASSERT_EQ(ids.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto r = openVport(ids[size_t(i)]);
    EXPECT_EQ(r->fetchName(), KvString(u"*Active"));
    EXPECT_EQ(r->fetchLowerLeftCorner(), KvGePoint2d(0.5 * i, 0));
    EXPECT_EQ(r->fetchViewHeight(), 8.0 + i);
    EXPECT_DOUBLE_EQ(r->fetchViewWidth(), 16.0);
    EXPECT_FALSE(r->fetchFrontClipAtEye());
    EXPECT_EQ(r->fetchRenderMode(), 3);
    EXPECT_TRUE(r->fetchUcsPerViewport());
    EXPECT_EQ(KvDbAbstractViewTableRecordImpl::of(r.get())->ucsOrigin, KvGePoint3d(1, 2, 3));
    EXPECT_EQ(r->fetchGridMajor(), 9 + i);
    EXPECT_EQ(r->fetchBrightness(), 4.5);
  }
  EXPECT_EQ(KvDbViewportTable::query(copy.openOrThrow().get())->activeViewportId(), ids[0]);
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(ViewRecordsDxf, AspectRatioRenderModeCornersAndEmptyNamesOnRead) {
  const KvDbObjectId table = database->addObject(KvDbViewportTable::createInstance().get(),
                                                 KvDbObjectId(), KvDbHandle(0x10));
  KvSmartPtr<KvDbViewportTableRecord> r = KvDbViewportTableRecord::createInstance();
  r->putName(KvString(u"*Active"));
  addTo(table, r.get());
  r = nullptr;
  const Groups written = groupsOf(write(table, KvDb::kDwgAC1021));
  // The record once as written, once with 41 = 2 before 40 = 5, bad corners and render mode 9,
  // and once without a name.
  Groups changed = written;
  Groups record(
      std::find(written.begin() + 1, written.end(), std::pair<int, std::string>{0, "VPORT"}),
      written.end() - 1);
  Groups second;
  for (auto g : record) {
    if (g.first == 5) g.second = "40";
    if (g.first == 40) continue;
    if (g.first == 10) g.second = "1.5";
    if (g.first == 281) g.second = "9";
    second.push_back(g);
    if (g.first == 41) {
      second.back().second = "2.0";
      second.emplace_back(40, "5.0");
    }
  }
  Groups third;
  for (auto g : record) {
    if (g.first == 5) g.second = "41";
    if (g.first == 2) g.second = "";
    third.push_back(g);
  }
  changed.insert(changed.end() - 1, second.begin(), second.end());
  changed.insert(changed.end() - 1, third.begin(), third.end());

  KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId copy =
      other->addObject(KvDbViewportTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x10));
  ASSERT_EQ(read(other.get(), copy, changed, KvDb::kDwgAC1021), eOk);
  const std::vector<KvDbObjectId> ids = items(copy);
  ASSERT_EQ(ids.size(), 2u);
  const auto plain = openVport(ids[0]);
  EXPECT_NEAR(plain->fetchViewWidth(), 9.0 / 0.5068493151, 1e-9);
  const auto edited = openVport(ids[1]);
  EXPECT_DOUBLE_EQ(edited->fetchViewWidth(), 18.0);
  EXPECT_EQ(edited->fetchViewHeight(), 5.0);
  EXPECT_EQ(edited->fetchRenderMode(), 0);
  EXPECT_EQ(edited->fetchLowerLeftCorner(), KvGePoint2d(0, 0));
  EXPECT_EQ(edited->fetchUpperRightCorner(), KvGePoint2d(1, 1));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "VPORT: Record name is empty - Ignored");
}

TEST_F(ViewRecordsDxf, PaperSpaceViewsAreWrittenWithLensFifty) {
  const KvDbObjectId table =
      database->addObject(KvDbViewTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x10));
  KvSmartPtr<KvDbViewTableRecord> r = KvDbViewTableRecord::createInstance();
  r->putName(KvString(u"Sheet"));
  r->putPaperSpaceView(true);
  r->putLensLength(35);
  r->putViewWidth(12);
  r->putUcs(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvDbObjectId id = addTo(table, r.get());
  r = nullptr;
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1009}) {
    SCOPED_TRACE(int(version));
    host.warnings.clear();
    const Groups written = groupsOf(write(table, version));
    ASSERT_NE(find(written, 42), nullptr);
    EXPECT_EQ(*find(written, 42), "50.0");
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("has lens length value other than 50.0 (35)"),
              std::string::npos);
    EXPECT_EQ(KvDbViewTableRecord::query(id.openOrThrow().get())->fetchLensLength(), 35.0);
  }
  // A UCS at the origin leaves out group 110 but keeps the axes.
  const Groups r2000 = groupsOf(write(table, KvDb::kDwgAC1015));
  EXPECT_EQ(find(r2000, 110), nullptr);
  EXPECT_NE(find(r2000, 111), nullptr);

  KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId copy =
      other->addObject(KvDbViewTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x10));
  ASSERT_EQ(read(other.get(), copy, r2000, KvDb::kDwgAC1015), eOk);
  const auto v = KvDbViewTableRecord::query(items(copy).at(0).openOrThrow().get());
  EXPECT_TRUE(v->fetchPaperSpaceView());
  EXPECT_EQ(v->fetchViewWidth(), 12.0);
  EXPECT_EQ(v->fetchLensLength(), 50.0);
  EXPECT_TRUE(v->fetchUcsAssociated());
}

TEST_F(ViewRecordsDxf, UcsRecordsFollowTheVersionRulesAndSurviveStrayOrigins) {
  const KvDbObjectId table =
      database->addObject(KvDbUCSTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x10));
  KvSmartPtr<KvDbUCSTableRecord> r = KvDbUCSTableRecord::createInstance();
  r->putName(KvString(u"Tilt"));
  r->putOrigin(KvGePoint3d(1, 2, 3));
  r->addOrthographicOrigin(2, KvGePoint3d(4, 4, 4));
  addTo(table, r.get());
  r = nullptr;
  const struct {
    KvDb::DwgVersion version;
    bool typeAndElevation;
  } kCases[] = {{KvDb::kDwgAC1012, true},
                {KvDb::kDwgAC1013, false},
                {KvDb::kDwgAC1014, false},
                {KvDb::kDwgAC1015, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.version));
    const Groups written = groupsOf(write(table, c.version));
    EXPECT_EQ(find(written, 79) != nullptr, c.typeAndElevation);
    EXPECT_EQ(find(written, 146) != nullptr, c.typeAndElevation);
    EXPECT_EQ(find(written, 346), nullptr);
    ASSERT_NE(find(written, 71), nullptr);
  }
  // A group 13 that comes before any 71 is dropped instead of failing the read.
  Groups written = groupsOf(write(table, KvDb::kDwgAC1015));
  const auto at71 =
      std::find_if(written.begin(), written.end(), [](auto& g) { return g.first == 71; });
  written.insert(at71, {13, "9.0"});
  written.insert(at71 + 1, {23, "9.0"});
  written.insert(at71 + 2, {33, "9.0"});
  KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId copy =
      other->addObject(KvDbUCSTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x10));
  ASSERT_EQ(read(other.get(), copy, written, KvDb::kDwgAC1015), eOk);
  const auto u = KvDbUCSTableRecord::query(items(copy).at(0).openOrThrow().get());
  EXPECT_EQ(u->fetchOrigin(), KvGePoint3d(1, 2, 3));
  EXPECT_EQ(u->fetchOrthographicOrigin(2), KvGePoint3d(4, 4, 4));
}

}  // namespace

}  // namespace kvdbviewrecordsdxftest
