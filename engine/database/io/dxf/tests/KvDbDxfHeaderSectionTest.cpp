#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfHeaderState.h"
#include "KvDbDxfHeaderTable.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbRecordingHost.h"
#include "KvDbSymbolTables.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDbXrecord.h"
#include "KvDxfTestFiles.h"
#include "KvIndependentReader.h"
#include "KvTestSupport.h"

namespace kvdbdxfheadersectiontest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;
using KvDb::DwgVersion;

const std::vector<DwgVersion> kRoundTripVersions = {
    KvDb::DwgVersion(16), KvDb::DwgVersion(21), KvDb::DwgVersion(23), KvDb::DwgVersion(25),
    KvDb::DwgVersion(27), KvDb::DwgVersion(29), KvDb::DwgVersion(31), KvDb::DwgVersion(33)};

// A drawing with the tables the header names records of, each with a few records.
class DxfHeader : public ::testing::Test {
 protected:
  void SetUp() override { source = newDatabase(); }

  KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> d =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    KvDbDatabaseImpl* impl = d->databaseImpl();
    impl->hostServices_ = &host;
    auto& ids = impl->header_.ids;
    ids.linetypeTable = d->addObject(KvDbLinetypeTable::createInstance().get());
    ids.layerTable = d->addObject(KvDbLayerTable::createInstance().get());
    ids.textStyleTable = d->addObject(KvDbTextStyleTable::createInstance().get());
    ids.ucsTable = d->addObject(KvDbUCSTable::createInstance().get());
    ids.viewportTable = d->addObject(KvDbViewportTable::createInstance().get());
    ids.blockTable = d->addObject(KvDbBlockTable::createInstance().get());
    for (const KvChar* n : {u"ByBlock", u"ByLayer", u"Continuous", u"Dashed"})
      addRecord(ids.linetypeTable, KvDbLinetypeTableRecord::createInstance(), n);
    ids.byLayerLinetype =
        KvDbSymbolTable::cast(ids.linetypeTable.openOrThrow().get())->fetchRecordId(u"ByLayer");
    for (const KvChar* n : {u"0", u"Walls"})
      addRecord(ids.layerTable, KvDbLayerTableRecord::createInstance(), n);
    for (const KvChar* n : {u"Standard", u"Notes"})
      addRecord(ids.textStyleTable, KvDbTextStyleTableRecord::createInstance(), n);
    for (const KvChar* n : {u"Front", u"Side"})
      addRecord(ids.ucsTable, KvDbUCSTableRecord::createInstance(), n);
    for (const KvChar* n : {u"_Dot", u"Door"})
      addRecord(ids.blockTable, KvDbBlockTableRecord::createInstance(), n);
    return d;
  }
  template <class R>
  static KvDbObjectId addRecord(KvDbObjectId table, const KvSmartPtr<R>& r, const KvChar* name) {
    r->putName(name);
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  static KvDbObjectId recordOf(KvDbObjectId table, const KvChar* name) {
    return KvDbSymbolTable::cast(table.openOrThrow().get())->fetchRecordId(name);
  }
  static KvString nameOf(KvDbObjectId id) {
    if (id.isNull()) return KvString();
    return KvDbSymbolTableRecord::query(id.openOrThrow().get())->fetchName();
  }
  static const KvDbHeader::DatabaseIds& idsOf(KvDbDatabase* d) {
    return d->databaseImpl()->header_.ids;
  }

  // The HEADER section of the database as the version writes it.
  std::string write(KvDbDatabase* d, DwgVersion version, bool binary, int32_t maintenance = 0) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(d, nullptr);
    writer->setVersion(version, maintenance);
    if (binary) {
      const auto filer = kvTestFiler<KvDbBinaryDxfFilerImpl>(stream.get(), version);
      filer->setFileVersion(version, maintenance);
      writer->setFiler(filer.get());
    } else {
      const auto filer = kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), version);
      filer->setFileVersion(version, maintenance);
      writer->setFiler(filer.get());
    }
    writer->writeHeaderSection();
    writer->filer()->writeString(0, u"EOF");
    return kvTestStreamBytes(*stream);
  }

  // A loader over the bytes with its filer in the version, positioned at the start.
  KvSmartPtr<KvDbDxfLoader> loaderOver(const std::string& bytes, KvDbDatabase* d,
                                       DwgVersion version, bool binary) {
    stream = kvTestStreamOf(bytes);
    KvSmartPtr<KvDbDxfLoader> l = KvDbDxfLoader::createInstance();
    l->setStream(stream.get());
    l->attachDatabase(d, nullptr);
    l->setVersion(version, 0);
    if (binary)
      l->setFiler(kvTestFiler<KvDbBinaryDxfFilerImpl>(stream.get(), version).get());
    else
      l->setFiler(kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), version).get());
    return l;
  }

  // Reads a HEADER section (from its group 0 "SECTION") into the database and resolves names.
  void read(const std::string& bytes, KvDbDatabase* d, DwgVersion version, bool binary = false,
            bool resolve = true) {
    loader = loaderOver(bytes, d, version, binary);
    // As in a whole read: what the header brings is no change the drawing reacts to.
    d->databaseImpl()->isLoadingFlag_ = true;
    KvDbDxfFiler& f = *loader->filer();
    EXPECT_EQ(f.nextGroupCode(), 0);
    EXPECT_EQ(f.readStringValue(), KvString(u"SECTION"));
    EXPECT_EQ(f.nextGroupCode(), 2);
    EXPECT_EQ(f.readStringValue(), KvString(u"HEADER"));
    loader->readHeaderSection();
    EXPECT_EQ(f.nextGroupCode(), 0);
    EXPECT_EQ(f.readStringValue(), KvString(u"ENDSEC"));
    if (resolve) loader->resolveHeaderReferences();
    d->databaseImpl()->isLoadingFlag_ = false;
  }

  static std::string ascii(const Groups& groups) {
    std::string text;
    for (const auto& [code, value] : groups)
      text += std::to_string(code) + "\n" + value + "\n";
    return text;
  }
  // A HEADER section of the given variable items.
  static std::string section(const Groups& items) {
    Groups all = {{0, "SECTION"}, {2, "HEADER"}};
    all.insert(all.end(), items.begin(), items.end());
    all.push_back({0, "ENDSEC"});
    all.push_back({0, "EOF"});
    return ascii(all);
  }

  static Groups groupsOf(const std::string& text, DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> s = kvTestStreamOf(text);
    const auto filer = kvTestFiler<KvDbAsciiDxfFilerImpl>(s.get(), version);
    Groups groups;
    for (;;) {
      const int code = filer->nextGroupCode();
      KvString value;
      filer->readString(value);
      std::string t = value.toAnsi();
      t.erase(0, t.find_first_not_of(' '));
      if (code == 0 && t == "EOF") break;
      groups.emplace_back(code, t);
    }
    return groups;
  }
  // The value items that follow the variable's name, empty when it is not written.
  static std::optional<Groups> itemsOf(const Groups& groups, const std::string& name) {
    for (size_t i = 0; i < groups.size(); ++i) {
      if (groups[i].first != 9 || groups[i].second != name) continue;
      Groups values;
      for (size_t j = i + 1; j < groups.size() && groups[j].first != 9 && groups[j].first != 0; ++j)
        values.push_back(groups[j]);
      return values;
    }
    return std::nullopt;
  }

  KvDbRecordingHost host;
  KvSmartPtr<KvDbDatabase> source;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
  KvSmartPtr<KvMemoryStream> stream;
};

TEST_F(DxfHeader, SectionFramesTheVariablesAndStartsWithTheVersionSignature) {
  const struct {
    DwgVersion version;
    const char* signature;
  } cases[] = {{DwgVersion(16), "AC1009"}, {DwgVersion(21), "AC1014"}, {DwgVersion(24), "AC1018"},
               {DwgVersion(25), "AC1018"}, {DwgVersion(27), "AC1021"}, {DwgVersion(33), "AC1032"}};
  for (const auto& c : cases) {
    const Groups g = groupsOf(write(source.get(), c.version, false), c.version);
    ASSERT_GE(g.size(), 6u);
    EXPECT_EQ(g[0], (std::pair<int, std::string>{0, "SECTION"}));
    EXPECT_EQ(g[1], (std::pair<int, std::string>{2, "HEADER"}));
    EXPECT_EQ(g[2], (std::pair<int, std::string>{9, "$ACADVER"}));
    EXPECT_EQ(g[3], (std::pair<int, std::string>{1, c.signature}));
    EXPECT_EQ(g.back(), (std::pair<int, std::string>{0, "ENDSEC"}));
    // Every variable is one name item followed by its value items: no other group 0 inside.
    for (size_t i = 2; i + 1 < g.size(); ++i)
      EXPECT_NE(g[i].first, 0) << i;
  }
}

TEST_F(DxfHeader, WritesTheVariablesOfEachVersionInTableOrder) {
  const struct {
    const char* name;
    int version;
    bool present;
  } cases[] = {
      {"$ACADMAINTVER", 16, false},
      {"$ACADMAINTVER", 20, true},
      {"$CELTSCALE", 16, false},
      {"$CELTSCALE", 17, true},
      {"$HANDSEED", 11, false},
      {"$HANDSEED", 12, true},
      {"$HANDLING", 16, true},
      {"$HANDLING", 22, false},
      {"$DIMFIT", 21, true},
      {"$DIMFIT", 22, false},
      {"$DIMATFIT", 21, false},
      {"$DIMATFIT", 22, true},
      {"$SAVEIMAGES", 19, true},
      {"$SAVEIMAGES", 20, false},
      {"$DRAGMODE", 21, true},
      {"$DRAGMODE", 22, false},
      {"$XCLIPFRAME", 23, false},
      {"$XCLIPFRAME", 24, true},
      {"$DIMLTYPE", 25, false},
      {"$DIMLTYPE", 26, true},
      {"$DIMTXTDIRECTION", 27, false},
      {"$DIMTXTDIRECTION", 29, true},
      {"$REQUIREDVERSIONS", 29, false},
      {"$REQUIREDVERSIONS", 31, true},
      {"$PUCSNAME", 13, false},
      {"$PUCSNAME", 14, true},
      {"$TDUCREATE", 21, false},
      {"$TDUCREATE", 22, true},
      {"$MIRRTEXT", 11, false},
      {"$MIRRTEXT", 12, true},
      {"$VIEWCTR", 16, false},
      {"$SNAPMODE", 33, false},
      {"$BLIPMODE", 21, false},
  };
  for (const auto& c : cases) {
    const DwgVersion v = DwgVersion(c.version);
    const Groups g = groupsOf(write(source.get(), v, false), v);
    EXPECT_EQ(itemsOf(g, c.name).has_value(), c.present) << c.name << " at " << c.version;
  }
  // The order of the names is the order of the table.
  const Groups g = groupsOf(write(source.get(), DwgVersion(33), false), DwgVersion(33));
  std::vector<std::string> written;
  for (const auto& item : g)
    if (item.first == 9) written.push_back(item.second);
  std::vector<std::string> expected;
  for (const KvDbDxfHeaderRow& row : kvdbDxfHeaderRows())
    if (row.writtenFor(33)) expected.push_back(row.name);
  // Variables written only under conditions (drawing properties, null handles) are left out.
  std::vector<std::string> filtered;
  for (const auto& n : expected)
    if (std::find(written.begin(), written.end(), n) != written.end()) filtered.push_back(n);
  EXPECT_EQ(written, filtered);
  EXPECT_GT(written.size(), 230u);
}

TEST_F(DxfHeader, VersionDependentFormsOfItems) {
  source->databaseImpl()->header_.vars.XCLIPFRAME = 2;
  source->databaseImpl()->header_.vars.DWGCODEPAGE = 30;
  source->assignINSBASE(KvGePoint3d(1, 2, 3));
  const struct {
    int version;
    const char* name;
    Groups items;
  } cases[] = {
      {20, "$ACADMAINTVER", {{70, "6"}}},
      {31, "$ACADMAINTVER", {{70, "6"}}},
      {33, "$ACADMAINTVER", {{90, "6"}}},
      {27, "$XCLIPFRAME", {{290, "0"}}},
      {33, "$XCLIPFRAME", {{280, "2"}}},
      {11, "$INSBASE", {{10, "1.0"}, {20, "2.0"}}},
      {12, "$INSBASE", {{10, "1.0"}, {20, "2.0"}, {30, "3.0"}}},
      {16, "$DWGCODEPAGE", {{3, "ansi_1252"}}},
      {21, "$DWGCODEPAGE", {{3, "ANSI_1252"}}},
      {21, "$CELTYPE", {{6, "BYLAYER"}}},
      {23, "$CELTYPE", {{6, "ByLayer"}}},
      {23, "$CLAYER", {{8, "0"}}},
      {23, "$TEXTSTYLE", {{7, "Standard"}}},
      {23, "$DIMSTYLE", {{2, "Standard"}}},
      {23, "$UCSNAME", {{2, ""}}},
      {23, "$DIMBLK", {{1, ""}}},
  };
  for (const auto& c : cases) {
    const DwgVersion v = DwgVersion(c.version);
    const Groups g = groupsOf(write(source.get(), v, false, 6), v);
    const auto items = itemsOf(g, c.name);
    ASSERT_TRUE(items.has_value()) << c.name << " at " << c.version;
    EXPECT_EQ(*items, c.items) << c.name << " at " << c.version;
  }
}

TEST_F(DxfHeader, ConditionalItemsFollowTheirConditions) {
  const KvDbObjectId style =
      source->addObject(KvDbXrecord::createInstance().get(), KvDbObjectId(), KvDbHandle(0x3C1));
  const struct {
    const char* text;
    bool blipmode;
    int32_t plotStyleType;
    bool material;
    bool blipWritten, plotStyleWritten, materialWritten;
  } cases[] = {
      {"all off", false, 3, false, false, false, false},
      {"blipmode on", true, 0, false, true, false, false},
      {"named plot style", false, 3, true, false, true, true},
      {"plot style by layer", false, 0, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    host.assignBLIPMODE(c.blipmode);
    KvDbHeader::Variables& vars = source->databaseImpl()->header_.vars;
    vars.CEPSNTYPE = c.plotStyleType;
    // A plot style id is only written for named plot styles (type 3).
    vars.CEPSNID = c.plotStyleType != 3 || c.material ? style : KvDbObjectId();
    vars.CMATERIAL = c.material ? style : KvDbObjectId();
    const Groups old = groupsOf(write(source.get(), DwgVersion(21), false), DwgVersion(21));
    const Groups now = groupsOf(write(source.get(), DwgVersion(27), false), DwgVersion(27));
    EXPECT_EQ(itemsOf(old, "$BLIPMODE").has_value(), c.blipWritten);
    if (c.blipWritten) {
      EXPECT_EQ(*itemsOf(old, "$BLIPMODE"), (Groups{{70, "1"}}));
    }
    EXPECT_EQ(itemsOf(now, "$CEPSNID").has_value(), c.plotStyleWritten);
    if (c.plotStyleWritten) {
      EXPECT_EQ(*itemsOf(now, "$CEPSNID"), (Groups{{390, "3C1"}}));
    }
    EXPECT_EQ(itemsOf(now, "$CMATERIAL").has_value(), c.materialWritten);
  }
  host.assignBLIPMODE(false);
}

TEST_F(DxfHeader, RecordIdsAreWrittenAsNamesAndArrowBlocksWithoutTheirUnderscore) {
  source->assignCLAYER(recordOf(idsOf(source.get()).layerTable, u"Walls"));
  source->assignCELTYPE(recordOf(idsOf(source.get()).linetypeTable, u"Dashed"));
  source->assignDIMBLK(recordOf(idsOf(source.get()).blockTable, u"_Dot"));
  source->assignDIMBLK1(recordOf(idsOf(source.get()).blockTable, u"Door"));
  source->assignUCSNAME(recordOf(idsOf(source.get()).ucsTable, u"Front"));
  source->assignMEASUREMENT(1);
  const Groups g = groupsOf(write(source.get(), DwgVersion(23), false), DwgVersion(23));
  EXPECT_EQ(*itemsOf(g, "$CLAYER"), (Groups{{8, "Walls"}}));
  EXPECT_EQ(*itemsOf(g, "$CELTYPE"), (Groups{{6, "Dashed"}}));
  EXPECT_EQ(*itemsOf(g, "$DIMBLK"), (Groups{{1, "Dot"}}));
  EXPECT_EQ(*itemsOf(g, "$DIMBLK1"), (Groups{{1, "Door"}}));
  EXPECT_EQ(*itemsOf(g, "$UCSNAME"), (Groups{{2, "Front"}}));
  EXPECT_EQ(*itemsOf(g, "$DIMSTYLE"), (Groups{{2, "ISO-25"}}));
}

TEST_F(DxfHeader, LegacyDimensionUnitAndNegativeZeroAxes) {
  source->assignDIMLUNIT(4);
  source->assignDIMFRAC(2);
  source->databaseImpl()->header_.vars.UCSXDIR = KvGeVector3d(0, -0.0, 1);
  const Groups g = groupsOf(write(source.get(), DwgVersion(21), false), DwgVersion(21));
  ASSERT_EQ(source->fetchDIMUNIT(), 6);
  EXPECT_EQ(*itemsOf(g, "$DIMUNIT"), (Groups{{70, "8"}}));
  const auto axis = *itemsOf(g, "$UCSXDIR");
  ASSERT_EQ(axis.size(), 3u);
  EXPECT_EQ(axis[1].second.find('-'), std::string::npos) << axis[1].second;
}

TEST_F(DxfHeader, DatesAreJulianDaysAtTheirPrecisions) {
  KvDbHeader::Variables& vars = source->databaseImpl()->header_.vars;
  vars.TDUCREATE.setJulianDayAndMs(2459000, 43200000 + 1234);
  vars.TDINDWG.setJulianDayAndMs(3, 1);
  const Groups g = groupsOf(write(source.get(), DwgVersion(23), false), DwgVersion(23));
  const std::string created = itemsOf(g, "$TDUCREATE")->at(0).second;
  const std::string inDrawing = itemsOf(g, "$TDINDWG")->at(0).second;
  EXPECT_NEAR(std::stod(created), 2459000.5 + 1234 / 86400000.0, 1e-8);
  EXPECT_NEAR(std::stod(inDrawing), 3 + 1 / 86400000.0, 1e-9);
  // The durations carry a decimal more than the dates.
  const auto decimals = [](const std::string& t) { return t.size() - t.find('.') - 1; };
  EXPECT_EQ(decimals(created), 9u) << created;
  EXPECT_EQ(decimals(inDrawing), 10u) << inDrawing;
}

template <class T>
void expectSame(const T& actual, const T& expected, const char* name) {
  if constexpr (std::is_floating_point_v<T>)
    EXPECT_NEAR(actual, expected, 1e-9) << name;
  else
    EXPECT_TRUE(actual == expected) << name;
}

bool sameDirection(const KvGeVector3d& a, const KvGeVector3d& b) {
  return std::abs(a.x - b.x) < 1e-12 && std::abs(a.y - b.y) < 1e-12 && std::abs(a.z - b.z) < 1e-12;
}

// Sets one variable of each item kind to a value unlike its default.
void changeEveryKind(KvDbDatabase& d, KvDbObjectId walls, KvDbObjectId front) {
  d.assignENDCAPS(2);                                                // int8
  d.assignLWDISPLAY(1);                                              // bool
  d.assignMENUNAME(u"site menu");                                    // tag string
  d.assignFINGERPRINTGUID(u"{1234-ABCD}");                           // string
  d.assignLUNITS(4);                                                 // int16
  d.assignORTHOMODE(1);                                              // int16 flag
  d.databaseImpl()->header_.vars.REQUIREDVERSIONS = 0x123456789ULL;  // int64
  d.assignLTSCALE(2.75);                                             // real
  d.assignINSBASE(KvGePoint3d(1.5, -2.25, 3));                       // point
  d.databaseImpl()->header_.vars.LIMMAX = KvGePoint2d(420, 297);     // 2D point
  d.assignANGBASE(0.5);                                              // angle
  d.assignCLAYER(walls);                                             // record id by name
  d.assignUCSNAME(front);
  d.assignCECOLOR([] {
    KvCmColor c;
    c.setIndexColor(5);
    return c;
  }());
  d.assignDIMSCALE(4);
  d.assignDIMTAD(1);
  d.assignDIMPOST(u"<> mm");
  d.assignUCSORGTOP(KvGePoint3d(0, 0, 7));
  d.assignPUCSORGFRONT(KvGePoint3d(0, -5, 0));
  d.databaseImpl()->header_.vars.TDUCREATE.setJulianDayAndMs(2459000, 43200000);
  d.databaseImpl()->header_.vars.DWGCODEPAGE = 38;
}

TEST_F(DxfHeader, RoundTripOfEveryKindInAsciiAndBinary) {
  for (const DwgVersion version : kRoundTripVersions) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      KvSmartPtr<KvDbDatabase> from = newDatabase();
      changeEveryKind(*from, recordOf(idsOf(from.get()).layerTable, u"Walls"),
                      recordOf(idsOf(from.get()).ucsTable, u"Front"));
      // A handle variable names an object that both drawings hold under one handle.
      const KvDbHandle materialHandle(0x4A0);
      from->databaseImpl()->header_.vars.CMATERIAL =
          from->addObject(KvDbXrecord::createInstance().get(), KvDbObjectId(), materialHandle);
      const std::string bytes = write(from.get(), version, binary, 7);

      KvSmartPtr<KvDbDatabase> to = newDatabase();
      const KvDbObjectId material =
          to->addObject(KvDbXrecord::createInstance().get(), KvDbObjectId(), materialHandle);
      read(bytes, to.get(), version, binary);
      EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();

      // Every variable with a getter and a setter, written for the version, comes back.
      const int v = int(version);
#define KV_DXF_HV(ID, NAME, CODE, KIND, FROM, TO, PREC, ACC) \
  if (FROM <= v && v <= TO) expectSame(to->fetch##ACC(), from->fetch##ACC(), NAME);
#define KV_DXF_HV_RAW(ID, NAME, CODE, KIND, FROM, TO, PREC, FIELD)
#define KV_DXF_HV_OWN(ID, NAME, CODE, KIND, FROM, TO, PREC, WRITE, READ)
#include "KvDbDxfHeaderVariables.inc"

      const auto& a = from->databaseImpl()->header_.vars;
      const auto& b = to->databaseImpl()->header_.vars;
      EXPECT_EQ(b.LIMMAX, a.LIMMAX);
      EXPECT_EQ(b.INSBASE, a.INSBASE);
      EXPECT_EQ(nameOf(to->fetchCLAYER()), KvString(u"Walls"));
      EXPECT_EQ(to->fetchCECOLOR().indexValue(), 5);
      EXPECT_EQ(nameOf(to->fetchUCSNAME()), KvString(u"Front"));
      EXPECT_EQ(b.TDUCREATE.julianDay(), a.TDUCREATE.julianDay());
      if (v >= 12) {
        EXPECT_EQ(b.DWGCODEPAGE, 38);
      }
      EXPECT_NEAR(double(b.TDUCREATE.msecPastMidnight()), double(a.TDUCREATE.msecPastMidnight()),
                  1);
      if (v >= 20) {
        int32_t maintenance = 0;
        to->fileVersion(&maintenance);
        EXPECT_EQ(maintenance, 7);
      }
      if (v >= 22) {
        EXPECT_EQ(b.FINGERPRINTGUID, a.FINGERPRINTGUID);
      }
      if (v >= 26) {
        EXPECT_EQ(b.CMATERIAL, material);
      }
      if (v >= 30) {
        EXPECT_EQ(b.REQUIREDVERSIONS, a.REQUIREDVERSIONS);
      }
      if (v < 22) {
        EXPECT_NE(b.PUCSORGFRONT, a.PUCSORGFRONT);
      }
    }
  }
}

TEST_F(DxfHeader, PaperSpaceUcsIsResolvedAndApplied) {
  const std::string bytes = section({{9, "$PUCSNAME"},
                                     {2, "Side"},
                                     {9, "$PUCSORGBACK"},
                                     {10, "1"},
                                     {20, "2"},
                                     {30, "3"},
                                     {9, "$UCSNAME"},
                                     {2, "Front"}});
  KvSmartPtr<KvDbDatabase> to = newDatabase();
  read(bytes, to.get(), DwgVersion(23));
  EXPECT_EQ(nameOf(to->fetchPUCSNAME()), KvString(u"Side"));
  EXPECT_EQ(nameOf(to->fetchUCSNAME()), KvString(u"Front"));
  EXPECT_EQ(to->fetchPUCSORGBACK(), KvGePoint3d(1, 2, 3));
}

TEST_F(DxfHeader, RecordNamesResolveWithTheirFallbacks) {
  const struct {
    const char* text;
    Groups items;
    const KvChar* layer;
    const KvChar* linetype;
    const KvChar* textStyle;
    const KvChar* ucs;
  } cases[] = {
      {"named",
       {{9, "$CLAYER"},
        {8, "Walls"},
        {9, "$CELTYPE"},
        {6, "Dashed"},
        {9, "$TEXTSTYLE"},
        {7, "Notes"},
        {9, "$UCSNAME"},
        {2, "Side"}},
       u"Walls",
       u"Dashed",
       u"Notes",
       u"Side"},
      {"absent", {}, u"0", u"ByBlock", u"Standard", u""},
      {"missing",
       {{9, "$CLAYER"},
        {8, "Roof"},
        {9, "$CELTYPE"},
        {6, "Dotted"},
        {9, "$TEXTSTYLE"},
        {7, "Gothic"},
        {9, "$UCSNAME"},
        {2, "Top"}},
       u"0",
       u"ByBlock",
       u"Standard",
       u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    KvSmartPtr<KvDbDatabase> to = newDatabase();
    to->assignTEXTSTYLE(recordOf(idsOf(to.get()).textStyleTable, u"Standard"));
    read(section(c.items), to.get(), DwgVersion(23));
    EXPECT_EQ(nameOf(to->fetchCLAYER()), KvString(c.layer));
    EXPECT_EQ(nameOf(to->fetchCELTYPE()), KvString(c.linetype));
    EXPECT_EQ(nameOf(to->fetchTEXTSTYLE()), KvString(c.textStyle));
    EXPECT_EQ(nameOf(to->fetchUCSNAME()), KvString(c.ucs));
    // Names that name nothing are reported, one line each.
    EXPECT_EQ(host.warnings.size(), std::string(c.text) == "missing" ? 4u : 0u);
    if (std::string(c.text) == "missing") {
      EXPECT_EQ(host.warnings[0], "Database header: System Variable \"$CLAYER\" = Roof - Invalid");
    }
    host.warnings.clear();
  }
}

// A file of an older version writes its names in its drawing's code page, which the header
// names before them: the current layer and text style of a Cyrillic drawing are found again.
TEST_F(DxfHeader, NamesAfterTheCodePageAreTextOfThatPage) {
  // "ПРОЧЕЕ" and "СТИЛЬ1" in code page 1251.
  const std::string layer = "\xCF\xD0\xCE\xD7\xC5\xC5";
  const std::string style = "\xD1\xD2\xC8\xCB\xDC" "1";
  for (const DwgVersion version : {DwgVersion(16), DwgVersion(23)}) {
    SCOPED_TRACE(int(version));
    KvSmartPtr<KvDbDatabase> to = newDatabase();
    const KvDbObjectId layerId = addRecord(idsOf(to.get()).layerTable,
                                           KvDbLayerTableRecord::createInstance(),
                                           u"\u041F\u0420\u041E\u0427\u0415\u0415");
    const KvDbObjectId styleId = addRecord(idsOf(to.get()).textStyleTable,
                                           KvDbTextStyleTableRecord::createInstance(),
                                           u"\u0421\u0422\u0418\u041B\u042C1");
    read(section({{9, "$DWGCODEPAGE"}, {3, "ansi_1251"}, {9, "$CLAYER"}, {8, layer},
                  {9, "$TEXTSTYLE"}, {7, style}}),
         to.get(), version);
    EXPECT_EQ(to->fetchCLAYER(), layerId);
    EXPECT_EQ(to->fetchTEXTSTYLE(), styleId);
    EXPECT_TRUE(host.warnings.empty()) << ::testing::PrintToString(host.warnings);
    host.warnings.clear();
  }
}

TEST_F(DxfHeader, ArrowBlocksAndDimensionStyleResolveOnlyWhenFound) {
  KvSmartPtr<KvDbDatabase> to = newDatabase();
  const KvDbObjectId door = recordOf(idsOf(to.get()).blockTable, u"Door");
  to->assignDIMBLK2(door);
  read(section({{9, "$DIMBLK"},
                {1, "Dot"},
                {9, "$DIMBLK1"},
                {1, "Door"},
                {9, "$DIMBLK2"},
                {1, "."},
                {9, "$DIMSTYLE"},
                {2, "Nowhere"}}),
       to.get(), DwgVersion(23));
  EXPECT_EQ(nameOf(to->fetchDIMBLK()), KvString(u"_Dot"));
  EXPECT_EQ(to->fetchDIMBLK1(), door);
  EXPECT_EQ(to->fetchDIMBLK2(), door);  // "." leaves it
  EXPECT_TRUE(to->fetchDIMSTYLE().isNull());
}

TEST_F(DxfHeader, ActiveViewportIsBuiltFromTheHeaderWhenMissing) {
  const std::string bytes = section(
      {{9, "$VIEWCTR"},   {10, "5"},        {20, "6"},           {9, "$VIEWSIZE"}, {40, "12.5"},
       {9, "$SNAPMODE"},  {70, "1"},        {9, "$SNAPUNIT"},    {10, "0.25"},     {20, "0.5"},
       {9, "$SNAPBASE"},  {10, "1"},        {20, "2"},           {9, "$SNAPANG"},  {50, "30"},
       {9, "$SNAPSTYLE"}, {70, "1"},        {9, "$SNAPISOPAIR"}, {70, "2"},        {9, "$GRIDMODE"},
       {70, "1"},         {9, "$GRIDUNIT"}, {10, "3"},           {20, "4"},        {9, "$FASTZOOM"},
       {70, "0"},         {9, "$VIEWDIR"},  {10, "0"},           {20, "-1"},       {30, "0"}});
  KvSmartPtr<KvDbDatabase> to = newDatabase();
  read(bytes, to.get(), DwgVersion(16));
  const KvDbObjectId id = recordOf(idsOf(to.get()).viewportTable, u"*Active");
  ASSERT_FALSE(id.isNull());
  const auto vp = KvDbViewportTableRecord::query(id.openOrThrow().get());
  EXPECT_EQ(vp->fetchCenterPoint(), KvGePoint2d(5, 6));
  EXPECT_DOUBLE_EQ(vp->fetchViewHeight(), 12.5);
  EXPECT_TRUE(sameDirection(vp->fetchViewDirection(), KvGeVector3d(0, -1, 0)));
  EXPECT_TRUE(vp->fetchSnapOn());
  EXPECT_EQ(vp->fetchSnapIncrements(), KvGePoint2d(0.25, 0.5));
  EXPECT_EQ(vp->fetchSnapBase(), KvGePoint2d(1, 2));
  EXPECT_NEAR(vp->fetchSnapAngle(), M_PI / 6, 1e-12);
  EXPECT_TRUE(vp->fetchIsometricSnap());
  EXPECT_EQ(vp->fetchSnapIsoPair(), 2);
  EXPECT_TRUE(vp->fetchGridOn());
  EXPECT_EQ(vp->fetchGridIncrements(), KvGePoint2d(3, 4));
  EXPECT_FALSE(vp->fetchFastZoom());

  // Without view values the viewport still looks somewhere and has spacings.
  KvSmartPtr<KvDbDatabase> bare = newDatabase();
  read(section({}), bare.get(), DwgVersion(16));
  const auto active = KvDbViewportTableRecord::query(
      recordOf(idsOf(bare.get()).viewportTable, u"*Active").openOrThrow().get());
  EXPECT_TRUE(sameDirection(active->fetchViewDirection(), KvGeVector3d(0, 0, 1)));
  EXPECT_GT(active->fetchSnapIncrements().x, 0);
  EXPECT_GT(active->fetchGridIncrements().y, 0);

  // An existing "*Active" is left as it is.
  const double height = active->fetchViewHeight();
  read(bytes, bare.get(), DwgVersion(16));
  EXPECT_EQ(recordOf(idsOf(bare.get()).viewportTable, u"*Active"), active->id());
  EXPECT_DOUBLE_EQ(active->fetchViewHeight(), height);
  EXPECT_NE(height, 12.5);
}

TEST_F(DxfHeader, UnknownVariablesAreReportedAndSkippedWhole) {
  const struct {
    const char* text;
    Groups items;
    std::string reported;
  } cases[] = {
      {"trailing blanks",
       {{9, "$foo  "}, {1, "x"}, {10, "1"}, {20, "2"}, {9, "$LUNITS"}, {70, "3"}},
       "$FOO"},
      {"one character", {{9, "$"}, {70, "1"}, {9, "$LUNITS"}, {70, "3"}}, "$"},
      {"at the end", {{9, "$LUNITS"}, {70, "3"}, {9, "$NOSUCHTHING"}}, "$NOSUCHTHING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    host.warnings.clear();
    KvSmartPtr<KvDbDatabase> to = newDatabase();
    read(section(c.items), to.get(), DwgVersion(23));
    EXPECT_EQ(to->fetchLUNITS(), 3);
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0], "Database header: Unknown System Variable " + c.reported);
  }
}

TEST_F(DxfHeader, RefusedAndOutOfRangeValuesAreReportedAndIgnored) {
  const struct {
    const char* text;
    Groups items;
    bool reported;
  } cases[] = {
      {"cecolor 300", {{9, "$CECOLOR"}, {62, "300"}}, true},
      {"dimclrd 300", {{9, "$DIMCLRD"}, {70, "300"}}, true},
      {"dimclre -2", {{9, "$DIMCLRE"}, {70, "-2"}}, true},
      {"dimtfillclr 4000", {{9, "$DIMTFILLCLR"}, {70, "4000"}}, true},
      {"interferecolor 300", {{9, "$INTERFERECOLOR"}, {62, "300"}}, false},
      {"measurement 2", {{9, "$MEASUREMENT"}, {70, "2"}}, false},
      {"cmljust 7", {{9, "$CMLJUST"}, {70, "7"}}, true},
      {"ltscale negative", {{9, "$LTSCALE"}, {40, "-1"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    host.warnings.clear();
    KvSmartPtr<KvDbDatabase> to = newDatabase();
    const KvDbHeaderVariables before = to->databaseImpl()->header_;
    read(section(c.items), to.get(), DwgVersion(23));
    const KvDbHeaderVariables& after = to->databaseImpl()->header_;
    EXPECT_EQ(host.warnings.size(), c.reported ? 1u : 0u);
    EXPECT_EQ(after.vars.CECOLOR.indexValue(), before.vars.CECOLOR.indexValue());
    EXPECT_EQ(after.dim.dimclrd.indexValue(), before.dim.dimclrd.indexValue());
    EXPECT_EQ(after.dim.dimclre.indexValue(), before.dim.dimclre.indexValue());
    EXPECT_EQ(after.dim.dimtfillclr.indexValue(), before.dim.dimtfillclr.indexValue());
    EXPECT_EQ(after.vars.MEASUREMENT, before.vars.MEASUREMENT);
    EXPECT_EQ(after.vars.CMLJUST, before.vars.CMLJUST);
    EXPECT_EQ(after.vars.LTSCALE, before.vars.LTSCALE);
  }
  // The warning of a colour names the value read.
  host.warnings.clear();
  read(section({{9, "$CECOLOR"}, {62, "300"}}), newDatabase().get(), DwgVersion(23));
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "Database header: System Variable \"$CECOLOR\" = Not 300 - Invalid");

  // With an audit the problems are counted and printed there instead.
  KvDbRecordingAudit audit;
  KvSmartPtr<KvDbDatabase> to = newDatabase();
  host.warnings.clear();
  loader = loaderOver(section({{9, "$CECOLOR"}, {62, "300"}, {9, "$ZZZ"}, {70, "1"}}), to.get(),
                      DwgVersion(23), false);
  loader->setAuditInfo(&audit);
  KvDbDxfFiler& f = *loader->filer();
  f.nextGroupCode();
  f.readStringValue();
  f.nextGroupCode();
  f.readStringValue();
  loader->readHeaderSection();
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(audit.numErrors(), 2);
  ASSERT_EQ(audit.errors.size(), 2u);
  EXPECT_EQ(audit.errors[0], "Database header|System Variable \"$CECOLOR\"|Not 0..256|Ignored");
  EXPECT_EQ(audit.errors[1], "Database header|Unknown System Variable $ZZZ|Invalid|Ignored");
}

TEST_F(DxfHeader, ColoursAndDatesAsRead) {
  KvSmartPtr<KvDbDatabase> to = newDatabase();
  read(section({{9, "$CECOLOR"},
                {62, "256"},
                {9, "$DIMCLRT"},
                {70, "0"},
                {9, "$TDUCREATE"},
                {40, "2459000.25"},
                {9, "$TDCREATE"},
                {40, "2400000.0"},
                {9, "$TDINDWG"},
                {40, "-1"},
                {9, "$TDUSRTIMER"},
                {40, "1e300"}}),
       to.get(), DwgVersion(23));
  EXPECT_EQ(to->fetchCECOLOR().indexValue(), 256);
  EXPECT_EQ(to->fetchDIMCLRT().indexValue(), 0);
  const auto& vars = to->databaseImpl()->header_.vars;
  // $TDCREATE comes later than $TDUCREATE here and wins, converted from local time.
  EXPECT_NEAR(double(vars.TDUCREATE.julianDay()), 2400000, 1);
  EXPECT_EQ(vars.TDINDWG.julianDay(), 0u);
  // A date no time stamp can hold is reported, not stored.
  EXPECT_EQ(host.warnings.size(), 1u);

  KvSmartPtr<KvDbDatabase> later = newDatabase();
  read(section({{9, "$TDCREATE"}, {40, "2400000.0"}, {9, "$TDUCREATE"}, {40, "2459000.25"}}),
       later.get(), DwgVersion(23));
  EXPECT_EQ(later->databaseImpl()->header_.vars.TDUCREATE.julianDay(), 2459000u);
  EXPECT_EQ(later->databaseImpl()->header_.vars.TDUCREATE.msecPastMidnight(), 21600000u);
}

TEST_F(DxfHeader, ReaderFailsOnItemsOtherThanVariables) {
  KvSmartPtr<KvDbDatabase> to = newDatabase();
  loader = loaderOver(section({{9, "$LUNITS"}, {70, "3"}, {8, "stray"}}), to.get(), DwgVersion(23),
                      false);
  KvDbDxfFiler& f = *loader->filer();
  f.nextGroupCode();
  f.readStringValue();
  f.nextGroupCode();
  f.readStringValue();
  EXPECT_EQ(errorRaisedBy([&] { loader->readHeaderSection(); }), eInvalidGroupCode);
  // A value item of an unexpected group code is still read by the variable's reader.
  KvSmartPtr<KvDbDatabase> other = newDatabase();
  read(section({{9, "$ACADMAINTVER"}, {90, "9"}}), other.get(), DwgVersion(27));
  int32_t maintenance = 0;
  other->fileVersion(&maintenance);
  EXPECT_EQ(maintenance, 9);
}

TEST_F(DxfHeader, PrescanFindsVersionHandleSeedAndPosition) {
  const struct {
    const char* text;
    std::string bytes;
    int version;
    uint64_t seed;
    bool positioned;
    KvResult result;
  } cases[] = {
      {"header", section({{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED  "}, {5, "2A0"}}), 23,
       0x2A0, true, eOk},
      {"lower case", section({{9, "$acadver"}, {1, "AC1027"}}), 31, 0, true, eOk},
      {"no header", ascii({{0, "SECTION"}, {2, "TABLES"}, {0, "ENDSEC"}, {0, "EOF"}}), 16, 0, false,
       eOk},
      {"unknown version", section({{9, "$ACADVER"}, {1, "AC1099"}}), 32766, 0, true,
       eInvalidFileVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    KvSmartPtr<KvDbDatabase> to = newDatabase();
    loader = loaderOver(c.bytes, to.get(), DwgVersion(23), false);
    EXPECT_EQ(errorRaisedBy([&] { loader->prescanHeader(); }), c.result);
    const KvDbDxfHeaderState& st = loader->headerState();
    EXPECT_EQ(int(st.version), c.version);
    EXPECT_EQ(st.handseed.value(), c.seed);
    EXPECT_EQ(st.headerPosition != 0, c.positioned);
    // The filer is back where it was: the first item is read again.
    EXPECT_EQ(loader->filer()->nextGroupCode(), 0);
    EXPECT_EQ(loader->filer()->readStringValue(), KvString(u"SECTION"));
    if (c.positioned) {
      // At the recorded position the first variable follows.
      loader->filer()->seek(st.headerPosition, 0);
      EXPECT_EQ(loader->filer()->nextGroupCode(), 9);
    }
  }
}

}  // namespace

namespace {

// Runs the independent DXF reader over a file; its printed output, or nullopt when the reader
// is not installed.
std::optional<std::string> readWithEzdxf(const std::string& path, const std::string& script) {
  if (!kvHaveIndependentReader()) return std::nullopt;
  const std::string scriptPath = path + ".py";
  {
    std::ofstream out(scriptPath);
    out << script;
  }
  const std::string outputPath = path + ".out";
  const std::string command =
      "/usr/bin/python3 " + scriptPath + " " + path + " >" + outputPath + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(outputPath);
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(scriptPath.c_str());
  std::remove(outputPath.c_str());
  if (status != 0) return "failed: " + output;
  return output;
}

TEST_F(DxfHeader, IndependentReaderSeesTheWrittenValues) {
  source->assignLTSCALE(2.75);
  source->assignLUNITS(4);
  source->assignINSBASE(KvGePoint3d(1.5, -2.25, 3));
  source->assignANGBASE(M_PI / 2);
  source->assignCLAYER(recordOf(idsOf(source.get()).layerTable, u"Walls"));
  source->databaseImpl()->header_.vars.DWGCODEPAGE = 30;
  const std::string script =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "h = doc.header\n"
      "print(h['$ACADVER'], h['$LTSCALE'], h['$LUNITS'], tuple(h['$INSBASE']), h['$ANGBASE'],"
      " h['$CLAYER'], h['$DWGCODEPAGE'].lower())\n";
  for (const int version : {16, 23, 33}) {
    SCOPED_TRACE(version);
    const std::string bytes = write(source.get(), DwgVersion(version), false);
    const std::string path = ::testing::TempDir() + "kv_header_" + std::to_string(version) + ".dxf";
    {
      std::ofstream out(path, std::ios::binary);
      out << bytes;
    }
    const auto output = readWithEzdxf(path, script);
    std::remove(path.c_str());
    if (!output) GTEST_SKIP() << "python3-ezdxf is not installed";
    const char* signature = version == 16 ? "AC1009" : version == 23 ? "AC1015" : "AC1032";
    EXPECT_EQ(*output, std::string(signature) + " 2.75 4 (1.5, -2.25, 3.0) 90.0 Walls ansi_1252\n");
  }
}

}  // namespace

}  // namespace kvdbdxfheadersectiontest
