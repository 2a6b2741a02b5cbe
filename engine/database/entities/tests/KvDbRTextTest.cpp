// Reactive text: its defaults, the text it shows (DIESEL results, files only when the host lets
// drawings read them), its DWG and DXF records field by field, transformation, explode into
// TEXT and its replacement in Release 13 files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KvDbDatabaseImpl.h"
#include "KvDbAnnotationTestSupport.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbRText.h"
#include "KvDbRecordingDraw.h"
#include "KvDbText.h"
#include "KvDbTextTestSupport.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector3d.h"
#include "KvMutexPool.h"
#include "KvThreadRegistry.h"

namespace kvdbrtexttest {

namespace {

class RTextTest : public KvDbTextTest {
 protected:
  void SetUp() override {
    KvDbTextTest::SetUp();
    RText::registerClass();
    kvdbSetRTextFileAccess(RTextFileAccess());
    kvdbTakeRTextRefusedFiles();
  }
  void TearDown() override {
    kvdbSetRTextFileAccess(RTextFileAccess());
    RText::unregisterClass();
    KvDbTextTest::TearDown();
  }
  KvSmartPtr<RText> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbTextTest::open<RText>(id, mode);
  }
  // A text with every field away from its default.
  KvDbObjectId addSample(const KvString& contents) {
    const KvSmartPtr<RText> r = RText::createInstance();
    r->putPosition(KvGePoint3d(1.5, -2.25, 3.0));
    r->putNormal(KvGeVector3d(0.0, 0.6, 0.8));
    r->putRotation(0.75);
    r->putHeight(2.5);
    r->putFlags(RTextFlags::expression | RTextFlags::formatCodes);
    r->putContents(contents);
    return add(r.get());
  }
  void expectSameFields(const RText& a, const RText& b) {
    EXPECT_TRUE(a.fetchPosition().isEqualTo(b.fetchPosition()));
    EXPECT_NEAR(a.fetchNormal().x, b.fetchNormal().x, 1e-12);
    EXPECT_NEAR(a.fetchNormal().y, b.fetchNormal().y, 1e-12);
    EXPECT_NEAR(a.fetchNormal().z, b.fetchNormal().z, 1e-12);
    EXPECT_NEAR(a.fetchRotation(), b.fetchRotation(), 1e-12);
    EXPECT_EQ(a.fetchHeight(), b.fetchHeight());
    EXPECT_EQ(a.fetchFlags(), b.fetchFlags());
    EXPECT_EQ(a.fetchContents(), b.fetchContents());
  }
};

}  // namespace

TEST_F(RTextTest, NewTextHasItsDefaultsAndShowsTheFileError) {
  const KvSmartPtr<RText> r = RText::createInstance();
  EXPECT_EQ(r->fetchHeight(), 0.2);
  EXPECT_EQ(r->fetchNormal().x, 0.0);
  EXPECT_EQ(r->fetchNormal().y, 0.0);
  EXPECT_EQ(r->fetchNormal().z, 1.0);
  EXPECT_EQ(r->fetchFlags(), 0);
  EXPECT_TRUE(r->fetchContents().isEmpty());
  EXPECT_TRUE(r->fetchTextStyle().isNull());
  const KvDbObjectId id = add(r.get());
  EXPECT_EQ(open(id)->displayText(), KvString(kvdbRTextFileOpenError));
  EXPECT_THROW(open(id, KvDb::openForWriting)->putNormal(KvGeVector3d()), KvError);
}

TEST_F(RTextTest, ExpressionsShowTheirDieselResult) {
  const struct {
    const char16_t* expression;
    const char16_t* shown;
  } cases[] = {
      {u"$(+,1,2)", u"3"},
      {u"$(SUBSTR,hello,2,3)", u"ell"},
      {u"plain words", u"plain words"},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addSample(KvString(c.expression));
    EXPECT_EQ(open(id)->displayText(), KvString(c.shown));
  }
}

// A drawing is outside input: unless the host allows it, no file a drawing names is read, and
// the refusal is counted for the host to report.
TEST_F(RTextTest, FilesAreReadOnlyWhenTheHostAllowsIt) {
  const KvSmartPtr<RText> r = RText::createInstance();
  r->putContents(KvString(u"/etc/hostname"));
  const KvDbObjectId id = add(r.get());
  EXPECT_EQ(open(id)->displayText(), KvString(kvdbRTextFileOpenError));
  EXPECT_EQ(kvdbTakeRTextRefusedFiles(), 1);
  EXPECT_EQ(kvdbTakeRTextRefusedFiles(), 0);
  // Allowed, a file the host's search does not find is no file either.
  kvdbSetRTextFileAccess({true, 1024});
  EXPECT_EQ(open(id)->displayText(), KvString(kvdbRTextFileOpenError));
  EXPECT_EQ(kvdbTakeRTextRefusedFiles(), 0);
}

TEST_F(RTextTest, DwgRecordRoundTripsEveryField) {
  const KvDbObjectId id = addSample(KvString(u"$(+,2,2)"));
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbObjectId back = readDwg(RText::staticClass(), bytes, version);
    expectSameFields(*open(id), *open(back));
    EXPECT_EQ(writeDwg(back, version), bytes);
  }
}

// Long contents travel in pieces of whole characters of at least 250 units: groups 3 while text
// remains, the last one group 1; a "%%" code or an escape at the cut stays in the first piece.
TEST_F(RTextTest, DxfRecordCutsLongContentsAtCharacterBoundariesAndReadsThemBack) {
  const auto run = [](size_t count, char16_t first) {
    std::u16string text;
    for (size_t i = 0; i < count; ++i) text += char16_t(first + i % 26);
    return text;
  };
  const struct {
    const char* name;
    std::u16string contents;
    std::vector<std::pair<int, size_t>> pieces;
  } cases[] = {
      {"249 units", run(249, u'a'), {{1, 249}}},
      {"250 units", run(250, u'a'), {{1, 250}}},
      {"600 units", run(600, u'a'), {{3, 250}, {3, 250}, {1, 100}}},
      {"percent code at the cut", run(249, u'a') + u"%%c" + run(100, u'A'), {{3, 252}, {1, 100}}},
      {"escape at the cut", run(248, u'a') + u"\\U+00E9" + run(30, u'A'), {{3, 255}, {1, 30}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addSample(KvString(std::u16string_view(c.contents)));
    const std::string text = writeDxf(id, KvDb::kDwgAC1032);
    std::vector<std::pair<int, size_t>> pieces;
    for (const auto& [code, value] : dxfGroups(text, 100, "RText"))
      if (code == 3 || code == 1) pieces.emplace_back(code, value.size());
    EXPECT_EQ(pieces, c.pieces);
    const KvSmartPtr<KvDbObject> read = loadDxf(database.get(), text, KvDb::kDwgAC1032);
    const KvSmartPtr<RText> back = RText::query(read.get());
    ASSERT_TRUE(back);
    expectSameFields(*open(id), *back);
  }
}

// Group 7 names the style: a name of the drawing's table takes that style, any other keeps the
// style the text has and is reported on the loader's audit information.
TEST_F(RTextTest, DxfStyleNamesTakeTheDrawingsStyleOrAreReported) {
  const struct {
    const char* name;
    bool known;
    std::vector<std::string> errors;
  } cases[] = {
      {"Notes", true, {}},
      {"NoSuchStyle", false, {"TextStyle (NoSuchStyle)|Invalid|Standard"}},
  };
  const KvDbObjectId id = addSample(KvString(u"$(+,1,2)"));
  open(id, KvDb::openForWriting)->putTextStyle(notes);
  const std::string written = writeDxf(id, KvDb::kDwgAC1032);
  const size_t at = written.find("\nNotes");
  ASSERT_NE(at, std::string::npos);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = written;
    text.replace(at + 1, 5, c.name);
    // A drawing of its own with the same styles, so that the record's handle is new there.
    const KvSmartPtr<KvDbDatabase> reader = readerDatabase();
    KvRecordingAudit audit;
    const KvSmartPtr<KvDbObject> read = loadDxf(reader.get(), text, KvDb::kDwgAC1032, false, &audit);
    const KvSmartPtr<RText> back = RText::query(read.get());
    ASSERT_TRUE(back);
    const KvDbObjectId style = back->fetchTextStyle();
    EXPECT_EQ(style.isNull(), !c.known);
    if (!style.isNull())
      EXPECT_EQ(KvDbSymbolTableRecord::cast(style.openOrThrow().get())->fetchName(),
                KvString(u"Notes"));
    EXPECT_EQ(audit.errors, c.errors);
  }
}

// Stored graphics show the text as it was when they were made: closing a changed text drops
// them, closing one that was only read keeps them.
TEST_F(RTextTest, ClosingAChangedTextDropsItsStoredGraphics) {
  const struct {
    const char* name;
    bool change;
    size_t kept;
  } cases[] = {
      {"read only", false, 3},
      {"height changed", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = addSample(KvString(u"$(+,1,2)"));
    {
      const KvSmartPtr<RText> r = open(id, KvDb::openForWriting);
      KvArray<uint8_t> bytes;
      for (uint8_t b : {uint8_t(1), uint8_t(2), uint8_t(3)}) bytes.pushBack(b);
      KvDbEntityImpl::of(r.get())->putGraphicsData(std::move(bytes));
    }
    ASSERT_EQ(KvDbEntityImpl::of(open(id).get())->graphicsData().length(), 3);
    if (c.change) open(id, KvDb::openForWriting)->putHeight(1.0);
    EXPECT_EQ(size_t(KvDbEntityImpl::of(open(id).get())->graphicsData().length()), c.kept);
  }
}

// In a drawing that several threads share, the world drawing fills and uses the layout cache
// under the object's lock of the drawing's pool: a thread drawing waits while another holds it.
TEST_F(RTextTest, WorldDrawingHoldsTheObjectsPoolLock) {
  const KvDbObjectId id = addSample(KvString(u"$(+,1,2)"));
  const KvSmartPtr<RText> r = open(id);
  database->setMultiThreadMode(2);
  KvThreadRegistry& threads = kvrxActiveThreads();
  threads.activeCount.fetch_add(1);
  std::atomic<bool> done{false};
  KvRecordingWorldDraw draw(0);
  {
    KvMutexPool* pool = database->databaseImpl()->mutexPool_.get();
    ASSERT_TRUE(pool);
    KvMutexPoolLock held(id.stub(), pool);
    ASSERT_TRUE(held.isLocked());
    std::thread drawer([&] {
      r->onDrawWorld(&draw);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    held.unlock();
    drawer.join();
  }
  threads.activeCount.fetch_sub(1);
  database->setMultiThreadMode(0);
  EXPECT_TRUE(done.load());
  // The drawing went on once the lock was free: the evaluated expression was drawn.
  ASSERT_FALSE(draw.texts().empty());
}

TEST_F(RTextTest, TransformCarriesThePointAndTheTextDirection) {
  const auto xAxisOf = [](const RText& r) {
    KvGeVector3d x = r.fetchNormal().anyPerpendicular();
    return x.turnBy(r.fetchRotation(), r.fetchNormal());
  };
  const KvGeVector3d sampleNormal(0.0, 0.6, 0.8);
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    double height;
  } cases[] = {
      {"quarter turn about the normal",
       KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2.0, sampleNormal, KvGePoint3d()), 2.5},
      {"turn about the x axis",
       KvGeMatrix3d::rotationMatrix(1.0, KvGeVector3d(1.0, 0.0, 0.0), KvGePoint3d(1, 2, 3)), 2.5},
      {"uniform scale", KvGeMatrix3d::scaleMatrix(KvGeScale3d(2.0, 2.0, 2.0)), 5.0},
  };
  for (const auto& c : cases) {
    const KvDbObjectId id = addSample(KvString(u"x"));
    const KvSmartPtr<RText> r = open(id, KvDb::openForWriting);
    const KvGePoint3d before = r->fetchPosition();
    KvGeVector3d expected = xAxisOf(*r);
    expected.applyMatrix(c.matrix);
    expected = expected.unitCopy();
    ASSERT_EQ(r->transformByMatrix(c.matrix), eOk) << c.name;
    EXPECT_TRUE(r->fetchPosition().isEqualTo(c.matrix * before)) << c.name;
    const KvGeVector3d x = xAxisOf(*r);
    EXPECT_NEAR(x.x, expected.x, 1e-9) << c.name;
    EXPECT_NEAR(x.y, expected.y, 1e-9) << c.name;
    EXPECT_NEAR(x.z, expected.z, 1e-9) << c.name;
    EXPECT_NEAR(r->fetchHeight(), c.height, 1e-12) << c.name;
  }
}

TEST_F(RTextTest, ExplodesIntoTheTextItShows) {
  const KvDbObjectId id = addSample(KvString(u"$(+,40,2)"));
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(open(id)->explodeEntity(pieces), eOk);
  std::string shown;
  for (int32_t i = 0; i < pieces.length(); ++i)
    if (const auto text = KvSmartPtr<KvDbText>::queryFrom(pieces[i].get()))
      shown += text->fetchTextString().toAnsi();
  EXPECT_EQ(shown, "42");
}

// Release 13 files have no reactive text: its explosion takes its place; Release 14 keeps it.
TEST_F(RTextTest, Release13SaveReplacesTheTextByItsPieces) {
  const KvDbObjectId kept = addSample(KvString(u"$(+,1,1)"));
  {
    const KvSmartPtr<RText> r = open(kept, KvDb::openForWriting);
    KvDbObjectImpl::of(r.get())->downgradeForSave(r.get(), 0, KvDb::kDwgAC1014);
  }
  EXPECT_TRUE(RText::query(kept.openOrThrow().get()));
  const KvDbObjectId replaced = addSample(KvString(u"$(+,1,1)"));
  {
    const KvSmartPtr<RText> r = open(replaced, KvDb::openForWriting);
    KvDbObjectImpl::of(r.get())->downgradeForSave(r.get(), 0, KvDb::kDwgAC1012);
  }
  const KvDbObjectPtr now = replaced.openOrThrow();
  EXPECT_FALSE(RText::query(now.get()));
  const auto text = KvSmartPtr<KvDbText>::queryFrom(now.get());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->fetchTextString(), KvString(u"2"));
  EXPECT_TRUE(host.warnings.empty());
}

}  // namespace kvdbrtexttest
