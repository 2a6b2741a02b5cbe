// Arc-aligned text: the reals its DWG record keeps as "%.7g" texts, its DWG and DXF records,
// angles normalised and non-finite ones refused, the follow-flip past 3π/4 of the attached arc,
// the transformation that refuses non-uniform scaling, and the explode into one TEXT per
// character that takes the entity's place in releases before 14.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "../../../entities/tests/KvDbEntitiesTestSupport.h"
#include "../../../entities/tests/KvDbRecordingDraw.h"
#include "../../../entities/tests/KvDbScaleTestSupport.h"
#include "KvDbArc.h"
#include "KvDbArcAlignedText.h"
#include "KvDbArcAlignedTextImpl.h"
#include "KvDbArcAlignedTextModule.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbLine.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvAuditInfo.h"
#include "KvCodePageTable.h"
#include "KvDbFileType.h"
#include "KvError.h"
#include "KvGiContext.h"
#include "KvGiTextStyle.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxRuntime.h"

namespace kvdbarcalignedtexttest {

namespace {

constexpr double kPi = std::numbers::pi;

class ArcAlignedText : public KvDbEntitiesTest {
 protected:
  void SetUp() override {
    KvDbEntitiesTest::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbArcAlignedTextModuleName),
                                    kvdbArcAlignedTextModuleEntry),
              nullptr);
  }
  void TearDown() override {
    // The module holds the entities module (and through it the core) until the runtime stops,
    // which unloads it after the objects of its class are gone.
    KvDbEntitiesTest::TearDown();
  }
  static KvDbArcAlignedTextPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbArcAlignedText::cast(id.openOrThrow(mode).get());
  }
  static std::string fields(KvDbObjectId id) {
    const KvDbArcAlignedTextPtr t = open(id);
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "%s|%s|%s|(%.12g,%.12g,%.12g) r%.12g w%.12g h%.12g s%.12g o%.12g %.12g %.12g "
                  "a%.12g %.12g |%d %d %d %d %d%d%d %d %d %d c%d n(%g,%g,%g) f%d",
                  t->fetchText().toAnsi(), t->fetchFontName().toAnsi(),
                  t->fetchBigFontFileName().toAnsi(), t->fetchCenter().x, t->fetchCenter().y,
                  t->fetchCenter().z, t->fetchRadius(), t->fetchWidthFactor(),
                  t->fetchTextHeight(), t->fetchCharacterSpacing(), t->fetchOffsetFromArc(),
                  t->fetchRightOffset(), t->fetchLeftOffset(), t->fetchStartAngle(),
                  t->fetchEndAngle(), t->fetchReversed(), t->fetchDirection(),
                  t->fetchAlignment(), t->fetchSide(), t->fetchBold(), t->fetchItalic(),
                  t->fetchUnderlined(), t->fetchCharacterSet(), t->fetchPitchAndFamily(),
                  t->fetchShapeFont(), t->fetchTextColor().indexValue(), t->fetchArcNormal().x,
                  t->fetchArcNormal().y, t->fetchArcNormal().z, t->fetchFollowFlip());
    return buffer;
  }
  KvDbObjectId addText() {
    const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
    t->putText(KvString(u"Main Street %%d"));
    t->putFontName(KvString(u"Arial"));
    t->putCenter(KvGePoint3d(1, 2, 3));
    t->putRadius(25.0);
    t->putWidthFactor(0.875);
    t->putTextHeight(2.5);
    t->putCharacterSpacing(0.25);
    t->putOffsetFromArc(0.5);
    t->putRightOffset(1.0);
    t->putLeftOffset(1.5);
    t->putAngles(0.25, 2.0);
    t->putReversed(1);
    t->putDirection(2);
    t->putAlignment(4);
    t->putSide(2);
    t->putBold(true);
    t->putUnderlined(true);
    t->putCharacterSet(1);
    t->putPitchAndFamily(34);
    KvCmEntityColor color;
    color.assignColorIndex(5);
    t->putTextColor(color);
    t->putFollowFlip(1);
    return add(t.get());
  }
};

TEST(ArcTextReals, AreWrittenWithSevenDigitsAndReadInTheCLocale) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0 / 3.0, "0.3333333"}, {2.5, "2.5"},        {0.0, "0"},
      {123456789.0, "1.234568e+08"}, {-1e-7, "-1e-07"}, {1.0 / 7.0e10, "1.428571e-11"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(kvdbArcTextReal(c.value).toAnsi()), c.text);
    EXPECT_DOUBLE_EQ(kvdbArcTextParseReal(KvString(c.text, kvCodePageUtf8)),
                     std::stod(c.text));
  }
  // A comma is no decimal point here, and text that is no number reads as 0.
  EXPECT_DOUBLE_EQ(kvdbArcTextParseReal(KvString(u"2,5")), 2.0);
  EXPECT_DOUBLE_EQ(kvdbArcTextParseReal(KvString(u"height")), 0.0);
}

TEST(ArcTextAngles, AreNormalisedAndNonFiniteOnesRefused) {
  for (double angle : {1e17, -1e17, 7.0, -0.5, 2.0 * kPi}) {
    const double a = kvdbArcTextNormalizeAngle(angle);
    EXPECT_GE(a, 0.0) << angle;
    EXPECT_LT(a, 2.0 * kPi) << angle;
    EXPECT_NEAR(std::sin(a), std::sin(std::fmod(angle, 2.0 * kPi)), 1e-9) << angle;
  }
  for (double angle : {std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(kvdbArcTextNormalizeAngle(angle), KvError);
}

TEST_F(ArcAlignedText, DwgKeepsEveryFieldWithRealsAsSevenDigitTexts) {
  const KvDbObjectId id = addText();
  open(id, KvDb::openForWriting)->putTextHeight(1.0 / 3.0);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(id, version);
    const KvDbObjectId back = readDwg(KvDbArcAlignedText::staticClass(), bytes, version);
    // The height comes back rounded to seven digits, everything else as it was.
    EXPECT_DOUBLE_EQ(open(back)->fetchTextHeight(), 0.3333333);
    open(back, KvDb::openForWriting)->putTextHeight(1.0 / 3.0);
    EXPECT_EQ(fields(back), fields(id));
  }
}

// A DWG file before 2007 holds the text of a big-font arc text in the big font's code page and
// the load takes the bytes back in that code page; from 2007 on it holds the characters.
TEST_F(ArcAlignedText, BigFontTextTravelsThroughOlderDwgFilesInTheBigFontsCodePage) {
  KvChar wide = 0;
  if (!kvrxIsCodePageAvailable(KvCodePage(39)) ||
      kvrxMultiByteCodeToWide(0xC4E3, KvCodePage(39), wide) != eOk || wide < 0x100)
    GTEST_SKIP() << "no table for the big font's code page";
  const KvString original = KvString(u"ab") + KvString(&wide, 1);
  database->databaseImpl()->header_.vars.DWGCODEPAGE = 30;
  const struct {
    KvDb::DwgVersion version;
    const KvChar* bigFont;
    bool bigFontBytes;  // the record holds "ab" and the two bytes of the big font's code page
  } cases[] = {
      {KvDb::kDwgAC1015, u"gbcbig.shx", true},
      {KvDb::kDwgAC1018, u"gbcbig", true},
      {KvDb::kDwgAC1021, u"gbcbig.shx", false},
      {KvDb::kDwgAC1018, u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + " " + KvString(c.bigFont).toAnsi());
    const KvDbObjectId id = addText();
    {
      const KvDbArcAlignedTextPtr t = open(id, KvDb::openForWriting);
      t->putText(original);
      t->putBigFontFileName(KvString(c.bigFont));
    }
    const KvArray<uint8_t> bytes = writeDwg(id, c.version);
    const std::string written(reinterpret_cast<const char*>(bytes.data()), size_t(bytes.length()));
    // A bit stream: the string's bytes may start at any bit, so every shift is searched.
    bool found = false;
    for (int shift = 0; shift < 8 && !found; ++shift) {
      std::string shifted;
      for (size_t i = 0; i + 1 < written.size(); ++i)
        shifted.push_back(char(((uint8_t(written[i]) << shift) |
                                (uint8_t(written[i + 1]) >> (8 - shift))) & 0xFF));
      found = shifted.find("ab\xC4\xE3") != std::string::npos;
    }
    EXPECT_EQ(found, c.bigFontBytes);
    const KvDbObjectId back = readDwg(KvDbArcAlignedText::staticClass(), bytes, c.version);
    {
      const KvDbArcAlignedTextPtr t = open(back, KvDb::openForWriting);
      KvDbObjectImpl::of(t.get())->upgradeAfterLoad(t.get(), kFileTypeDwg, c.version);
    }
    if (c.bigFont[0]) EXPECT_EQ(open(back)->fetchText(), original);
  }
}

// DXF files before 2007 are narrow too: group 1 of a big-font arc text holds the big font's
// bytes, as the DWG record does.
TEST_F(ArcAlignedText, BigFontTextTravelsThroughOlderDxfFilesInTheBigFontsCodePage) {
  KvChar wide = 0;
  if (!kvrxIsCodePageAvailable(KvCodePage(39)) ||
      kvrxMultiByteCodeToWide(0xC4E3, KvCodePage(39), wide) != eOk || wide < 0x100)
    GTEST_SKIP() << "no table for the big font's code page";
  const KvString original = KvString(u"ab") + KvString(&wide, 1);
  database->databaseImpl()->header_.vars.DWGCODEPAGE = 30;
  const struct {
    KvDb::DwgVersion version;
    const KvChar* bigFont;
    bool bigFontBytes;
  } cases[] = {
      {KvDb::kDwgAC1015, u"gbcbig.shx", true},
      {KvDb::kDwgAC1018, u"gbcbig", true},
      {KvDb::kDwgAC1021, u"gbcbig.shx", false},
      {KvDb::kDwgAC1018, u"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + " " + KvString(c.bigFont).toAnsi());
    const KvDbObjectId id = addText();
    {
      const KvDbArcAlignedTextPtr t = open(id, KvDb::openForWriting);
      t->putText(original);
      t->putBigFontFileName(KvString(c.bigFont));
    }
    const std::string text = writeDxf(id, c.version);
    const Groups groups = dxfGroups(text, 100, "AcDbArcAlignedText");
    EXPECT_EQ(groupValue(groups, 1) == "ab\xC4\xE3", c.bigFontBytes) << groupValue(groups, 1);
    // The load takes the bytes back in the big font's code page.
    KvDbObjectPtr object = loadDxf(database.get(), text, c.version);
    ASSERT_TRUE(object);
    KvDbObjectId back = object->id();
    if (back.isNull()) back = database->addObject(object.get(), drawing->modelSpace);
    object = nullptr;
    {
      const KvDbArcAlignedTextPtr t = open(back, KvDb::openForWriting);
      KvDbObjectImpl::of(t.get())->upgradeAfterLoad(t.get(), kFileTypeAsciiDxf, c.version);
    }
    EXPECT_EQ(open(back)->fetchText(), original);
  }
}

TEST_F(ArcAlignedText, TheClassIsRegisteredWithItsRow) {
  KvRxClass* cls = KvDbArcAlignedText::staticClass();
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(std::string(cls->className().toAnsi()), "AcDbArcAlignedText");
  EXPECT_EQ(cls->parentClass(), KvDbEntity::staticClass());
  EXPECT_EQ(std::string(cls->dxfClassName().toAnsi()), "ARCALIGNEDTEXT");
  uint16_t maintenance = 99;
  EXPECT_EQ(cls->classVersion(&maintenance), 21);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(cls->proxyBits(), 0);
  EXPECT_EQ(cls->customBits(), 387u);
  EXPECT_EQ(std::string(cls->applicationName().toAnsi()).rfind("ATEXT|AutoCAD Express Tool|", 0), 0u);
  try {
    KvDbArcAlignedText::registerClass();
    ADD_FAILURE() << "registered twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
  EXPECT_EQ(KvDbArcAlignedText::staticClass(), cls);
}

TEST_F(ArcAlignedText, DxfKeepsEveryField) {
  const KvDbObjectId id = addText();
  for (bool binary : {false, true}) {
    const std::string text = writeDxf(id, KvDb::kDwgAC1032, binary);
    KvDbObjectPtr object = loadDxf(database.get(), text, KvDb::kDwgAC1032, binary);
    ASSERT_TRUE(object);
    KvDbObjectId back = object->id();
    if (back.isNull()) back = database->addObject(object.get(), drawing->modelSpace);
    object = nullptr;
    EXPECT_EQ(fields(back), fields(id));
    if (!binary) {
      const Groups groups = dxfGroups(text, 100, "AcDbArcAlignedText");
      EXPECT_EQ(groupValue(groups, 1), "Main Street %%d");
      EXPECT_EQ(groupValue(groups, 90), "5");
      EXPECT_EQ(groupValue(groups, 280), "1");
    }
  }
}

TEST_F(ArcAlignedText, FollowFlipTurnsSideAndDirectionPastThreeQuartersOfPi) {
  struct Case {
    double start, end;  // the arc's new span; the text spans 0 .. π/2 (middle π/4)
    bool followFlip;
    bool flips;
  };
  const double m = kPi / 4.0;
  const Case cases[] = {
      // The middle turns by π: a mirrored arc.
      {kPi, 1.5 * kPi, true, true},
      {kPi, 1.5 * kPi, false, false},
      // Just below and just above the threshold of the turn of the middle direction.
      {m + kvdbArcTextFlipAngle - 0.01 - 0.1, m + kvdbArcTextFlipAngle - 0.01 + 0.1, true, false},
      {m + kvdbArcTextFlipAngle + 0.01 - 0.1, m + kvdbArcTextFlipAngle + 0.01 + 0.1, true, true},
      // A span across zero: the end is raised by a turn before the middle is taken.
      {1.75 * kPi, 0.25 * kPi, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
    const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
    t->putAngles(0.0, kPi / 2.0);
    t->putSide(1);
    t->putDirection(1);
    t->putFollowFlip(c.followFlip ? 1 : 0);
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putCenter(KvGePoint3d(5, 5, 0));
    arc->putRadius(3.0);
    arc->putStartAngle(c.start);
    arc->putEndAngle(c.end);
    t->followArc(arc.get());
    EXPECT_EQ(t->fetchSide(), c.flips ? 2 : 1);
    EXPECT_EQ(t->fetchDirection(), c.flips ? 2 : 1);
    EXPECT_DOUBLE_EQ(t->fetchRadius(), 3.0);
    EXPECT_TRUE(t->fetchCenter().isEqualTo(KvGePoint3d(5, 5, 0)));
  }
}

TEST_F(ArcAlignedText, HugeAnglesAreNormalisedAndNonFiniteOnesRefused) {
  const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
  ASSERT_EQ(t->putAngles(1e17, -1e17), eOk);
  EXPECT_LT(t->fetchStartAngle(), 2.0 * kPi);
  EXPECT_GE(t->fetchEndAngle(), 0.0);
  EXPECT_EQ(t->putAngles(std::numeric_limits<double>::quiet_NaN(), 1.0), eInvalidInput);
  EXPECT_EQ(t->putAngles(0.5, std::numeric_limits<double>::infinity()), eInvalidInput);
  // A span that wraps far around still flips in finite time.
  t->putFollowFlip(1);
  const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
  arc->putRadius(1.0);
  arc->putStartAngle(1e17);
  arc->putEndAngle(2e17);
  t->followArc(arc.get());
  EXPECT_LT(t->fetchEndAngle(), 2.0 * kPi);
}

TEST_F(ArcAlignedText, NonUniformScalingIsRefused) {
  const KvDbObjectId id = addText();
  const std::string before = fields(id);
  KvGeMatrix3d stretch;
  stretch.entry[0][0] = 2.0;
  EXPECT_EQ(open(id, KvDb::openForWriting)->transformByMatrix(stretch), eCannotScaleNonUniformly);
  EXPECT_EQ(fields(id), before);
  // A uniform scaling with a move scales the radius and moves the centre; the angles stay.
  const KvGeMatrix3d scale = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)) *
                             KvGeMatrix3d::uniformScaleMatrix(2.0);
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformByMatrix(scale), eOk);
  EXPECT_DOUBLE_EQ(open(id)->fetchRadius(), 50.0);
  EXPECT_TRUE(open(id)->fetchCenter().isEqualTo(KvGePoint3d(12, 4, 6)));
  EXPECT_DOUBLE_EQ(open(id)->fetchStartAngle(), 0.25);
}

TEST_F(ArcAlignedText, ANewTextHoldsTheDefaults) {
  const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
  EXPECT_TRUE(t->fetchText().isEmpty());
  EXPECT_TRUE(t->fetchFontName().isEmpty());
  EXPECT_TRUE(t->fetchBigFontFileName().isEmpty());
  EXPECT_TRUE(t->fetchTextStyleId().isNull());
  EXPECT_TRUE(t->fetchCenter().isEqualTo(KvGePoint3d(0, 0, 0)));
  EXPECT_EQ(t->fetchRadius(), 0.0);
  EXPECT_EQ(t->fetchWidthFactor(), 1.0);
  EXPECT_EQ(t->fetchCharacterSpacing(), 0.0);
  EXPECT_EQ(t->fetchOffsetFromArc(), 0.0);
  EXPECT_EQ(t->fetchRightOffset(), 0.0);
  EXPECT_EQ(t->fetchLeftOffset(), 0.0);
  EXPECT_EQ(t->fetchStartAngle(), 0.0);
  EXPECT_EQ(t->fetchEndAngle(), 0.0);
  EXPECT_EQ(t->fetchReversed(), 0);
  EXPECT_EQ(t->fetchDirection(), 1);
  EXPECT_EQ(t->fetchAlignment(), 1);
  EXPECT_EQ(t->fetchSide(), 1);
  EXPECT_FALSE(t->fetchBold());
  EXPECT_FALSE(t->fetchItalic());
  EXPECT_FALSE(t->fetchUnderlined());
  EXPECT_EQ(t->fetchCharacterSet(), 0);
  EXPECT_EQ(t->fetchPitchAndFamily(), 0);
  EXPECT_FALSE(t->fetchShapeFont());
  EXPECT_EQ(t->fetchTextColor().colorMethod(), KvCmEntityColor::kByLayer);
  EXPECT_EQ(t->fetchArcNormal().x, 0.0);
  EXPECT_EQ(t->fetchArcNormal().y, 0.0);
  EXPECT_EQ(t->fetchArcNormal().z, 1.0);
  EXPECT_EQ(t->fetchFollowFlip(), 0);
  EXPECT_TRUE(t->fetchArcId().isNull());
}

// The DXF record: a width factor that is not positive reads as 1; entity groups found among
// the class's own are taken as the entity's; a record without the class's marker keeps the
// defaults.
TEST_F(ArcAlignedText, DxfReadTakesEntityGroupsInsideAndRefusesAWidthOfZero) {
  const KvDbObjectId id = addText();
  const Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  const auto textOf = [](const Groups& g) {
    std::string text;
    for (const auto& [code, value] : g) text += std::to_string(code) + "\n" + value + "\n";
    return text + "0\nEOF\n";
  };
  const auto load = [&](const Groups& g) {
    KvDbObjectPtr object = loadDxf(database.get(), textOf(g), KvDb::kDwgAC1032);
    EXPECT_TRUE(object);
    KvDbObjectId back = object->id();
    if (back.isNull()) back = database->addObject(object.get(), drawing->modelSpace);
    return back;
  };
  Groups edited;
  for (const auto& g : groups) {
    if (g.first == 41) {
      edited.emplace_back(41, "0.0");
      continue;
    }
    edited.push_back(g);
    if (g == std::make_pair(100, std::string("AcDbArcAlignedText"))) edited.emplace_back(62, "3");
  }
  const KvDbObjectId back = load(edited);
  EXPECT_EQ(open(back)->fetchWidthFactor(), 1.0);
  EXPECT_EQ(open(back)->fetchColorIndex(), 3);
  EXPECT_EQ(std::string(open(back)->fetchText().toAnsi()), "Main Street %%d");
  Groups unmarked = groups;
  for (auto& g : unmarked)
    if (g == std::make_pair(100, std::string("AcDbArcAlignedText"))) g.second = "AcDbSomethingElse";
  const KvDbObjectId plain = load(unmarked);
  EXPECT_TRUE(open(plain)->fetchText().isEmpty());
  EXPECT_EQ(open(plain)->fetchRadius(), 0.0);
  EXPECT_EQ(open(plain)->fetchDirection(), 1);
}

TEST_F(ArcAlignedText, AUniformTransformTurnsTheNormalAndLeavesTheAngles) {
  const KvDbObjectId id = addText();
  const KvGeMatrix3d turn =
      KvGeMatrix3d::rotationMatrix(kPi / 2.0, KvGeVector3d::kXAxis, KvGePoint3d(0, 0, 0));
  ASSERT_EQ(open(id, KvDb::openForWriting)->transformByMatrix(turn), eOk);
  const KvDbArcAlignedTextPtr t = open(id);
  EXPECT_NEAR(t->fetchArcNormal().x, 0.0, 1e-12);
  EXPECT_NEAR(t->fetchArcNormal().y, -1.0, 1e-12);
  EXPECT_NEAR(t->fetchArcNormal().z, 0.0, 1e-12);
  EXPECT_TRUE(t->fetchCenter().isEqualTo(KvGePoint3d(1, -3, 2)));
  EXPECT_DOUBLE_EQ(t->fetchRadius(), 25.0);
  EXPECT_DOUBLE_EQ(t->fetchStartAngle(), 0.25);
  EXPECT_DOUBLE_EQ(t->fetchEndAngle(), 2.0);
}

// Every character's ink spans 0.1 h to 0.9 h of each unit of its length; the pen moves h.
class FixedWidthContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  void textBox(const KvGiTextStyle& style, const KvChar*, int32_t length, uint32_t,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) override {
    const double h = style.textHeight();
    low = KvGePoint3d(0.1 * h, 0.0, 0.0);
    high = KvGePoint3d((length - 0.1) * h, h, 0.0);
    if (end) *end = KvGePoint3d(length * h, 0.0, 0.0);
    ++measured;
  }
  int measured = 0;
};

struct Glyph {
  std::string text;
  KvGePoint3d position;
  KvGeVector3d direction;
  std::string typeface;
  bool bold = false;
  int32_t codePage = -1;
  std::string styleName;
  std::string fontFile;
};

// A world drawing with a measuring context that records the text primitives in world
// coordinates, and the underlines.
class TextDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  TextDraw() : KvRecordingDrawOf(2), world_(geometry_, glyphs) {}
  KvGiWorldGeometry& worldGeometry() const override { return world_; }
  KvGiContext* drawContext() const override { return &context; }
  std::vector<Glyph> glyphs;
  mutable FixedWidthContext context;
  size_t transformsLeft() const { return geometry_.stack.size(); }

 private:
  class Geometry : public KvRecordingWorldGeometry {
   public:
    Geometry(KvRecordingGeometry& r, std::vector<Glyph>& glyphs)
        : KvRecordingWorldGeometry(r), r_(r), glyphs_(glyphs) {}
    void emitText(const KvGePoint3d& position, const KvGeVector3d&, const KvGeVector3d& direction,
                  const KvChar* text, int32_t length, bool, const KvGiTextStyle* style) override {
      KvGeVector3d d = direction;
      d.applyMatrix(r_.modelToWorldMatrix());
      Glyph glyph;
      glyph.text = KvString(std::u16string(text, size_t(length)).c_str()).toAnsi();
      glyph.position = r_.modelToWorldMatrix() * position;
      glyph.direction = d;
      if (style) {
        KvString typeface;
        bool italic = false;
        int charset = 0, pitchAndFamily = 0;
        style->typefaceData(typeface, glyph.bold, italic, charset, pitchAndFamily);
        glyph.typeface = typeface.toAnsi();
        glyph.codePage = style->codePage;
        glyph.styleName = style->styleName.toAnsi();
        glyph.fontFile = style->fontFileName().toAnsi();
      }
      glyphs_.push_back(glyph);
    }

   private:
    KvRecordingGeometry& r_;
    std::vector<Glyph>& glyphs_;
  };
  mutable Geometry world_;
};

double angleOf(const KvGePoint3d& p, const KvGePoint3d& center) {
  double a = std::atan2(p.y - center.y, p.x - center.x);
  return a < 0 ? a + 2.0 * kPi : a;
}

TEST_F(ArcAlignedText, CharactersFollowTheArcInTheirDirection) {
  struct Case {
    int16_t direction;
    int16_t alignment;
    double firstAngle;   // where the first character's radial line lies
    double baseline;     // the baseline radius
    bool clockwise;
  };
  // Radius 10, height 1, no offsets, span 0 .. π; "AB": each character 0.8 wide.
  const double r = 10.0;
  const double d = std::sqrt(0.16 + r * r);
  const double one = 2.0 * std::asin(0.8 / (2.0 * d));
  const double d2 = std::sqrt(0.16 + 11.0 * 11.0);
  const double two = 2.0 * std::asin(0.8 / (2.0 * d2));
  const Case cases[] = {
      // Clockwise, right aligned: the text ends its span at the start angle's end plus its width.
      {1, 3, 2.0 * one, r, true},
      // Counter-clockwise (any value but 1): alignment 3 means 2 here; the baseline lies a height
      // further out and the first character sits at the start of the span.
      {2, 2, 0.0, r + 1.0, false},
      {0, 2, 0.0, r + 1.0, false},
      // Centred: the middle of the span, less half the text, either way.
      {2, 4, kPi / 2.0 - two, r + 1.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction) + " " + std::to_string(c.alignment));
    const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
    t->putText(KvString(u"AB"));
    t->putCenter(KvGePoint3d(100, 50, 0));
    t->putRadius(r);
    t->putTextHeight(1.0);
    t->putAngles(0.0, kPi);
    t->putDirection(c.direction);
    t->putAlignment(c.alignment);
    TextDraw draw;
    EXPECT_TRUE(t->onDrawWorld(&draw));
    ASSERT_EQ(draw.glyphs.size(), 2u);
    EXPECT_EQ(draw.glyphs[0].text, "A");
    EXPECT_EQ(draw.glyphs[1].text, "B");
    EXPECT_EQ(draw.transformsLeft(), 0u);
    const KvGePoint3d center(100, 50, 0);
    const double dist = std::sqrt(0.16 + c.baseline * c.baseline);
    EXPECT_NEAR(draw.glyphs[0].position.distanceTo(center), dist, 1e-9);
    EXPECT_NEAR(angleOf(draw.glyphs[0].position, center), c.firstAngle, 1e-9);
    // The second character follows clockwise or counter-clockwise.
    const double turn = angleOf(draw.glyphs[1].position, center) - angleOf(draw.glyphs[0].position, center);
    EXPECT_EQ(turn < 0, c.clockwise);
    // Tops away from the centre when clockwise: the text runs clockwise along the circle.
    const KvGeVector3d radial = (draw.glyphs[0].position - center).unitCopy();
    const double along = radial.x * draw.glyphs[0].direction.y - radial.y * draw.glyphs[0].direction.x;
    EXPECT_EQ(along < 0, c.clockwise);
  }
}

// Where each character's radial line lies, by the span rules of the alignments: two characters
// "AB" (or "A B"), each 0.8 wide, on radius 10 with height 1 (so a baseline of 10, or 11 for the
// counter-clockwise direction), spacing 0.5.
TEST_F(ArcAlignedText, AlignmentsSetTheSpanTheTextTakes) {
  const double s = 0.5;
  const auto angleOf2 = [](double width, double r) {
    const double d = std::sqrt(width * width / 4.0 + r * r);
    return 2.0 * std::asin(width / (2.0 * d));
  };
  const auto stepOf = [&](double width, double r) {
    const double d = std::sqrt(width * width / 4.0 + r * r);
    return 2.0 * std::asin((width + s) / (2.0 * d));
  };
  const double a10 = angleOf2(0.8, 10.0), a11 = angleOf2(0.8, 11.0);
  const double spanned10 = 2.0 * stepOf(0.8, 10.0) - 2.0 * std::asin(s / 20.0);
  const double spanned11 = 2.0 * stepOf(0.8, 11.0) - 2.0 * std::asin(s / 22.0);
  const struct Case {
    const char* what;
    int16_t direction, alignment;
    double start, end, right, left;
    const KvChar* text;
    std::vector<double> angles;
  } cases[] = {
      // Fit: from the start plus the right offset to the end less the left offset, the spacing
      // left out; the characters' centres evenly apart.
      {"fit", 1, 1, 0.0, kPi, 1.0, 2.0, u"AB", {kPi - 0.2, 0.1 + a10}},
      // A span across zero (end below start) also moves the start by the left offset.
      {"fit across zero", 1, 1, 3.0, 1.0, 1.0, 2.0, u"AB", {0.8, 3.3 + a10}},
      {"left, clockwise", 1, 2, 0.0, kPi, 0.0, 0.0, u"AB", {kPi, kPi - stepOf(0.8, 10.0)}},
      // Counter-clockwise, 3 means 2: the range shortened by the last character's angle.
      {"3 as 2, counter-clockwise", 2, 3, 0.0, kPi, 0.0, 0.0, u"AB",
       {kPi - (spanned11 - a11), kPi - (spanned11 - a11) + stepOf(0.8, 11.0)}},
      {"2 as 3, counter-clockwise", 2, 2, 0.0, kPi, 1.1, 0.0, u"AB",
       {0.1, 0.1 + stepOf(0.8, 11.0)}},
      {"centre", 1, 4, 0.0, kPi, 0.0, 0.0, u"AB",
       {kPi / 2.0 + spanned10 / 2.0, kPi / 2.0 + spanned10 / 2.0 - stepOf(0.8, 10.0)}},
      {"another alignment", 1, 5, 1.0, 2.0, 0.0, 0.0, u"AB", {0.0, 2.0 * kPi - stepOf(0.8, 10.0)}},
      // A blank has no ink: only the spacing follows it.
      {"blank", 1, 3, 0.0, kPi, 0.0, 0.0, u"A B",
       {2.0 * stepOf(0.8, 10.0) + stepOf(0.0, 10.0) - 2.0 * std::asin(s / 20.0),
        stepOf(0.8, 10.0) + stepOf(0.0, 10.0) - 2.0 * std::asin(s / 20.0),
        stepOf(0.8, 10.0) - 2.0 * std::asin(s / 20.0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
    t->putText(KvString(c.text));
    t->putRadius(10.0);
    t->putTextHeight(1.0);
    t->putCharacterSpacing(s);
    t->putAngles(c.start, c.end);
    t->putRightOffset(c.right);
    t->putLeftOffset(c.left);
    t->putDirection(c.direction);
    t->putAlignment(c.alignment);
    TextDraw draw;
    t->onDrawWorld(&draw);
    ASSERT_EQ(draw.glyphs.size(), c.angles.size());
    for (size_t i = 0; i < c.angles.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(std::remainder(angleOf(draw.glyphs[i].position, KvGePoint3d()) - c.angles[i],
                                 2.0 * kPi),
                  0.0, 1e-9);
    }
  }
}

// The baseline radius by side, offset and direction, and the arc's plane by its normal: "AB" of
// height 1 on radius 10, offset 0.5.
TEST_F(ArcAlignedText, TheBaselineFollowsSideOffsetAndThePlane) {
  const struct {
    int16_t side, direction;
    double baseline;
  } cases[] = {
      {1, 1, 10.5},  // outside: radius + offset
      {2, 1, 8.5},   // inside: radius - offset - height
      {0, 1, 8.5},   // any other side is inside
      {1, 2, 11.5},  // counter-clockwise: a height further out
      {2, 2, 9.5},
  };
  const KvGePoint3d center(3, 4, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + " " + std::to_string(c.direction));
    const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
    t->putText(KvString(u"AB"));
    t->putCenter(center);
    t->putRadius(10.0);
    t->putTextHeight(1.0);
    t->putOffsetFromArc(0.5);
    t->putAngles(0.0, kPi);
    t->putSide(c.side);
    t->putDirection(c.direction);
    t->putArcNormal(KvGeVector3d(1, 0, 0));
    TextDraw draw;
    t->onDrawWorld(&draw);
    ASSERT_EQ(draw.glyphs.size(), 2u);
    for (const Glyph& g : draw.glyphs) {
      // In the plane through the centre across the X axis, each 0.8 wide.
      EXPECT_NEAR(g.position.x, center.x, 1e-9);
      EXPECT_NEAR(g.position.distanceTo(center), std::sqrt(0.16 + c.baseline * c.baseline), 1e-9);
      EXPECT_NEAR(g.direction.x, 0.0, 1e-9);
    }
  }
}

// A reversed text takes its characters in the opposite order, a control sequence whole.
TEST_F(ArcAlignedText, AReversedTextTakesItsCharactersBackwards) {
  const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
  t->putText(KvString(u"AB%%dC"));
  t->putRadius(10.0);
  t->putTextHeight(1.0);
  t->putAngles(0.0, kPi);
  for (const int16_t reversed : {int16_t(0), int16_t(1)}) {
    SCOPED_TRACE(reversed);
    t->putReversed(reversed);
    TextDraw draw;
    t->onDrawWorld(&draw);
    std::string order;
    for (const Glyph& g : draw.glyphs) order += g.text + "|";
    EXPECT_EQ(order, reversed ? "C|%%d|B|A|" : "A|B|%%d|C|");
  }
}

TEST_F(ArcAlignedText, DrawingsReplayTheirPlacesUntilAChange) {
  const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
  t->putRadius(5.0);
  t->putTextHeight(0.5);
  t->putAngles(0.0, kPi);
  // An empty text draws nothing but leaves the transforms as they were.
  TextDraw empty;
  t->onDrawWorld(&empty);
  EXPECT_TRUE(empty.glyphs.empty());
  EXPECT_EQ(empty.transformsLeft(), 0u);

  t->putText(KvString(u"%%d x"));
  TextDraw first;
  t->onDrawWorld(&first);
  // The control sequence is one character; the blank takes no room of its own.
  ASSERT_EQ(first.glyphs.size(), 3u);
  EXPECT_EQ(first.glyphs[0].text, "%%d");
  EXPECT_EQ(first.context.measured, 3);
  TextDraw second;
  t->onDrawWorld(&second);
  EXPECT_EQ(second.context.measured, 0);
  ASSERT_EQ(second.glyphs.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_TRUE(second.glyphs[i].position.isEqualTo(first.glyphs[i].position));
  t->putAngles(1.0, 2.0);
  TextDraw third;
  t->onDrawWorld(&third);
  EXPECT_EQ(third.context.measured, 3);
  EXPECT_FALSE(third.glyphs[0].position.isEqualTo(first.glyphs[0].position));
}

// An outline font that puts its underline 0.35 h below the baseline.
class LowUnderlineFont : public KvFont {
 public:
  bool isShxFont() const override { return false; }
  double underlinePosition(double h) const override { return -0.35 * h; }
};

// A shape font that the services load for a text not flagged as shape text.
class LoadedShapeFont : public KvFont {
 public:
  bool isShxFont() const override { return true; }
  double underlinePosition(double h) const override { return -0.35 * h; }
};

class LoadingFontServices : public KvFontServices {
 public:
  void loadStyleFonts(KvGiTextStyle& style, KvDbDatabase*) override { style.assignFont(font); }
  KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return {}; }
  KvSmartPtr<KvFont> defaultFont() override { return font; }
  static KvSmartPtr<KvFont> font;
};
KvSmartPtr<KvFont> LoadingFontServices::font;

// The loaded font decides the underline: an outline font's lies where the font puts it and is
// as long as the character's advance; a shape font's (also one a text not flagged as shape text
// draws with) 0.2 h below the baseline, one segment per character as long as its ink (1.6 of
// each 2-unit character); without font services the text's flag decides and the shape font's
// place stands in.
TEST_F(ArcAlignedText, UnderlinesFollowTheFontThatDraws) {
  const struct Case {
    const char* what;
    bool shapeText;
    KvSmartPtr<KvFont> font;  // null: no font services
    double below, length;
  } cases[] = {
      {"outline font", false, KvSmartPtr<KvFont>(new KvRxObjectImpl<LowUnderlineFont>(), kvAdopt),
       -0.7, 2.0},
      {"shape font of the style", false,
       KvSmartPtr<KvFont>(new KvRxObjectImpl<LoadedShapeFont>(), kvAdopt), -0.4, 1.6},
      {"outline text, no font services", false, KvSmartPtr<KvFont>(), -0.4, 2.0},
      {"shape text, no font services", true, KvSmartPtr<KvFont>(), -0.4, 1.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Registered {
      bool on;
      ~Registered() {
        if (on) kvrxRootDictionary()->removeByKey(kvrxFontServicesName());
        LoadingFontServices::font = nullptr;
      }
    } registered{bool(c.font)};
    LoadingFontServices::font = c.font;
    if (c.font)
      kvrxRootDictionary()->store(kvrxFontServicesName(),
                                  KvRxObjectImpl<LoadingFontServices>::createObject().get());
    const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
    t->putText(KvString(u"AB"));
    t->putRadius(20.0);
    t->putTextHeight(2.0);
    t->putAngles(0.0, kPi);
    t->putUnderlined(true);
    t->putShapeFont(c.shapeText);
    t->putFontName(KvString(c.shapeText ? u"txt.shx" : u"Arial"));
    TextDraw draw;
    t->onDrawWorld(&draw);
    ASSERT_EQ(draw.glyphs.size(), 2u);
    std::vector<KvRecordedPrimitive> lines;
    for (const KvRecordedPrimitive& p : draw.primitives())
      if (p.kind == "polyline") lines.push_back(p);
    ASSERT_EQ(lines.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const KvGeVector3d dir = draw.glyphs[i].direction.unitCopy();
      const KvGeVector3d offset = lines[i].points[0] - draw.glyphs[i].position;
      EXPECT_NEAR(dir.x * offset.y - dir.y * offset.x, c.below, 1e-9);
      EXPECT_NEAR(lines[i].points[0].distanceTo(lines[i].points[1]), c.length, 1e-9);
    }
  }
}

// A whole new drawing (text styles, block table, model space) with the module loaded.
class ArcTextInDrawing : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(1);
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbArcAlignedTextModuleName),
                                    kvdbArcAlignedTextModuleEntry),
              nullptr);
  }
  static KvDbArcAlignedTextPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbArcAlignedText::cast(id.openOrThrow(mode).get());
  }
  KvDbObjectId addText(const KvChar* text) {
    const KvDbArcAlignedTextPtr t = KvDbArcAlignedText::createInstance();
    t->putText(KvString(text));
    t->putCenter(KvGePoint3d(100, 50, 0));
    t->putRadius(10.0);
    t->putTextHeight(1.0);
    t->putAngles(0.0, kPi);
    t->putAlignment(4);
    t->applyDatabaseDefaults(database.get());
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(t.get());
  }
};

// The explode gives the characters the drawing places: the same text, point, direction and height,
// each a TEXT of its own; a symbol such as "%%d" stays one character and is not made literal.
TEST_F(ArcTextInDrawing, ExplodesIntoOneTextPerCharacterWhereTheDrawingPlacesIt) {
  for (const int16_t direction : {int16_t(1), int16_t(2)}) {
    SCOPED_TRACE(direction);
    const KvDbObjectId id = addText(u"AB%%d");
    open(id, KvDb::openForWriting)->putDirection(direction);
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(open(id)->explodeEntity(pieces), eOk);
    ASSERT_EQ(pieces.length(), 3);
    // The explode measured the characters; a drawing now replays the same places.
    TextDraw draw;
    open(id)->onDrawWorld(&draw);
    EXPECT_EQ(draw.context.measured, 0);
    ASSERT_EQ(draw.glyphs.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const KvSmartPtr<KvDbText> text = KvSmartPtr<KvDbText>::queryFrom(pieces[i].get());
      ASSERT_TRUE(text);
      const Glyph& glyph = draw.glyphs[size_t(i)];
      EXPECT_EQ(std::string(text->fetchTextString().toAnsi()), glyph.text);
      EXPECT_TRUE(text->fetchPosition().isEqualTo(glyph.position, KvGeTolerance{1e-9, 1e-9}))
          << text->fetchPosition().x << " " << text->fetchPosition().y;
      EXPECT_NEAR(
          std::remainder(text->fetchRotation() - std::atan2(glyph.direction.y, glyph.direction.x),
                         2.0 * kPi),
          0.0, 1e-9);
      EXPECT_DOUBLE_EQ(text->fetchHeight(), 1.0);
      EXPECT_DOUBLE_EQ(text->fetchNormal().z, 1.0);
    }
    EXPECT_EQ(draw.glyphs[2].text, "%%d");
  }
}

// Releases 13 and 12 have no arc-aligned text: a save there puts a reference to a block of its
// TEXTs in its place; Release 14 and later keep the entity.
TEST_F(ArcTextInDrawing, SavesBeforeRelease14PutItsTextsInItsPlace) {
  const struct {
    KvDb::DwgVersion version;
    bool kept;
  } cases[] = {{KvDb::kDwgAC1009, false},
               {KvDb::kDwgAC1012, false},
               {KvDb::kDwgAC1014, true},
               {KvDb::kDwgAC1032, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvDbObjectId id = addText(u"Main");
    const KvDbHandle handle = id.handle();
    {
      const KvDbArcAlignedTextPtr t = open(id, KvDb::openForWriting);
      KvDbArcAlignedTextImpl::of(t.get())->downgradeForSave(t.get(), 0, c.version);
    }
    const KvDbObjectPtr now = id.openOrThrow(KvDb::openForReading, true);
    EXPECT_EQ(id.handle(), handle);
    if (c.kept) {
      EXPECT_TRUE(KvDbArcAlignedText::cast(now.get()));
    } else {
      const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::query(now.get());
      ASSERT_TRUE(reference) << now->dynamicClass()->className().toAnsi();
      const auto block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
          reference->blockRecordId().openOrThrow().get());
      std::string texts;
      for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step())
        if (const auto text = KvSmartPtr<KvDbText>::queryFrom(it->objectId().openOrThrow().get()))
          texts += std::string(text->fetchTextString().toAnsi()) + "|";
      EXPECT_EQ(texts, "M|a|i|n|");
    }
    // Out of the way of the next version's entity.
    id.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
}

// The text reacts to its arc through the drawing: it takes the arc's geometry when attached and
// whenever the arc changes, lets go of an erased arc and refuses what is not an arc.
TEST_F(ArcTextInDrawing, FollowsItsArcThroughTheDrawing) {
  const auto space = [&] {
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  };
  KvDbObjectId arcId;
  {
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putCenter(KvGePoint3d(7, 8, 0));
    arc->putRadius(4.0);
    arc->putStartAngle(0.5);
    arc->putEndAngle(2.5);
    arcId = space()->addEntity(arc.get());
  }
  const KvDbObjectId id = addText(u"Main");
  open(id, KvDb::openForWriting)->setArcId(arcId);
  const auto geometryOf = [&] {
    const KvDbArcAlignedTextPtr t = open(id);
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "(%g,%g) r%g a%g..%g", t->fetchCenter().x,
                  t->fetchCenter().y, t->fetchRadius(), t->fetchStartAngle(), t->fetchEndAngle());
    return std::string(buffer);
  };
  EXPECT_EQ(geometryOf(), "(7,8) r4 a0.5..2.5");
  EXPECT_TRUE(arcId.openOrThrow()->hasPersistentReactor(id));

  {
    const KvSmartPtr<KvDbArc> arc = KvDbArc::cast(arcId.openOrThrow(KvDb::openForWriting).get());
    arc->putRadius(6.0);
    arc->putCenter(KvGePoint3d(1, 2, 0));
  }
  EXPECT_EQ(geometryOf(), "(1,2) r6 a0.5..2.5");

  arcId.openOrThrow(KvDb::openForWriting)->setErased(true);
  EXPECT_TRUE(open(id)->fetchArcId().isNull());
  EXPECT_FALSE(open(id)->isMarkedErased());
  EXPECT_EQ(geometryOf(), "(1,2) r6 a0.5..2.5");

  KvDbObjectId lineId;
  {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    lineId = space()->addEntity(line.get());
  }
  try {
    open(id, KvDb::openForWriting)->setArcId(lineId);
    ADD_FAILURE() << "a line was taken as an arc";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
  EXPECT_TRUE(open(id)->fetchArcId().isNull());
}

// Attaching another arc moves the text's reactor from the old arc to the new one and takes the
// new arc's geometry; attaching the same arc again changes nothing.
TEST_F(ArcTextInDrawing, AnotherArcTakesOverTheReactor) {
  const auto addArc = [&](double radius) {
    const KvSmartPtr<KvDbArc> arc = KvDbArc::createInstance();
    arc->putCenter(KvGePoint3d(radius, 0, 0));
    arc->putRadius(radius);
    arc->putStartAngle(0.5);
    arc->putEndAngle(1.5);
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(arc.get());
  };
  const KvDbObjectId first = addArc(3.0), second = addArc(5.0);
  const KvDbObjectId id = addText(u"Main");
  open(id, KvDb::openForWriting)->setArcId(first);
  open(id, KvDb::openForWriting)->putRadius(9.0);
  // The same arc again: its geometry is not taken a second time.
  open(id, KvDb::openForWriting)->setArcId(first);
  EXPECT_DOUBLE_EQ(open(id)->fetchRadius(), 9.0);
  open(id, KvDb::openForWriting)->setArcId(second);
  EXPECT_FALSE(first.openOrThrow()->hasPersistentReactor(id));
  EXPECT_TRUE(second.openOrThrow()->hasPersistentReactor(id));
  EXPECT_EQ(open(id)->fetchArcId(), second);
  EXPECT_DOUBLE_EQ(open(id)->fetchRadius(), 5.0);
  EXPECT_TRUE(open(id)->fetchCenter().isEqualTo(KvGePoint3d(5, 0, 0)));
  // Detached: neither arc holds it.
  open(id, KvDb::openForWriting)->setArcId(KvDbObjectId());
  EXPECT_FALSE(second.openOrThrow()->hasPersistentReactor(id));
  EXPECT_TRUE(open(id)->fetchArcId().isNull());
}

// The style a text names, kept through a save by name: a text without one saves the drawing's
// first; a name the drawing lacks on loading falls back on that first style.
TEST_F(ArcTextInDrawing, SavesAndLoadsTheStyleByNameWithTheFirstStyleInReserve) {
  KvDbObjectId first, signs;
  {
    const auto styles = KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->textStyleTableId().openOrThrow(KvDb::openForWriting).get());
    first = styles->newIterator(true, true)->recordId();
    const auto own = KvDbTextStyleTableRecord::createInstance();
    own->putName(KvString(u"Signs"));
    signs = styles->addRecord(own.get());
  }
  const std::string firstName =
      KvSmartPtr<KvDbSymbolTableRecord>::fromObject(first.openOrThrow().get())->fetchName().toAnsi();

  const struct {
    const char* what;
    KvDbObjectId style;       // the text's style before the save (null: none)
    const KvChar* loadedName; // the name a file gives on loading (null: the saved one)
    std::string savedName;
    KvDbObjectId loadedStyle;
  } cases[] = {
      {"own style", signs, nullptr, "Signs", signs},
      {"no style", KvDbObjectId(), nullptr, firstName, first},
      {"name the drawing lacks", signs, u"Gone", "Signs", first},
      {"no name at all", signs, u"", "Signs", first},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addText(u"Main");
    const KvDbArcAlignedTextPtr t = open(id, KvDb::openForWriting);
    KvDbArcAlignedTextImpl* impl = KvDbArcAlignedTextImpl::of(t.get());
    impl->styleId = c.style;
    impl->downgradeForSave(t.get(), 0, KvDb::kDwgAC1032);
    EXPECT_EQ(impl->storedStyleName.toAnsi(), c.savedName);
    // A file read leaves the id unresolved until the load is done.
    impl->styleId = KvDbObjectId();
    if (c.loadedName) impl->storedStyleName = KvString(c.loadedName);
    impl->upgradeAfterLoad(t.get(), 0, KvDb::kDwgAC1032);
    EXPECT_EQ(impl->styleId, c.loadedStyle);
    t->setErased(true);
  }
}

// Reports what the filer's audit is told.
class StyleAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString&) override {
    // Only the style's report: the record's owner is no concern here.
    if (validation == KvString(u"Invalid text style")) errors.push_back(value.toAnsi());
  }
  std::vector<std::string> errors;
};

// A DXF record naming a text style that the drawing lacks keeps the text's style and reports
// the name to the filer's audit.
TEST_F(ArcTextInDrawing, AStyleNameTheDrawingLacksIsReportedByTheDxfRead) {
  const auto own = KvDbTextStyleTableRecord::createInstance();
  own->putName(KvString(u"Signs"));
  const KvDbObjectId signs = KvSmartPtr<KvDbSymbolTable>::fromObject(
                                 database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
                                 ->addRecord(own.get());
  const KvDbObjectId id = addText(u"AB");
  open(id, KvDb::openForWriting)->putTextStyleId(signs);
  const std::string written = writeDxf(id, KvDb::kDwgAC1032);
  const struct {
    const char* name;
    size_t errors;
    bool found;
  } cases[] = {{"Signs", 0, true}, {"Gone", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = written;
    const size_t at = text.find("\nSigns");
    ASSERT_NE(at, std::string::npos);
    text.replace(at + 1, 5, c.name);
    StyleAudit audit;
    KvDbObjectPtr object = loadDxf(database.get(), text, KvDb::kDwgAC1032, false, &audit);
    ASSERT_TRUE(object);
    EXPECT_EQ(audit.errors.size(), c.errors);
    if (!audit.errors.empty()) EXPECT_EQ(audit.errors[0], "Gone");
    const KvDbArcAlignedTextPtr back = KvDbArcAlignedText::cast(object.get());
    EXPECT_EQ(KvDbArcAlignedTextImpl::of(back.get())->styleId == signs, c.found);
  }
}

// Closing the text after any change drops the places of its last drawing; closing it unchanged
// keeps them.
TEST_F(ArcTextInDrawing, ClosingAfterAChangeDropsThePlaces) {
  const KvDbObjectId id = addText(u"AB");
  {
    TextDraw first;
    open(id)->onDrawWorld(&first);
    EXPECT_EQ(first.context.measured, 2);
  }
  open(id, KvDb::openForWriting);
  TextDraw unchanged;
  open(id)->onDrawWorld(&unchanged);
  EXPECT_EQ(unchanged.context.measured, 0);
  open(id, KvDb::openForWriting)->putColorIndex(3);
  TextDraw changed;
  open(id)->onDrawWorld(&changed);
  EXPECT_EQ(changed.context.measured, 2);
}

// Without a TrueType face of its own or of its style, the text draws in a font file: the shape
// font it names when flagged as shape text, else its style's font file.
TEST_F(ArcTextInDrawing, DrawsInAFontFileWhenNoFaceIsNamed) {
  const auto own = KvDbTextStyleTableRecord::createInstance();
  own->putName(KvString(u"Shapes"));
  own->putFileName(KvString(u"romans.shx"));
  const KvDbObjectId shapes = KvSmartPtr<KvDbSymbolTable>::fromObject(
                                  database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
                                  ->addRecord(own.get());
  const struct {
    const char* what;
    bool shapeText;
    const KvChar* fontName;
    std::string fontFile, typeface;
  } cases[] = {
      {"no font of its own", false, u"", "romans.shx", ""},
      {"shape text without a font", true, u"", "romans.shx", ""},
      {"shape text with its font", true, u"txt.shx", "txt.shx", ""},
      {"a face of its own", false, u"Arial", "", "Arial"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addText(u"AB");
    {
      const KvDbArcAlignedTextPtr t = open(id, KvDb::openForWriting);
      t->putTextStyleId(shapes);
      t->putShapeFont(c.shapeText);
      t->putFontName(KvString(c.fontName));
    }
    TextDraw draw;
    open(id)->onDrawWorld(&draw);
    ASSERT_EQ(draw.glyphs.size(), 2u);
    EXPECT_EQ(draw.glyphs[0].typeface, c.typeface);
    if (c.typeface.empty()) EXPECT_EQ(draw.glyphs[0].fontFile, c.fontFile);
  }
}

// A text of height 0 draws with its style's height; a style id of another class is refused.
TEST_F(ArcTextInDrawing, TakesTheHeightOfItsStyleAndRefusesAnotherRecord) {
  const auto own = KvDbTextStyleTableRecord::createInstance();
  own->putName(KvString(u"Tall"));
  own->putTextSize(3.0);
  const KvDbObjectId tall = KvSmartPtr<KvDbSymbolTable>::fromObject(
                                database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
                                ->addRecord(own.get());
  const KvDbObjectId id = addText(u"AB");
  {
    const KvDbArcAlignedTextPtr t = open(id, KvDb::openForWriting);
    t->putTextStyleId(tall);
    t->putTextHeight(0.0);
    t->putAlignment(3);
  }
  TextDraw draw;
  open(id)->onDrawWorld(&draw);
  ASSERT_EQ(draw.glyphs.size(), 2u);
  // Ink 0.8 of a height of 3 on the baseline of radius 10.
  EXPECT_NEAR(draw.glyphs[0].position.distanceTo(KvGePoint3d(100, 50, 0)),
              std::sqrt(1.2 * 1.2 + 100.0), 1e-9);

  open(id, KvDb::openForWriting)->putTextStyleId(database->modelSpaceBlockId());
  TextDraw refused;
  try {
    open(id)->onDrawWorld(&refused);
    ADD_FAILURE() << "a block record was taken as a text style";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
}

// A text that names no font draws in its style's TrueType face (its own face comes first), under
// its style's name and in the drawing's code page.
TEST_F(ArcTextInDrawing, DrawsInItsStylesFaceNameAndTheDrawingsCodePage) {
  const auto own = KvDbTextStyleTableRecord::createInstance();
  own->putName(KvString(u"Signs"));
  own->putFont(KvString(u"Verdana"), true, false, 0, 34);
  const KvDbObjectId signs = KvSmartPtr<KvDbSymbolTable>::fromObject(
                                 database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
                                 ->addRecord(own.get());
  database->databaseImpl()->header_.vars.DWGCODEPAGE = 29;
  const struct {
    const KvChar* fontName;
    std::string typeface;
    bool bold;
  } cases[] = {{u"", "Verdana", true}, {u"Arial", "Arial", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typeface);
    const KvDbObjectId id = addText(u"AB");
    {
      const KvDbArcAlignedTextPtr t = open(id, KvDb::openForWriting);
      t->putTextStyleId(signs);
      t->putFontName(KvString(c.fontName));
    }
    TextDraw draw;
    open(id)->onDrawWorld(&draw);
    ASSERT_EQ(draw.glyphs.size(), 2u);
    for (const Glyph& g : draw.glyphs) {
      EXPECT_EQ(g.typeface, c.typeface);
      EXPECT_EQ(g.bold, c.bold);
      // The measuring context has no drawing: the code page is the entity's drawing's.
      EXPECT_EQ(g.codePage, int32_t(database->fetchDWGCODEPAGE()));
      EXPECT_EQ(g.styleName, "Signs");
    }
  }
}

}  // namespace

}  // namespace kvdbarcalignedtexttest
