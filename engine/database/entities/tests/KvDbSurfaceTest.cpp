// The SURFACE entity: its solid-model data and isoline counts through DWG records of every
// version that keeps them in the record and through DXF records as the loader reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvArray.h"
#include "KvDbEmbeddedAsmPE.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbExtensionRecords.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbObjectImpl.h"
#include "KvDbRegion.h"
#include "KvDbSurface.h"
#include "KvDbSurfaceImpl.h"
#include "KvDbObjectId.h"
#include "KvDbXrecord.h"
#include "KvDwgFileStream.h"
#include "KvGeVector3d.h"
#include "KvResBuf.h"

namespace kvdbsurfacetest {

namespace {

using Bytes = std::vector<uint8_t>;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class Surfaces : public KvDbEntitiesTest {
 protected:
  KvDbObjectId addSurface(const Bytes& data, uint16_t u, uint16_t v) {
    const KvSmartPtr<KvDbSurface> surface = KvDbSurface::createInstance();
    kvdbSetModelerData(*surface, data);
    surface->putUIsolines(u);
    surface->putVIsolines(v);
    return add(surface.get());
  }
};

}  // namespace

TEST_F(Surfaces, ANewSurfaceHasSixAndSixIsolinesAndTakesAnyCount) {
  const KvSmartPtr<KvDbSurface> surface = KvDbSurface::createInstance();
  EXPECT_EQ(surface->dynamicClass(), KvDbSurface::staticClass());
  EXPECT_EQ(surface->fetchUIsolines(), 6);
  EXPECT_EQ(surface->fetchVIsolines(), 6);
  for (const uint16_t count : {uint16_t(0), uint16_t(4), uint16_t(65535)}) {
    surface->putUIsolines(count);
    surface->putVIsolines(uint16_t(count / 2));
    EXPECT_EQ(surface->fetchUIsolines(), count);
    EXPECT_EQ(surface->fetchVIsolines(), count / 2);
  }
  // Made through its class as a loader makes it, and a modeller entity for the embedded mark.
  const KvRxObjectPtr made = KvDbSurface::staticClass()->newInstance();
  const KvSmartPtr<KvDbSurface> byClass = KvDbSurface::cast(made.get());
  ASSERT_TRUE(byClass);
  EXPECT_EQ(byClass->fetchUIsolines(), 6);
  const KvSmartPtr<KvDbEmbeddedASMEntPropsPE> pe = KvDbEmbeddedASMEntPropsPE::query(byClass.get());
  ASSERT_TRUE(pe);
  pe->setEmbedded(byClass.get(), true);
  EXPECT_TRUE(pe->isEmbedded(byClass.get()));
}

TEST_F(Surfaces, DwgRecordsCarryTheDataAndBothCounts) {
  const Bytes sab = kvSampleSab(21500, 3);
  const struct {
    KvDb::DwgVersion version;
    uint16_t u, v;
  } cases[] = {{KvDb::kDwgAC1018, 0, 9}, {KvDb::kDwgAC1021, 7, 1}, {KvDb::kDwgAC1024, 40000, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = addSurface(sab, c.u, c.v);
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    const KvDbObjectId back = readDwg(KvDbSurface::staticClass(), bytes, c.version);
    const KvSmartPtr<KvDbSurface> surface = KvDbSurface::cast(back.openOrThrow().get());
    EXPECT_EQ(surface->fetchUIsolines(), c.u);
    EXPECT_EQ(surface->fetchVIsolines(), c.v);
    EXPECT_EQ(kvdbModelerDataOf(*surface), sab);
    // Written again, the record is the same bytes.
    EXPECT_EQ(writeDwg(back, c.version), bytes);
  }
}

TEST_F(Surfaces, DxfRecordsReadBackThroughTheLoaderAndToleratePassedOverGroups) {
  const Bytes sat = kvSampleSat(700);
  const KvDbObjectId id = addSurface(sat, 3, 11);
  const std::string text = writeDxf(id, KvDb::kDwgAC1015);
  const Groups groups = dxfGroups(text, 100, "AcDbSurface");
  ASSERT_EQ(groups.size(), 3u) << text;
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{71, "3"}));
  EXPECT_EQ(groups[2], (std::pair<int, std::string>{72, "11"}));

  const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  const struct {
    const char* what;
    std::string text;
    uint16_t u, v;
  } cases[] = {
      {"as written", text, 3, 11},
      {"another group between",
       replaced(text, nl + " 72" + nl, nl + " 73" + nl + "5" + nl + " 72" + nl), 3, 11},
      {"without the subclass", replaced(text, "AcDbSurface", "AcDbSurfaceX"), 6, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbDatabase> other = newDatabase();
    const KvSmartPtr<KvDbObject> object = loadDxf(other.get(), c.text, KvDb::kDwgAC1015);
    const KvSmartPtr<KvDbSurface> surface = KvDbSurface::query(object.get());
    ASSERT_TRUE(surface) << "a SURFACE record is read by the surface class";
    EXPECT_EQ(surface->fetchUIsolines(), c.u);
    EXPECT_EQ(surface->fetchVIsolines(), c.v);
    EXPECT_EQ(kvdbModelerDataOf(*surface), sat);
  }
  // Release 12 cannot hold it: nothing is written.
  EXPECT_TRUE(dxfGroups(writeDxf(id, KvDb::kDwgAC1009)).empty());
}

// A plane surface files exactly as a surface under its own record name, is made from a region's
// data and explodes into a region with them.
TEST_F(Surfaces, APlaneSurfaceIsASurfaceRecordUnderItsOwnNameAndExplodesIntoARegion) {
  const Bytes sat = kvSampleSat(700, 8);
  const KvSmartPtr<KvDbRegion> region = KvDbRegion::createInstance();
  KvSmartPtr<KvDbPlaneSurface> plane = KvDbPlaneSurface::createInstance();
  EXPECT_EQ(plane->dynamicClass(), KvDbPlaneSurface::staticClass());
  EXPECT_TRUE(plane->isKindOf(KvDbSurface::staticClass()));
  EXPECT_EQ(plane->createFromRegion(region.get()), eEmptyAcisFile);
  EXPECT_TRUE(kvdbModelerDataOf(*plane).empty()) << "a region without data changes nothing";
  KvArray<KvDbObjectPtr> none;
  EXPECT_EQ(plane->explodeEntity(none), eEmptyAcisFile) << "nothing to explode";
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(plane->createFromRegion(nullptr), eNullObjectPointer);
  kvdbSetModelerData(*region, sat);
  ASSERT_EQ(plane->createFromRegion(region.get()), eOk);
  EXPECT_EQ(kvdbModelerDataOf(*plane), sat);
  EXPECT_FALSE(plane->querySurfaceFlag());
  plane->putUIsolines(5);

  KvArray<KvDbObjectPtr> pieces;
  const KvSmartPtr<KvDbRegion> before = KvDbRegion::createInstance();
  pieces.pushBack(KvDbObjectPtr(before.get()));
  ASSERT_EQ(plane->explodeEntity(pieces), eOk);
  ASSERT_EQ(pieces.length(), 2) << "one region more";
  EXPECT_EQ(pieces[0].get(), before.get());
  const KvSmartPtr<KvDbRegion> piece = KvDbRegion::cast(pieces[1].get());
  ASSERT_TRUE(piece);
  EXPECT_EQ(kvdbModelerDataOf(*piece), sat);
  EXPECT_EQ(kvdbModelerDataOf(*plane), sat) << "the surface stays as it was";

  const KvDbObjectId id = add(plane.get());
  plane = nullptr;  // closes it, as writers need
  const std::string text = writeDxf(id, KvDb::kDwgAC1015);
  EXPECT_NE(text.find("PLANESURFACE"), std::string::npos);
  EXPECT_EQ(text.find("AcDbPlaneSurface"), std::string::npos) << "no subclass of its own";
  const Groups groups = dxfGroups(text, 100, "AcDbSurface");
  ASSERT_EQ(groups.size(), 3u) << text;
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{71, "5"}));
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvSmartPtr<KvDbPlaneSurface> back =
      KvDbPlaneSurface::query(loadDxf(other.get(), text, KvDb::kDwgAC1015).get());
  ASSERT_TRUE(back) << "a PLANESURFACE record is read by the plane surface class";
  EXPECT_EQ(back->fetchUIsolines(), 5);
  EXPECT_EQ(kvdbModelerDataOf(*back), sat);
  const KvArray<uint8_t> record = writeDwg(id, KvDb::kDwgAC1024);
  const KvDbObjectId dwgBack = readDwg(KvDbPlaneSurface::staticClass(), record, KvDb::kDwgAC1024);
  EXPECT_EQ(writeDwg(dwgBack, KvDb::kDwgAC1024), record);
}

// The NURBS surface's own values are held from the 2013 format on; older records carry the
// surface alone and read back with the values zero.
TEST_F(Surfaces, NurbsSurfaceRecordsHoldTheirValuesFromTheVersionThatHasThem) {
  const Bytes sat = kvSampleSat(700, 5);
  KvSmartPtr<KvDbNurbSurface> nurbs = KvDbNurbSurface::createInstance();
  EXPECT_TRUE(nurbs->isKindOf(KvDbSurface::staticClass()));
  EXPECT_TRUE(nurbs->fetchNurbFields() == KvDbNurbSurfaceFields()) << "zero when made";
  KvDbNurbSurfaceFields fields;
  fields.valueA = -7;
  fields.flagA = true;
  fields.vectors[0] = KvGeVector3d(1, 2, 3);
  fields.vectors[1] = KvGeVector3d(-0.5, 0, 1e-9);
  fields.vectors[2] = KvGeVector3d(0, 0, 1);
  fields.vectors[3] = KvGeVector3d(4.25, -8, 16);
  nurbs->putNurbFields(fields);
  kvdbSetModelerData(*nurbs, sat);
  nurbs->putUIsolines(3);
  nurbs->putVIsolines(9);
  const KvDbObjectId id = add(nurbs.get());
  nurbs = nullptr;  // closes it
  const struct {
    KvDb::DwgVersion version;
    bool holdsFields;
  } cases[] = {{KvDb::kDwgAC1024, false}, {KvDb::kDwgAC1027, true}, {KvDb::kDwgAC1032, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const std::string text = writeDxf(id, c.version);
    const Groups groups = dxfGroups(text, 100, "AcDbNurbSurface");
    ASSERT_FALSE(groups.empty()) << text;
    EXPECT_EQ(groups.size(), c.holdsFields ? 15u : 1u) << "170, 290 and four vectors of three";
    const KvSmartPtr<KvDbDatabase> other = newDatabase();
    const KvSmartPtr<KvDbNurbSurface> fromDxf =
        KvDbNurbSurface::query(loadDxf(other.get(), text, c.version).get());
    ASSERT_TRUE(fromDxf) << "a NURBSURFACE record is read by the NURBS surface class";
    EXPECT_TRUE(fromDxf->fetchNurbFields() ==
                (c.holdsFields ? fields : KvDbNurbSurfaceFields()));
    EXPECT_EQ(fromDxf->fetchUIsolines(), 3);
    // Records of the 2013 format and later take the data from the drawing's data storage,
    // which only a whole save fills: the app's file tests show those.
    if (c.holdsFields) continue;
    EXPECT_EQ(kvdbModelerDataOf(*fromDxf), sat);
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    const KvDbObjectId back = readDwg(KvDbNurbSurface::staticClass(), bytes, c.version);
    const KvSmartPtr<KvDbNurbSurface> read = KvDbNurbSurface::query(back.openOrThrow().get());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->fetchNurbFields() == KvDbNurbSurfaceFields());
    EXPECT_EQ(kvdbModelerDataOf(*read), sat);
    EXPECT_EQ(read->fetchUIsolines(), 3);
    EXPECT_EQ(read->fetchVIsolines(), 9);
    EXPECT_EQ(writeDwg(back, c.version), bytes);
  }
}

// From the 2013 format the DWG record holds the NURBS surface's values after the surface's
// fields: the 16-bit value, the flag and the four vectors in their order.
TEST_F(Surfaces, NurbsSurfaceDwgRecordsHoldTheirValuesInOrder) {
  KvSmartPtr<KvDbNurbSurface> nurbs = KvDbNurbSurface::createInstance();
  KvDbNurbSurfaceFields fields;
  fields.valueA = -300;
  fields.flagA = true;
  for (int i = 0; i < 4; ++i)
    fields.vectors[i] = KvGeVector3d(i + 1, -0.5 * i, 8 - i);
  nurbs->putNurbFields(fields);
  kvdbSetModelerData(*nurbs, kvSampleSat(700, 5));
  nurbs->putUIsolines(3);
  nurbs->putVIsolines(9);
  const KvDbObjectId id = add(nurbs.get());
  nurbs = nullptr;  // closes it
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    KvStaticRxObject<KvDwgFileStream> in;
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    skipCommonFields(in, id, bytes, version, controller.get());
    const KvDbObjectId scratch = add(KvDbSurface::createInstance().get());
    {
      const KvSmartPtr<KvDbSurface> surface =
          KvDbSurface::cast(scratch.openOrThrow(KvDb::openForWriting).get());
      KvDbSurfaceImpl::of(surface.get())->readDwgModelerData(in, *surface);
    }
    EXPECT_EQ(in.readInt16(), 3);
    EXPECT_EQ(in.readInt16(), 9);
    EXPECT_EQ(in.readInt16(), -300);
    EXPECT_TRUE(in.readBool());
    for (int i = 0; i < 4; ++i) {
      const KvGeVector3d v = in.readVector3d();
      EXPECT_TRUE(v.x == fields.vectors[i].x && v.y == fields.vectors[i].y &&
                  v.z == fields.vectors[i].z)
          << i;
    }
  }
}

// An older file keeps a NURBS surface as a SURFACE with a round-trip xrecord; the load makes it a
// NURBS surface again, the same object of the drawing with the record's bytes, markers and
// checksum text, when the record names the NURBS data and decomposition type 1; any other record
// leaves the SURFACE as it is. The record stays either way.
TEST_F(Surfaces, ASurfaceThatStoodForANurbsSurfaceBecomesOneAfterLoading) {
  const Bytes sat = kvSampleSat(700, 5);
  const KvBinaryData kept = [] {
    KvBinaryData b;
    for (uint8_t v : {uint8_t(1), uint8_t(2), uint8_t(250), uint8_t(0)}) b.append(v);
    return b;
  }();
  const KvBinaryData more = [] {
    KvBinaryData b;
    b.append(uint8_t(7));
    return b;
  }();
  enum Item { kHead, kOtherHead, kCount, kBytes, kMoreBytes, kTypeMarker, kType1, kType2,
              kChecksumMarker, kChecksum, kOther };
  const struct Case {
    const char* what;
    std::vector<Item> items;
    bool restored, checksumMarker;
  } cases[] = {
      {"type 1 with checksum",
       {kHead, kCount, kBytes, kMoreBytes, kTypeMarker, kType1, kChecksumMarker, kChecksum}, true,
       true},
      {"type 1, other groups between", {kHead, kOther, kCount, kBytes, kOther, kTypeMarker,
                                        kOther, kType1, kMoreBytes}, true, false},
      {"type 2", {kHead, kCount, kBytes, kTypeMarker, kType2}, false, false},
      {"no type marker: the count is no type", {kHead, kType1, kBytes}, false, false},
      {"another first string", {kOtherHead, kCount, kBytes, kTypeMarker, kType1}, false, false},
      {"the name alone", {kHead}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addSurface(sat, 3, 9);
    {
      const KvSmartPtr<KvDbObject> open = id.openOrThrow(KvDb::openForWriting);
      KvResBufPtr head, tail;
      for (const Item item : c.items) {
        KvResBufPtr b;
        switch (item) {
          case kHead: b = KvResBuf::createWithString(102, u"AcadNurbSurfaceData"); break;
          case kOtherHead: b = KvResBuf::createWithString(102, u"AcadNurbSurfaceDatA"); break;
          case kCount: b = KvResBuf::newWithInt32(90, 5); break;
          case kBytes: b = KvResBuf::create(310); b->storeByteArray(kept); break;
          case kMoreBytes: b = KvResBuf::create(310); b->storeByteArray(more); break;
          case kTypeMarker: b = KvResBuf::createWithString(102, u"AcadModlrDecomposedType"); break;
          case kType1: b = KvResBuf::newWithInt32(90, 1); break;
          case kType2: b = KvResBuf::newWithInt32(90, 2); break;
          case kChecksumMarker:
            b = KvResBuf::createWithString(102, u"AcadModlrDecomposedChecksum");
            break;
          case kChecksum: b = KvResBuf::createWithString(1, u"sum 42"); break;
          case kOther: b = KvResBuf::createWithInt16(70, 1); break;
        }
        tail = kvdbAppendItem(head, tail, b);
      }
      const KvSmartPtr<KvDbXrecord> record =
          kvdbExtensionRecord(open.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), true);
      ASSERT_TRUE(record);
      record->storeResBufChain(head.get(), database.get());
      KvDbObjectImpl::of(open.get())->upgradeAfterLoad(open.get(), 0, KvDb::kDwgAC1018);
    }
    const KvSmartPtr<KvDbObject> after = id.openOrThrow();
    const KvSmartPtr<KvDbSurface> surface = KvDbSurface::cast(after.get());
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->dynamicClass(), c.restored ? KvDbNurbSurface::staticClass()
                                                  : KvDbSurface::staticClass());
    EXPECT_EQ(kvdbModelerDataOf(*surface), sat);
    EXPECT_EQ(surface->fetchUIsolines(), 3);
    EXPECT_EQ(surface->fetchVIsolines(), 9);
    EXPECT_TRUE(kvdbExtensionRecord(after.get(), KvString(u"ACAD_XREC_ROUNDTRIP"), false));
    if (!c.restored) continue;
    const KvDbNurbSurfaceRoundTrip trip = KvDbNurbSurface::query(after.get())->fetchRoundTrip();
    EXPECT_TRUE(trip.decompositionMarker);
    EXPECT_EQ(trip.checksumMarker, c.checksumMarker);
    EXPECT_EQ(trip.checksumText, KvString(c.checksumMarker ? u"sum 42" : u""));
    ASSERT_EQ(trip.bytes.length(), 5);
    EXPECT_EQ(trip.bytes[2], 250);
    EXPECT_EQ(trip.bytes[4], 7);
  }
}

// A save for a version that cannot hold a NURBS surface writes a plain SURFACE in its place, the
// same object of the drawing with the same data and isolines, carrying the round-trip record
// that the next load turns back into the NURBS surface; a save for 2013 and later changes
// nothing. A checksum text taken from a loaded record goes out again with its marker.
TEST_F(Surfaces, ANurbsSurfaceTravelsThroughOlderVersionsAsASurfaceWithItsRecord) {
  const Bytes sat = kvSampleSat(700, 6);
  const KvString key(u"ACAD_XREC_ROUNDTRIP");
  const auto itemsOf = [](const KvResBufPtr& chain) {
    std::vector<std::string> items;
    for (KvResBufPtr b = chain; b && items.size() < 16; b = b->nextInChain()) {
      const int code = b->groupCode();
      std::string value = code == 90    ? std::to_string(b->intValue())
                          : code == 310 ? std::to_string(b->byteArrayValue().length()) + " bytes"
                                        : b->stringValue().toAnsi();
      items.push_back(std::to_string(code) + " " + value);
    }
    return items;
  };
  const std::vector<std::string> record = {"102 AcadNurbSurfaceData", "90 0", "310 0 bytes",
                                           "102 AcadModlrDecomposedType", "90 1"};
  const struct {
    KvDb::DwgVersion version;
    bool replaced;
  } cases[] = {{KvDb::kDwgAC1018, true}, {KvDb::kDwgAC1024, true}, {KvDb::kDwgAC1027, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvSmartPtr<KvDbNurbSurface> made = KvDbNurbSurface::createInstance();
    kvdbSetModelerData(*made, sat);
    made->putUIsolines(2);
    made->putVIsolines(11);
    made->putColorIndex(5, false);
    const KvDbObjectId id = add(made.get());
    {
      const KvSmartPtr<KvDbObject> open = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(open.get())->downgradeForSave(open.get(), 0, c.version);
    }
    const KvSmartPtr<KvDbObject> saved = id.openOrThrow();
    EXPECT_EQ(saved->dynamicClass(),
              c.replaced ? KvDbSurface::staticClass() : KvDbNurbSurface::staticClass());
    const KvSmartPtr<KvDbSurface> surface = KvDbSurface::cast(saved.get());
    EXPECT_EQ(kvdbModelerDataOf(*surface), sat);
    EXPECT_EQ(surface->fetchUIsolines(), 2);
    EXPECT_EQ(surface->fetchVIsolines(), 11);
    EXPECT_EQ(surface->fetchColorIndex(), 5) << "the entity's own properties";
    const KvSmartPtr<KvDbXrecord> kept = kvdbExtensionRecord(saved.get(), key, false);
    ASSERT_EQ(bool(kept), c.replaced);
    if (!kept) continue;
    EXPECT_EQ(itemsOf(kept->dataChain(database.get())), record);
    KvDbStub* stub = id.stub();
    ASSERT_TRUE(stub);
    stub->clearFlags(KvDbStubFlags::kConvertedForSave);
    {
      const KvSmartPtr<KvDbObject> open = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(open.get())->upgradeAfterLoad(open.get(), 0, c.version);
    }
    const KvSmartPtr<KvDbObject> loaded = id.openOrThrow();
    ASSERT_EQ(loaded->dynamicClass(), KvDbNurbSurface::staticClass()) << "turned back";
    EXPECT_EQ(kvdbModelerDataOf(*KvDbSurface::cast(loaded.get())), sat);
  }

  // A checksum text that came with a loaded record goes out again.
  const KvDbObjectId id = addSurface(sat, 6, 6);
  {
    const KvSmartPtr<KvDbObject> open = id.openOrThrow(KvDb::openForWriting);
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"AcadNurbSurfaceData"));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"AcadModlrDecomposedType"));
    tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, 1));
    tail = kvdbAppendItem(head, tail,
                          KvResBuf::createWithString(102, u"AcadModlrDecomposedChecksum"));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(1, u"sum 7"));
    kvdbExtensionRecord(open.get(), key, true)->storeResBufChain(head.get(), database.get());
    KvDbObjectImpl::of(open.get())->upgradeAfterLoad(open.get(), 0, KvDb::kDwgAC1024);
  }
  {
    const KvSmartPtr<KvDbObject> open = id.openOrThrow(KvDb::openForWriting);
    ASSERT_EQ(open->dynamicClass(), KvDbNurbSurface::staticClass());
    KvDbObjectImpl::of(open.get())->downgradeForSave(open.get(), 0, KvDb::kDwgAC1024);
  }
  const KvSmartPtr<KvDbObject> saved = id.openOrThrow();
  std::vector<std::string> withChecksum = record;
  withChecksum.push_back("102 AcadModlrDecomposedChecksum");
  withChecksum.push_back("1 sum 7");
  EXPECT_EQ(itemsOf(kvdbExtensionRecord(saved.get(), key, false)->dataChain(database.get())),
            withChecksum);
}

}  // namespace kvdbsurfacetest
