// Reactive text: its defaults, the text it shows (DIESEL results, files only when the host lets
// drawings read them), its DWG and DXF records field by field, transformation, explode into
// TEXT and its replacement in Release 13 files.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "KvDbEntitiesTestSupport.h"
#include "KvDbObjectImpl.h"
#include "KvDbRText.h"
#include "KvDbText.h"
#include "KvGeMatrix3d.h"

namespace kvdbrtexttest {

namespace {

class RTextTest : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    RText::registerClass();
    kvdbSetRTextFileAccess(RTextFileAccess());
    kvdbTakeRTextRefusedFiles();
  }
  void TearDown() override {
    kvdbSetRTextFileAccess(RTextFileAccess());
    RText::unregisterClass();
    KvDbEntitiesTest::TearDown();
  }
  KvSmartPtr<RText> open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return RText::cast(id.openOrThrow(mode).get());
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

// Contents of 600 characters travel as groups 3, 3 and 1 of 250, 250 and 100 characters.
TEST_F(RTextTest, DxfRecordCutsLongContentsAndReadsThemBack) {
  std::u16string long600;
  for (int i = 0; i < 600; ++i) long600 += char16_t(u'a' + i % 26);
  const KvDbObjectId id = addSample(KvString(long600));
  const std::string text = writeDxf(id, KvDb::kDwgAC1032);
  const Groups groups = dxfGroups(text, 100, "RText");
  std::vector<size_t> pieces;
  for (const auto& [code, value] : groups)
    if (code == 3 || code == 1) pieces.push_back(value.size());
  EXPECT_EQ(pieces, (std::vector<size_t>{250, 250, 100}));
  const KvSmartPtr<KvDbObject> read = loadDxf(database.get(), text, KvDb::kDwgAC1032);
  const KvSmartPtr<RText> back = RText::query(read.get());
  ASSERT_TRUE(back);
  expectSameFields(*open(id), *back);
}

TEST_F(RTextTest, TransformMovesThePointAndKeepsTheAngle) {
  const KvDbObjectId id = addSample(KvString(u"x"));
  const KvSmartPtr<RText> r = open(id, KvDb::openForWriting);
  const KvGePoint3d before = r->fetchPosition();
  const KvGeVector3d normal = r->fetchNormal();
  const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2.0, normal,
                                                         KvGePoint3d());
  ASSERT_EQ(r->transformByMatrix(turn), eOk);
  EXPECT_TRUE(r->fetchPosition().isEqualTo(turn * before));
  EXPECT_NEAR(r->fetchRotation(), 0.75, 1e-12);
  ASSERT_EQ(r->transformByMatrix(KvGeMatrix3d::scaleMatrix(KvGeScale3d(2.0, 2.0, 2.0))), eOk);
  EXPECT_NEAR(r->fetchHeight(), 5.0, 1e-12);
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
