// Filing of solid-model data: the DWG layout of the modeller part (wires, silhouettes, long SAB
// data) in every format family, entities without data (the empty-data error and the host's
// warnings), the DXF SAT text stream, modellers made from bytes and from data-storage records,
// the material map and the silhouette cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DxfOutSatStream.h"
#include "KvBagFiler.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityImpl.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbLine.h"
#include "KvDbMaterial.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbModelerTestData.h"
#include "KvDbRegion.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewport.h"
#include "KvDbViewportImpl.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvDsRecordIndex.h"
#include "KvDummyModelerGeometry.h"
#include "KvFlatFiler.h"
#include "KvGeMatrix3d.h"
#include "KvGuid.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"
#include "wrSilhouetteCache.h"

namespace kvdbmodelergeometryfilingtest {

namespace {

using Bytes = std::vector<uint8_t>;

KvResult resultOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// SAB data longer than the 65535 bytes of a 16-bit size: header, version, filler whose
// consecutive bytes differ by 31 (so it never holds the end marker's tags), end marker.
Bytes largeSab(int version, size_t filler) {
  const std::string header = "ACIS BinaryFile";
  Bytes bytes(header.begin(), header.end());
  for (int i = 0; i < 4; ++i)
    bytes.push_back(uint8_t(uint32_t(version) >> (8 * i)));
  for (size_t i = 0; i < filler; ++i)
    bytes.push_back(uint8_t(i * 31));
  const std::vector<std::string> pieces = {"End", "of", "ACIS", "data"};
  for (size_t i = 0; i < pieces.size(); ++i) {
    bytes.push_back(i == 3 ? 13 : 14);
    bytes.push_back(uint8_t(pieces[i].size()));
    bytes.insert(bytes.end(), pieces[i].begin(), pieces[i].end());
  }
  return bytes;
}

KvDbModelerGeometryImpl& implOf(KvDbObjectId id) {
  const KvSmartPtr<KvDbObject> object = id.openOrThrow();
  return *KvDbModelerGeometryImpl::of(KvDbEntity::cast(object.get()).get());
}

// Points on a parabola, so that any index taken for another shows.
KvDbModelerGeometryImpl::Wire wireOf(size_t points, int32_t subentity) {
  KvDbModelerGeometryImpl::Wire wire;
  wire.kind = 2;
  wire.subentity = subentity;
  wire.color = 3;
  wire.curveIndex = 4;
  for (size_t i = 0; i < points; ++i)
    wire.points.emplace_back(double(i), double(i * i), 0.5);
  return wire;
}

class ModelerFiling : public KvDbEntitiesTest {
 protected:
  void readInto(KvDbObjectId id, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
    // A fresh entity has no data; a change would drop the data-storage record the read finds.
    KvDbModelerGeometryImpl::of(KvDbEntity::cast(object.get()).get())->modeler_ = nullptr;
    object->readFromDwgFiler(in);
  }
  bool warned(const std::string& part) const {
    return std::any_of(host.warnings.begin(), host.warnings.end(),
                       [&](const std::string& w) { return w.find(part) != std::string::npos; });
  }
  KvDbObjectId addRegion(const Bytes& data) {
    auto region = KvDbRegion::createInstance();
    if (!data.empty()) kvdbSetModelerData(*region, data);
    return add(region.get());
  }
};

// One table over the format families: a solid with a 300-point wire (subentity 9), a 3-point
// wire (subentity -5) and one silhouette whose view key needs more than 32 bits.
TEST_F(ModelerFiling, DwgLayoutCarriesWiresSilhouettesAndLongSabThroughEveryFamily) {
  const Bytes sat = kvSampleSat(400);
  const Bytes sab = largeSab(20800, 70000);
  ASSERT_GT(sab.size(), 65535u);
  const int64_t wideKey = (int64_t(1) << 33) + 7;
  struct Row {
    KvDb::DwgVersion version;
    bool satText;
    int64_t keyBack;  // BL below version 28 keeps the low 32 bits only
  };
  const Row rows[] = {{KvDb::kDwgAC1015, true, 7},
                      {KvDb::kDwgAC1018, false, 7},
                      {KvDb::kDwgAC1024, false, wideKey},
                      {KvDb::kDwgAC1027, false, wideKey},
                      {KvDb::kDwgAC1032, false, wideKey}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.version));
    const Bytes& data = row.satText ? sat : sab;
    const KvDbObjectId id = addRegion(data);
    {
      KvDbModelerGeometryImpl& impl = implOf(id);
      impl.wires_ = {wireOf(300, 9), wireOf(3, -5)};
      impl.wires_[1].color = 300;
      impl.isolineCount_ = 4;
      KvDbModelerGeometryImpl::Silhouette s;
      s.viewKey = wideKey;
      s.first = KvGePoint3d(0, 0, 1);
      s.up = KvGeVector3d(0, 1, 0);
      s.wires = std::vector<KvDbModelerGeometryImpl::Wire>{wireOf(2, 0)};
      impl.silhouettes_.append(s);
      // Drawn through a view with a model-to-eye transform: kept for drawing, never filed.
      s.markedForSaving = false;
      s.viewKey = 1;
      impl.silhouettes_.append(s);
    }
    const KvArray<uint8_t> bytes = writeDwg(id, row.version);
    if (!row.satText) {
      const bool storage = row.version >= KvDb::kDwgAC1027;
      EXPECT_EQ(size_t(bytes.length()) > sab.size(), !storage) << "the data in the record";
    }
    readInto(id, bytes, row.version);
    const KvSmartPtr<KvDbEntity> back = KvDbEntity::cast(id.openOrThrow().get());
    EXPECT_EQ(kvdbModelerDataOf(*back), data);
    const KvDbModelerGeometryImpl& impl = implOf(id);
    ASSERT_EQ(impl.wires_.size(), 2u);
    // Step ceil(301 / 255) = 2: indices 0, 2, ..., 298, then the last, 299.
    const std::vector<KvGePoint3d>& thinned = impl.wires_[0].points;
    ASSERT_EQ(thinned.size(), 151u);
    for (size_t i = 0; i < 150; ++i)
      EXPECT_EQ(thinned[i].y, double(4 * i * i)) << i;
    EXPECT_EQ(thinned[150].x, 299.0);
    EXPECT_EQ(impl.wires_[0].subentity, -2);
    EXPECT_EQ(impl.wires_[1].subentity, -5);
    EXPECT_EQ(impl.wires_[1].points.size(), 3u);
    EXPECT_EQ(impl.wires_[1].color, 256) << "a colour index above 256 reads as 256";
    EXPECT_EQ(impl.isolineCount_, 4);
    ASSERT_EQ(impl.silhouettes_.size(), 1u);
    EXPECT_EQ(impl.silhouettes_[0].viewKey, row.keyBack);
    ASSERT_TRUE(impl.silhouettes_[0].wires.has_value());
    EXPECT_EQ(impl.silhouettes_[0].wires->size(), 1u);
    EXPECT_EQ(impl.silhouettes_[0].first.z, 1.0);
  }
}

// Cut inside the wires the record keeps its solid-model data; cut inside the data it fails.
TEST_F(ModelerFiling, ARecordCutAfterTheDataKeepsThemAndDropsTheCaches) {
  const Bytes sat = kvSampleSat(400);
  const KvDbObjectId id = addRegion(sat);
  implOf(id).wires_ = {wireOf(200, 0)};
  const KvArray<uint8_t> whole = writeDwg(id, KvDb::kDwgAC1015);
  // 200 points of three 8-byte doubles lie at the record's end, after the data.
  ASSERT_GT(whole.length(), 2000);
  KvArray<uint8_t> cut;
  for (int32_t i = 0; i < whole.length() - 2000; ++i)
    cut.pushBack(whole[i]);
  host.warnings.clear();
  EXPECT_EQ(resultOf([&] { readInto(id, cut, KvDb::kDwgAC1015); }), eOk);
  EXPECT_EQ(kvdbModelerDataOf(*KvDbEntity::cast(id.openOrThrow().get())), sat);
  EXPECT_TRUE(implOf(id).wires_.empty());
  EXPECT_TRUE(warned(id.handleText().toAnsi()));

  KvArray<uint8_t> early;
  for (int32_t i = 0; i < whole.length() - int32_t(200 * 24) - 200; ++i)
    early.pushBack(whole[i]);
  EXPECT_NE(resultOf([&] { readInto(id, early, KvDb::kDwgAC1015); }), eOk);
}

TEST_F(ModelerFiling, WirePointsAreThinnedToAbout255) {
  const std::pair<size_t, size_t> cases[] = {{0, 0},     {1, 1},     {255, 255},
                                             {256, 129}, {300, 151}, {1000, 251}};
  for (const auto& [points, written] : cases) {
    const KvDbObjectId id = addRegion(kvSampleSat(400));
    implOf(id).wires_ = {wireOf(points, 0)};
    readInto(id, writeDwg(id, KvDb::kDwgAC1015), KvDb::kDwgAC1015);
    const KvDbModelerGeometryImpl& impl = implOf(id);
    const size_t back = impl.wires_.empty() ? 0 : impl.wires_[0].points.size();
    EXPECT_EQ(back, written) << points;
    if (points > 0 && back > 0) EXPECT_EQ(impl.wires_[0].points.back().x, double(points - 1));
  }
}

// The 3D solid's history link is a field of its record from the 2007 format on: in DWG a
// hard-owner reference after the data, in DXF 350 in the "AcDb3dSolid" subclass; older records
// hold neither. A DXF reader takes only 350 from that subclass and passes over any other group.
TEST_F(ModelerFiling, TheSolidsHistoryLinkIsAFieldFromThe2007Format) {
  const Bytes sat = kvSampleSat(700, 3);
  const KvDbObjectId history = add(KvDbLine::createInstance().get());
  const std::string historyHandle(history.handleValue().toHexText().toAnsi());
  KvDbObjectId id;
  {
    const auto solid = KvDb3dSolid::createInstance();
    kvdbSetModelerData(*solid, sat);
    solid->setHistoryId(history);
    solid->putColorIndex(3);
    id = add(solid.get());
  }  // closes it, as writers need
  const struct {
    KvDb::DwgVersion version;
    bool field;
  } cases[] = {{KvDb::kDwgAC1015, false}, {KvDb::kDwgAC1018, false},
               {KvDb::kDwgAC1021, true},  {KvDb::kDwgAC1024, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    const KvDbObjectId back = readDwg(KvDb3dSolid::staticClass(), bytes, c.version);
    const KvSmartPtr<KvDb3dSolid> read = KvDb3dSolid::cast(back.openOrThrow().get());
    EXPECT_EQ(read->historyId(), c.field ? history : KvDbObjectId());
    EXPECT_EQ(kvdbModelerDataOf(*read), sat);

    const std::string text = writeDxf(id, c.version);
    const Groups groups = dxfGroups(text, 100, "AcDb3dSolid");
    ASSERT_EQ(groups.size(), c.field ? 2u : 0u) << text;
    if (!c.field) continue;
    EXPECT_EQ(groups[1], (std::pair<int, std::string>{350, historyHandle}));
    const KvSmartPtr<KvDb3dSolid> fromDxf =
        KvDb3dSolid::cast(loadDxf(newDatabase().get(), text, c.version).get());
    ASSERT_TRUE(fromDxf);
    EXPECT_FALSE(fromDxf->historyId().isNull());
    EXPECT_EQ(fromDxf->fetchColorIndex(), 3);
    // A group of the common entity data in the solid's subclass is passed over.
    const std::string nl = "\r\n";
    std::string stray = text;
    const size_t marker = stray.find("AcDb3dSolid" + nl);
    ASSERT_NE(marker, std::string::npos);
    stray.insert(marker + 11 + nl.size(), " 62" + nl + "     5" + nl);
    const KvSmartPtr<KvDb3dSolid> withStray =
        KvDb3dSolid::cast(loadDxf(newDatabase().get(), stray, c.version).get());
    ASSERT_TRUE(withStray);
    EXPECT_EQ(withStray->fetchColorIndex(), 3);
    EXPECT_FALSE(withStray->historyId().isNull());
    // Without the subclass there is no link.
    std::string none = text;
    none.erase(none.find("100" + nl + "AcDb3dSolid"));
    none += "  0" + nl + "EOF" + nl;
    const KvSmartPtr<KvDb3dSolid> without =
        KvDb3dSolid::cast(loadDxf(newDatabase().get(), none, c.version).get());
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->historyId().isNull());
  }
}

// Without data a file receives the entity only when the host allows it; then the write and the
// read tell the host which entity went without, by its handle.
TEST_F(ModelerFiling, EmptyDataRaiseTheErrorNamingTheEntityUnlessTheHostAllowsThem) {
  const KvDbObjectId id = addRegion(Bytes());
  const std::string handle(id.handleText().toAnsi());
  for (bool dxf : {false, true}) {
    SCOPED_TRACE(dxf);
    host.assignAllowSavingEmptyAcisObjects(false);
    bool named = false;
    try {
      if (dxf)
        writeDxf(id, KvDb::kDwgAC1015);
      else
        writeDwg(id, KvDb::kDwgAC1015);
    } catch (const KvEmptyAcisError& e) {
      EXPECT_EQ(e.resultCode(), eEmptyAcisFile);
      const std::string text = e.description().toAnsi();
      named = text.find("AcDbRegion") != std::string::npos;
    }
    EXPECT_TRUE(named) << "KvEmptyAcisError with the class name";

    host.assignAllowSavingEmptyAcisObjects(true);
    host.warnings.clear();
    if (dxf) {
      const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbModelerGeometry");
      ASSERT_GE(groups.size(), 2u);
      EXPECT_EQ(groups[1], (std::pair<int, std::string>{70, "1"}));
      EXPECT_TRUE(groups.size() == 2 || (groups[2].first != 1 && groups[2].first != 3));
    } else {
      const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1015);
      EXPECT_TRUE(warned(handle)) << "the write names the handle";
      host.warnings.clear();
      readInto(id, bytes, KvDb::kDwgAC1015);
      const std::string expected =
          std::string(host.formatMessageText(eGeneralModelingFailure).toAnsi()) + "\n" + handle;
      EXPECT_TRUE(warned(expected)) << "the read names the handle";
    }
    EXPECT_TRUE(warned(handle));
  }
}

// SAB data that the placeholder cannot give as SAT text go to an older DXF file as the fixed
// body of ACIS 400 when the host accepts empty data, and the host learns it with the handle.
TEST_F(ModelerFiling, UnwritableDataBecomeTheFixedEmptyBodyAndAreReported) {
  const KvDbObjectId id = addRegion(kvSampleSab(21500));
  host.assignAllowSavingEmptyAcisObjects(false);
  EXPECT_EQ(resultOf([&] { writeDxf(id, KvDb::kDwgAC1015); }), eEmptyAcisFile);
  host.assignAllowSavingEmptyAcisObjects(true);
  host.warnings.clear();
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1015), 100, "AcDbModelerGeometry");
  std::string fixed;
  size_t lines = 0;
  for (size_t i = 2; i < groups.size() && groups[i].first == 1; ++i, ++lines) {
    // ASCII DXF writes a caret (the code of A) as "^ ".
    std::string value = groups[i].second;
    for (size_t at = value.find("^ "); at != std::string::npos; at = value.find("^ ", at + 1))
      value.erase(at + 1, 1);
    for (char c : value)
      fixed.push_back(char(kvdbSatDecodeByte(uint8_t(c))));
    fixed.push_back('\n');
  }
  EXPECT_EQ(lines, 5u);
  EXPECT_EQ(fixed, std::string(kvdbEmptyBodySat) + "\n");
  EXPECT_TRUE(warned(id.handleText().toAnsi()));
}

// SAT text data of one ACIS version, written in whatever version is asked; records the asks.
class VersionedSat : public KvModelerGeometry {
 public:
  int32_t own = 0;
  mutable std::vector<int32_t> asked;
  KvResult readAcis(const uint8_t* data, size_t, int32_t* word, int32_t) override {
    if (data) return eNotImplementedYet;
    if (word) *word = kSatText | own;
    return eOk;
  }
  KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t) const override {
    asked.push_back(word);
    const int32_t version = word & kVersionMask;
    const std::vector<uint8_t> sat = kvSampleSat(version ? version : own);
    out.insert(out.end(), sat.begin(), sat.end());
    return eOk;
  }
};

// A DXF file asks for the ACIS version of its own version's table, never above the data's own
// version; from the 2004 format on never below 400.
TEST_F(ModelerFiling, DxfSatTextIsAskedInTheFilesAcisVersion) {
  const struct {
    int dwgVersion;
    int32_t own;
    int32_t asked;
  } rows[] = {{29, 21800, 21500}, {29, 21500, 21500}, {29, 700, 700},
              {29, 300, 400},     {21, 700, 106},     {27, 22300, 21200}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.dwgVersion) + " " + std::to_string(row.own));
    const KvSmartPtr<VersionedSat> m(new KvRxObjectImpl<VersionedSat>(), kvAdopt);
    m->own = row.own;
    const KvDbObjectId id = addRegion(Bytes());
    KvDbModelerGeometryImpl::of(KvDbEntity::cast(id.openOrThrow().get()).get())
        ->attachModeler(KvModelerGeometryPtr(m.get()));
    m->asked.clear();
    writeDxf(id, KvDb::DwgVersion(row.dwgVersion));
    ASSERT_FALSE(m->asked.empty());
    EXPECT_EQ(m->asked.front(), KvModelerGeometry::kSatText | row.asked);
  }
}

// While several threads share the drawing, the DXF writer of the data waits for the lock of the
// entity's modeller that another thread holds.
TEST_F(ModelerFiling, DxfDataAreWrittenUnderTheModellersLockWhileThreadsShareTheDrawing) {
  // Data of the file's own ACIS version go out as they are, with no modeller to load.
  const KvDbObjectId id = addRegion(kvSampleSat(400));
  KvDbModelerGeometryImpl& impl = implOf(id);
  database->setMultiThreadMode(2);
  KvThreadRegistry& threads = kvrxActiveThreads();
  threads.activeCount.fetch_add(1);
  std::atomic<bool> done{false};
  std::string written;
  {
    KvMutexPool* pool = database->databaseImpl()->mutexPool_.get();
    ASSERT_TRUE(pool);
    KvMutexPoolLock held(&impl.modeler_, pool);
    ASSERT_TRUE(held.isLocked());
    std::thread writer([&] {
      try {
        written = writeDxf(id, KvDb::kDwgAC1015);
      } catch (const KvError& e) {
        written = "error " + std::to_string(int(e.resultCode()));
      }
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    held.unlock();
    writer.join();
  }
  threads.activeCount.fetch_sub(1);
  database->setMultiThreadMode(0);
  EXPECT_TRUE(done.load());
  EXPECT_NE(written.find("AcDbModelerGeometry"), std::string::npos) << written.substr(0, 40);
}

// The groups a SAT text stream gives an ASCII DXF file.
TEST_F(ModelerFiling, SatStreamCutsLinesInto255CharacterGroupsAndCodesFileText) {
  auto groupsOf = [&](const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(KvDb::kDwgAC1015, 0);
    const KvSmartPtr<KvDbDxfFiler> filer(KvDbAsciiDxfFilerImpl::createInstance().get());
    filer->setController(writer.get());
    filer->writeString(0, KvString(u"START"));
    {
      KvStaticRxObject<DxfOutSatStream> out;
      out.attachFiler(filer.get());
      out.writeBytes(text.data(), uint32_t(text.size()));
    }
    filer->writeString(0, KvString(u"EOF"));
    Groups groups = dxfGroups(bytesOf(*stream), 0, "START");
    groups.erase(groups.begin());
    return groups;
  };
  struct Case {
    std::string text;
    std::vector<std::pair<int, size_t>> groups;  // code, length
  };
  const Case cases[] = {
      {std::string(255, 'a'), {{1, 255}}},
      {std::string(256, 'a'), {{1, 255}, {3, 1}}},
      {std::string(600, 'a') + "\n", {{1, 255}, {3, 255}, {3, 90}}},
      {"ab\r\ncd\n\nef", {{1, 2}, {1, 2}, {1, 2}}},
      {"\n\n", {}},
  };
  for (const Case& c : cases) {
    const Groups groups = groupsOf(c.text);
    ASSERT_EQ(groups.size(), c.groups.size()) << c.text.substr(0, 12);
    for (size_t i = 0; i < c.groups.size(); ++i) {
      EXPECT_EQ(groups[i].first, c.groups[i].first) << i;
      EXPECT_EQ(groups[i].second.size(), c.groups[i].second) << i;
    }
  }
  // Coded as in files: a b c become 0x3E 0x3D 0x3C, a tab a space.
  const Groups coded = groupsOf("abc\tx");
  ASSERT_EQ(coded.size(), 1u);
  EXPECT_EQ(coded[0].second, "\x3E\x3D\x3C \x27");
}

// Long lines, a line of exactly 255 characters before a long one, and CR LF pairs come back
// from a DXF file as the same SAT text.
TEST_F(ModelerFiling, SatTextRoundTripsThroughTheCheckedDxfWriter) {
  Bytes sat = kvSampleSat(700);
  // A line of exactly one group, then one of three.
  const std::string tail = std::string(255, 'q') + "\n" + std::string(600, 'r') + " $1 #\n";
  const auto marker = std::string("End-of-ACIS-data");
  const auto at = std::search(sat.begin(), sat.end(), marker.begin(), marker.end());
  ASSERT_NE(at, sat.end());
  sat.insert(at, tail.begin(), tail.end());
  const KvDbObjectId id = addRegion(sat);
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    const std::string text = writeDxf(id, KvDb::kDwgAC1015, binary);
    KvSmartPtr<KvDbObject> back = loadDxf(database.get(), text, KvDb::kDwgAC1015, binary);
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(kvdbModelerDataOf(*KvDbEntity::cast(back.get())), sat);
  }
}

// SAT groups as other writers lay them out: pieces of a long line in groups 3 before the group 1
// that ends it, and a group 3 shorter than a piece that is a line of its own only when it ends in
// a space.
TEST_F(ModelerFiling, SatGroupsOfOtherWritersAreJoinedIntoTheirLines) {
  const KvDbObjectId id = addRegion(kvSampleSat(700));
  const std::string nl = "\r\n";
  const std::string written = writeDxf(id, KvDb::kDwgAC1015);
  const std::string subclass = "AcDbModelerGeometry" + nl;
  const size_t from = written.find(subclass);
  ASSERT_NE(from, std::string::npos);
  const size_t to = written.find("  0" + nl, from);
  ASSERT_NE(to, std::string::npos);
  const auto coded = [](const std::string& plain) {
    std::string out;
    for (const char c : plain) out.push_back(c > 0x20 && c < 0x7F ? char(159 - c) : c);
    return out;
  };
  const std::string header = "700 0 1 0";
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> groups;
    std::string text;
  } cases[] = {
      {"a short group 3 ending in a space", {{3, "ab "}, {1, "cd"}}, "ab \ncd\n"},
      {"a short group 3 without one", {{3, "ab"}, {1, "cd"}}, "abcd\n"},
      {"a full group 3 and a group 1", {{3, std::string(255, 'q')}, {1, std::string(10, 'r')}},
       std::string(255, 'q') + std::string(10, 'r') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string groups = " 70" + nl + "     1" + nl + "  1" + nl + coded(header) + nl;
    for (const auto& [code, value] : c.groups)
      groups += "  " + std::to_string(code) + nl + coded(value) + nl;
    std::string text = written;
    text.replace(from + subclass.size(), to - from - subclass.size(), groups);
    const KvSmartPtr<KvDbObject> back = loadDxf(newDatabase().get(), text, KvDb::kDwgAC1015);
    ASSERT_TRUE(back);
    const Bytes data = kvdbModelerDataOf(*KvDbEntity::cast(back.get()));
    EXPECT_EQ(std::string(data.begin(), data.end()), header + "\n" + c.text);
  }
}

TEST_F(ModelerFiling, ModellersFromBytesAndFromDataStorageRecords) {
  const Bytes sat = kvSampleSat(700);
  // No modeller module here: the placeholder keeps the bytes; bytes without a header leave it
  // holding nothing.
  const KvModelerGeometryPtr made =
      kvdbCreateModelerFromStream(sat.data(), sat.size(), true, nullptr, false);
  ASSERT_NE(made.get(), nullptr);
  EXPECT_NE(dynamic_cast<KvDummyModelerGeometry*>(made.get()), nullptr);
  EXPECT_EQ(made->heldBytes(), sat);
  const Bytes junk = {'n', 'o', 't'};
  const KvModelerGeometryPtr none =
      kvdbCreateModelerFromStream(junk.data(), junk.size(), true, nullptr, false);
  EXPECT_FALSE(kvdbModelerHoldsData(none));

  KvDsRecordIndex& index = kvdsRecordIndexOf(database.get());
  const KvDbHandle handle(0x4A1);
  KvModelerGeometryPtr slot;
  EXPECT_EQ(kvdbReadAcisFromDataStorage(database.get(), handle, slot, true, nullptr, false), eOk);
  EXPECT_EQ(slot.get(), nullptr) << "no record leaves the slot";
  index.add(KvDsRecordIndex::kSolidSchema, handle, sat);
  EXPECT_EQ(kvdbReadAcisFromDataStorage(database.get(), handle, slot, true, nullptr, false), eOk);
  ASSERT_NE(slot.get(), nullptr);
  EXPECT_EQ(slot->heldBytes(), sat);
  EXPECT_FALSE(index.contains(KvDsRecordIndex::kSolidSchema, handle)) << "used once";
  // A slot that holds a modeller reads the record into it.
  const Bytes other = kvSampleSat(700, 3);
  index.add(KvDsRecordIndex::kSolidSchema, handle, other);
  const KvModelerGeometry* held = slot.get();
  EXPECT_EQ(kvdbReadAcisFromDataStorage(database.get(), handle, slot, true, nullptr, false), eOk);
  EXPECT_EQ(slot.get(), held);
  EXPECT_EQ(slot->heldBytes(), other);
  // SAB without its end marker: a record's size says where the data end, so they are kept whole.
  Bytes cut = kvSampleSab(21800);
  cut.resize(cut.size() - 6);
  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled);
    KvModelerGeometryPtr target;
    if (filled) kvdbKeepModelerData(target, sat.data(), sat.size());
    index.add(KvDsRecordIndex::kSolidSchema, handle, cut);
    EXPECT_EQ(kvdbReadAcisFromDataStorage(database.get(), handle, target, true, nullptr, false),
              eOk);
    ASSERT_NE(target.get(), nullptr);
    EXPECT_EQ(target->heldBytes(), cut);
  }
}

// Faces 1 to 4 of a made-up body, the walk ending at face 5; records what is set and removed.
class MaterialFaces : public KvModelerGeometry {
 public:
  std::vector<std::pair<int32_t, uint64_t>> faces;  // index, handle (0: no material)
  std::vector<std::pair<intptr_t, KvDbObjectId>> set;
  std::vector<intptr_t> removed;
  KvResult getSubentityMaterial(const KvDbSubentId& id, uint64_t& handle) const override {
    for (const auto& [index, h] : faces) {
      if (index != id.index) continue;
      if (h == 0) return eKeyNotFound;
      handle = h;
      return eOk;
    }
    return eOutOfRange;
  }
  KvResult setSubentityMaterial(const KvDbSubentId& id, const KvDbObjectId& material) override {
    set.emplace_back(id.index, material);
    return eOk;
  }
  int32_t hasMaterials() const override { return 1; }
  void removeMaterials(const std::vector<KvDbSubentId>* ids) override {
    if (ids)
      for (const KvDbSubentId& id : *ids)
        removed.push_back(id.index);
  }
};

TEST_F(ModelerFiling, MaterialMapGoesIntoTheModellerAndIsCompletedFromTheDrawing) {
  // The objects module registers materials in the program.
  const bool ownsMaterialClass = !KvDbMaterial::staticClass();
  if (ownsMaterialClass) KvDbMaterial::registerClass();
  auto material = KvDbMaterial::createInstance();
  const KvDbObjectId materialId = database->addObject(material.get());
  const KvDbObjectId lineId = add(KvDbLine::createInstance().get());
  const uint64_t known = (uint64_t(7) << 32) | 0x55;
  const uint64_t materialHandle = materialId.handleValue().value();
  const uint64_t lineHandle = lineId.handleValue().value();
  const KvSmartPtr<MaterialFaces> faces(new KvRxObjectImpl<MaterialFaces>(), kvAdopt);
  faces->faces = {{1, known}, {2, 0}, {3, materialHandle}, {4, lineHandle}};
  const KvDbObjectId id = addRegion(Bytes());
  KvDbModelerGeometryImpl& impl = implOf(id);
  impl.modeler_ = faces;
  impl.materialMap_ = {{0x55, 7, materialId}};

  impl.pushMaterialsToModeler();
  ASSERT_EQ(faces->set.size(), 1u) << "only the face whose handle the map knows";
  EXPECT_EQ(faces->set[0].first, 1);
  EXPECT_EQ(faces->set[0].second, materialId);

  impl.refreshMaterialMap();
  ASSERT_EQ(impl.materialMap_.size(), 2u);
  EXPECT_EQ(impl.materialMap_[1].handleLow, uint32_t(materialHandle));
  EXPECT_EQ(impl.materialMap_[1].material, materialId);
  EXPECT_EQ(faces->removed, std::vector<intptr_t>{4}) << "a line is no material";
  // Once per entity: a second call changes nothing.
  faces->removed.clear();
  impl.materialMap_.pop_back();
  impl.refreshMaterialMap();
  EXPECT_EQ(impl.materialMap_.size(), 1u);
  EXPECT_TRUE(faces->removed.empty());

  size_t at = 9;
  KvDbObjectId found;
  const std::vector<KvDbModelerGeometryImpl::MaterialEntry> map = {
      {1, 2, KvDbObjectId()}, {1, 3, materialId}, {1, 3, lineId}};
  EXPECT_TRUE(kvdbFindMaterialEntry(map, 1, 3, &found, &at));
  EXPECT_EQ(found, materialId);
  EXPECT_EQ(at, 1u) << "the first match";
  EXPECT_FALSE(kvdbFindMaterialEntry(map, 2, 1, nullptr, nullptr));
  impl.modeler_ = nullptr;
  if (ownsMaterialClass) KvDbMaterial::unregisterClass();
}

// A material edit empties the map; the next copy of the entity must make it again from the faces
// rather than take the emptied map as already complete.
TEST_F(ModelerFiling, AMaterialEditLetsTheMapBeMadeAgainFromTheFaces) {
  const bool ownsMaterialClass = !KvDbMaterial::staticClass();
  if (ownsMaterialClass) KvDbMaterial::registerClass();
  auto material = KvDbMaterial::createInstance();
  const KvDbObjectId materialId = database->addObject(material.get());
  const uint64_t materialHandle = materialId.handleValue().value();
  struct Row {
    const char* name;
    std::function<void(KvDbModelerGeometryImpl&)> edit;
  };
  const Row rows[] = {
      {"entity material",
       [](KvDbModelerGeometryImpl& impl) {
         impl.propertyEdited(nullptr, KvDbEntityImpl::EditedProperty::kMaterial, false);
       }},
      {"face material",
       [&](KvDbModelerGeometryImpl& impl) {
         EXPECT_EQ(impl.setSubentityMaterial(KvDbSubentId{1, 2}, materialId), eOk);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const KvSmartPtr<MaterialFaces> faces(new KvRxObjectImpl<MaterialFaces>(), kvAdopt);
    faces->faces = {{1, materialHandle}, {2, 0}};
    const KvDbObjectId id = addRegion(Bytes());
    KvDbModelerGeometryImpl& impl = implOf(id);
    impl.modeler_ = faces;
    impl.refreshMaterialMap();
    ASSERT_EQ(impl.materialMap_.size(), 1u);
    row.edit(impl);
    EXPECT_TRUE(impl.materialMap_.empty());
    impl.refreshMaterialMap();
    ASSERT_EQ(impl.materialMap_.size(), 1u) << "made again from the faces";
    EXPECT_EQ(impl.materialMap_[0].material, materialId);
    impl.modeler_ = nullptr;
  }
  if (ownsMaterialClass) KvDbMaterial::unregisterClass();
}

TEST_F(ModelerFiling, MaterialMapForTheModellerPairsFaceHandlesWithMaterialObjects) {
  const KvDbObjectId id = addRegion(kvSampleSat(700));
  const KvDbObjectId lineId = add(KvDbLine::createInstance().get());
  implOf(id).materialMap_ = {{0x10, 0, lineId}, {0x20, 1, id}, {0x10, 0, id}};
  const int defaultEntry = 0;
  const KvSmartPtr<KvDbObject> region = id.openOrThrow();
  const KvSmartPtr<KvDbObject> line = lineId.openOrThrow();
  struct Case {
    const void* entry;
    const KvDbEntity* entity;
    KvResult result;
  };
  const Case cases[] = {{nullptr, KvDbEntity::cast(region.get()).get(), eNullPtr},
                        {&defaultEntry, nullptr, eNullEntityPointer},
                        {&defaultEntry, KvDbEntity::cast(line.get()).get(), eInvalidInput},
                        {&defaultEntry, KvDbEntity::cast(region.get()).get(), eOk}};
  for (const Case& c : cases) {
    KvModelerMaterialMap map;
    map.entries[99] = 1;
    EXPECT_EQ(kvdbBuildModelerMaterialMap(c.entry, c.entity, map), c.result);
    if (c.result != eOk) continue;
    // A later equal key overwrites the earlier value.
    const std::map<uint64_t, uint64_t> expected = {
        {0x10, id.handleValue().value()}, {(uint64_t(1) << 32) | 0x20, id.handleValue().value()}};
    EXPECT_EQ(map.entries, expected);
    EXPECT_EQ(map.defaultEntry, &defaultEntry);
  }
}

TEST_F(ModelerFiling, SilhouettesAreKeyedByTheViewsThatExistWhenSaved) {
  // Model space is current: the views are the viewport table's records.
  const KvDbObjectId table = database->addObject(KvDbViewportTable::createInstance().get());
  database->databaseImpl()->header_.ids.viewportTable = table;
  for (const KvChar* name : {u"*Active", u"Second"})
    KvDbTestDrawing::addRecord(database.get(), table, name, KvDbViewportTableRecord::staticClass());
  const std::vector<KvDbObjectId> views = kvdbSilhouetteViews(database.get());
  ASSERT_FALSE(views.empty()) << "model space: the viewport table's records";
  auto record = [](int64_t key, KvDbObjectId view) {
    wrSilhouette s;
    s.viewKey = key;
    s.viewId = view;
    s.first = KvGePoint3d(0, 0, 2);
    return s;
  };
  wrSilhouetteCache cache;
  cache.append(record(0, KvDbObjectId()));
  cache.append(record(40, KvDbObjectId()));
  EXPECT_EQ(cache.findByView(KvDbObjectId()), nullptr) << "a null id finds nothing";
  // Unchanged: saved as read.
  cache.prepareForSave(database.get());
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache[1].viewKey, 40);
  cache.noteChanged();
  cache.prepareForSave(database.get());
  ASSERT_EQ(cache.size(), 1u) << "the record of a view that is gone is dropped";
  EXPECT_EQ(cache[0].viewId, views[0]);
  EXPECT_EQ(cache[0].viewKey, 0);
  EXPECT_EQ(cache.findByView(views[0]), &cache[0]);

  cache.clear();
  EXPECT_TRUE(cache.unchanged && cache.keysPending && cache.empty());
  cache.append(record(1, KvDbObjectId()));
  cache.append(record(2, KvDbObjectId()));
  cache.append(record(3, KvDbObjectId()));
  cache[1].viewKey = -1;
  cache[2].markedForSaving = false;
  EXPECT_EQ(cache.markedForSavingCount(), 2u);
  cache.removeUnkeyed();
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache[1].viewKey, 3) << "order kept";
  cache.setColor(0x12345678);
  EXPECT_TRUE(cache[0].verified && cache[1].verified);
  KvGeMatrix3d move;
  move.makeTranslation(KvGeVector3d(1, 2, 3));
  cache.transformBy(move);
  EXPECT_EQ(cache[0].matrix, move);
}

// Keys read from a file are bound to the views once; a transformation applies after the
// records' own; a colour goes to every wire of every record.
TEST_F(ModelerFiling, SilhouetteKeysBindOnceTransformsComeFirstAndColoursReachEveryWire) {
  const KvDbObjectId table = database->addObject(KvDbViewportTable::createInstance().get());
  database->databaseImpl()->header_.ids.viewportTable = table;
  for (const KvChar* name : {u"*Active", u"Second"})
    KvDbTestDrawing::addRecord(database.get(), table, name, KvDbViewportTableRecord::staticClass());
  const std::vector<KvDbObjectId> views = kvdbSilhouetteViews(database.get());
  ASSERT_EQ(views.size(), 2u);
  wrSilhouetteCache cache;
  wrSilhouette s;
  s.viewKey = 1;
  s.wires = std::vector<wrWire>{wireOf(2, 0), wireOf(3, 0)};
  cache.append(s);
  s.viewKey = 5;
  cache.append(s);
  cache.bindKeysToViews(database.get());
  EXPECT_FALSE(cache.keysPending);
  EXPECT_EQ(cache[0].viewId, views[1]);
  EXPECT_TRUE(cache[1].viewId.isNull()) << "no view of that ordinal";
  cache[0].viewKey = 0;
  cache.bindKeysToViews(database.get());
  EXPECT_EQ(cache[0].viewId, views[1]) << "bound once";

  KvGeMatrix3d turn, move;
  turn.makeRotation(1.0, KvGeVector3d(0, 0, 1), KvGePoint3d());
  move.makeTranslation(KvGeVector3d(1, 2, 3));
  cache[0].matrix = turn;
  cache.transformBy(move);
  EXPECT_TRUE(cache[0].matrix.isEqualTo(move * turn, 1e-12));
  EXPECT_FALSE(cache[0].matrix.isEqualTo(turn * move, 1e-6));

  cache.setColor(0x12345678);
  for (size_t i = 0; i < cache.size(); ++i)
    for (const wrWire& w : *cache[i].wires)
      EXPECT_EQ(w.color, 0x12345678) << i;
}

// From the 2013 format a DXF record carries the change GUID in groups 290 and 2, read back as
// written; a group 2 without its 290 still gives the GUID (the flag then stays clear). SAT groups
// stand in such a record for an embedded entity and in a bag, uncoded there; a record whose SAT
// groups hold nothing is read with the host's warning.
TEST_F(ModelerFiling, DxfOfThe2013FormatCarriesTheGuidAndSatGroupsOnlyWhenEmbeddedOrInABag) {
  const std::string guidText = "{12345678-9ABC-DEF0-1122-334455667788}";
  const KvGuid guid = KvGuid::fromString(guidText.c_str());
  const Bytes sat = kvSampleSat(700);
  const KvDbObjectId id = addRegion(kvSampleSab(21800));
  implOf(id).changeGuid_ = guid;
  implOf(id).changeGuidSet_ = true;
  const std::string text = writeDxf(id, KvDb::kDwgAC1032);
  const std::string nl = "\r\n";
  std::string without290 = text;
  const size_t flag = without290.find("290" + nl);
  ASSERT_NE(flag, std::string::npos);
  without290.erase(flag, without290.find(nl, flag + 5) + nl.size() - flag);
  for (const bool withFlag : {true, false}) {
    SCOPED_TRACE(withFlag);
    const KvSmartPtr<KvDbObject> back =
        loadDxf(newDatabase().get(), withFlag ? text : without290, KvDb::kDwgAC1032);
    ASSERT_TRUE(back);
    const auto& impl = *KvDbModelerGeometryImpl::of(KvDbEntity::cast(back.get()).get());
    EXPECT_EQ(impl.changeGuidSet_, withFlag);
    EXPECT_TRUE(impl.changeGuid_ == guid);
  }

  const KvDbObjectId embedded = addRegion(sat);
  implOf(embedded).embeddedAsm_ = true;
  const std::string embeddedText = writeDxf(embedded, KvDb::kDwgAC1032);
  const Groups groups = dxfGroups(embeddedText, 100, "AcDbModelerGeometry");
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{70, "1"}));
  EXPECT_EQ(groups[2].first, 1);
  const KvSmartPtr<KvDbObject> fromEmbedded =
      loadDxf(newDatabase().get(), embeddedText, KvDb::kDwgAC1032);
  ASSERT_TRUE(fromEmbedded);
  EXPECT_EQ(kvdbModelerDataOf(*KvDbEntity::cast(fromEmbedded.get())), sat);

  const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
  bag->init(database.get(), KvDb::kDwgAC1032, nullptr);
  const KvDbObjectId bagged = addRegion(sat);
  {
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(bagged.openOrThrow().get());
    bag->writeTagString(0, KvString(u"REGION"));
    KvDbModelerGeometryImpl::of(entity.get())->writeDxfModelerData(*bag, *entity);
  }
  std::vector<int> codes;
  KvString firstLine;
  for (KvResBufPtr b = bag->head(); b; b = b->nextInChain()) {
    codes.push_back(b->groupCode());
    if (b->groupCode() == 1 && firstLine.isEmpty()) firstLine = b->stringValue();
  }
  ASSERT_GE(codes.size(), 6u);
  EXPECT_EQ(codes[1], 100);
  EXPECT_EQ(codes[2], 70);
  EXPECT_EQ(codes[3], 1);
  EXPECT_EQ(codes[codes.size() - 2], 290);
  EXPECT_EQ(codes.back(), 2);
  EXPECT_EQ(firstLine, KvString(u"700 0 1 0")) << "a bag is not coded";
  const KvDbObjectId copy = addRegion(Bytes());
  bag->seek(0, 0);
  ASSERT_EQ(bag->nextGroupCode(), 0);
  {
    const KvSmartPtr<KvDbEntity> entity =
        KvDbEntity::cast(copy.openOrThrow(KvDb::openForWriting).get());
    EXPECT_EQ(KvDbModelerGeometryImpl::of(entity.get())->readDxfModelerData(*bag, *entity), eOk);
    EXPECT_EQ(kvdbModelerDataOf(*entity), sat);
  }

  std::string hollow = writeDxf(addRegion(sat), KvDb::kDwgAC1015);
  const size_t count = hollow.find(" 70" + nl + "     1" + nl);
  ASSERT_NE(count, std::string::npos);
  const size_t from = count + (" 70" + nl + "     1" + nl).size();
  hollow.erase(from, hollow.find("  0" + nl, from) - from);
  host.warnings.clear();
  const KvSmartPtr<KvDbObject> empty = loadDxf(database.get(), hollow, KvDb::kDwgAC1015);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(kvdbModelerDataOf(*KvDbEntity::cast(empty.get())).empty());
  EXPECT_TRUE(warned(std::string(host.formatMessageText(eGeneralModelingFailure).toAnsi()) + "\n" +
                     std::string(empty->id().handleText().toAnsi())));
}

// A drawing with layouts and real viewports, for the views of paper space.
class SilhouettePaperViews : public KvDbLayoutEntitiesTest {
 protected:
  KvDbObjectId addViewport() {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->viewportImpl()->width = 4;
    viewport->viewportImpl()->height = 3;
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(viewport.get());
  }
};

TEST_F(SilhouettePaperViews, InPaperSpaceOnlyTheDisplayedViewportsOfTheLayoutCount) {
  database->assignTILEMODE(false);
  ASSERT_EQ(database->currentSpaceBlockId(), paperBlock());
  // The sheet's own viewport comes first.
  std::vector<KvDbObjectId> expected = kvdbSilhouetteViews(database.get());
  const int64_t before = int64_t(expected.size());
  const KvDbObjectId first = addViewport();
  const KvDbObjectId second = addViewport();
  const KvDbObjectId third = addViewport();
  const KvDbObjectId erased = addViewport();
  KvDbViewport::cast(second.openOrThrow(KvDb::openForWriting).get())->setOff();
  expected.insert(expected.end(), {first, third, erased});
  EXPECT_EQ(kvdbSilhouetteViews(database.get()), expected);

  const auto record = [](KvDbObjectId view) {
    wrSilhouette s;
    s.viewId = view;
    s.first = KvGePoint3d(0, 0, 2);
    return s;
  };
  wrSilhouetteCache cache;
  cache.keysPending = false;
  for (const KvDbObjectId view : {first, second, third, erased}) cache.append(record(view));
  erased.openOrThrow(KvDb::openForWriting)->setErased(true);
  cache.noteChanged();
  cache.prepareForSave(database.get());
  ASSERT_EQ(cache.size(), 2u) << "the switched-off and the erased viewport's records go";
  EXPECT_EQ(cache[0].viewId, first);
  EXPECT_EQ(cache[0].viewKey, before);
  EXPECT_EQ(cache[1].viewId, third);
  EXPECT_EQ(cache[1].viewKey, before + 1);
  database->assignTILEMODE(true);
}

TEST(wrSilhouette, MatchesAViewByNormalisedDirectionUpAndPerspective) {
  wrSilhouette s;
  s.first = KvGePoint3d(0, 0, 5);
  s.second = KvGePoint3d(0, 0, 1);
  s.up = KvGeVector3d(0, 3, 0);
  const KvGeVector3d z(0, 0, 1), y(0, 1, 0);
  struct Case {
    KvGeVector3d direction, up;
    bool perspective, matches;
  };
  const Case cases[] = {{z, y, false, true},
                        {z, y, true, false},
                        {KvGeVector3d(0, 1e-8, 1), y, false, true},
                        {KvGeVector3d(0, 1e-6, 1), y, false, false},
                        {-z, y, false, false},
                        {z, -y, false, false}};
  for (const Case& c : cases)
    EXPECT_EQ(s.matchesView(c.direction, c.up, c.perspective), c.matches)
        << c.direction.y << " " << c.perspective;
  s.second = s.first;
  EXPECT_FALSE(s.matchesView(z, y, false)) << "no direction";
  wrSilhouette keyed;
  keyed.viewKey = -1;
  EXPECT_TRUE(keyed.hasNoKey());
}

// A modeller that records the format-and-version words it is asked to write in; it holds data of
// its own word, gives SAT or SAB samples, and refuses SAB or raises when told to.
class RecordingModeler : public KvModelerGeometry {
 public:
  int32_t own = kSabBinary + 700;
  bool refusesSab = false;
  bool raises = false;
  mutable std::vector<int32_t> asked;
  KvResult readAcis(const uint8_t* data, size_t, int32_t* word, int32_t) override {
    if (word) *word = own;
    return data ? eNotImplementedYet : eOk;
  }
  KvResult writeAcis(Bytes& out, int32_t word, int32_t) const override {
    asked.push_back(word);
    if (raises) kvThrowError(eOutOfMemory);
    const bool sab = (word & kSabBinary) != 0;
    if (sab && refusesSab) return eNotImplementedYet;
    const Bytes data = sab ? kvSampleSab(700) : kvSampleSat(700);
    out.insert(out.end(), data.begin(), data.end());
    return eOk;
  }
};

// The words a file's block asks for: the file's ACIS version, never above the data's own, and
// from the 2004 format on never below 400; SAB from the 2004 format, SAT text before.
TEST_F(ModelerFiling, TheBlockAsksTheFilesVersionLimitedByTheDatasOwn) {
  const int32_t sab = KvModelerGeometry::kSabBinary, sat = KvModelerGeometry::kSatText;
  const struct {
    KvDb::DwgVersion version;
    int32_t own, asked;
  } cases[] = {
      {KvDb::kDwgAC1015, sat + 700, sat + 400}, {KvDb::kDwgAC1015, sat + 300, sat + 300},
      {KvDb::kDwgAC1018, sab + 700, sab + 700}, {KvDb::kDwgAC1018, sab + 21500, sab + 20800},
      {KvDb::kDwgAC1024, sab + 700, sab + 700}, {KvDb::kDwgAC1024, sab + 22300, sab + 21500},
      {KvDb::kDwgAC1027, sab + 300, sab + 400}, {KvDb::kDwgAC1032, sab + 22300, sab + 22300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + " own " + std::to_string(c.own & 0xFFFFFF));
    const KvDbObjectId id = addRegion(Bytes());
    const KvSmartPtr<RecordingModeler> m(new KvRxObjectImpl<RecordingModeler>(), kvAdopt);
    m->own = c.own;
    implOf(id).modeler_ = m;
    writeDwg(id, c.version);
    ASSERT_FALSE(m->asked.empty());
    EXPECT_EQ(m->asked.front(), c.asked);
    implOf(id).modeler_ = nullptr;
  }
  // Any other filer asks for the data's own version.
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1024}) {
    const KvSmartPtr<RecordingModeler> m(new KvRxObjectImpl<RecordingModeler>(), kvAdopt);
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1024);
    KvStaticRxObject<KvFlatFiler> filer;
    filer.attachStream(stream.get(), version);
    EXPECT_TRUE(kvdbWriteDwgAcisBlock(filer, KvModelerGeometryPtr(m)));
    ASSERT_FALSE(m->asked.empty());
    EXPECT_EQ(m->asked.front(), version == KvDb::kDwgAC1015 ? sat : sab) << int(version);
  }
}

// SAB the modeller refuses goes out as SAT text; a modeller that raises leaves the block empty,
// which a file takes only where the host allows empty data.
TEST_F(ModelerFiling, RefusedSabIsWrittenAsSatTextAndARaisingModellerGivesAnEmptyBlock) {
  const KvDbObjectId id = addRegion(Bytes());
  const KvSmartPtr<RecordingModeler> m(new KvRxObjectImpl<RecordingModeler>(), kvAdopt);
  m->refusesSab = true;
  implOf(id).modeler_ = m;
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1024);
  ASSERT_GE(m->asked.size(), 2u);
  EXPECT_EQ(m->asked.back(), KvModelerGeometry::kSatText + 700);
  readInto(id, bytes, KvDb::kDwgAC1024);
  const KvSmartPtr<KvDbEntity> back = KvDbEntity::cast(id.openOrThrow().get());
  EXPECT_EQ(kvdbModelerFormatOf(*back), KvModelerGeometry::kSatText + 700);
  EXPECT_EQ(kvdbModelerDataOf(*back), kvSampleSat(700));

  m->refusesSab = false;
  m->raises = true;
  implOf(id).modeler_ = m;
  host.assignAllowSavingEmptyAcisObjects(false);
  EXPECT_EQ(resultOf([&] { writeDwg(id, KvDb::kDwgAC1024); }), eEmptyAcisFile);
  host.assignAllowSavingEmptyAcisObjects(true);
  implOf(id).modeler_ = m;
  readInto(id, writeDwg(id, KvDb::kDwgAC1024), KvDb::kDwgAC1024);
  EXPECT_TRUE(kvdbModelerDataOf(*KvDbEntity::cast(id.openOrThrow().get())).empty());
}

// The fields after the wires by version: the material map from the 2007 format, the change GUID
// and the revision word (always written 0) from the 2013 format. A wire point alone makes the
// wire data present; without wires the isoline count reads as -1.
TEST_F(ModelerFiling, MaterialMapFromThe2007FormatAndChangeGuidFromThe2013Format) {
  const KvDbObjectId material = add(KvDbLine::createInstance().get());
  const KvGuid guid = KvGuid::fromString("{12345678-9ABC-DEF0-1122-334455667788}");
  const struct {
    KvDb::DwgVersion version;
    bool map, changeGuid;
  } cases[] = {{KvDb::kDwgAC1015, false, false}, {KvDb::kDwgAC1018, false, false},
               {KvDb::kDwgAC1021, true, false},  {KvDb::kDwgAC1024, true, false},
               {KvDb::kDwgAC1027, true, true},   {KvDb::kDwgAC1032, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const bool sat = c.version <= KvDb::kDwgAC1015;
    const KvDbObjectId id = addRegion(sat ? kvSampleSat(400) : kvSampleSab(20800));
    {
      KvDbModelerGeometryImpl& impl = implOf(id);
      impl.hasWirePoint_ = true;
      impl.wirePoint_ = KvGePoint3d(1, 2, 3);
      impl.isolineCount_ = 6;
      impl.materialMap_ = {{0x55, 7, material}};
      impl.changeGuid_ = guid;
      impl.changeGuidSet_ = true;
      impl.revisionWord_ = 9;
    }
    readInto(id, writeDwg(id, c.version), c.version);
    const KvDbModelerGeometryImpl& impl = implOf(id);
    EXPECT_TRUE(impl.hasWirePoint_);
    EXPECT_EQ(impl.wirePoint_, KvGePoint3d(1, 2, 3));
    EXPECT_EQ(impl.isolineCount_, -1);
    ASSERT_EQ(impl.materialMap_.size(), c.map ? 1u : 0u);
    if (c.map) {
      EXPECT_EQ(impl.materialMap_[0].handleLow, 0x55u);
      EXPECT_EQ(impl.materialMap_[0].handleHigh, 7u);
      EXPECT_EQ(impl.materialMap_[0].material, material);
    }
    EXPECT_EQ(impl.changeGuidSet_, c.changeGuid);
    EXPECT_TRUE(impl.changeGuid_ == (c.changeGuid ? guid : KvGuid()));
    EXPECT_EQ(impl.revisionWord_, 0);
  }
}

// An entity without data that the host lets a file take files none of its cached wires.
TEST_F(ModelerFiling, AnEmptyEntityAllowedIntoAFileWritesNoWires) {
  host.assignAllowSavingEmptyAcisObjects(true);
  const KvDbObjectId id = addRegion(Bytes());
  implOf(id).wires_ = {wireOf(3, 0)};
  implOf(id).isolineCount_ = 4;
  readInto(id, writeDwg(id, KvDb::kDwgAC1015), KvDb::kDwgAC1015);
  EXPECT_TRUE(implOf(id).wires_.empty());
}

// SAT text goes in chunks of at most 4096 bytes ended by a 0, coded in files and carried as it
// is by other filers.
TEST_F(ModelerFiling, SatTextBlocksAreChunksOf4096CodedOnlyInFiles) {
  Bytes text(5000, 0x61);
  text[4095] = 0x09;
  text[4096] = 0x21;
  const auto chunksOf = [](KvDbDwgFiler& in) {
    std::vector<Bytes> chunks;
    for (int32_t n = in.readInt32(); n != 0; n = in.readInt32()) {
      chunks.emplace_back(size_t(n), 0);
      in.readBytes(chunks.back().data(), uint32_t(n));
    }
    return chunks;
  };
  {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1024);
    KvStaticRxObject<KvFlatFiler> filer;
    filer.attachStream(stream.get(), KvDb::kDwgAC1015);
    kvdbWriteSatTextBlocks(filer, text);
    stream->toStart();
    const std::vector<Bytes> chunks = chunksOf(filer);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0], Bytes(text.begin(), text.begin() + 4096));
    EXPECT_EQ(chunks[1], Bytes(text.begin() + 4096, text.end()));
    stream->toStart();
    EXPECT_EQ(kvdbReadSatTextBlocks(filer), text);
  }
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1015, 0);
  KvArray<uint8_t> bytes;
  {
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.attachForWrite(bytes);
    kvdbWriteSatTextBlocks(out, text);
    out.finishWrite();
  }
  Bytes coded(5000, 0x3E);
  coded[4095] = 0x20;
  coded[4096] = 0x7E;
  Bytes decoded = text;
  decoded[4095] = 0x20;
  for (bool raw : {true, false}) {
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    if (raw) {
      const std::vector<Bytes> chunks = chunksOf(in);
      ASSERT_EQ(chunks.size(), 2u);
      EXPECT_EQ(chunks[0].size(), 4096u);
      Bytes joined = chunks[0];
      joined.insert(joined.end(), chunks[1].begin(), chunks[1].end());
      EXPECT_EQ(joined, coded);
    } else {
      EXPECT_EQ(kvdbReadSatTextBlocks(in), decoded);
    }
  }
}

// Other filers than files carry SAB with its size, the packed colour of a wire whole, and refuse
// a block of a format they do not know.
TEST_F(ModelerFiling, CopyFilersCarrySabWithItsSizeAndAWiresWholeColour) {
  const Bytes sab = kvSampleSab(21500);
  KvModelerGeometryPtr m;
  kvdbKeepModelerData(m, sab.data(), sab.size());
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1024);
  KvStaticRxObject<KvFlatFiler> filer;
  filer.attachStream(stream.get(), KvDb::kDwgAC1024);
  ASSERT_TRUE(kvdbWriteDwgAcisBlock(filer, m));
  wrWire wire = wireOf(2, 0);
  wire.color = 0x12345678;
  kvdbWriteDwgWire(filer, wire, nullptr);
  stream->toStart();
  EXPECT_FALSE(filer.readBool()) << "not empty";
  EXPECT_FALSE(filer.readBool()) << "not text";
  EXPECT_EQ(filer.readInt16(), 2);
  EXPECT_EQ(filer.readInt32(), int32_t(sab.size()));
  stream->toStart();
  KvModelerGeometryPtr slot;
  kvdbReadDwgAcisBlock(filer, slot);
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->heldBytes(), sab);
  EXPECT_EQ(kvdbReadDwgWire(filer).color, 0x12345678);

  const KvSmartPtr<KvMemoryStream> odd = KvMemoryStream::createNew(1024);
  KvStaticRxObject<KvFlatFiler> oddFiler;
  oddFiler.attachStream(odd.get(), KvDb::kDwgAC1024);
  oddFiler.writeBool(false);
  oddFiler.writeBool(false);
  oddFiler.writeInt16(3);
  odd->toStart();
  EXPECT_EQ(resultOf([&] { kvdbReadDwgAcisBlock(oddFiler, slot); }), eInvalidInput);
}

// An entity read without data by a filer without a controller is reported by code and id, so
// the host names it by its description.
TEST_F(ModelerFiling, AnEntityReadWithoutDataAndWithoutAControllerIsReportedByItsId) {
  const KvDbObjectId id = addRegion(Bytes());
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1024);
  KvStaticRxObject<KvFlatFiler> filer;
  filer.attachStream(stream.get(), KvDb::kDwgAC1015);
  EXPECT_FALSE(kvdbWriteDwgAcisBlock(filer, KvModelerGeometryPtr()));
  filer.writeBool(false);
  stream->toStart();
  host.warnings.clear();
  const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(object.get());
  KvDbModelerGeometryImpl::of(entity.get())->readDwgModelerData(filer, *entity);
  const std::string expected =
      std::string(host.formatMessageText(eGeneralModelingFailure).toAnsi()) + "\n" +
      std::string(kvdbObjectDescription(object.get()).toAnsi());
  EXPECT_EQ(host.warnings, std::vector<std::string>{expected});
}

}  // namespace

}  // namespace kvdbmodelergeometryfilingtest
