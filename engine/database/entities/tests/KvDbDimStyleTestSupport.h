// A drawing with its default contents, the entities and objects modules loaded, and the ways a
// dimension style travels: a DWG record through the file stream, and whole DXF files through the
// real writer and loader. Also a variable set far from every default, and its comparison.
#ifndef KV_DB_DIM_STYLE_TEST_SUPPORT_H
#define KV_DB_DIM_STYLE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvCmColor.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDimStyleTable.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimStyleTableRecordImpl.h"
#include "KvDbDimVarSet.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbFilerController.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbObjectsModule.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDwgFileStream.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

class KvDimStyleTestController : public KvDbFilerController {
 public:
  static KvSmartPtr<KvDimStyleTestController> create() {
    return KvSmartPtr<KvDimStyleTestController>(new KvRxObjectImpl<KvDimStyleTestController>(),
                                                kvAdopt);
  }
  void loadObjectAt(int64_t) override {}
};

class KvDimStyleTestHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

// Names of the records a sample set refers to; the drawings of the fixture hold them.
struct KvDimStyleNames {
  static constexpr const KvChar* kTextStyle = u"Annotative";
  static constexpr const KvChar* kBlocks[4] = {u"_Dot", u"_Open", u"_Oblique", u"_Small"};
  static constexpr const KvChar* kLinetypes[3] = {u"DIMLT", u"EXT1", u"EXT2"};
};

class KvDbDimStyleTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvdbIOModuleName, kvdbIOModuleEntry},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    // The I/O module registers the DXF filers and the proxy classes that files of other
    // programs need.
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbIOModuleName)).get(), nullptr);
    database = newDrawing(0);
  }
  void TearDown() override {
    database = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvSmartPtr<KvDbDatabase> emptyDatabase() {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host;
    return db;
  }
  // Default contents, plus the records a sample set names.
  KvSmartPtr<KvDbDatabase> newDrawing(int32_t measurement) {
    KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    db->createDefaultObjects(measurement);
    const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::createInstance();
    addRecord(db->textStyleTableId(), style.get(), KvDimStyleNames::kTextStyle);
    for (const KvChar* name : KvDimStyleNames::kBlocks)
      addRecord(db->blockTableId(), KvDbBlockTableRecord::createInstance().get(), name);
    for (const KvChar* name : KvDimStyleNames::kLinetypes)
      addRecord(db->linetypeTableId(), KvDbLinetypeTableRecord::createInstance().get(), name);
    return db;
  }
  static KvDbObjectId addRecord(KvDbObjectId table, KvDbSymbolTableRecord* record,
                                const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
  }
  static KvDbObjectId recordOf(KvDbObjectId table, const KvChar* name) {
    return KvDbSymbolTable::cast(table.openOrThrow().get())->fetchRecordId(KvString(name));
  }

  // A set with every variable away from its default and within its range; the ids name records
  // of the database.
  static KvDbDimVarSet sampleSet(KvDbDatabase* db) {
    KvDbDimVarSet v;
    v.dimadec = 3;
    v.dimalt = 1;
    v.dimaltd = 5;
    v.dimaltf = 12.5;
    v.dimaltrnd = 0.25;
    v.dimalttd = 6;
    v.dimalttz = 3;
    v.dimaltu = 4;
    v.dimaltz = 12;
    v.dimapost = KvString(u"[] in");
    v.dimasz = 0.75;
    v.dimatfit = 1;
    v.dimaunit = 2;
    v.dimazin = 2;
    v.dimblk = recordOf(db->blockTableId(), KvDimStyleNames::kBlocks[0]);
    v.dimblk1 = recordOf(db->blockTableId(), KvDimStyleNames::kBlocks[1]);
    v.dimblk2 = recordOf(db->blockTableId(), KvDimStyleNames::kBlocks[2]);
    v.dimcen = -0.5;
    v.dimclrd.setIndexColor(1);
    v.dimclre.setIndexColor(3);
    v.dimclrt.setIndexColor(256);
    v.dimdec = 6;
    v.dimdle = 0.125;
    v.dimdli = 1.5;
    v.dimdsep = 44;
    v.dimexe = 0.3;
    v.dimexo = 0.2;
    v.dimfrac = 2;
    v.dimgap = -0.125;
    v.dimjust = 3;
    v.dimldrblk = recordOf(db->blockTableId(), KvDimStyleNames::kBlocks[3]);
    v.dimlfac = 2.5;
    v.dimlim = 1;
    v.dimlunit = 4;
    v.dimlwd = 35;
    v.dimlwe = 53;
    v.dimpost = KvString(u"<> mm");
    v.dimrnd = 0.5;
    v.dimsah = 1;
    v.dimscale = 4.0;
    v.dimsd1 = 1;
    v.dimsd2 = 1;
    v.dimse1 = 1;
    v.dimse2 = 1;
    v.dimsoxd = 1;
    v.dimtad = 3;
    v.dimtdec = 7;
    v.dimtfac = 0.75;
    v.dimtih = 0;
    v.dimtix = 1;
    v.dimtm = 0.01;
    v.dimtmove = 2;
    v.dimtofl = 1;
    v.dimtoh = 0;
    v.dimtol = 1;
    v.dimtolj = 2;
    v.dimtp = 0.02;
    v.dimtsz = 0.05;
    v.dimtvp = 1.25;
    v.dimtxsty = recordOf(db->textStyleTableId(), KvDimStyleNames::kTextStyle);
    v.dimtxt = 0.35;
    v.dimtzin = 8;
    v.dimupt = 1;
    v.dimzin = 4;
    v.dimfxl = 2.0;
    v.dimfxlon = 1;
    v.dimjogang = 0.5235987755982988;
    v.dimtfill = 2;
    v.dimtfillclr.setIndexColor(5);
    v.dimarcsym = 1;
    v.dimltype = recordOf(db->linetypeTableId(), KvDimStyleNames::kLinetypes[0]);
    v.dimltex1 = recordOf(db->linetypeTableId(), KvDimStyleNames::kLinetypes[1]);
    v.dimltex2 = recordOf(db->linetypeTableId(), KvDimStyleNames::kLinetypes[2]);
    v.dimtxtdirection = 1;
    v.dimmzf = 10.0;
    v.dimmzs = KvString(u"cm");
    v.dimaltmzf = 1000.0;
    v.dimaltmzs = KvString(u"mil");
    return v;
  }

  // A new style of the name with the set, in the database's dimension style table.
  static KvDbObjectId addStyle(KvDbDatabase* db, const KvChar* name, const KvDbDimVarSet& vars) {
    const KvDbDimStyleTableRecordPtr style = KvDbDimStyleTableRecord::createInstance();
    style->storeDimVars(vars);
    return addRecord(db->dimStyleTableId(), style.get(), name);
  }
  static KvDbDimVarSet varsOf(KvDbObjectId style) {
    const KvDbDimStyleTableRecordPtr record =
        KvDbDimStyleTableRecord::cast(style.openOrThrow().get());
    return record->dimStyleImpl()->vars_;
  }

  // The record's DWG fields (with the common fields and extended data) as a file stream writes
  // them, read back into a new record of the same table.
  KvDbObjectId dwgRoundTrip(KvDbObjectId id, KvDb::DwgVersion version,
                            KvDbAuditInfo* audit = nullptr) {
    KvArray<uint8_t> bytes;
    {
      const KvSmartPtr<KvDimStyleTestController> controller = KvDimStyleTestController::create();
      controller->attachDatabase(database.get(), nullptr);
      controller->setVersion(version, 0);
      KvStaticRxObject<KvDwgFileStream> out;
      out.setController(controller.get());
      out.setCurrentObject(id);
      out.attachForWrite(bytes);
      id.openOrThrow()->writeToDwgFiler(out);
      out.finishWrite();
    }
    const KvDbDimStyleTableRecordPtr fresh = KvDbDimStyleTableRecord::createInstance();
    const KvDbObjectId copy = database->addObject(fresh.get(), database->dimStyleTableId());
    const KvSmartPtr<KvDimStyleTestController> controller = KvDimStyleTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    controller->setAuditInfo(audit);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(copy);
    in.attachArrayForRead(bytes);
    copy.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return copy;
  }

  static KvSmartPtr<KvDbDxfFiler> newFiler(bool binary) {
    if (binary) return KvSmartPtr<KvDbDxfFiler>(KvDbBinaryDxfFilerImpl::createInstance().get());
    return KvSmartPtr<KvDbDxfFiler>(KvDbAsciiDxfFilerImpl::createInstance().get());
  }
  static std::string bytesOf(KvStreamBuf& stream) {
    std::string bytes(size_t(stream.size()), '\0');
    stream.moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }
  // The drawing as a DXF file of the version.
  std::string saveDxf(KvDbDatabase* db, KvDb::DwgVersion version, bool binary) {
    db->databaseImpl()->fileVersion_ = version;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1 << 16);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    const KvSmartPtr<KvDbDxfFiler> filer = newFiler(binary);
    writer->setStream(stream.get());
    writer->setFiler(filer.get());
    if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->writeSentinel();
    writer->writeFile(db);
    return bytesOf(*stream);
  }
  KvSmartPtr<KvDbDatabase> loadDxf(const std::string& bytes, bool binary,
                                   KvDbAuditInfo* audit = nullptr) {
    KvSmartPtr<KvDbDatabase> db = emptyDatabase();
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    const KvSmartPtr<KvDbDxfFiler> filer = newFiler(binary);
    loader->setStream(stream.get());
    loader->setFiler(filer.get());
    loader->setAuditInfo(audit);
    loader->attachDatabase(db.get(), nullptr);
    if (binary) static_cast<KvDbBinaryDxfFilerImpl*>(filer.get())->startReading();
    loader->loadDrawing();
    return db;
  }

  KvFakeSystemServices services;
  KvDimStyleTestHost host;
  KvSmartPtr<KvDbDatabase> database;
};

// The variables of the list, by name, with the first DWG version whose DIMSTYLE record carries
// each; ids compare by the names of their records, so that sets of two drawings compare.
struct KvDimVarField {
  const char* name;
  int32_t dwgFrom;
  std::function<std::string(const KvDbDimVarSet&)> text;
};

inline std::string kvDimVarText(double v) { return std::to_string(v); }
inline std::string kvDimVarText(int32_t v) { return std::to_string(v); }
inline std::string kvDimVarText(int16_t v) { return std::to_string(v); }
inline std::string kvDimVarText(uint8_t v) { return std::to_string(v); }
inline std::string kvDimVarText(const KvString& v) { return v.toAnsi(); }
inline std::string kvDimVarText(const KvCmColor& v) { return std::to_string(v.packedColor()); }
inline std::string kvDimVarText(KvDbObjectId v) {
  return v.isNull() ? std::string("<null>") : kvdbRecordNameOf(v).toAnsi();
}

inline const std::vector<KvDimVarField>& kvDimVarFields() {
  static const std::vector<KvDimVarField> fields = [] {
    std::vector<KvDimVarField> f;
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  f.push_back({#NAME, 19, [](const KvDbDimVarSet& v) { return kvDimVarText(v.field); }});
#include "KvDbDimVarList.inc"
    const std::pair<const char*, int32_t> later[] = {
        {"DIMADEC", 22},         {"DIMALTRND", 22}, {"DIMATFIT", 22},  {"DIMAZIN", 22},
        {"DIMDSEP", 22},         {"DIMFRAC", 22},   {"DIMLDRBLK", 22}, {"DIMLUNIT", 22},
        {"DIMLWD", 22},          {"DIMLWE", 22},    {"DIMTMOVE", 22},  {"DIMFXL", 26},
        {"DIMFXLON", 26},        {"DIMJOGANG", 26}, {"DIMTFILL", 26},  {"DIMTFILLCLR", 26},
        {"DIMARCSYM", 26},       {"DIMLTYPE", 26},  {"DIMLTEX1", 26},  {"DIMLTEX2", 26},
        {"DIMTXTDIRECTION", 28}, {"DIMMZF", 28},    {"DIMMZS", 28},    {"DIMALTMZF", 28},
        {"DIMALTMZS", 28}};
    for (const auto& [name, from] : later)
      for (KvDimVarField& field : f)
        if (std::string(field.name) == name) field.dwgFrom = from;
    return f;
  }();
  return fields;
}

#endif  // KV_DB_DIM_STYLE_TEST_SUPPORT_H
