// A drawing with regions, 3D solids, bodies and surfaces (SAT text, SAB binary, and data above the size at
// which the 2013 format pages a record as a blob) and with layout thumbnails, saved through the
// formats and versions in chains and read back after every step: each entity keeps its handle,
// class and data byte for byte, and the thumbnails stay under their handles as long as every
// file of the chain is of the 2013 format or later. What a version cannot hold goes with a word.
// Saving one drawing again and again loses nothing either. DXF outputs pass the independent
// reader's audit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbEngineTest.h"
#include "KvDbModelerTestData.h"
#include "KvDsDatabaseStorage.h"
#include "KvDummyModelerGeometry.h"
#include "KvSolidModelSnapshot.h"

namespace kvdbdatastorageroundtripfiletest {

namespace {

using Bytes = std::vector<uint8_t>;


Bytes thumbnailBytes(size_t size, uint8_t salt) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = uint8_t(i * 7 + salt + (i >> 8));
  return bytes;
}

using Snapshot = KvSolidModelSnapshot;

struct Step {
  int32_t fileType;
  KvDb::DwgVersion version;
};

std::string labelOf(const Step& step) {
  const char* kind = step.fileType == kFileTypeDwg        ? "dwg"
                     : step.fileType == kFileTypeAsciiDxf ? "dxf"
                                                          : "binary-dxf";
  return std::string(kind) + "-" + std::to_string(int(step.version));
}

const Step kDwg2013{kFileTypeDwg, KvDb::kDwgAC1027};
const Step kDwg2018{kFileTypeDwg, KvDb::kDwgAC1032};
const Step kDxf2013{kFileTypeAsciiDxf, KvDb::kDwgAC1027};
const Step kDxf2018{kFileTypeAsciiDxf, KvDb::kDwgAC1032};
const Step kBinaryDxf2018{kFileTypeBinaryDxf, KvDb::kDwgAC1032};

using DataStorageFile = KvDbDrawingEngineTest<KvWarningRecordingHost>;

class DataStorageRoundTrip : public DataStorageFile {
 protected:
  void SetUp() override {
    DataStorageFile::SetUp();
    {
      const KvSmartPtr<KvDbBlockTableRecord> space =
          openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
      auto add = [&](KvSmartPtr<KvDbEntity> e, const Bytes& data) {
        kvdbSetModelerData(*e, data);
        const KvDbObjectId id = space->addEntity(e.get());
        if (KvDummyModelerGeometry::isSabHeader(data.data()))
          sab.push_back(uint64_t(id.handleValue()));
      };
      add(KvDbRegion::createInstance(), kvSampleSat(700, 1));
      add(KvDb3dSolid::createInstance(), kvSampleSat(700, 2));
      add(KvDbBody::createInstance(), kvSampleSat(400, 3));
      // Above the 0x40000 bytes up to which the 2013 format keeps a record inline.
      add(KvDb3dSolid::createInstance(), kvSampleSatOfSize(0x41000));
      add(KvDb3dSolid::createInstance(), kvSampleSab(21800, 4));
      const KvSmartPtr<KvDbSurface> surface = KvDbSurface::createInstance();
      surface->putUIsolines(2);
      surface->putVIsolines(9);
      add(surface, kvSampleSat(700, 5));
      const KvSmartPtr<KvDbPlaneSurface> plane = KvDbPlaneSurface::createInstance();
      plane->putVIsolines(0);
      add(plane, kvSampleSab(21800, 6));
    }
    // Layout thumbnails, as the 2013 format keeps them: under the layouts' handles.
    KvDsRecordIndex& index = kvdsRecordIndexOf(database.get());
    uint8_t salt = 1;
    for (KvDbObjectId block : {database->modelSpaceBlockId(), database->paperSpaceBlockId()}) {
      const KvDbObjectId layout = openAs<KvDbBlockTableRecord>(block)->owningLayoutId();
      ASSERT_FALSE(layout.isNull());
      index.add(KvDsRecordIndex::kThumbnailSchema, layout.handleValue(),
                thumbnailBytes(salt == 1 ? 300 : 0x40010, salt));
      ++salt;
    }
    original = kvSolidModelSnapshotOf(database.get());
    ASSERT_EQ(original.solids.size(), 7u);
    ASSERT_EQ(original.thumbnails.size(), 2u);
  }

  // Saves the drawing as the step asks and reads the file into a new drawing; DXF files go to
  // the audit batch.
  KvSmartPtr<KvDbDatabase> throughFile(KvDbDatabase* drawing, const Step& step,
                                       KvDxfAuditBatch& audit, const std::string& name) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(drawing, step.fileType, step.version);
    if (!stream) return KvSmartPtr<KvDbDatabase>();
    if (step.fileType != kFileTypeDwg) audit.add(name, contentsOf(stream.get()));
    return loadDrawing(stream.get());
  }

  bool warned(const std::string& part) const {
    for (const std::string& w : host.warnings)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }

  Snapshot original;
  // The entities with SAB data, which files before 2004 cannot hold.
  std::vector<uint64_t> sab;
};

// DWG records hold SAB from the 2004 format on; DXF files hold SAT text in the entity's groups
// until the 2013 format moves the data to ACDSDATA. The SAB made up here means nothing to the
// modeller, which therefore cannot turn it into SAT.
bool holdsSab(const Step& step) {
  return step.version >= (step.fileType == kFileTypeDwg ? KvDb::kDwgAC1018 : KvDb::kDwgAC1027);
}

// What a file of the version keeps of the original: SAB data need a version that holds SAB,
// thumbnails the data storage of the 2013 format.
Snapshot keptBy(Snapshot want, bool sabKept, bool thumbnailsKept,
                const std::vector<uint64_t>& sab) {
  if (!sabKept)
    for (uint64_t handle : sab) {
      want.solids.erase(handle);
      want.entities.erase(handle);
    }
  if (!thumbnailsKept) want.thumbnails.clear();
  return want;
}

TEST_F(DataStorageRoundTrip, SolidsAndThumbnailsComeBackFromEveryChainOfVersions) {
  struct Chain {
    const char* label;
    std::vector<Step> steps;
  };
  const std::vector<Chain> chains = {
      {"DWG 2013", {kDwg2013}},
      {"DWG 2018", {kDwg2018}},
      {"DXF 2013", {kDxf2013}},
      {"DXF 2018", {kDxf2018}},
      {"binary DXF 2018", {kBinaryDxf2018}},
      {"2018 through DXF and back", {kDwg2018, kDxf2018, kDwg2013, kDxf2013, kDwg2018}},
      {"DWG down to R14 and back",
       {kDwg2018,
        {kFileTypeDwg, KvDb::kDwgAC1024},
        {kFileTypeDwg, KvDb::kDwgAC1015},
        {kFileTypeDwg, KvDb::kDwgAC1014},
        kDwg2018}},
      {"DXF down to R14 and back",
       {kDxf2018,
        {kFileTypeAsciiDxf, KvDb::kDwgAC1024},
        {kFileTypeAsciiDxf, KvDb::kDwgAC1015},
        {kFileTypeAsciiDxf, KvDb::kDwgAC1014},
        kDxf2018}},
      {"mixed down to R14 and back",
       {kDwg2013,
        {kFileTypeAsciiDxf, KvDb::kDwgAC1024},
        {kFileTypeDwg, KvDb::kDwgAC1015},
        {kFileTypeAsciiDxf, KvDb::kDwgAC1014},
        {kFileTypeDwg, KvDb::kDwgAC1014},
        kDxf2018,
        kDwg2018}},
      {"2010 and back", {{kFileTypeDwg, KvDb::kDwgAC1024}, kDwg2013}},
  };
  KvDxfAuditBatch audit("datastorage");
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.label);
    KvSmartPtr<KvDbDatabase> drawing = database;
    bool sabKept = true, thumbnailsKept = true;
    int n = 0;
    for (const Step& step : chain.steps) {
      const std::string label = labelOf(step);
      SCOPED_TRACE("step " + std::to_string(++n) + ": " + label);
      host.warnings.clear();
      drawing = throughFile(drawing.get(), step, audit,
                            std::string(chain.label) + "-" + std::to_string(n) + "-" + label);
      ASSERT_NE(drawing.get(), nullptr);
      if (sabKept && !holdsSab(step))
        EXPECT_TRUE(warned("its SAB data could not be converted to SAT text"));
      if (thumbnailsKept && step.version < KvDb::kDwgAC1027)
        EXPECT_TRUE(warned("thumbnail")) << "the thumbnails are left out without a word";
      sabKept = sabKept && holdsSab(step);
      thumbnailsKept = thumbnailsKept && step.version >= KvDb::kDwgAC1027;
      kvExpectSameSolidModels(keptBy(original, sabKept, thumbnailsKept, sab),
                              kvSolidModelSnapshotOf(drawing.get()));
    }
  }
  // The drawing the chains began with still holds all it held.
  kvExpectSameSolidModels(original, kvSolidModelSnapshotOf(database.get()));
  audit.check();
}

TEST_F(DataStorageRoundTrip, EverySaveOfOneDrawingKeepsEverySolidAndThumbnail) {
  KvDxfAuditBatch audit("datastorage-saves");
  // The drawing as made; as read from a 2018 file whole, and object by object when wanted (its
  // records then stay in the file until asked for); and as read from 2018 DXF.
  const KvSmartPtr<KvMemoryStream> file =
      saveDrawing(database.get(), kDwg2018.fileType, kDwg2018.version);
  ASSERT_NE(file.get(), nullptr);
  const KvSmartPtr<KvDbDatabase> whole = loadDrawing(file.get());
  ASSERT_NE(whole.get(), nullptr);
  file->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> onDemand = newDatabase();
  onDemand->loadFromStream(file.get(), true, nullptr, KvString(), false);
  const KvSmartPtr<KvDbDatabase> fromDxf = throughFile(database.get(), kDxf2018, audit, "dxf");
  ASSERT_NE(fromDxf.get(), nullptr);
  const struct {
    const char* label;
    KvDbDatabase* drawing;
  } drawings[] = {{"made here", database.get()},
                  {"read from 2018 DWG", whole.get()},
                  {"read from 2018 DWG on demand", onDemand.get()},
                  {"read from 2018 DXF", fromDxf.get()}};
  for (const auto& [label, drawing] : drawings) {
    SCOPED_TRACE(label);
    const Step saves[] = {kDwg2018, kDwg2018, kDxf2018, kDwg2013, kBinaryDxf2018, kDwg2018};
    int n = 0;
    for (const Step& step : saves) {
      SCOPED_TRACE("save " + std::to_string(++n) + ": " + labelOf(step));
      const KvSmartPtr<KvDbDatabase> back = throughFile(
          drawing, step, audit, std::string(label) + "-" + std::to_string(n) + "-" + labelOf(step));
      ASSERT_NE(back.get(), nullptr);
      kvExpectSameSolidModels(original, kvSolidModelSnapshotOf(back.get()));
      // The schema side is built for each save and goes with it; the data stay.
      const KvDs::DatabaseStorage& storage = kvdsDatabaseStorageOf(drawing);
      EXPECT_TRUE(storage.schemas.empty());
      EXPECT_TRUE(storage.attributeInstances.empty());
      EXPECT_TRUE(storage.searchList.empty());
    }
    // A save for an older version between them takes nothing from the next 2013 one.
    const Step older{kFileTypeDwg, KvDb::kDwgAC1024};
    ASSERT_NE(throughFile(drawing, older, audit, std::string(label) + "-older").get(), nullptr);
    const KvSmartPtr<KvDbDatabase> after =
        throughFile(drawing, kDwg2018, audit, std::string(label) + "-after-older");
    ASSERT_NE(after.get(), nullptr);
    kvExpectSameSolidModels(original, kvSolidModelSnapshotOf(after.get()));
    kvExpectSameSolidModels(original, kvSolidModelSnapshotOf(drawing));
  }
  audit.check();
}

}  // namespace

}  // namespace kvdbdatastorageroundtripfiletest
