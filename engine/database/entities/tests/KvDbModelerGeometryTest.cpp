// The solid-model entities (REGION, 3DSOLID, BODY) with their data kept by the placeholder
// modeller: the data's header rules, their DWG and DXF forms, where 2013-and-later files keep
// them, the data-storage stream, conversion to Release 12, transformation and audit.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbEmbeddedAsmPE.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbMaterial.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbModelerTestData.h"
#include "KvDbObjectId.h"
#include "KvDbRegion.h"
#include "KvDbSubentPath.h"
#include "KvDsDataStorageReader.h"
#include "KvDsRecordIndex.h"
#include "KvDummyModelerGeometry.h"
#include "KvGeMatrix3d.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxClass.h"

namespace kvdbmodelergeometrytest {

namespace {

using Bytes = std::vector<uint8_t>;

KvResult codeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

TEST(KvDummyModelerGeometry, KeepsSatTextWithItsVersionAndGivesItBackOnlyInThatForm) {
  const Bytes sat = kvSampleSat(700);
  KvStaticRxObject<KvDummyModelerGeometry> m;
  m.read(sat.data(), sat.size());
  EXPECT_EQ(m.word(), KvDummyModelerGeometry::kSatText + 700);
  struct Case {
    int32_t word;
    KvResult result;
  };
  const Case cases[] = {{0, eOk},
                        {KvDummyModelerGeometry::kSatText, eOk},
                        {KvDummyModelerGeometry::kSatText + 700, eOk},
                        {KvDummyModelerGeometry::kSabBinary + 700, eInvalidFileVersion},
                        {KvDummyModelerGeometry::kSatText + 400, eInvalidFileVersion}};
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(m.write(out, c.word), c.result) << c.word;
    EXPECT_EQ(out, c.result == eOk ? sat : Bytes()) << c.word;
  }
  KvStaticRxObject<KvDummyModelerGeometry> tiny;
  tiny.read(sat.data(), 10);
  EXPECT_TRUE(tiny.empty());
  EXPECT_EQ(tiny.word(), 0);
}

TEST(KvDummyModelerGeometry, ReadsSabUpToItsEndMarkerAndNoFurther) {
  for (int version : {21500, 21800}) {
    const Bytes sab = kvSampleSab(version);
    Bytes source = sab;
    source.insert(source.end(), {0xAA, 0xBB});
    size_t at = 15;
    KvStaticRxObject<KvDummyModelerGeometry> m;
    m.readSab(source.data(), [&] {
      if (at == source.size()) kvThrowError(eDwgObjectImproperlyRead);
      return source[at++];
    });
    EXPECT_EQ(m.bytes(), sab) << version;
    EXPECT_EQ(m.word(), KvDummyModelerGeometry::kSabBinary + version);
    EXPECT_EQ(at, sab.size()) << "the bytes after the data stay in the source";
  }
  Bytes damaged = kvSampleSab(21500);
  damaged[damaged.size() - 2] = 'X';
  size_t at = 15;
  KvStaticRxObject<KvDummyModelerGeometry> m;
  EXPECT_EQ(codeOf([&] {
              m.readSab(damaged.data(), [&] {
                if (at == damaged.size()) kvThrowError(eDwgObjectImproperlyRead);
                return damaged[at++];
              });
            }),
            eDwgObjectImproperlyRead);
}

TEST(KvDummyModelerGeometry, ReadAcisTakesSabUpToItsEndMarkerAndRefusesOneWithout) {
  for (int version : {21500, 21800}) {
    const Bytes sab = kvSampleSab(version);
    Bytes source = sab;
    source.insert(source.end(), {0xAA, 0xBB, 0xCC});
    KvStaticRxObject<KvDummyModelerGeometry> m;
    int32_t word = -1;
    ASSERT_EQ(m.readAcis(source.data(), source.size(), &word, 0), eOk) << version;
    EXPECT_EQ(m.bytes(), sab) << "what follows the marker is not the data's";
    EXPECT_EQ(word, KvDummyModelerGeometry::kSabBinary + version);
    EXPECT_EQ(m.bytesTakenByLastRead(), sab.size());
  }
  Bytes damaged = kvSampleSab(21500);
  damaged[damaged.size() - 2] = 'X';
  KvStaticRxObject<KvDummyModelerGeometry> m;
  EXPECT_EQ(codeOf([&] { m.readAcis(damaged.data(), damaged.size(), nullptr, 0); }),
            eDwgObjectImproperlyRead);
  EXPECT_EQ(m.bytes(), damaged) << "the bytes read so far stay kept";
  // The on-demand modeller has no real modeller here to hand the data to.
  KvStaticRxObject<KvModelerGeometryOnDemand> onDemand;
  EXPECT_EQ(codeOf([&] { onDemand.readAcis(damaged.data(), damaged.size(), nullptr, 0); }),
            eDwgObjectImproperlyRead);
  EXPECT_TRUE(onDemand.empty());
}

// A fresh placeholder holds no word; SAT text whose first 15 bytes hold no number has the
// version 0xFFFFFF; SAB pieces of the end marker may stand joined by "-" (the text form), and
// any other byte between them is no marker.
TEST(KvDummyModelerGeometry, HeaderAndEndMarkerRules) {
  KvStaticRxObject<KvDummyModelerGeometry> fresh;
  int32_t word = 5;
  EXPECT_EQ(fresh.readAcis(nullptr, 0, &word, 0), eOk);
  EXPECT_EQ(word, -1);

  const std::string noNumber = "no version here, 700 comes too late\n";
  KvStaticRxObject<KvDummyModelerGeometry> text;
  text.readAcis(reinterpret_cast<const uint8_t*>(noNumber.data()), noNumber.size(), &word, 0);
  EXPECT_EQ(word, KvDummyModelerGeometry::kSatText + 0xFFFFFF);
  EXPECT_EQ(text.bytes(), Bytes(noNumber.begin(), noNumber.end()));

  const auto sabWith = [](const std::string& marker) {
    const std::string header = "ACIS BinaryFile";
    Bytes bytes(header.begin(), header.end());
    for (const uint8_t b : {0xBC, 0x02, 0x00, 0x00})  // 700
      bytes.push_back(b);
    bytes.insert(bytes.end(), 10, 'x');
    bytes.insert(bytes.end(), marker.begin(), marker.end());
    return bytes;
  };
  const Bytes joined = sabWith("End-of-ACIS-data");
  Bytes source = joined;
  source.insert(source.end(), {'Z', 'Z'});
  KvStaticRxObject<KvDummyModelerGeometry> sab;
  EXPECT_EQ(sab.readAcis(source.data(), source.size(), &word, 0), eOk);
  EXPECT_EQ(word, KvDummyModelerGeometry::kSabBinary + 700);
  EXPECT_EQ(sab.bytes(), joined);
  const Bytes broken = sabWith("EndxofxACISxdata");
  EXPECT_EQ(codeOf([&] { sab.readAcis(broken.data(), broken.size(), nullptr, 0); }),
            eDwgObjectImproperlyRead);
}

// What the placeholder cannot do has the neutral answer of each kind of result.
TEST(KvDummyModelerGeometry, DrawingAnswersTrueAndUnprovidedOperationsNeutrally) {
  KvStaticRxObject<KvDummyModelerGeometry> m;
  EXPECT_TRUE(m.drawWithRenderer(nullptr, 0, nullptr));
  EXPECT_TRUE(m.drawSilhouettes(nullptr));
  EXPECT_EQ(m.unprovidedOperationAA(7), KvModelerTwoWords{});
  EXPECT_EQ(m.invalidateDrawCache(), eNotImplementedYet);
}

TEST(KvDbModelerGeometry, SatTextCodingOfFilesIsItsOwnInverseOnPrintableText) {
  const Bytes plain = {0x61, 0x21, 0x7E, 0x09, 0x62};
  Bytes coded;
  for (uint8_t b : plain)
    coded.push_back(kvdbSatEncodeByte(b));
  EXPECT_EQ(coded, (Bytes{0x3E, 0x7E, 0x21, 0x20, 0x3D}));
  Bytes back;
  for (uint8_t b : coded)
    back.push_back(kvdbSatDecodeByte(b));
  EXPECT_EQ(back, (Bytes{0x61, 0x21, 0x7E, 0x20, 0x62}));
}

TEST(KvDbModelerGeometry, AcisVersionFollowsTheDrawingVersion) {
  const std::pair<int, int32_t> table[] = {
      {16, 106},   {19, 106},   {21, 106},   {22, 400},   {23, 400},   {24, 20800}, {25, 20800},
      {26, 21200}, {27, 21200}, {28, 21500}, {29, 21500}, {30, 21500}, {31, 21800}, {33, 22300}};
  for (const auto& [dwg, acis] : table)
    EXPECT_EQ(kvdbAcisVersionForDwgVersion(KvDb::DwgVersion(dwg)), acis) << dwg;
  for (int bad : {32, 34})
    EXPECT_EQ(codeOf([&] { kvdbAcisVersionForDwgVersion(KvDb::DwgVersion(bad)); }), eInvalidInput);
}

class ModelerEntities : public KvDbEntitiesTest {
 protected:
  // Reads the record into the entity that wrote it, so that its handle finds its data-storage
  // record as a file's loader finds it.
  void readBackInto(KvDbObjectId id, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version);
};

void ModelerEntities::readBackInto(KvDbObjectId id, const KvArray<uint8_t>& bytes,
                                   KvDb::DwgVersion version) {
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(version, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(id);
  in.attachArrayForRead(bytes);
  const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
  // Emptied as a fresh entity is, not through a change: a change drops the data-storage record
  // the read is to find.
  dynamic_cast<KvDbModelerGeometryImpl&>(*KvDbObjectImpl::of(object.get())).modeler_ = nullptr;
  object->readFromDwgFiler(in);
}

// The entities module registers the placeholder class under its name; a second registration
// and the removal of a class not registered are refused.
TEST_F(ModelerEntities, ThePlaceholderClassIsRegisteredOnce) {
  KvRxClass* c = KvDummyModelerGeometry::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"KvDummyModelerGeometry"));
  EXPECT_EQ(codeOf([] { KvDummyModelerGeometry::registerClass(); }), eExtendedError);
  KvDummyModelerGeometry::unregisterClass();
  EXPECT_EQ(codeOf([] { KvDummyModelerGeometry::unregisterClass(); }), eNotInitializedYet);
  KvDummyModelerGeometry::registerClass();
  EXPECT_NE(KvDummyModelerGeometry::staticClass(), nullptr);
}

// Regions are built from curves only by the modeller's creator: without curves the input is
// refused, and without a creator there is no interface to build them.
TEST_F(ModelerEntities, RegionsFromCurvesNeedCurvesAndACreator) {
  KvArray<KvDbObjectPtr> regions;
  EXPECT_EQ(KvDbRegion::createFromCurves({}, regions), eInvalidInput);
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  KvArray<KvDbEntity*> curves;
  curves.pushBack(line.get());
  EXPECT_EQ(KvDbRegion::createFromCurves(curves, regions), eNoInterface);
  EXPECT_TRUE(regions.isEmpty());
}

TEST_F(ModelerEntities, SabDataTravelInTheRecordUpTo2010AndInTheDataStorageFrom2013) {
  const Bytes sab = kvSampleSab(21500, 9);
  for (KvDb::DwgVersion version :
       {KvDb::kDwgAC1018, KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    auto body = KvDbBody::createInstance();
    kvdbSetModelerData(*body, sab);
    const KvDbObjectId id = add(body.get());
    const KvDbHandle handle = id.handleValue();
    KvDsRecordIndex& index = kvdsRecordIndexOf(database.get());
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const bool storage = version >= KvDb::kDwgAC1027;
    EXPECT_EQ(index.contains(KvDsRecordIndex::kSolidSchema, handle), storage);
    if (storage) {
      EXPECT_LT(size_t(bytes.length()), sab.size()) << "the record leaves the data out";
    }
    readBackInto(id, bytes, version);
    const KvSmartPtr<KvDbEntity> back = KvDbEntity::cast(id.openOrThrow().get());
    EXPECT_EQ(kvdbModelerDataOf(*back), sab);
    EXPECT_EQ(kvdbModelerFormatOf(*back), KvDummyModelerGeometry::kSabBinary + 21500);
    EXPECT_FALSE(index.contains(KvDsRecordIndex::kSolidSchema, handle)) << "a record is used once";
  }
}

// The entities module attaches one extension to the three modeller classes. Marked embedded
// through it, an entity keeps its data in its own 2018 record, where unmarked data go to the
// data-storage section; the data read back whole either way.
TEST_F(ModelerEntities, TheEmbeddedMarkKeepsTheDataInTheRecordOfA2018File) {
  const Bytes sab = kvSampleSab(21800, 6);
  const struct {
    const char* name;
    KvSmartPtr<KvDbEntity> (*make)();
  } kinds[] = {
      {"region", [] { return KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance()); }},
      {"solid", [] { return KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance()); }},
      {"body", [] { return KvSmartPtr<KvDbEntity>(KvDbBody::createInstance()); }},
  };
  const KvDbEmbeddedASMEntPropsPE* shared = nullptr;
  for (const auto& kind : kinds) {
    for (const bool embedded : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (embedded ? " embedded" : " in the storage"));
      const KvSmartPtr<KvDbEntity> entity = kind.make();
      kvdbSetModelerData(*entity, sab);
      const KvSmartPtr<KvDbEmbeddedASMEntPropsPE> pe =
          KvDbEmbeddedASMEntPropsPE::query(entity.get());
      ASSERT_TRUE(pe);
      if (!shared) shared = pe.get();
      EXPECT_EQ(pe.get(), shared) << "one object serves every class";
      EXPECT_FALSE(pe->isEmbedded(entity.get()));
      pe->setEmbedded(entity.get(), embedded);
      EXPECT_EQ(pe->isEmbedded(entity.get()), embedded);
      const KvDbObjectId id = add(entity.get());
      KvDsRecordIndex& index = kvdsRecordIndexOf(database.get());
      const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1032);
      EXPECT_EQ(index.contains(KvDsRecordIndex::kSolidSchema, id.handleValue()), !embedded);
      EXPECT_EQ(size_t(bytes.length()) > sab.size(), embedded) << "the record holds the data";
      readBackInto(id, bytes, KvDb::kDwgAC1032);
      EXPECT_EQ(kvdbModelerDataOf(*KvDbEntity::cast(id.openOrThrow().get())), sab);
    }
  }
  // Other entities have no such data: refused, and so is no entity at all.
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  EXPECT_FALSE(KvDbEmbeddedASMEntPropsPE::query(line.get()));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(codeOf([&] { shared->setEmbedded(line.get(), true); }), eNotThatKindOfClass);
  EXPECT_EQ(codeOf([&] { shared->setEmbedded(nullptr, true); }), eNullObjectPointer);
}

// The data-storage section is written before the entity records, so a save's conversion hands
// the data over, in the form the records leave out.
TEST_F(ModelerEntities, ConversionForA2013OrLaterSaveHandsTheDataToTheIndexBeforeTheRecords) {
  const Bytes sab = kvSampleSab(21800, 4);
  const struct {
    KvDb::DwgVersion version;
    bool embedded;
    bool handed;
  } cases[] = {{KvDb::kDwgAC1024, false, false},
               {KvDb::kDwgAC1027, false, true},
               {KvDb::kDwgAC1032, false, true},
               {KvDb::kDwgAC1032, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version) * 10 + c.embedded);
    auto solid = KvDb3dSolid::createInstance();
    kvdbSetModelerData(*solid, sab);
    const KvDbObjectId id = add(solid.get());
    const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
    auto* impl = dynamic_cast<KvDbModelerGeometryImpl*>(KvDbObjectImpl::of(object.get()));
    ASSERT_NE(impl, nullptr);
    impl->embeddedAsm_ = c.embedded;
    KvDsRecordIndex& index = kvdsRecordIndexOf(database.get());
    // A record of the file's under the same handle that nobody took.
    const Bytes stale = {1, 2, 3};
    index.add(KvDsRecordIndex::kSolidSchema, id.handleValue(), stale);
    impl->downgradeForSave(object.get(), 0, c.version);
    const std::optional<Bytes> handed = index.take(KvDsRecordIndex::kSolidSchema, id.handleValue());
    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(*handed, c.handed ? sab : stale);
    EXPECT_FALSE(index.contains(KvDsRecordIndex::kSolidSchema, id.handleValue()));
  }
}

TEST_F(ModelerEntities, DataOfAnotherVersionKeepTheirOwnAndAnotherFormatIsRefused) {
  // SAB 22300 in a 2004 file (ACIS 20800): kept as they are, not lost. SAB in a Release 2000
  // file or a 2010 DXF file (SAT text only) cannot be written without a modeller.
  const Bytes sab = kvSampleSab(22300);
  KvDbObjectId id;
  {
    auto solid = KvDb3dSolid::createInstance();
    kvdbSetModelerData(*solid, sab);
    id = add(solid.get());
  }
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1018);
  readBackInto(id, bytes, KvDb::kDwgAC1018);
  EXPECT_EQ(kvdbModelerDataOf(*KvDbEntity::cast(id.openOrThrow().get())), sab);
  EXPECT_EQ(codeOf([&] { writeDwg(id, KvDb::kDwgAC1015); }), eEmptyAcisFile);
  EXPECT_EQ(codeOf([&] { writeDxf(id, KvDb::kDwgAC1024); }), eEmptyAcisFile);
}

// SAB data without their end marker run on into the record's other fields; only a modeller
// can tell where they end. Without one the record is refused as damaged, not read past its data.
TEST_F(ModelerEntities, SabWithoutItsEndMarkerIsRefusedWithoutAModeller) {
  Bytes sab = kvSampleSab(21500, 4);
  // The four pieces of "End-of-ACIS-data", each with its tag and length byte.
  sab.resize(sab.size() - (2 + 3) - (2 + 2) - (2 + 4) - (2 + 4));
  KvDbObjectId id;
  {
    auto solid = KvDb3dSolid::createInstance();
    kvdbSetModelerData(*solid, sab);
    id = add(solid.get());
  }
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1024);
  EXPECT_EQ(codeOf([&] { readBackInto(id, bytes, KvDb::kDwgAC1024); }),
            eDwgObjectImproperlyRead);
}

TEST_F(ModelerEntities, AnEntityWithoutDataIsNeverWrittenToAFile) {
  const KvDbObjectId id = add(KvDbRegion::createInstance().get());
  EXPECT_EQ(codeOf([&] { writeDwg(id, KvDb::kDwgAC1015); }), eEmptyAcisFile);
  EXPECT_EQ(codeOf([&] { writeDwg(id, KvDb::kDwgAC1032); }), eEmptyAcisFile);
  EXPECT_EQ(codeOf([&] { writeDxf(id, KvDb::kDwgAC1015); }), eEmptyAcisFile);
}

TEST_F(ModelerEntities, DxfCarriesSatTextAsCodedGroupsUpTo2010AndOnlyTheGuidFrom2013) {
  const Bytes sat = kvSampleSat(700);
  KvDbObjectId id;
  {
    auto region = KvDbRegion::createInstance();
    kvdbSetModelerData(*region, sat);
    id = add(region.get());
  }
  std::string text;
  ASSERT_EQ(codeOf([&] { text = writeDxf(id, KvDb::kDwgAC1015); }), eOk);
  const Groups groups = dxfGroups(text, 100, "AcDbModelerGeometry");
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{70, "1"}));
  // The first line "700 0 1 0" coded: digits and spaces.
  std::string first;
  for (char c : std::string("700 0 1 0"))
    first.push_back(char(kvdbSatEncodeByte(uint8_t(c))));
  EXPECT_EQ(groups[2], (std::pair<int, std::string>{1, first}));
  // The record line of over 255 characters: a full group 1, the rest in a group 3.
  size_t pieces = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].first != 3) continue;
    ++pieces;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(groups[i - 1].first, 1);
    // ASCII DXF writes a caret as "^ ".
    std::string full = groups[i - 1].second;
    for (size_t at = full.find("^ "); at != std::string::npos; at = full.find("^ ", at + 1))
      full.erase(at + 1, 1);
    EXPECT_EQ(full.size(), 255u);
  }
  EXPECT_EQ(pieces, 1u);

  ASSERT_EQ(codeOf([&] { text = writeDxf(id, KvDb::kDwgAC1032); }), eOk);
  const Groups modern = dxfGroups(text, 100, "AcDbModelerGeometry");
  ASSERT_GE(modern.size(), 3u);
  EXPECT_EQ(modern[1].first, 290);
  EXPECT_EQ(modern[2].first, 2);
  EXPECT_EQ(modern[2].second.size(), 38u);
  for (const auto& g : modern)
    EXPECT_TRUE(g.first != 1 && g.first != 3) << g.first;
  EXPECT_TRUE(kvdsRecordIndexOf(database.get()).contains(KvDsRecordIndex::kSolidSchema,
                                                         id.handleValue()));
}

// An entity marked as carrying its data embedded writes them as SAT text in a DXF file of the
// 2013 format too, ahead of its GUID groups, and hands nothing to the data storage.
TEST_F(ModelerEntities, EmbeddedDataStayInTheDxfRecordFrom2013) {
  KvDbObjectId id;
  {
    auto region = KvDbRegion::createInstance();
    kvdbSetModelerData(*region, kvSampleSat(700));
    KvDbEmbeddedASMEntPropsPE::query(region.get())->setEmbedded(region.get(), true);
    id = add(region.get());
  }
  std::string text;
  ASSERT_EQ(codeOf([&] { text = writeDxf(id, KvDb::kDwgAC1032); }), eOk);
  const Groups groups = dxfGroups(text, 100, "AcDbModelerGeometry");
  ASSERT_GE(groups.size(), 5u);
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{70, "1"}));
  EXPECT_EQ(groups[2].first, 1);
  EXPECT_EQ(groups[groups.size() - 2].first, 290);
  EXPECT_EQ(groups.back().first, 2);
  EXPECT_FALSE(
      kvdsRecordIndexOf(database.get()).contains(KvDsRecordIndex::kSolidSchema, id.handleValue()));
}

TEST_F(ModelerEntities, Release12LeavesEachOutCountedByClass) {
  host.warnings.clear();
  for (const KvSmartPtr<KvDbEntity>& e :
       {KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get()),
        KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance().get()),
        KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get())}) {
    kvdbSetModelerData(*e, kvSampleSat(400));
    const KvDbObjectId id = add(e.get());
    EXPECT_TRUE(dxfGroups(writeDxf(id, KvDb::kDwgAC1009)).empty());
    // Counted by class for the save's report, which names each kind once.
    ASSERT_EQ(leftOutByLastWrite.size(), 1u);
    EXPECT_EQ(leftOutByLastWrite[0],
              std::string(e->dynamicClass()->dxfClassName().toAnsi()) +
                  " (a solid model cannot be turned into older entities without a modeller) 1");
  }
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(ModelerEntities, TransformationWithoutAModellerNeverClaimsAMove) {
  auto solid = KvDb3dSolid::createInstance();
  const KvGeMatrix3d move = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 3));
  EXPECT_EQ(solid->transformBy(move), eOk) << "no data: nothing to move";
  kvdbSetModelerData(*solid, kvSampleSat(400));
  EXPECT_EQ(solid->transformBy(move), eNotImplementedYet);
  EXPECT_EQ(solid->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(1, 2, 1))),
            eCannotScaleNonUniformly);
  EXPECT_EQ(solid->transformBy(KvGeMatrix3d::scaleMatrix(KvGeScale3d(0, 1, 1))),
            eGeneralModelingFailure);
  // Two axes along one line flatten the body as a zero axis does.
  KvGeMatrix3d flattening;
  flattening.entry[0][1] = 1;
  flattening.entry[1][1] = 0;
  EXPECT_EQ(solid->transformBy(flattening), eGeneralModelingFailure);
  EXPECT_EQ(kvdbModelerDataOf(*solid), kvSampleSat(400));
}

// Records the error lines of an audit, one text of the four fields each.
class ModelerAuditLines : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    lines.push_back(std::string(name.toAnsi()) + "|" + value.toAnsi() + "|" + validation.toAnsi() +
                    "|" + defaultValue.toAnsi());
  }
  std::vector<std::string> lines;
};

// Without a modeller module the data are judged by what the placeholder writes in their own
// form: any data are kept, SAB ones too (they cannot become SAT here); only an entity without
// data is reported and, when fixing, erased.
TEST_F(ModelerEntities, AuditErasesOnlyEntitiesWithoutData) {
  const std::string emptyLine =
      "AcDbBody|Modeling operation error:\nData stream is empty|Invalid|Removed";
  enum Kind { kNone, kOnDemandSab, kOnDemandSat, kPlaceholderSab, kTooShort };
  const struct Case {
    const char* name;
    Kind kind;
    bool kept;
  } cases[] = {{"no modeller", kNone, false},
               {"on-demand SAB", kOnDemandSab, true},
               {"on-demand SAT", kOnDemandSat, true},
               {"placeholder SAB", kPlaceholderSab, true},
               {"14 bytes", kTooShort, false}};
  for (bool fixing : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fixing ? ", fixing" : ""));
      auto body = KvDbBody::createInstance();
      const Bytes sat = kvSampleSat(700);
      if (c.kind == kOnDemandSab) kvdbSetModelerData(*body, kvSampleSab(21500));
      if (c.kind == kOnDemandSat) kvdbSetModelerData(*body, sat);
      if (c.kind == kTooShort) kvdbSetModelerData(*body, Bytes(sat.begin(), sat.begin() + 14));
      if (c.kind == kPlaceholderSab) {
        KvModelerGeometryPtr kept(dynamic_cast<KvModelerGeometry*>(
            KvDummyModelerGeometry::staticClass()->newInstance().get()));
        ASSERT_NE(kept.get(), nullptr);
        const Bytes sab = kvSampleSab(21800);
        ASSERT_EQ(kept->readAcis(sab.data(), sab.size(), nullptr, 1), eOk);
        KvDbModelerGeometryImpl::of(body.get())->attachModeler(kept);
      }
      const KvDbObjectId id = add(body.get());
      ModelerAuditLines info;
      info.setFixErrors(fixing);
      id.openOrThrow(KvDb::openForWriting)->auditObject(info);
      EXPECT_EQ(info.lines,
                c.kept ? std::vector<std::string>() : std::vector<std::string>{emptyLine});
      EXPECT_EQ(info.numErrors(), c.kept ? 0 : 1);
      EXPECT_EQ(info.numFixes(), !c.kept && fixing ? 1 : 0);
      EXPECT_EQ(id.objectErased(), !c.kept && fixing);
    }
}

// A body whose faces 1 to 3 name the handles given (0: no material), the walk ending at face 4;
// records the faces whose materials are removed.
class AuditedFaces : public KvModelerGeometry {
 public:
  std::vector<uint64_t> handles;
  std::vector<int32_t> removed;
  const ACIS::ENTITY* firstBody() const override {
    return reinterpret_cast<const ACIS::ENTITY*>(this);
  }
  int32_t hasMaterials() const override { return 1; }
  KvResult getSubentityMaterial(const KvDbSubentId& id, uint64_t& handle) const override {
    if (id.type != 1 || id.index < 1 || size_t(id.index) > handles.size()) return eOutOfRange;
    if (handles[size_t(id.index) - 1] == 0) return eKeyNotFound;
    handle = handles[size_t(id.index) - 1];
    return eOk;
  }
  void removeMaterials(const std::vector<KvDbSubentId>* ids) override {
    if (ids)
      for (const KvDbSubentId& id : *ids)
        removed.push_back(int32_t(id.index));
  }
};

// The materials of faces and of the material map are checked against the drawing: a face naming
// no material loses it, a map record whose material is gone is dropped (reported as set to
// ByLayer), and a material outside the material dictionary is found but not counted.
TEST_F(ModelerEntities, AuditChecksTheMaterialsOfFacesAndOfTheMaterialMap) {
  const bool ownsMaterialClass = !KvDbMaterial::staticClass();
  if (ownsMaterialClass) KvDbMaterial::registerClass();
  const KvDbObjectId unlisted = database->addObject(KvDbMaterial::createInstance().get());
  const KvDbObjectId gone = database->addObject(KvDbMaterial::createInstance().get());
  const KvDbObjectId gone2 = database->addObject(KvDbMaterial::createInstance().get());
  for (const KvDbObjectId& id : {gone, gone2})
    ASSERT_EQ(id.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  const KvDbObjectId lineId = add(KvDbLine::createInstance().get());
  const uint64_t nowhere = 0xABCDEF;
  const auto h = [](const KvDbObjectId& id) { return uint64_t(id.handleValue().value()); };
  const auto faceLine = [](uint64_t handle) {
    return "AcDbBody|Material Id " + std::string(kvdbHandleInParentheses(KvDbHandle(handle)).toAnsi()) +
           "|Invalid|Removed";
  };
  const auto mapLine = [](const KvDbObjectId& id) {
    return "AcDbBody|Material Id " + std::string(id.handleText().toAnsi()) +
           "|Invalid|Set to ByLayer";
  };
  using Map = std::vector<KvDbModelerGeometryImpl::MaterialEntry>;
  const struct Case {
    const char* name;
    std::vector<uint64_t> faces;
    Map map;
    std::vector<std::string> lines;
    // Reported in addition when not fixing: a record that fixing drops with its face stays.
    std::vector<std::string> alsoWithoutFixing;
    int32_t errors;
    std::vector<int32_t> removedFaces;
    size_t mapLeft;
  } cases[] = {
      {"face names nothing", {0, nowhere, h(lineId)}, {},
       {faceLine(nowhere), faceLine(h(lineId))}, {}, 2, {2, 3}, 0},
      {"face names a mapped record of a gone material", {0x77}, {{0x77, 0, gone}},
       {faceLine(0x77)}, {mapLine(gone)}, 1, {1}, 0},
      {"two gone map records", {}, {{1, 0, gone}, {2, 0, unlisted}, {3, 0, gone2}},
       {mapLine(gone), mapLine(gone2)}, {}, 2, {}, 1},
      // The test drawing has no material dictionary: every material stands outside it.
      {"material outside the dictionary", {h(unlisted), 0}, {{9, 0, unlisted}}, {}, {}, 0, {}, 1},
  };
  for (bool fixing : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fixing ? ", fixing" : ""));
      auto body = KvDbBody::createInstance();
      const KvSmartPtr<AuditedFaces> faces(new KvRxObjectImpl<AuditedFaces>(), kvAdopt);
      faces->handles = c.faces;
      KvDbModelerGeometryImpl& impl = *KvDbModelerGeometryImpl::of(body.get());
      impl.attachModeler(KvModelerGeometryPtr(faces.get()));
      impl.materialMap_ = c.map;
      const KvDbObjectId id = add(body.get());
      ModelerAuditLines info;
      info.setFixErrors(fixing);
      id.openOrThrow(KvDb::openForWriting)->auditObject(info);
      std::vector<std::string> lines = c.lines;
      if (!fixing) lines.insert(lines.end(), c.alsoWithoutFixing.begin(), c.alsoWithoutFixing.end());
      EXPECT_EQ(info.lines, lines);
      EXPECT_EQ(info.numErrors(), int32_t(lines.size()));
      EXPECT_EQ(info.numFixes(), fixing ? c.errors : 0);
      EXPECT_EQ(faces->removed, fixing ? c.removedFaces : std::vector<int32_t>());
      EXPECT_EQ(impl.materialMap_.size(), fixing ? c.mapLeft : c.map.size());
      EXPECT_FALSE(id.objectErased());
      impl.attachModeler(nullptr);
    }
  if (ownsMaterialClass) KvDbMaterial::unregisterClass();
}

// A data-storage stream as 2013-and-later files hold it: the stream header, _data_ with one
// inline and one blob record, a blob01 page, datidx, schidx (with the names of two schemas) and
// segidx last.
Bytes dataStorageStream(const Bytes& inlineData, const Bytes& blobData, uint64_t inlineHandle,
                        uint64_t blobHandle) {
  Bytes s(128, 0);
  auto u32 = [&s](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s.push_back(uint8_t(v >> (8 * i)));
  };
  auto u64 = [&](uint64_t v) {
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
  };
  auto put32 = [&s](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::vector<std::pair<uint64_t, uint32_t>> segments = {{0, 0}, {0, 0}};
  size_t start = 0;
  auto open = [&](const char* name) {
    start = s.size();
    s.push_back(0xAC);
    s.push_back(0xD5);
    s.insert(s.end(), name, name + 6);
    for (int i = 0; i < 8; ++i)
      u32(0);
    s.insert(s.end(), 8, 0x55);
    put32(start + 8, uint32_t(segments.size()));
  };
  auto close = [&] {
    while ((s.size() - start) % 64 != 0)
      s.push_back('p');
    put32(start + 16, uint32_t(s.size() - start));
    segments.push_back({start, uint32_t(s.size() - start)});
    return uint32_t(segments.size() - 1);
  };
  // blob01: one page.
  open("blob01");
  u64(blobData.size());
  u64(0);
  u32(0);
  u32(1);
  u64(blobData.size());
  s.insert(s.end(), blobData.begin(), blobData.end());
  const uint32_t blobSegment = close();
  // _data_: two entries (area of 48 bytes), then the records.
  open("_data_");
  const size_t body = s.size();
  s.insert(s.end(), 48, 'b');
  put32(start + 36, uint32_t((s.size() - start) / 16));
  const size_t area = s.size();
  u32(uint32_t(inlineData.size()));
  s.insert(s.end(), inlineData.begin(), inlineData.end());
  const size_t blobAt = s.size();
  u32(0xBB106BB1);
  u64(blobData.size());
  u32(1);
  u32(40);
  u32(uint32_t(blobData.size()));
  u32(uint32_t(blobData.size()));
  u32(0);
  u32(0);
  u32(blobSegment);
  u32(uint32_t(blobData.size()));
  Bytes entries;
  std::swap(entries, s);
  for (const auto& [handle, offset] :
       {std::pair<uint64_t, uint32_t>{inlineHandle, 0}, {blobHandle, uint32_t(blobAt - area)}}) {
    u32(20);
    u32(1);
    u64(handle);
    u32(offset);
  }
  std::swap(entries, s);
  std::copy(entries.begin(), entries.end(), s.begin() + ptrdiff_t(body));
  const uint32_t dataSegment = close();
  open("datidx");
  u32(2);
  u32(0);
  for (uint32_t offset : {0u, 20u}) {
    u32(dataSegment);
    u32(offset);
    u32(1);
  }
  const uint32_t datIdx = close();
  open("schidx");
  u32(2);
  u32(0);
  for (uint32_t i = 0; i < 2; ++i) {
    u32(i);
    u32(0);
    u32(0);
  }
  u64(0xAF10C);
  u32(0);
  u32(0);
  while ((s.size() - start) % 16 != 0)
    s.push_back('s');
  put32(start + 32, uint32_t((s.size() - start) / 16));
  u32(2);
  for (const char* name : {"AcDb_Thumbnail_Schema", "AcDb3DSolid_ASM_Data"})
    s.insert(s.end(), name, name + std::strlen(name) + 1);
  const uint32_t schIdx = close();
  const uint32_t count = uint32_t(segments.size());
  open("segidx");
  put32(start + 8, 1);
  const size_t segIdxStart = start;
  for (uint32_t i = 0; i < count; ++i) {
    u64(segments[i].first);
    u32(segments[i].second);
  }
  close();
  put32(24, uint32_t(segIdxStart));
  put32(32, count);
  put32(36, schIdx);
  put32(40, datIdx);
  return s;
}

KvSmartPtr<KvMemoryStream> streamOf(const Bytes& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}

TEST_F(ModelerEntities, DataStorageStreamHandsInlineAndBlobRecordsToTheIndexBySchema) {
  const Bytes small = kvSampleSab(21800, 1), large = kvSampleSab(22300, 2);
  const Bytes stream = dataStorageStream(small, large, 0x2F, 0x1234567890ULL);
  KvDsRecordIndex index;
  ASSERT_EQ(codeOf([&] { kvdsReadDataStorage(*streamOf(stream), index); }), eOk);
  EXPECT_EQ(index.take(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x2F)), small);
  EXPECT_EQ(index.take(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x1234567890ULL)), large);
  EXPECT_TRUE(index.records(KvDsRecordIndex::kThumbnailSchema).empty());
}

TEST_F(ModelerEntities, ACutOrDamagedDataStorageStreamFailsWithAReadError) {
  const Bytes whole = dataStorageStream(kvSampleSab(21800, 1), kvSampleSab(22300, 2), 1, 2);
  int failed = 0;
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    KvDsRecordIndex index;
    const Bytes part(whole.begin(), whole.begin() + ptrdiff_t(cut));
    const KvResult code = codeOf([&] { kvdsReadDataStorage(*streamOf(part), index); });
    EXPECT_TRUE(code == eOk || code == eDwgObjectImproperlyRead || code == eInvalidIndex)
        << cut << ": " << int(code);
    if (code != eOk) ++failed;
  }
  EXPECT_GT(failed, int(whole.size() / 14)) << "most cuts lose a part the reader needs";
  // Every word of the stream header and the segment headers set to a huge value.
  for (size_t at = 0; at + 4 <= whole.size(); at += 4) {
    Bytes damaged = whole;
    std::memset(damaged.data() + at, 0xFF, 4);
    KvDsRecordIndex index;
    const KvResult code = codeOf([&] { kvdsReadDataStorage(*streamOf(damaged), index); });
    EXPECT_TRUE(code == eOk || code == eDwgObjectImproperlyRead || code == eInvalidIndex)
        << at << ": " << int(code);
  }
}

}  // namespace

}  // namespace kvdbmodelergeometrytest
