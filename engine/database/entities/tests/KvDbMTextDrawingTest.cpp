// MText drawn from its layout and exploded: the text entities and frame polylines an explode
// makes, the underline kept in the text, fragments described as records, the names of the
// styles an explode makes, the extents of an empty MText, and the Release 12 replacement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDxfFileTestSupport.h"
#include "KvDbLine.h"
#include "KvDbMTextTestSupport.h"
#include "KvDbPolyline.h"
#include "KvDbText.h"
#include "KvGeExtents3d.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvMTextFragmentInfo.h"

namespace kvdbmtextdrawingtest {

namespace {

std::string narrow(const KvString& s) {
  std::string out;
  for (char16_t c : s.view()) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

class KvDbMTextDrawingTest : public KvDbMTextTest {
 protected:
  KvDbObjectId addMText(const char16_t* contents, uint8_t background = 0) {
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->putContents(KvString(contents));
    mtext->putTextHeight(2.0);
    mtext->putLocation(KvGePoint3d(5, 5, 0));
    mtext->putTextStyle(styles->standard);
    KvDbMTextImpl::of(mtext.get())->backgroundFlags_ = background;
    return add(mtext.get());
  }
};

}  // namespace

TEST_F(KvDbMTextDrawingTest, DISABLED_ExplodesIntoTextAndFramePolylinesWithoutFill) {
  const KvDbObjectId id =
      addMText(u"ab\\Pcd", KvMTextBackground::kFill | KvMTextBackground::kTextFrame);
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(mtextAt(id)->explodeEntity(pieces), eOk);
  std::vector<std::string> texts;
  std::vector<KvGePoint3d> positions;
  int polylines = 0;
  for (int32_t i = 0; i < pieces.length(); ++i) {
    if (const auto text = KvDbText::cast(pieces[i].get())) {
      texts.push_back(narrow(text->fetchTextString()));
      positions.push_back(text->fetchPosition());
      EXPECT_DOUBLE_EQ(text->fetchHeight(), 2.0);
      EXPECT_EQ(text->fetchTextStyle(), styles->standard) << "the MText's own style matches";
    } else if (const auto polyline = KvDbPolyline::cast(pieces[i].get())) {
      ++polylines;
      EXPECT_EQ(polyline->vertexCount(), 4u);
      bool closed = false;
      EXPECT_EQ(polyline->curveIsClosed(closed), eOk);
      EXPECT_TRUE(closed);
    } else {
      ADD_FAILURE() << "unexpected piece " << narrow(pieces[i]->dynamicClass()->className());
    }
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(polylines, 1) << "the frame; the fill makes no entity";
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_NEAR(positions[0].x, 5.0, 1e-9);
  EXPECT_LT(positions[0].y, 5.0) << "the first baseline lies below a top-left insertion point";
  EXPECT_LT(positions[1].y, positions[0].y);
  EXPECT_NEAR(positions[1].x, 5.0, 1e-9);
}

TEST_F(KvDbMTextDrawingTest, UnderlineTravelsInTheExplodedText) {
  const KvDbObjectId id = addMText(u"\\Lab\\l cd");
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(mtextAt(id)->explodeEntity(pieces), eOk);
  std::vector<std::string> texts;
  for (int32_t i = 0; i < pieces.length(); ++i) {
    const auto text = KvDbText::cast(pieces[i].get());
    ASSERT_NE(text.get(), nullptr) << "no line for an underline that travels as a code";
    texts.push_back(narrow(text->fetchTextString()));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"%%Uab", " cd"}));
}

TEST_F(KvDbMTextDrawingTest, DescribesFragmentsAsRecords) {
  const KvDbObjectId id = addMText(u"10\u00B0\u00B10.5\u00D8\\Pnext");
  std::vector<std::string> texts;
  std::vector<int> endsLine;
  mtextAt(id)->explodeFragments(
      [](const MTextFragmentInfo& info, void* data) {
        auto* out = static_cast<std::vector<std::string>*>(data);
        out->push_back(narrow(info.text));
        return 1;
      },
      &texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"10%%D%%P0.5%%C", "next"}));
  int calls = 0;
  mtextAt(id)->explodeFragments(
      [](const MTextFragmentInfo&, void* data) {
        ++*static_cast<int*>(data);
        return 0;
      },
      &calls);
  EXPECT_EQ(calls, 1) << "a callback answering 0 ends the enumeration";
  EXPECT_EQ(narrow(kvdbFragmentInfoText(KvString(u"\u2205 5"))), "%%C 5");
}

TEST_F(KvDbMTextDrawingTest, NamesExplodeStylesAfterTheirFont) {
  KvGiTextStyle shape;
  shape.assignFontFile(KvString(u"C:\\fonts\\romans.shx"));
  EXPECT_EQ(narrow(kvdbExplodeStyleName(shape)), "MtXpl_romans_shx");
  KvGiTextStyle face;
  face.assignTypeface(KvString(u"DejaVu Sans Condensed Bold"), false, false, 0, 0);
  const KvString name = kvdbExplodeStyleName(face);
  EXPECT_EQ(narrow(name), "MtXpl_DejaVu_Sans_Co");
  EXPECT_LE(name.length(), 20);
}

TEST_F(KvDbMTextDrawingTest, DISABLED_EmptyContentsDeclareTheReferenceBox) {
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->putTextHeight(2.0);
  mtext->putWidth(10.0);
  mtext->putLocation(KvGePoint3d(1, 1, 0));
  struct Case {
    int32_t attachment;
    double lowX, lowY, highX, highY;
  } cases[] = {
      {KvDbMText::kTopLeft, 1, -1, 11, 1},
      {KvDbMText::kMiddleCenter, -4, 0, 6, 2},
      {KvDbMText::kBottomRight, -9, 1, 1, 3},
  };
  const KvDbObjectId id = add(mtext.get());
  for (const Case& c : cases) {
    mtextAt(id, true)->putAttachment(c.attachment);
    KvGeExtents3d box;
    ASSERT_EQ(mtextAt(id)->geometricExtents(box), eOk) << c.attachment;
    EXPECT_NEAR(box.minPoint.x, c.lowX, 1e-9) << c.attachment;
    EXPECT_NEAR(box.minPoint.y, c.lowY, 1e-9) << c.attachment;
    EXPECT_NEAR(box.maxPoint.x, c.highX, 1e-9) << c.attachment;
    EXPECT_NEAR(box.maxPoint.y, c.highY, 1e-9) << c.attachment;
  }
}

TEST_F(KvDbMTextDrawingTest, DISABLED_ExtentsCoverTheLaidOutText) {
  const KvDbObjectId id = addMText(u"abc\\Pd");
  KvGeExtents3d box;
  ASSERT_EQ(mtextAt(id)->geometricExtents(box), eOk);
  EXPECT_NEAR(box.minPoint.x, 5.0, 1e-6);
  EXPECT_LE(box.maxPoint.y, 5.0 + 1e-9) << "top-left: the text hangs below its location";
  EXPECT_LT(box.minPoint.y, 5.0 - 2.0) << "two lines of height 2";
  EXPECT_GT(box.maxPoint.x, 5.0);
}

class KvDbMTextRelease12Test : public KvDbDxfFileTest {};

TEST_F(KvDbMTextRelease12Test, DISABLED_Release12DxfHoldsTheTextOfEachMText) {
  const KvSmartPtr<KvDbDatabase> db = emptyDatabase();
  db->createDefaultObjects(0);
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->applyDatabaseDefaults(db.get());
  mtext->putContents(KvString(u"first line\\Psecond"));
  mtext->putTextHeight(2.5);
  mtext->putLocation(KvGePoint3d(3, 4, 0));
  db->addObject(mtext.get(), db->modelSpaceBlockId());
  const std::string file = save(db.get(), KvDb::kDwgAC1009, false);
  EXPECT_EQ(file.find("\nMTEXT"), std::string::npos);
  EXPECT_NE(file.find("\nfirst line"), std::string::npos) << file.substr(0, 200);
  EXPECT_NE(file.find("\nsecond"), std::string::npos);
  for (const std::string& warning : host.warnings)
    EXPECT_EQ(warning.find("MText"), std::string::npos) << warning;
}

}  // namespace kvdbmtextdrawingtest
