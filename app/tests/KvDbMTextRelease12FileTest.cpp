// MText saved to Release 12 DWG and DXF, which have no MTEXT record: each one comes back as TEXT
// entities whose strings, positions and heights are those of its layout, for every attachment,
// both line spacing styles and each column kind; nothing is left out, the drawing itself is
// unchanged by the save, and the DXF passes the independent reader's audit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbPolyline.h"
#include "KvDbText.h"
#include "KvMTextFragmentInfo.h"

namespace kvdbmtextrelease12filetest {

namespace {

// One line of text as a reader of the file sees it: in world coordinates.
struct Piece {
  std::string text;
  double x = 0.0, y = 0.0, height = 0.0;
};

bool before(const Piece& a, const Piece& b) {
  if (a.text != b.text) return a.text < b.text;
  if (std::fabs(a.y - b.y) > 1e-6) return a.y < b.y;
  return a.x < b.x;
}

std::string narrow(const KvString& s) { return std::string(s.toAnsi()); }

// The live MTexts of model space. (An entity class without a query of its own inherits the
// drawable's, which answers for every entity: the class is asked through the smart pointer.)
std::vector<KvDbObjectId> mtextsOf(KvDbDatabase* drawing) {
  std::vector<KvDbObjectId> found;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (!id.objectErased() && KvSmartPtr<KvDbMText>::queryFrom(id.openOrThrow().get()))
      found.push_back(id);
  });
  return found;
}

// The MTexts of the drawing: every attachment, both spacing styles and each column kind, some
// wrapping at their reference width.
struct Sample {
  int32_t attachment;
  int32_t spacing;
  int32_t columns;  // 0 none, 1 static, 2 dynamic
  double width;
  const char16_t* contents;
};

constexpr Sample kSamples[] = {
    {1, 1, 0, 0.0, u"top left\\Psecond line"},
    {2, 1, 0, 0.0, u"top centre\\Psecond"},
    {3, 2, 0, 0.0, u"top right\\Pnext"},
    {4, 1, 0, 0.0, u"middle left\\Pnext"},
    {5, 2, 0, 0.0, u"middle centre\\Pnext"},
    {6, 1, 0, 0.0, u"middle right\\Pnext"},
    {7, 2, 0, 0.0, u"bottom left\\Pnext"},
    {8, 1, 0, 0.0, u"bottom centre\\Pnext"},
    {9, 2, 0, 0.0, u"bottom right\\Pnext"},
    {1, 1, 0, 12.0, u"words that wrap at the reference width of the text"},
    {1, 2, 1, 0.0, u"static columns\\Pof text"},
    {1, 1, 2, 0.0, u"dynamic columns\\Pof text"},
};

// The group 1 values of the MTEXT entities of DXF text, read pair by pair.
std::vector<std::string> mtextContentsGroups(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < bytes.size()) {
    size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    from = end + 1;
  }
  std::vector<std::string> found;
  bool inMText = false;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::string code = lines[i].substr(lines[i].find_first_not_of(' '));
    if (code == "0") inMText = lines[i + 1] == "MTEXT";
    if (inMText && code == "1") found.push_back(lines[i + 1]);
  }
  return found;
}

class MTextRelease12File : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void buildDrawing() {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    double y = 0.0;
    for (const Sample& s : kSamples) {
      const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
      mtext->applyDatabaseDefaults(database.get());
      mtext->putContents(KvString(s.contents));
      mtext->putTextHeight(2.5);
      mtext->putLocation(KvGePoint3d(10.0 * s.attachment, y, 0.0));
      mtext->putAttachment(s.attachment);
      mtext->putLineSpacingStyle(s.spacing);
      if (s.width > 0.0) mtext->putWidth(s.width);
      if (s.columns == 1) mtext->putStaticColumns(40.0, 2.0, 2);
      if (s.columns == 2) mtext->putDynamicColumns(40.0, 2.0, true);
      space->addEntity(mtext.get());
      y += 20.0;
    }
  }

  // What the layout of every MText of model space puts where, as TEXT would show it.
  static std::vector<Piece> laidOut(KvDbDatabase* drawing) {
    std::vector<Piece> pieces;
    for (const KvDbObjectId id : mtextsOf(drawing)) {
      const auto mtext = KvDbMText::cast(id.openOrThrow().get());
      mtext->explodeFragments(
          [](const MTextFragmentInfo& f, void* data) {
            if (!(f.text == KvString(u"\t")) && !f.text.isEmpty())
              static_cast<std::vector<Piece>*>(data)->push_back(
                  {narrow(f.text), f.location.x, f.location.y, f.textHeight});
            return 1;
          },
          &pieces);
    }
    std::sort(pieces.begin(), pieces.end(), before);
    return pieces;
  }

  // Every TEXT of model space and of the blocks its inserts show, in world coordinates.
  static std::vector<Piece> texts(KvDbDatabase* drawing) {
    std::vector<Piece> pieces;
    const auto add = [&](KvDbObjectId id, const KvGeMatrix3d& placement) {
      const auto text = KvDbText::cast(id.openOrThrow().get());
      const KvGePoint3d at = placement * text->fetchPosition();
      pieces.push_back({narrow(text->fetchTextString()), at.x, at.y, text->fetchHeight()});
    };
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      if (id.objectErased()) return;
      const KvDbObjectPtr object = id.openOrThrow();
      if (KvSmartPtr<KvDbText>::queryFrom(object.get())) return add(id, KvGeMatrix3d());
      const auto insert = KvSmartPtr<KvDbBlockReference>::queryFrom(object.get());
      if (!insert) return;
      const KvGeMatrix3d placement = insert->insertTransform();
      const auto block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
          insert->blockRecordId().openOrThrow().get());
      for (KvDbObjectId inner = block->nextEntityId(KvDbObjectId()); !inner.isNull();
           inner = block->nextEntityId(inner))
        if (!inner.objectErased() && KvSmartPtr<KvDbText>::queryFrom(inner.openOrThrow().get()))
          add(inner, placement);
    });
    std::sort(pieces.begin(), pieces.end(), before);
    return pieces;
  }

  std::string writeTemporary(const std::string& bytes) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kv_mtext_r12_" + std::to_string(::getpid()) + "_" + std::to_string(paths_.size()) +
         ".dxf");
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& path : paths_) std::filesystem::remove(path);
    KvDbDrawingEngineTest<KvWarningRecordingHost>::TearDown();
  }

  std::vector<std::filesystem::path> paths_;
};

}  // namespace

TEST_F(MTextRelease12File, EveryMTextComesBackAsTextAtItsLaidOutPlaces) {
  buildDrawing();
  const std::vector<Piece> expected = laidOut(database.get());
  // Every sample has at least two lines, wrapped or broken.
  ASSERT_GE(expected.size(), 2 * std::size(kSamples));
  std::vector<std::string> audited;
  for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
    SCOPED_TRACE(fileType == kFileTypeDwg ? "DWG" : "DXF");
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1009);
    ASSERT_TRUE(stream);
    for (const std::string& warning : host.warnings) {
      EXPECT_EQ(warning.find("MText"), std::string::npos) << warning;
      EXPECT_EQ(warning.find("MTEXT"), std::string::npos) << warning;
    }
    // The save's replacement is taken back: the drawing still holds its MTexts.
    EXPECT_EQ(mtextsOf(database.get()).size(), std::size(kSamples));
    if (fileType == kFileTypeAsciiDxf) {
      const std::string bytes = contentsOf(stream.get());
      EXPECT_EQ(bytes.find("\nMTEXT"), std::string::npos);
      audited.push_back(writeTemporary(bytes));
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(mtextsOf(loaded.get()).empty());
    const std::vector<Piece> found = texts(loaded.get());
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      SCOPED_TRACE(expected[i].text);
      EXPECT_EQ(found[i].text, expected[i].text);
      EXPECT_NEAR(found[i].x, expected[i].x, 1e-6);
      EXPECT_NEAR(found[i].y, expected[i].y, 1e-6);
      EXPECT_NEAR(found[i].height, expected[i].height, 1e-9);
    }
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = KvIndependentReader::instance().audit(audited);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

// Contents with paragraph codes reach Release 2000 and Release 14 DWG and DXF as their layout
// shows them, and strike-through without its codes, none of the codes those readers do not
// know; a load gives the contents back whole, and the drawing saved keeps its own contents for
// the next save. The DXF passes the independent reader's audit.
TEST_F(MTextRelease12File, ParagraphCodesReachOlderFilesSimplifiedAndComeBack) {
  const char16_t* const samples[] = {u"\\pxi-2,l3;first\\Psecond", u"\\pxt8;a\tb\\Pc",
                                     u"{\\Kstruck} through"};
  {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    double y = 0.0;
    for (const char16_t* contents : samples) {
      const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
      mtext->applyDatabaseDefaults(database.get());
      mtext->putContents(KvString(contents));
      mtext->putTextHeight(2.5);
      mtext->putLocation(KvGePoint3d(0.0, y, 0.0));
      space->addEntity(mtext.get());
      y += 20.0;
    }
  }
  const auto contentsOfAll = [](KvDbDatabase* drawing) {
    std::vector<std::string> all;
    for (const KvDbObjectId id : mtextsOf(drawing))
      all.push_back(narrow(KvDbMText::cast(id.openOrThrow().get())->fetchContents()));
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> expected = contentsOfAll(database.get());
  ASSERT_EQ(expected.size(), std::size(samples));
  std::vector<std::string> audited;
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1014}) {
    for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
      SCOPED_TRACE(std::to_string(int(version)) + (fileType == kFileTypeDwg ? " DWG" : " DXF"));
      const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
      ASSERT_TRUE(stream);
      EXPECT_EQ(contentsOfAll(database.get()), expected) << "the save is taken back";
      if (fileType == kFileTypeAsciiDxf) {
        const std::string bytes = contentsOf(stream.get());
        // The entities' contents (their group 1) hold no paragraph codes; the contents
        // themselves travel in an xrecord of each one's extension dictionary.
        const std::vector<std::string> written = mtextContentsGroups(bytes);
        EXPECT_EQ(written.size(), std::size(samples));
        for (const std::string& text : written) {
          EXPECT_EQ(text.find("\\p"), std::string::npos) << text;
          EXPECT_EQ(text.find("\\K"), std::string::npos) << text;
        }
        EXPECT_NE(bytes.find("ACAD_MTEXT_RT"), std::string::npos);
        audited.push_back(writeTemporary(bytes));
      }
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
      ASSERT_TRUE(loaded);
      EXPECT_EQ(contentsOfAll(loaded.get()), expected);
    }
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = KvIndependentReader::instance().audit(audited);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

namespace {

// The bytes with the group 1 line that holds from replaced by to, in the first MTEXT entity that
// has it (nothing changes when none has).
std::string withMTextContents(std::string bytes, const std::string& from, const std::string& to) {
  for (size_t entity = bytes.find("\nMTEXT"); entity != std::string::npos;
       entity = bytes.find("\nMTEXT", entity + 1)) {
    const size_t end = bytes.find("\n  0", entity + 1);
    for (size_t at = bytes.find("\n" + from, entity); at != std::string::npos && at < end;
         at = bytes.find("\n" + from, at + 1)) {
      const size_t after = at + 1 + from.size();
      if (after < bytes.size() && bytes[after] != '\r' && bytes[after] != '\n') continue;
      bytes.replace(at + 1, from.size(), to);
      return bytes;
    }
  }
  return bytes;
}

}  // namespace

// Columns an older file cut into MTEXTs stay cut where that file cut them while the text and its
// column settings stay: a later save to an older file writes the same MTEXTs, through DXF and
// DWG alike, whatever the fonts here would make of it. A change of the contents or of the column
// width cuts the columns afresh.
TEST_F(MTextRelease12File, ColumnsCutByAnOlderFileStayCutThereWhileNothingChanges) {
  const KvString contents(u"alpha beta\\Ngamma");
  {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->applyDatabaseDefaults(database.get());
    mtext->putContents(contents);
    mtext->putTextHeight(2.5);
    mtext->putStaticColumns(40.0, 2.0, 2);
    mtext->putDefinedHeight(40.0);
    space->addEntity(mtext.get());
  }
  const auto cutBy = [&](KvDbDatabase* drawing) {
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(drawing, kFileTypeAsciiDxf, KvDb::kDwgAC1024);
    return stream ? mtextContentsGroups(contentsOf(stream.get())) : std::vector<std::string>();
  };
  // Our own cut: at the column break.
  const std::vector<std::string> ours = cutBy(database.get());
  ASSERT_EQ(ours.size(), 2u);
  ASSERT_EQ(ours[0] + ours[1], "alpha beta\\Ngamma");
  ASSERT_EQ(ours[1], "gamma");
  // An older program cut the same text after its first word.
  const std::vector<std::string> theirs = {"alpha ", ours[0].substr(6) + ours[1]};
  std::string file = contentsOf(saveDrawing(database.get(), kFileTypeAsciiDxf,
                                            KvDb::kDwgAC1024).get());
  file = withMTextContents(withMTextContents(file, ours[0], theirs[0]), ours[1], theirs[1]);
  ASSERT_EQ(mtextContentsGroups(file), theirs);
  std::vector<std::string> audited = {writeTemporary(file)};
  const KvSmartPtr<KvMemoryStream> crafted = KvMemoryStream::createNew(4096);
  crafted->writeBytes(file.data(), uint32_t(file.size()));
  crafted->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(crafted.get());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(mtextsOf(loaded.get()).size(), 1u);
  const KvDbObjectId id = mtextsOf(loaded.get()).front();
  EXPECT_EQ(KvDbMText::cast(id.openOrThrow().get())->fetchContents(), contents);

  // Saved again, twice, and through a DWG of 2004 and its load: the file's cut each time.
  EXPECT_EQ(cutBy(loaded.get()), theirs);
  EXPECT_EQ(cutBy(loaded.get()), theirs);
  {
    const KvSmartPtr<KvMemoryStream> dwg =
        saveDrawing(loaded.get(), kFileTypeDwg, KvDb::kDwgAC1018);
    ASSERT_TRUE(dwg);
    const KvSmartPtr<KvDbDatabase> again = loadDrawing(dwg.get());
    ASSERT_TRUE(again);
    ASSERT_EQ(mtextsOf(again.get()).size(), 1u);
    EXPECT_EQ(cutBy(again.get()), theirs);
  }
  {
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(loaded.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1024);
    ASSERT_TRUE(stream);
    audited.push_back(writeTemporary(contentsOf(stream.get())));
  }
  // The same settings set again change nothing; other ones, or other contents, cut afresh.
  KvDbMText::cast(id.openOrThrow(KvDb::openForWriting).get())->putStaticColumns(40.0, 2.0, 2);
  EXPECT_EQ(cutBy(loaded.get()), theirs);
  KvDbMText::cast(id.openOrThrow(KvDb::openForWriting).get())->putStaticColumns(50.0, 2.0, 2);
  EXPECT_EQ(cutBy(loaded.get()), ours);
  KvDbMText::cast(id.openOrThrow(KvDb::openForWriting).get())->putStaticColumns(40.0, 2.0, 2);
  EXPECT_EQ(cutBy(loaded.get()), ours) << "a cut made here replaces the file's";
  {
    const KvSmartPtr<KvMemoryStream> reread = KvMemoryStream::createNew(4096);
    reread->writeBytes(file.data(), uint32_t(file.size()));
    reread->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> edited = loadDrawing(reread.get());
    ASSERT_TRUE(edited);
    KvDbMText::cast(mtextsOf(edited.get()).front().openOrThrow(KvDb::openForWriting).get())
        ->putContents(KvString(u"alpha beta\\Ngamma delta"));
    EXPECT_EQ(cutBy(edited.get()), (std::vector<std::string>{ours[0], "gamma delta"}));
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = KvIndependentReader::instance().audit(audited);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

namespace {

// The corners of a closed polyline, in world coordinates.
std::vector<KvGePoint3d> cornersOf(const KvDbCurve& curve) {
  std::vector<KvGePoint3d> corners;
  double end = 0.0;
  if (curve.paramOfEnd(end) != eOk) return corners;
  for (long i = 0; i < std::lround(end); ++i) {
    KvGePoint3d p;
    if (curve.pointFromParam(double(i), p) == eOk) corners.push_back(p);
  }
  return corners;
}

// Outlines in the order of their centres, whichever corner each starts from.
bool cornersBefore(const std::vector<KvGePoint3d>& a, const std::vector<KvGePoint3d>& b) {
  const auto centre = [](const std::vector<KvGePoint3d>& corners) {
    double x = 0.0, y = 0.0, z = 0.0;
    for (const KvGePoint3d& p : corners) {
      x += p.x;
      y += p.y;
      z += p.z;
    }
    const double n = double(corners.size());
    return KvGePoint3d(x / n, y / n, z / n);
  };
  if (a.empty() || b.empty()) return a.size() < b.size();
  const KvGePoint3d p = centre(a), q = centre(b);
  if (std::fabs(p.x - q.x) > 1e-6) return p.x < q.x;
  if (std::fabs(p.y - q.y) > 1e-6) return p.y < q.y;
  return p.z < q.z;
}

}  // namespace

// A framed MText reaches files of 2013 and older with its frame drawn as closed lightweight
// polylines in the plane of the text, where its drawing shows the frame, for readers that know
// no frame; the load erases them and gives the MText its frame back, and the drawing saved gets
// none of them. The DXF passes the independent reader's audit.
TEST_F(MTextRelease12File, TextFramesReachOlderFilesAsPolylinesThatTheLoadErases) {
  const auto addFramed = [&](const KvGePoint3d& at, const KvGeVector3d& normal, double rotation,
                             bool columns) {
    const KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->applyDatabaseDefaults(database.get());
    mtext->putContents(KvString(u"framed text\\Nsecond column"));
    mtext->putTextHeight(2.5);
    mtext->putNormal(normal);
    mtext->putLocation(at);
    mtext->putRotation(rotation);
    if (columns) {
      mtext->putStaticColumns(30.0, 4.0, 2);
      mtext->putDefinedHeight(20.0);
    }
    KvDbMTextImpl::of(mtext.get())->backgroundFlags_ |= KvMTextBackground::kTextFrame;
    space->addEntity(mtext.get());
  };
  addFramed(KvGePoint3d(0.0, 0.0, 0.0), KvGeVector3d(0.0, 0.0, 1.0), 0.0, false);
  addFramed(KvGePoint3d(50.0, 10.0, 3.0), KvGeVector3d(0.0, 0.6, 0.8), 0.5, false);
  addFramed(KvGePoint3d(0.0, 80.0, 0.0), KvGeVector3d(0.0, 0.0, 1.0), 0.0, true);
  // Where the drawing shows the frames: the polylines the MTexts explode into.
  std::vector<std::vector<KvGePoint3d>> drawn;
  std::vector<KvGeVector3d> normals;
  for (const KvDbObjectId id : mtextsOf(database.get())) {
    const auto mtext = KvDbMText::cast(id.openOrThrow().get());
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(mtext->explodeEntity(pieces), eOk);
    for (int32_t i = 0; i < pieces.length(); ++i)
      if (const auto curve = KvSmartPtr<KvDbCurve>::queryFrom(pieces[i].get())) {
        drawn.push_back(cornersOf(*curve));
        normals.push_back(mtext->fetchNormal());
      }
  }
  // One box each for the first two, one a column for the third.
  ASSERT_EQ(drawn.size(), 4u);
  std::sort(drawn.begin(), drawn.end(), cornersBefore);

  std::vector<std::string> audited;
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1024, KvDb::kDwgAC1015}) {
    for (const int32_t fileType : {kFileTypeDwg, kFileTypeAsciiDxf}) {
      SCOPED_TRACE(std::to_string(int(version)) + (fileType == kFileTypeDwg ? " DWG" : " DXF"));
      const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
      ASSERT_TRUE(stream);
      EXPECT_TRUE(modelSpaceEntitiesOf<KvDbPolyline>(database.get()).empty())
          << "the save is taken back";
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
      ASSERT_TRUE(loaded);
      EXPECT_TRUE(modelSpaceEntitiesOf<KvDbPolyline>(loaded.get()).empty());
      for (const KvDbObjectId id : mtextsOf(loaded.get()))
        EXPECT_TRUE(KvDbMTextImpl::of(KvDbMText::cast(id.openOrThrow().get()).get())
                        ->backgroundFlags_ &
                    KvMTextBackground::kTextFrame);
      if (fileType != kFileTypeAsciiDxf) continue;
      // What a reader that knows no frame sees: the polylines where the drawing has the frames.
      std::string bytes = contentsOf(stream.get());
      audited.push_back(writeTemporary(bytes));
      for (size_t at = bytes.find("ACAD_MTEXT_TEXT_BORDERS_BEGIN"); at != std::string::npos;
           at = bytes.find("ACAD_MTEXT_TEXT_BORDERS_BEGIN", at))
        bytes.replace(at, 4, "KVQT");
      const KvSmartPtr<KvMemoryStream> unknowing = KvMemoryStream::createNew(4096);
      unknowing->writeBytes(bytes.data(), uint32_t(bytes.size()));
      unknowing->moveTo(0, KvStreamBuf::kBegin);
      const KvSmartPtr<KvDbDatabase> plain = loadDrawing(unknowing.get());
      ASSERT_TRUE(plain);
      std::vector<std::vector<KvGePoint3d>> written;
      for (const KvDbObjectId id : modelSpaceEntitiesOf<KvDbPolyline>(plain.get())) {
        const auto polyline = KvDbPolyline::cast(id.openOrThrow().get());
        bool closed = false;
        EXPECT_EQ(polyline->curveIsClosed(closed), eOk);
        EXPECT_TRUE(closed);
        EXPECT_EQ(polyline->vertexCount(), 4u);
        written.push_back(cornersOf(*polyline));
        const KvGeVector3d n = polyline->fetchNormal();
        EXPECT_TRUE(std::any_of(normals.begin(), normals.end(), [&](const KvGeVector3d& m) {
          return (n - m).length() < 1e-9;
        }));
      }
      std::sort(written.begin(), written.end(), cornersBefore);
      ASSERT_EQ(written.size(), drawn.size());
      for (size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_EQ(written[i].size(), drawn[i].size());
        // The same outline, whichever corner either starts from.
        for (const KvGePoint3d& corner : drawn[i])
          EXPECT_TRUE(std::any_of(written[i].begin(), written[i].end(),
                                  [&](const KvGePoint3d& p) { return p.distanceTo(corner) < 1e-6; }))
              << corner.x << " " << corner.y << " " << corner.z;
      }
    }
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = KvIndependentReader::instance().audit(audited);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

// The handles an older file lists for an MText's columns and frame name only MTexts and frame
// polylines beside it: handles of a line beside it, of a polyline in another block or of an
// MText there are passed over, and those objects are kept; the real column and frame still go.
TEST_F(MTextRelease12File, CraftedColumnAndFrameHandlesEraseOnlyTheirOwnEntities) {
  const auto addTo = [&](KvDbObjectId blockId, KvDbEntity* entity) {
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
               blockId.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  };
  {
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->applyDatabaseDefaults(database.get());
    mtext->putContents(KvString(u"first\\Nsecond"));
    mtext->putTextHeight(2.5);
    mtext->putStaticColumns(30.0, 4.0, 2);
    mtext->putDefinedHeight(20.0);
    KvDbMTextImpl::of(mtext.get())->backgroundFlags_ |= KvMTextBackground::kTextFrame;
    addTo(database->modelSpaceBlockId(), mtext.get());
  }
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putEndPoint(KvGePoint3d(5.0, 5.0, 0.0));
  const KvDbObjectId lineId = addTo(database->modelSpaceBlockId(), line.get());
  const KvSmartPtr<KvDbPolyline> elsewhere = KvDbPolyline::createInstance();
  elsewhere->insertVertex(0, KvGePoint2d(0.0, 0.0));
  elsewhere->insertVertex(1, KvGePoint2d(9.0, 0.0));
  const KvDbObjectId polylineId = addTo(database->paperSpaceBlockId(), elsewhere.get());
  const KvSmartPtr<KvDbMText> other = KvDbMText::createInstance();
  other->applyDatabaseDefaults(database.get());
  other->putContents(KvString(u"paper text"));
  const KvDbObjectId otherId = addTo(database->paperSpaceBlockId(), other.get());
  const auto hex = [](KvDbObjectId id) { return std::string(id.handleValue().toHexText().toAnsi()); };

  std::string file =
      contentsOf(saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1024).get());
  file.erase(std::remove(file.begin(), file.end(), '\r'), file.end());
  const auto insertBefore = [&](const std::string& marker, const std::string& items) {
    const size_t at = file.find("1000\n" + marker + "\n");
    ASSERT_NE(at, std::string::npos) << marker;
    file.insert(at, items);
  };
  insertBefore("ACAD_MTEXT_TEXT_BORDERS_END", "1070\n5\n1005\n" + hex(lineId) + "\n1070\n5\n1005\n" +
                                                  hex(polylineId) + "\n");
  insertBefore("ACAD_MTEXT_COLUMNS_END",
               "1005\n" + hex(otherId) + "\n1005\n" + hex(lineId) + "\n1005\n" + hex(polylineId) + "\n");
  const KvSmartPtr<KvMemoryStream> crafted = KvMemoryStream::createNew(4096);
  crafted->writeBytes(file.data(), uint32_t(file.size()));
  crafted->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(crafted.get());
  ASSERT_TRUE(loaded);
  for (const KvDbObjectId& id : {lineId, polylineId, otherId}) {
    const KvDbObjectId back = loaded->getObjectIdByHandle(id.handleValue());
    ASSERT_FALSE(back.isNull()) << hex(id);
    EXPECT_FALSE(back.isErasedOrOwnerErased()) << hex(id);
  }
  EXPECT_EQ(KvDbMText::cast(loaded->getObjectIdByHandle(otherId.handleValue()).openOrThrow().get())
                ->fetchContents(),
            KvString(u"paper text"));
  // The MText itself comes back whole, its column joined and its frame polylines gone.
  const std::vector<KvDbObjectId> model = mtextsOf(loaded.get());
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(KvDbMText::cast(model[0].openOrThrow().get())->fetchContents(),
            KvString(u"first\\Nsecond"));
  EXPECT_TRUE(modelSpaceEntitiesOf<KvDbPolyline>(loaded.get()).empty());
}

namespace {

// The bytes with the header variable's value line replaced (nothing changes when it is missing).
std::string withHeaderValue(std::string bytes, const std::string& name, const std::string& value) {
  const size_t at = bytes.find("\n" + name);
  if (at == std::string::npos) return bytes;
  size_t line = bytes.find('\n', at + 1);                                // end of the name line
  line = line == std::string::npos ? line : bytes.find('\n', line + 1);  // end of the code line
  if (line == std::string::npos) return bytes;
  size_t end = bytes.find('\n', line + 1);
  if (end == std::string::npos) return bytes;
  if (end > line + 1 && bytes[end - 1] == '\r') --end;
  bytes.replace(line + 1, end - line - 1, value);
  return bytes;
}

}  // namespace

// The contents kept in front of strike-through removal come back from 2010 and 2013 DXF files,
// except from 2013 files of maintenance release 105, whose records go with other contents: there
// the contents stay as read and the record is dropped all the same.
TEST_F(MTextRelease12File, StruckContentsComeBackUnlessTheFileIsOfRelease105) {
  {
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->applyDatabaseDefaults(database.get());
    mtext->putContents(KvString(u"{\\Kstruck} through"));
    mtext->putTextHeight(2.5);
    KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(mtext.get());
  }
  const KvSmartPtr<KvMemoryStream> stream =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1024);
  ASSERT_TRUE(stream);
  const std::string written = contentsOf(stream.get());
  ASSERT_NE(written.find("ACAD_MTEXT_2013_RT"), std::string::npos);
  ASSERT_NE(written.find("$ACADMAINTVER"), std::string::npos);
  const struct {
    const char* version;
    const char* maintenance;
    bool restored;
  } kCases[] = {{"AC1024", "105", true}, {"AC1027", "105", false}, {"AC1027", "6", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.version) + " maintenance " + c.maintenance);
    const std::string file = withHeaderValue(withHeaderValue(written, "$ACADVER", c.version),
                                             "$ACADMAINTVER", c.maintenance);
    const KvSmartPtr<KvMemoryStream> edited = KvMemoryStream::createNew(4096);
    edited->writeBytes(file.data(), uint32_t(file.size()));
    edited->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(edited.get());
    ASSERT_TRUE(loaded);
    const std::vector<KvDbObjectId> model = mtextsOf(loaded.get());
    ASSERT_EQ(model.size(), 1u);
    const auto mtext = KvDbMText::cast(model[0].openOrThrow().get());
    EXPECT_EQ(narrow(mtext->fetchContents()),
              c.restored ? "{\\Kstruck} through" : "{struck} through");
    // Restored or not, the record is gone.
    const KvDbObjectId dictionaryId = mtext->extensionDictionaryId();
    if (!dictionaryId.isNull()) {
      const auto dictionary = KvDbDictionary::cast(dictionaryId.openOrThrow().get());
      ASSERT_TRUE(dictionary);
      EXPECT_TRUE(dictionary->idFor(KvString(u"ACAD_MTEXT_2013_RT")).isNull());
    }
  }
}

}  // namespace kvdbmtextrelease12filetest
