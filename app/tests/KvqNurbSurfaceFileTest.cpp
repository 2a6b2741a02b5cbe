// NURBS surfaces through whole drawings: files of the 2013 format and later hold NURBSURFACE
// records with the surface's own values; older files hold a SURFACE under the same handle with a
// round-trip record, and loading such a file gives the NURBS surface back. The save leaves the
// drawing as it was, and the DXF files read clean in the independent DXF reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbSurface.h"
#include "KvIndependentReader.h"

namespace kvqnurbsurfacefiletest {

namespace {

class KvqNurbSurfaceFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    const KvSmartPtr<KvDbNurbSurface> n = KvDbNurbSurface::createInstance();
    fields.valueA = 3;
    fields.flagA = true;
    fields.vectors[0] = KvGeVector3d(1, 0, 0);
    fields.vectors[1] = KvGeVector3d(0, 2.5, 0);
    fields.vectors[2] = KvGeVector3d(-1, -1, 0.125);
    fields.vectors[3] = KvGeVector3d(0, 0, 7);
    n->putNurbFields(fields);
    n->putUIsolines(4);
    n->putVIsolines(11);
    kvdbSetModelerData(*n, data);
    nurbs = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
                database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                ->addEntity(n.get());
  }

  const std::vector<uint8_t> data = kvSampleSat(700, 9);
  KvDbNurbSurfaceFields fields;
  KvDbObjectId nurbs;
};

}  // namespace

TEST_F(KvqNurbSurfaceFile, NurbsSurfacesComeBackFromEveryFileAndOlderOnesHoldASurface) {
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } formats[] = {
      {kFileTypeDwg, KvDb::kDwgAC1014},       {kFileTypeAsciiDxf, KvDb::kDwgAC1014},
      {kFileTypeDwg, KvDb::kDwgAC1015},       {kFileTypeDwg, KvDb::kDwgAC1018},
      {kFileTypeDwg, KvDb::kDwgAC1021},       {kFileTypeDwg, KvDb::kDwgAC1024},
      {kFileTypeDwg, KvDb::kDwgAC1027},       {kFileTypeDwg, KvDb::kDwgAC1032},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1015},  {kFileTypeAsciiDxf, KvDb::kDwgAC1024},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1027},  {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1024}, {kFileTypeBinaryDxf, KvDb::kDwgAC1032},
  };
  KvDxfAuditBatch audit("nurbs-surface");
  for (const auto& f : formats) {
    const std::string tag =
        "type-" + std::to_string(f.fileType) + "-version-" + std::to_string(int(f.version));
    SCOPED_TRACE(tag);
    const bool holdsClass = f.version >= KvDb::kDwgAC1027;
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), f.fileType, f.version);
    ASSERT_NE(file.get(), nullptr);
    if (f.fileType == kFileTypeAsciiDxf) {
      const std::string text = contentsOf(file.get());
      EXPECT_EQ(text.find("  0\r\nNURBSURFACE\r\n") != std::string::npos, holdsClass);
      EXPECT_EQ(text.find("  0\r\nSURFACE\r\n") != std::string::npos, !holdsClass);
      EXPECT_EQ(text.find("AcadNurbSurfaceData") != std::string::npos, !holdsClass);
      audit.add(tag, text);
    }
    // The save leaves the drawing's NURBS surface as it was.
    const KvSmartPtr<KvDbNurbSurface> kept = KvDbNurbSurface::query(nurbs.openOrThrow().get());
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->fetchNurbFields() == fields);
    EXPECT_TRUE(kept->extensionDictionaryId().isNull()) << "the round-trip record went with the save";

    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbObjectId> read = modelSpaceEntitiesOf<KvDbSurface>(loaded.get());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].handleValue(), nurbs.handleValue());
    const KvSmartPtr<KvDbNurbSurface> back = KvDbNurbSurface::query(read[0].openOrThrow().get());
    ASSERT_TRUE(back) << "a NURBS surface again";
    EXPECT_TRUE(back->fetchNurbFields() == (holdsClass ? fields : KvDbNurbSurfaceFields()));
    EXPECT_EQ(kvdbModelerDataOf(*back), data);
    EXPECT_EQ(back->fetchUIsolines(), 4);
    EXPECT_EQ(back->fetchVIsolines(), 11);
    EXPECT_EQ(back->fetchRoundTrip().decompositionMarker, !holdsClass);
  }
  audit.check();
}

// A drawing read from an older file goes through older files again and again as a NURBS
// surface, its round-trip record with it.
TEST_F(KvqNurbSurfaceFile, AnOlderFileReadAndSavedAgainKeepsTheNurbsSurface) {
  KvSmartPtr<KvDbDatabase> drawing = database;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(drawing.get(), kFileTypeDwg, KvDb::kDwgAC1024);
    ASSERT_NE(file.get(), nullptr);
    drawing = loadDrawing(file.get());
    ASSERT_NE(drawing.get(), nullptr);
    const std::vector<KvDbObjectId> read = modelSpaceEntitiesOf<KvDbSurface>(drawing.get());
    ASSERT_EQ(read.size(), 1u);
    const KvSmartPtr<KvDbNurbSurface> back = KvDbNurbSurface::query(read[0].openOrThrow().get());
    ASSERT_TRUE(back);
    EXPECT_EQ(kvdbModelerDataOf(*back), data);
    EXPECT_EQ(read[0].handleValue(), nurbs.handleValue());
  }
}

// A NURBS surface turned back from an older file keeps its round-trip record; saved to a newer
// file and read again it stays the NURBS surface it is, its own values with it (it is not made
// again from the record, which would lose them).
TEST_F(KvqNurbSurfaceFile, ANurbsSurfaceWithItsRoundTripRecordIsNotMadeAgainFromIt) {
  const KvSmartPtr<KvMemoryStream> older = saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1024);
  ASSERT_NE(older.get(), nullptr);
  const KvSmartPtr<KvDbDatabase> first = loadDrawing(older.get());
  ASSERT_NE(first.get(), nullptr);
  const std::vector<KvDbObjectId> read = modelSpaceEntitiesOf<KvDbSurface>(first.get());
  ASSERT_EQ(read.size(), 1u);
  {
    const KvSmartPtr<KvDbNurbSurface> n =
        KvDbNurbSurface::query(read[0].openOrThrow(KvDb::openForWriting).get());
    ASSERT_TRUE(n);
    EXPECT_FALSE(n->extensionDictionaryId().isNull()) << "the record came along";
    n->putNurbFields(fields);
  }
  for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
    SCOPED_TRACE(fileType);
    const KvSmartPtr<KvMemoryStream> newer = saveDrawing(first.get(), fileType, KvDb::kDwgAC1032);
    ASSERT_NE(newer.get(), nullptr);
    const KvSmartPtr<KvDbDatabase> second = loadDrawing(newer.get());
    ASSERT_NE(second.get(), nullptr);
    const std::vector<KvDbObjectId> again = modelSpaceEntitiesOf<KvDbSurface>(second.get());
    ASSERT_EQ(again.size(), 1u);
    const KvSmartPtr<KvDbNurbSurface> n = KvDbNurbSurface::query(again[0].openOrThrow().get());
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->fetchNurbFields() == fields);
    EXPECT_EQ(kvdbModelerDataOf(*n), data);
  }
}

// The round-trip record's checksum text is kept by the NURBS surface read from it and written
// again, with its marker, at the next save for an older file; a record of another decomposition
// type leaves the SURFACE a surface.
TEST_F(KvqNurbSurfaceFile, TheRoundTripRecordsChecksumComesBackAndOnlyTypeOneIsTurnedBack) {
  const KvSmartPtr<KvMemoryStream> file =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1024);
  ASSERT_NE(file.get(), nullptr);
  const std::string text = contentsOf(file.get());
  const std::string typeGroups = "AcadModlrDecomposedType\r\n 90\r\n        1\r\n";
  const size_t at = text.find(typeGroups);
  ASSERT_NE(at, std::string::npos) << "the record names its decomposition type";
  const std::string withChecksum =
      text.substr(0, at + typeGroups.size()) +
      "102\r\nAcadModlrDecomposedChecksum\r\n  1\r\nchecksum 1234\r\n" +
      text.substr(at + typeGroups.size());
  const std::string otherType = text.substr(0, at) +
                                "AcadModlrDecomposedType\r\n 90\r\n        2\r\n" +
                                text.substr(at + typeGroups.size());
  KvDxfAuditBatch audit("nurbs-surface-checksum");
  {
    const KvSmartPtr<KvMemoryStream> edited = KvMemoryStream::createNew(4096);
    edited->writeBytes(withChecksum.data(), uint32_t(withChecksum.size()));
    edited->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(edited.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbObjectId> read = modelSpaceEntitiesOf<KvDbSurface>(loaded.get());
    ASSERT_EQ(read.size(), 1u);
    const KvSmartPtr<KvDbNurbSurface> back = KvDbNurbSurface::query(read[0].openOrThrow().get());
    ASSERT_TRUE(back);
    const KvDbNurbSurfaceRoundTrip trip = back->fetchRoundTrip();
    EXPECT_TRUE(trip.checksumMarker);
    EXPECT_EQ(std::string(trip.checksumText.toAnsi()), "checksum 1234");
    const KvSmartPtr<KvMemoryStream> again =
        saveDrawing(loaded.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1024);
    ASSERT_NE(again.get(), nullptr);
    const std::string second = contentsOf(again.get());
    EXPECT_NE(second.find("102\r\nAcadModlrDecomposedChecksum\r\n  1\r\nchecksum 1234\r\n"),
              std::string::npos);
    audit.add("with-checksum", second);
  }
  {
    const KvSmartPtr<KvMemoryStream> edited = KvMemoryStream::createNew(4096);
    edited->writeBytes(otherType.data(), uint32_t(otherType.size()));
    edited->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(edited.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbObjectId> read = modelSpaceEntitiesOf<KvDbSurface>(loaded.get());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(KvDbNurbSurface::query(read[0].openOrThrow().get())) << "type 2 stays a surface";
    EXPECT_EQ(kvdbModelerDataOf(*KvDbSurface::query(read[0].openOrThrow().get())), data);
  }
  audit.check();
}

}  // namespace kvqnurbsurfacefiletest
