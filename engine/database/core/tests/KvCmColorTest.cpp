#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvCmColor.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFakeFilers.h"
#include "KvDbFilerController.h"
#include "KvDbRecordingHost.h"
#include "KvDbTestObjects.h"

namespace kvcmcolortest {

void PrintTo(const KvCmColor& c, std::ostream* os) {
  *os << std::hex << c.packedColor() << std::dec << " \"" << c.colorNameValue().toAnsi()
      << "\" in \"" << c.bookNameValue().toAnsi() << "\"";
}

namespace {

KvCmColor indexColor(int16_t index) {
  KvCmColor c;
  c.setIndexColor(index);
  return c;
}

KvCmColor trueColor(uint8_t r, uint8_t g, uint8_t b, const KvString& name = KvString(),
                    const KvString& book = KvString()) {
  KvCmColor c;
  c.assignRgb(r, g, b);
  c.assignNames(name, book);
  return c;
}

// Colours are reported through the database of the filer; the test's database has this host.
class KvCmColorFiling : public KvDbObjectModel {
 protected:
  void SetUp() override {
    KvDbObjectModel::SetUp();
    KvDbDatabaseImpl::of(database.get())->hostServices_ = &host;
  }
  KvDbRecordingHost host;
};

}  // namespace

TEST(KvCmColor, MethodAndIndexSettersNormaliseOrRefuse) {
  const struct {
    const char* what;
    void (*set)(KvCmColor&);
    uint32_t packed;  // 0: the setter refuses and the colour stays true colour (1,2,3)
  } cases[] = {
      {"index 0", [](KvCmColor& c) { c.setIndexColor(0); }, 0xC1000000},
      {"index 256", [](KvCmColor& c) { c.setIndexColor(256); }, 0xC0000000},
      {"index 257", [](KvCmColor& c) { c.setIndexColor(257); }, 0xC8000000},
      {"index 300", [](KvCmColor& c) { c.setIndexColor(300); }, 0},
      {"index -1", [](KvCmColor& c) { c.setIndexColor(-1); }, 0},
      {"index 42", [](KvCmColor& c) { c.setIndexColor(42); }, 0xC300002A},
      {"method Foreground", [](KvCmColor& c) { c.changeMethod(0xC5); }, 0xC3000007},
      {"method LayerOff", [](KvCmColor& c) { c.changeMethod(0xC6); }, 0},
      {"method 0xC9", [](KvCmColor& c) { c.changeMethod(0xC9); }, 0},
      {"method ByPen keeps the low word", [](KvCmColor& c) { c.changeMethod(0xC4); }, 0xC4000203},
      {"method ByBlock clears", [](KvCmColor& c) { c.changeMethod(0xC1); }, 0xC1000000},
      {"packed ByACI 256", [](KvCmColor& c) { c.setPackedColor(0xC3000100); }, 0xC0000000},
      {"packed 0x12", [](KvCmColor& c) { c.setPackedColor(0x12000001); }, 0},
      {"red of an index colour",
       [](KvCmColor& c) {
         c.setIndexColor(1);
         c.assignRed(5);
       },
       0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    KvCmColor c = trueColor(1, 2, 3);
    const KvResult raised = errorRaisedBy([&] { k.set(c); });
    if (k.packed) {
      EXPECT_EQ(raised, eOk);
      EXPECT_EQ(c.packedColor(), k.packed);
    } else {
      EXPECT_NE(raised, eOk);
      if (std::string(k.what) != "red of an index colour") {
        EXPECT_EQ(c, trueColor(1, 2, 3));
      }
    }
  }
  KvCmColor c = indexColor(1);
  EXPECT_EQ(errorRaisedBy([&] { c.assignGreen(1); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([&] { indexColor(1).setIndexColor(258); }), eInvalidInput);
}

TEST(KvCmColor, QueriesAndComponentsByMethod) {
  const KvCmColor byLayer, byBlock = indexColor(0), red = indexColor(1), gray = indexColor(8),
                           fg(KvCmEntityColor::kForeground), rgb = trueColor(10, 20, 30);
  EXPECT_TRUE(byLayer.followsLayer());
  EXPECT_TRUE(byBlock.followsBlock());
  EXPECT_FALSE(red.followsLayer() || red.followsBlock());
  EXPECT_TRUE(fg.isForegroundColor());
  EXPECT_TRUE(indexColor(7).isForegroundColor());
  EXPECT_TRUE(red.isIndexed());
  EXPECT_TRUE(rgb.isRgb());
  EXPECT_EQ((std::vector<int>{red.redValue(), red.greenValue(), red.blueValue()}),
            (std::vector<int>{255, 0, 0}));
  EXPECT_EQ((std::vector<int>{gray.redValue(), gray.greenValue(), gray.blueValue()}),
            (std::vector<int>{128, 128, 128}));
  EXPECT_EQ((std::vector<int>{rgb.redValue(), rgb.greenValue(), rgb.blueValue()}),
            (std::vector<int>{10, 20, 30}));
  EXPECT_EQ((std::vector<int>{byLayer.redValue(), byLayer.greenValue(), byLayer.blueValue()}),
            (std::vector<int>{0, 0, 0}));
  // A frozen-layer colour with an index beyond the palette gives no colour rather than reading
  // past the table.
  KvCmColor frozen;
  frozen.setPackedColor(0xC700FFF0);
  EXPECT_EQ(frozen.redValue() + frozen.greenValue() + frozen.blueValue(), 0);

  KvCmColor edited = trueColor(1, 2, 3);
  edited.assignRed(7);
  edited.assignGreen(8);
  edited.assignBlue(9);
  EXPECT_EQ(edited.packedColor(), 0xC2070809u);
}

TEST(KvCmColor, DisplayText) {
  KvCmColor pen, none;
  pen.setPackedColor(0xC4000003);
  none.changeMethod(KvCmEntityColor::kNone);
  const struct {
    KvCmColor color;
    const char* text;
  } cases[] = {
      {KvCmColor(), "BYLAYER"},
      {indexColor(0), "BYBLOCK"},
      {trueColor(10, 20, 30), "10,20,30"},
      {indexColor(3), "green"},
      {indexColor(1), "red"},
      {indexColor(7), "white"},
      {indexColor(8), "8"},
      {KvCmColor(KvCmEntityColor::kForeground), "white"},
      {pen, "7"},
      {none, "None"},
      {trueColor(1, 2, 3, u"PANTONE 123", u"BOOK"), "PANTONE 123"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(std::string(k.color.displayText().toAnsi()), k.text) << k.text;
}

TEST(KvCmColor, NamesAndNamedColorKeys) {
  KvCmColor c;
  EXPECT_TRUE(c.assignNames(u"Sky", u""));
  EXPECT_EQ(c.namedColorKey(), KvString(u"UNNAMED$Sky"));
  KvCmColor back;
  EXPECT_TRUE(back.assignNamesFromKey(u"UNNAMED$Sky"));
  EXPECT_EQ(back.colorNameValue(), KvString(u"Sky"));
  EXPECT_TRUE(back.bookNameValue().isEmpty());

  EXPECT_TRUE(back.assignNamesFromKey(u"RAL$Signal $ red"));
  EXPECT_EQ(back.bookNameValue(), KvString(u"RAL"));
  EXPECT_EQ(back.colorNameValue(), KvString(u"Signal $ red"));
  EXPECT_EQ(back.namedColorKey(), KvString(u"RAL$Signal $ red"));

  EXPECT_FALSE(back.assignNamesFromKey(u"no dollar"));
  EXPECT_EQ(back.colorNameValue(), KvString(u"Signal $ red"));

  // A book without a colour name is refused and not kept.
  EXPECT_FALSE(back.assignNames(u"", u"RAL"));
  EXPECT_TRUE(back.bookNameValue().isEmpty());
  EXPECT_TRUE(back.namedColorKey().isEmpty());

  EXPECT_NE(trueColor(1, 2, 3, u"a", u"b"), trueColor(1, 2, 3, u"a", u"B"));
  EXPECT_EQ(KvCmColor(static_cast<const KvCmColorBase&>(trueColor(1, 2, 3, u"a", u"b"))),
            trueColor(1, 2, 3, u"a", u"b"));
  EXPECT_EQ(kvcmEntityColorOf(indexColor(5)).color(), 0xC3000005u);
}

TEST_F(KvCmColorFiling, DxfGroupsReadAndWrittenByVersion) {
  KvFakeDxfFiler in(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  in.items = {
      {62, int64_t(1)}, {420, int64_t(0x00FF8000)}, {430, KvString(u"RAL$Orange")}, {10, 1.0}};
  KvCmColor c;
  c.readDxfGroups(in);
  EXPECT_EQ(c, trueColor(255, 128, 0, u"Orange", u"RAL"));
  EXPECT_EQ(in.nextGroupCode(), 10);

  KvFakeDxfFiler r2000(KvDb::kDwgAC1015);
  c.writeDxfGroups(r2000);
  ASSERT_EQ(r2000.items.size(), 1u);
  EXPECT_EQ(r2000.items[0].code, 62);
  EXPECT_EQ(std::get<int64_t>(r2000.items[0].value), kvcmNearestColorIndex(255, 128, 0));

  // From AC1018 on the true colour and its names come back whole; offsets move every code.
  const KvCmColor colours[] = {trueColor(255, 128, 0, u"Orange", u"RAL"),
                               trueColor(1, 2, 3, u"Mine"),
                               trueColor(0, 0, 0),
                               indexColor(5),
                               indexColor(0),
                               KvCmColor()};
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    for (int offset : {0, 1}) {
      for (const KvCmColor& colour : colours) {
        SCOPED_TRACE(std::string(colour.displayText().toAnsi()) + " +" + std::to_string(offset));
        KvFakeDxfFiler out(version, KvDb::kFileFiler, database.get());
        colour.writeDxfGroups(out, offset);
        EXPECT_EQ(out.items.size(),
                  colour.isRgb() ? (colour.colorNameValue().isEmpty() ? 2u : 3u) : 1u);
        EXPECT_EQ(out.items[0].code, 62 + offset);
        out.rewind();
        KvCmColor read = trueColor(9, 9, 9, u"old", u"book");
        read.readDxfGroups(out, offset);
        if (colour.isRgb()) {
          EXPECT_EQ(read, colour);
        } else {
          EXPECT_EQ(read.packedColor(), colour.packedColor());
        }
      }
    }
  }
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(KvCmColorFiling, DxfTrueColourIgnoresWhatStandsInTheTopByte) {
  KvFakeDxfFiler in;
  in.items = {{62, int64_t(7)}, {420, int64_t(0x01112233)}};
  KvCmColor c;
  c.readDxfGroups(in);
  EXPECT_EQ(c.packedColor(), 0xC2112233u);
}

TEST_F(KvCmColorFiling, InvalidIndexReadsAsByLayerAndIsReportedOnce) {
  KvFakeDxfFiler in(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  in.items = {{62, int64_t(300)}, {0, KvString(u"LINE")}};
  KvCmColor c = indexColor(3);
  c.readDxfGroups(in);
  EXPECT_TRUE(c.followsLayer());
  EXPECT_EQ(c.methodCode(), KvCmEntityColor::kByLayer);
  EXPECT_EQ(host.warnings, std::vector<std::string>{"Color index 300"});

  // With audit information the audit gets the report instead of the host.
  KvDbRecordingAudit audit;
  kvcmReportColorIndex(300, &audit, &host, nullptr);
  EXPECT_EQ(audit.errors, std::vector<std::string>{
                              "|Color index 300|Not 1..255, ByBlock, or ByLayer|Set to ByLayer"});
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
  EXPECT_EQ(host.warnings.size(), 1u);

  // A valid index is no error, wherever it comes from.
  for (int16_t valid : {0, 1, 255, 256, 257}) {
    int16_t index = valid;
    kvcmFixColorIndex(index, &in, nullptr);
    EXPECT_EQ(index, valid);
  }
  for (int16_t invalid : {-1, 258, 32767}) {
    int16_t index = invalid;
    kvcmFixColorIndex(index, &in, nullptr);
    EXPECT_EQ(index, 256);
  }
  EXPECT_EQ(host.warnings.size(), 4u);
}

TEST_F(KvCmColorFiling, DwgFormsRoundTripByVersion) {
  const KvCmColor colours[] = {KvCmColor(),
                               indexColor(0),
                               indexColor(254),
                               trueColor(255, 128, 0, u"Orange", u"RAL"),
                               trueColor(1, 2, 3, u"Mine"),
                               trueColor(4, 5, 6)};
  for (const KvCmColor& colour : colours) {
    SCOPED_TRACE(colour.displayText().toAnsi());
    KvFakeDwgFiler r2000(KvDb::kDwgAC1015, KvDb::kFileFiler, database.get());
    colour.writeDwg(r2000);
    ASSERT_EQ(r2000.fields.size(), 1u);
    EXPECT_EQ(r2000.fields[0].kind, KvFakeDwgField::kInt16);
    EXPECT_EQ(r2000.fields[0].integer, colour.indexValue());

    for (KvDb::DwgVersion version : {KvDb::kDwgAC1018Early, KvDb::kDwgAC1032}) {
      KvFakeDwgFiler out(version, KvDb::kFileFiler, database.get());
      colour.writeDwg(out);
      ASSERT_GE(out.fields.size(), 3u);
      EXPECT_EQ(out.fields[0].integer, 0);
      EXPECT_EQ(uint32_t(out.fields[1].integer), colour.packedColor());
      const size_t names =
          (colour.colorNameValue().isEmpty() ? 0 : 1) + (colour.bookNameValue().isEmpty() ? 0 : 1);
      EXPECT_EQ(out.fields[2].integer, names == 0 ? 0 : (names == 1 ? 1 : 3));
      EXPECT_EQ(out.fields.size(), 3 + names);
      KvCmColor read = trueColor(9, 9, 9, u"old", u"book");
      read.readDwg(out);
      EXPECT_EQ(read, colour);
      EXPECT_EQ(out.readPos, out.fields.size());
    }
  }
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(KvCmColorFiling, DamagedDwgColoursAreRepaired) {
  const struct {
    int64_t stored;
    uint32_t packed;
    const char* warning;
  } cases[] = {
      {0x05000001, 0xC0000000, "Color method 5"},
      {int64_t(int32_t(0xFF0000FF)), 0xC0000000, "Color method 255"},
      {0xC300012C, 0xC0000000, "Color index 300"},
      {0xC300FFFF, 0xC0000000, "Color index -1"},
      {0xC3000000, 0xC1000000, nullptr},
      {0xC3000101, 0xC8000000, nullptr},
      {0xC4001234, 0xC4001234, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.packed);
    host.warnings.clear();
    KvFakeDwgFiler in(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
    in.writeInt16(0);
    in.writeInt32(int32_t(k.stored));
    in.writeUInt8(0);
    KvCmColor c;
    c.readDwg(in);
    EXPECT_EQ(c.packedColor(), k.packed);
    EXPECT_EQ(host.warnings,
              k.warning ? std::vector<std::string>{k.warning} : std::vector<std::string>{});
  }
  // A truncated record is a read error, not a colour.
  KvFakeDwgFiler shortRecord(KvDb::kDwgAC1032);
  shortRecord.writeInt16(0);
  KvCmColor c;
  EXPECT_EQ(errorRaisedBy([&] { c.readDwg(shortRecord); }), eDwgObjectImproperlyRead);
}

TEST(KvCmTransparency, DwgFormAndAlphaFraction) {
  for (uint32_t packed : {0x020000FFu, 0x02000080u, 0x01000000u, 0x00000000u}) {
    KvFakeDwgFiler filer;
    KvCmTransparency(packed).writeDwg(filer);
    KvCmTransparency back(7);
    back.readDwg(filer);
    EXPECT_EQ(back.serializeOut(), packed);
  }
  EXPECT_DOUBLE_EQ(KvCmTransparency(0x02000080).alphaFraction(), 128 / 255.0);
  EXPECT_DOUBLE_EQ(KvCmTransparency(0x01000080).alphaFraction(), 1.0);
}

namespace {

// A controller reading one object, with or without audit information.
class ReadingController : public KvDbFilerController {
 public:
  static KvSmartPtr<ReadingController> create(KvDbObjectId reading) {
    KvSmartPtr<ReadingController> c(new KvRxObjectImpl<ReadingController>(), kvAdopt);
    c->reading_ = reading;
    return c;
  }
  void loadObjectAt(int64_t) override {}
  KvDbObjectId objectBeingRead() const override { return reading_; }

 private:
  KvDbObjectId reading_;
};

}  // namespace

TEST_F(KvCmColorFiling, RepairsReadThroughAControllerNameItsObjectAndReachItsAudit) {
  const KvDbObjectId id = addClosed(KvDbHandle(0x2A));
  const KvString description = kvdbObjectDescription(openTest(id, KvDb::openForReading).get());
  const KvSmartPtr<ReadingController> controller = ReadingController::create(id);
  KvFakeDxfFiler in(KvDb::kDwgAC1032, KvDb::kFileFiler, database.get());
  in.setController(controller.get());

  in.items = {{62, int64_t(300)}, {0, KvString(u"LINE")}};
  KvCmColor c;
  c.readDxfGroups(in);
  EXPECT_TRUE(c.followsLayer());
  EXPECT_EQ(host.warnings,
            std::vector<std::string>{std::string(description.toAnsi()) + ": Color index 300"});

  KvDbRecordingAudit audit;
  controller->setAuditInfo(&audit);
  in.items = {{62, int64_t(-4)}, {0, KvString(u"LINE")}};
  in.next = 0;
  c.readDxfGroups(in);
  EXPECT_EQ(audit.errors, std::vector<std::string>{std::string(description.toAnsi()) +
                                                   "|Color index -4|Not 1..255, ByBlock, or "
                                                   "ByLayer|Set to ByLayer"});
  EXPECT_EQ(audit.numFixes(), 1);
  EXPECT_EQ(host.warnings.size(), 1u);
  controller->setAuditInfo(nullptr);
}

}  // namespace kvcmcolortest
