// MText drawn from its layout and exploded: the text entities and frame polylines an explode
// makes, the underline kept in the text, fragments described as records, the names of the
// styles an explode makes, the extents of an empty MText, and the Release 12 replacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDbDxfFileTestSupport.h"
#include "KvDbLine.h"
#include "KvDbMTextTestSupport.h"
#include "KvDbObjectImpl.h"
#include "KvDbPolyline.h"
#include "KvDbField.h"
#include "KvDbRecordingDraw.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiTextMeasurer.h"
#include "KvGiTextStyle.h"
#include "KvValueImpl.h"
#include "KvDbText.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvTestSupport.h"
#include "KvFallbackMeasurerScope.h"
#include "KvTestSupport.h"
#include "KvGeExtents3d.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvMTextFragmentInfo.h"
#include "KvMTextRecords.h"
#include "KvMTextRender.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDictionary.h"
#include "KvRxRuntime.h"
#include "KvFont.h"
#include "KvTestSupport.h"

namespace kvdbmtextdrawingtest {

namespace {

std::string narrow(const KvString& s) {
  std::string out;
  for (char16_t c : s.view()) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

struct KvDrawnText {
  KvGePoint3d position;
  std::u16string text;
  bool vertical = false;
  double widthFactor = 1.0;
  double slant = 0.0;
};

struct KvDrawnPolygon {
  std::vector<KvGePoint3d> points;
  KvCmEntityColor color;
  int32_t fill = 0;
  uint32_t drawFlags = 0;
};

class KvColourTraits : public KvRecordingTraits {
 public:
  void assignTrueColor(const KvCmEntityColor& c) override { color = c; }
  KvCmEntityColor getTrueColor() const override { return color; }
  void assignFillType(int32_t f) override { fill = f; }
  int32_t getFillType() const override { return fill; }
  KvCmEntityColor color;
  int32_t fill = 2;
};

class KvTextGeometry : public KvRecordingWorldGeometry {
 public:
  KvTextGeometry(KvRecordingGeometry& recorder, KvColourTraits& traits)
      : KvRecordingWorldGeometry(recorder), traits_(traits) {}
  void emitText(const KvGePoint3d& position, const KvGeVector3d&, const KvGeVector3d&,
                const KvChar* text, int32_t length, bool, const KvGiTextStyle* style) override {
    texts.push_back({position, std::u16string(text, size_t(length)),
                     style && style->isVertical(), style ? style->widthFactor() : 1.0,
                     style ? style->slantAngle() : 0.0});
  }
  void emitPolygon(int32_t count, const KvGePoint3d* points) override {
    polygons.push_back({std::vector<KvGePoint3d>(points, points + count), traits_.color,
                        traits_.fill, traits_.drawFlags});
  }
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t marker) override {
    lines.push_back({std::vector<KvGePoint3d>(points, points + count), traits_.lineType});
    KvRecordingWorldGeometry::emitPolyline(count, points, normal, marker);
  }
  struct Line {
    std::vector<KvGePoint3d> points;
    KvGiObjectId linetype;
  };
  std::vector<KvDrawnText> texts;
  std::vector<KvDrawnPolygon> polygons;
  std::vector<Line> lines;

 private:
  KvColourTraits& traits_;
};

// A world drawing in the drawing context of a database.
class KvMTextContextDraw : public KvRecordingDrawOf<KvGiWorldDraw> {
 public:
  KvMTextContextDraw(KvDbDatabase* database, int32_t kind)
      : KvRecordingDrawOf(kind), world(geometry_, colours) {
    context.attachDatabase(database, false);
  }
  KvGiWorldGeometry& worldGeometry() const override { return world; }
  KvGiSubEntityTraits& traits() const override { return colours; }
  KvGiContext* drawContext() const override { return &context; }

  mutable KvColourTraits colours;
  mutable KvTextGeometry world;
  mutable KvStaticRxObject<KvGiContextForDbDatabase> context;
};

class KvDbMTextDrawingTest : public KvDbMTextTest {
 protected:
  void SetUp() override {
    KvDbMTextTest::SetUp();
    measurer = std::make_unique<KvFallbackMeasurerScope>();
  }
  void TearDown() override {
    measurer.reset();
    KvDbMTextTest::TearDown();
  }
  std::unique_ptr<KvFallbackMeasurerScope> measurer;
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

TEST_F(KvDbMTextDrawingTest, ExplodesIntoTextAndFramePolylinesWithoutFill) {
  const KvDbObjectId id =
      addMText(u"ab\\Pcd", KvMTextBackground::kFill | KvMTextBackground::kTextFrame);
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(mtextAt(id)->explodeEntity(pieces), eOk);
  std::vector<std::string> texts;
  std::vector<KvGePoint3d> positions;
  int polylines = 0;
  for (int32_t i = 0; i < pieces.length(); ++i) {
    if (const auto text = KvSmartPtr<KvDbText>::queryFrom(pieces[i].get())) {
      texts.push_back(narrow(text->fetchTextString()));
      positions.push_back(text->fetchPosition());
      EXPECT_DOUBLE_EQ(text->fetchHeight(), 2.0);
      EXPECT_EQ(text->fetchTextStyle(), styles->standard) << "the MText's own style matches";
    } else if (const auto polyline = KvSmartPtr<KvDb2dPolyline>::queryFrom(pieces[i].get())) {
      ++polylines;
      int32_t vertices = 0;
      for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step())
        ++vertices;
      EXPECT_EQ(vertices, 4);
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

// The columns a drawing of the MText shows its text in: the x positions of its exploded texts.
size_t columnsShown(const KvDbMText& mtext) {
  KvArray<KvDbObjectPtr> pieces;
  if (mtext.explodeEntity(pieces) != eOk) return 0;
  std::vector<double> xs;
  for (int32_t i = 0; i < pieces.length(); ++i)
    if (const auto text = KvSmartPtr<KvDbText>::queryFrom(pieces[i].get())) {
      const double x = text->fetchPosition().x;
      if (std::none_of(xs.begin(), xs.end(), [&](double seen) { return std::fabs(seen - x) < 1e-6; }))
        xs.push_back(x);
    }
  return xs.size();
}

TEST_F(KvDbMTextDrawingTest, ADynamicColumnHeightSetsTheCountToTheColumnsTheTextFills) {
  const KvDbObjectId id = addMText(u"a\\Pb\\Pc\\Pd\\Pe\\Pf");
  {
    const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
    m->putDynamicColumns(10.0, 1.0, false);
    m->putColumnCount(2);
  }
  const auto count = [&] { return mtextAt(id)->mtextImpl()->columns_.columnCount; };
  const struct {
    int32_t index;
    double height;
  } steps[] = {{0, 5.0}, {1, 5.0}, {0, 1000.0}, {1, 1000.0}, {0, 8.0}};
  std::vector<int32_t> counts;
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.index) + " " + std::to_string(step.height));
    mtextAt(id, true)->putDynamicColumnHeight(step.index, step.height);
    EXPECT_DOUBLE_EQ(mtextAt(id)->mtextImpl()->columns_.columnHeights[step.index], step.height);
    EXPECT_EQ(size_t(count()), columnsShown(*mtextAt(id)));
    counts.push_back(count());
  }
  // A low first column pushes text on; raising the second too adds a column; high columns hold
  // it all in one.
  EXPECT_GE(counts[0], 2);
  EXPECT_GT(counts[1], counts[0]);
  EXPECT_EQ(counts[3], 1);
  EXPECT_GT(counts[4], 1);
  // An index past the heights changes nothing.
  const int32_t before = count();
  mtextAt(id, true)->putDynamicColumnHeight(7, 1.0);
  EXPECT_EQ(count(), before);
  EXPECT_EQ(mtextAt(id)->mtextImpl()->columns_.columnHeights.length(), 2);
  EXPECT_EQ(errorRaisedBy([&] { mtextAt(id, true)->putDynamicColumnHeight(0, -1.0); }),
            eInvalidInput);
  mtextAt(id, true)->putDynamicColumns(10.0, 1.0, true);
  EXPECT_EQ(errorRaisedBy([&] { mtextAt(id, true)->putDynamicColumnHeight(0, 5.0); }),
            eNotApplicable);
  mtextAt(id, true)->putStaticColumns(10.0, 1.0, 2);
  EXPECT_EQ(errorRaisedBy([&] { mtextAt(id, true)->putDynamicColumnHeight(0, 5.0); }),
            eNotApplicable);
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

// An explode puts its pieces on the ByLayer linetype, whatever the MText's own; the decoration
// lines of an explode to geometry are solid lines in the Continuous linetype.
TEST_F(KvDbMTextDrawingTest, ExplodedPiecesTakeTheLinetypesOfTheirKind) {
  const KvDbObjectId byBlock = database->byBlockLinetypeId();
  const KvDbObjectId byLayer = database->byLayerLinetypeId();
  const KvDbObjectId continuous = database->continuousLinetypeId();
  ASSERT_FALSE(byBlock.isNull());
  ASSERT_FALSE(byLayer.isNull());
  ASSERT_FALSE(continuous.isNull());
  struct Case {
    const char* name;
    bool toGeometry;
    const char16_t* contents;
    size_t texts, lines;
    KvDbObjectId textLinetype, lineLinetype;
  };
  const Case cases[] = {
      {"plain explode of struck text", false, u"\\Kab\\k", 1, 0, byLayer, KvDbObjectId()},
      {"plain explode of underlined text", false, u"\\Lab", 1, 0, byLayer, KvDbObjectId()},
      {"explode to geometry of struck text", true, u"\\Kab\\k", 1, 1, byBlock, continuous},
      {"explode to geometry of overlined and struck text", true, u"\\O\\Kab", 1, 2, byBlock,
       continuous},
  };
  for (const Case& c : cases) {
    const KvDbObjectId id = addMText(c.contents);
    ASSERT_EQ(mtextAt(id, true)->putLinetypeId(byBlock), eOk);
    KvArray<KvDbObjectPtr> pieces;
    const KvSmartPtr<KvDbMText> mtext = mtextAt(id);
    ASSERT_EQ(c.toGeometry ? mtext->explodeGeometry(pieces) : mtext->explodeEntity(pieces), eOk)
        << c.name;
    size_t texts = 0, lines = 0;
    for (int32_t i = 0; i < pieces.length(); ++i) {
      const auto piece = KvSmartPtr<KvDbEntity>::queryFrom(pieces[i].get());
      ASSERT_NE(piece.get(), nullptr) << c.name;
      if (KvSmartPtr<KvDbText>::queryFrom(pieces[i].get())) {
        ++texts;
        EXPECT_EQ(piece->fetchLinetypeId(), c.textLinetype) << c.name << ": text";
      } else {
        ++lines;
        EXPECT_EQ(piece->fetchLinetypeId(), c.lineLinetype)
            << c.name << ": " << narrow(pieces[i]->dynamicClass()->className());
      }
    }
    EXPECT_EQ(texts, c.texts) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

// On screen the decorations are solid lines drawn after the text, the linetype of the traits
// put back after them.
TEST_F(KvDbMTextDrawingTest, DrawsDecorationsAsContinuousLines) {
  const KvDbObjectId continuous = database->continuousLinetypeId();
  ASSERT_FALSE(continuous.isNull());
  struct Case {
    const char* name;
    const char16_t* contents;
    size_t texts;
    size_t lines;
    bool oneRun;  // the lines join into one run from the first text on
  };
  const Case cases[] = {
      // The underline goes on under the tab: one run from "a" to "b".
      {"underlined words around a tab", u"\\La\tb", 2, 3, true},
      {"struck word", u"\\Kab", 1, 1, true},
      {"underlined word", u"\\Lab", 1, 1, true},
      {"overline and underline", u"\\O\\Lab", 1, 2, false},
      {"tab without decoration", u"a\tb", 2, 0, true},
  };
  for (const Case& c : cases) {
    const KvDbObjectId id = addMText(c.contents);
    KvMTextContextDraw draw(database.get(), 1);
    const KvGiObjectId before = reinterpret_cast<KvGiObjectId>(&draw);  // any non-null marker
    draw.colours.lineType = before;
    mtextAt(id)->drawWorld(&draw);
    ASSERT_EQ(draw.world.texts.size(), c.texts) << c.name;
    ASSERT_EQ(draw.world.lines.size(), c.lines) << c.name;
    for (const auto& line : draw.world.lines) {
      ASSERT_EQ(line.points.size(), 2u) << c.name;
      EXPECT_EQ(line.linetype, continuous.stub()) << c.name;
    }
    EXPECT_EQ(draw.colours.lineType, before) << c.name << ": the linetype is put back";
    if (!c.oneRun || c.lines == 0) continue;
    const auto& lines = draw.world.lines;
    EXPECT_NEAR(lines.front().points[0].x, draw.world.texts.front().position.x, 1e-9) << c.name;
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_NEAR(lines[i].points[0].x, lines[i - 1].points[1].x, 1e-9) << c.name << " " << i;
    EXPECT_GT(lines.back().points[1].x, draw.world.texts.back().position.x) << c.name;
  }
}

// The fill takes the MText's background colour, or with flag 0x02 the colour of the background
// the drawing is made on; the frame and the text go back to the colour the drawing began with,
// and the draw flags added for the fill are taken away again.
TEST_F(KvDbMTextDrawingTest, FillsInTheBackgroundColourItsFlagsChoose) {
  constexpr uint32_t kEntryFlags = 0x4;
  struct Case {
    const char* name;
    uint8_t flags;
    int32_t kind;
    size_t polygons;
    uint8_t red, green, blue;  // of the fill
    uint32_t fillFlags;        // the draw flags while filling
  };
  const Case cases[] = {
      {"own colour", KvMTextBackground::kFill, 1, 1, 255, 0, 0, kEntryFlags | 0x100010},
      {"drawing's background", KvMTextBackground::kFill | KvMTextBackground::kUseDrawingColor, 1,
       1, 10, 20, 30, kEntryFlags | 0x2110090},
      {"frame alone", KvMTextBackground::kTextFrame, 1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const KvDbObjectId id = addMText(u"ab", c.flags);
    {
      const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
      KvCmColor red;
      red.assignRgb(255, 0, 0);
      m->mtextImpl()->backgroundColor_ = red;
    }
    KvMTextContextDraw draw(database.get(), c.kind);
    draw.context.setBackgroundColour(10u | (20u << 8) | (30u << 16));
    KvCmEntityColor entry;
    entry.assignRgb(1, 2, 3);
    draw.colours.color = entry;
    draw.colours.drawFlags = kEntryFlags;
    mtextAt(id)->drawWorld(&draw);
    ASSERT_EQ(draw.world.polygons.size(), c.polygons) << c.name;
    for (const KvDrawnPolygon& fill : draw.world.polygons) {
      EXPECT_EQ(fill.color.red(), c.red) << c.name;
      EXPECT_EQ(fill.color.green(), c.green) << c.name;
      EXPECT_EQ(fill.color.blue(), c.blue) << c.name;
      EXPECT_EQ(fill.fill, 1) << c.name;
      EXPECT_EQ(fill.drawFlags, c.fillFlags) << c.name;
    }
    EXPECT_EQ(draw.colours.drawFlags, kEntryFlags) << c.name << ": the flags are put back";
    EXPECT_EQ(draw.colours.color.color(), entry.color()) << c.name << ": the colour is put back";
  }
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
  // A tab is described by its character alone.
  std::vector<std::string> tabbed;
  mtextAt(addMText(u"a\tb"))
      ->explodeFragments(
          [](const MTextFragmentInfo& info, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(narrow(info.text));
            return 1;
          },
          &tabbed);
  EXPECT_EQ(tabbed, (std::vector<std::string>{"a", "\t", "b"}));
}

// Font services that give every font file one font object of its own, so that fragments in the
// same font share it.
class OneFontPerFile : public KvFontServices {
 public:
  class NamedFont : public KvFont {
   public:
    explicit NamedFont(KvString name) : name_(std::move(name)) {}
    bool isShxFont() const override { return true; }
    KvString fontName() const override { return name_; }
    bool hasCharacter(uint32_t) const override { return true; }

   private:
    KvString name_;
  };
  void loadStyleFonts(KvGiTextStyle& style, KvDbDatabase*) override {
    const std::string name = style.fontFileName().toAnsi();
    KvSmartPtr<KvFont>& font = fonts[name];
    if (!font) font = KvSmartPtr<KvFont>(new KvRxObjectImpl<NamedFont>(style.fontFileName()), kvAdopt);
    style.assignFont(font);
  }
  KvString styleFontPath(const KvGiTextStyle&, KvDbDatabase*) override { return {}; }
  KvSmartPtr<KvFont> defaultFont() override { return {}; }
  std::map<std::string, KvSmartPtr<KvFont>> fonts;
};

// Each record says how its font relates to the one before: the same (0), back to the MText's own
// style font (1) or another (2).
TEST_F(KvDbMTextDrawingTest, DescribesFontChangesAgainstThePreviousFragmentAndTheStyle) {
  const KvSmartPtr<OneFontPerFile> services = KvRxObjectImpl<OneFontPerFile>::createObject();
  kvrxRootDictionary()->store(kvrxFontServicesName(), services.get());
  struct Unregister {
    ~Unregister() { kvrxRootDictionary()->removeByKey(kvrxFontServicesName()); }
  } unregister;
  const KvDbObjectId id = addMText(u"one {\\Fother.shx;two }three\\Pfour");
  std::vector<std::pair<std::string, int32_t>> seen;
  mtextAt(id)->explodeFragments(
      [](const MTextFragmentInfo& info, void* data) {
        static_cast<std::vector<std::pair<std::string, int32_t>>*>(data)->emplace_back(
            narrow(info.text), info.fontChange);
        return 1;
      },
      &seen);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{
                      {"one ", 0}, {"two ", 2}, {"three", 1}, {"four", 0}}));
}

// A style that names its font by file (an SHX style) is described by its file names; any other
// by its typeface, the file name standing in for a typeface that is empty.
TEST_F(KvDbMTextDrawingTest, DescribesTheFontOfAFragmentByItsKind) {
  struct Case {
    const char* name;
    bool shx;
    const char16_t* file;
    const char16_t* bigFile;
    const char16_t* typeface;
    bool bold, italic;
    int charset;
    const char* fontName;
    const char* bigFontName;
    const char* typefaceOut;
    uint8_t isBold, isItalic;
  };
  const Case cases[] = {
      {"SHX by file", true, u"romans.shx", u"big.shx", u"", false, false, 0, "romans.shx",
       "big.shx", "", 0, 0},
      {"TrueType with a typeface", false, u"", u"", u"Arial", true, true, 161, "", "", "Arial", 1,
       1},
      {"TrueType without a typeface", false, u"arial.ttf", u"", u"", false, false, 0, "", "",
       "arial.ttf", 0, 0},
  };
  for (const Case& c : cases) {
    TextProps f;
    if (*c.typeface) f.style.assignTypeface(KvString(c.typeface), c.bold, c.italic, c.charset, 34);
    if (*c.file) f.style.assignFontFile(KvString(c.file));
    if (*c.bigFile) f.style.assignBigFontFile(KvString(c.bigFile));
    // As the font services leave it once the font is loaded: a TrueType file is no SHX font.
    f.style.assignShxFontFlag(c.shx);
    MTextFragmentInfo info;
    kvdbFillFragmentInfo(f, info);
    EXPECT_EQ(narrow(info.fontName), c.fontName) << c.name;
    EXPECT_EQ(narrow(info.bigFontName), c.bigFontName) << c.name;
    EXPECT_EQ(narrow(info.typeface), c.typefaceOut) << c.name;
    EXPECT_EQ(info.isBold, c.isBold) << c.name;
    EXPECT_EQ(info.isItalic, c.isItalic) << c.name;
    EXPECT_EQ(info.charset, c.charset) << c.name;
  }
}

TEST_F(KvDbMTextDrawingTest, NamesExplodeStylesAfterTheirFont) {
  const struct {
    const char16_t* file;
    const char16_t* typeface;
    bool shx;
    const char* name;
  } kNames[] = {
      {u"C:\\fonts\\romans.shx", u"", false, "MtXpl_romans_shx"},
      // A shape font named only by its typeface: that name stands for the file.
      {u"", u"gothice.shx", true, "MtXpl_gothice_shx"},
      {u"", u"DejaVu Sans Condensed Bold", false, "MtXpl_DejaVu Sans Condensed Bold"},
  };
  for (const auto& c : kNames) {
    KvGiTextStyle style;
    if (*c.typeface) style.assignTypeface(KvString(c.typeface), false, false, 0, 0);
    if (*c.file) style.assignFontFile(KvString(c.file));
    style.assignShxFontFlag(c.shx);
    EXPECT_EQ(narrow(kvdbExplodeStyleName(style)), c.name);
  }
  KvGiTextStyle face;
  face.assignTypeface(KvString(u"DejaVu Sans Condensed Bold"), false, false, 0, 0);
  const KvString name = kvdbExplodeStyleNameR12(face);
  EXPECT_EQ(narrow(name), "MtXpl_DejaVu_Sans_Co");
  EXPECT_LE(name.length(), 20);
}

TEST_F(KvDbMTextDrawingTest, EmptyContentsDeclareTheReferenceBox) {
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

TEST_F(KvDbMTextDrawingTest, ExtentsCoverTheLaidOutText) {
  const KvDbObjectId id = addMText(u"abc\\Pd");
  KvGeExtents3d box;
  ASSERT_EQ(mtextAt(id)->geometricExtents(box), eOk);
  EXPECT_NEAR(box.minPoint.x, 5.0, 1e-6);
  EXPECT_LE(box.maxPoint.y, 5.0 + 1e-9) << "top-left: the text hangs below its location";
  EXPECT_LT(box.minPoint.y, 5.0 - 2.0) << "two lines of height 2";
  EXPECT_GT(box.maxPoint.x, 5.0);
}

TEST_F(KvDbMTextDrawingTest, AttachmentChangeKeepsTheTextInPlace) {
  struct Case {
    double rotation;
    int32_t from, to;
    double dx, dy;
  } cases[] = {
      {0.0, 1, 9, 10.0, -4.0},
      {M_PI / 2, 1, 9, 4.0, 10.0},
      {0.0, 9, 1, -10.0, 4.0},
      {0.0, 1, 5, 5.0, -2.0},
      {0.0, 6, 4, -10.0, 0.0},
      {0.0, 3, 3, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->putContents(KvString(u"abc"));
    mtext->putTextHeight(1.0);
    mtext->putWidth(10.0);
    mtext->putDefinedHeight(4.0);
    mtext->putRotation(c.rotation);
    mtext->putAttachment(c.from);
    mtext->putLocation(KvGePoint3d(1, 2, 3));
    const KvDbObjectId id = add(mtext.get());
    KvArray<KvGePoint3d> before, after;
    mtextAt(id)->fetchBoxCorners(before);
    ASSERT_EQ(mtextAt(id, true)->putAttachmentKeepingPosition(c.to), eOk);
    const KvGePoint3d at = mtextAt(id)->fetchLocation();
    EXPECT_NEAR(at.x, 1 + c.dx, 1e-9);
    EXPECT_NEAR(at.y, 2 + c.dy, 1e-9);
    EXPECT_NEAR(at.z, 3, 1e-12);
    EXPECT_EQ(mtextAt(id)->fetchAttachment(), c.to);
    mtextAt(id)->fetchBoxCorners(after);
    ASSERT_EQ(after.length(), 4);
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(after[i].x, before[i].x, 1e-9) << i;
      EXPECT_NEAR(after[i].y, before[i].y, 1e-9) << i;
    }
  }
  const KvDbObjectId id = addMText(u"x");
  for (const int32_t bad : {0, 10, -1}) {
    EXPECT_EQ(mtextAt(id, true)->putAttachmentKeepingPosition(bad), eInvalidInput);
    EXPECT_EQ(mtextAt(id)->fetchAttachment(), KvDbMText::kTopLeft);
  }
}

TEST_F(KvDbMTextDrawingTest, BoundingPointsHoldTheGlyphsWidenedByTheGaps) {
  const KvDbObjectId id = addMText(u"abc\\Pdefgh");
  KvArray<KvGePoint3d> tight, wide, corners;
  mtextAt(id)->fetchBoundingPoints(tight);
  mtextAt(id)->fetchBoundingPoints(wide, 0.5, 0.25);
  mtextAt(id)->fetchBoxCorners(corners);
  ASSERT_EQ(tight.length(), 4);
  ASSERT_EQ(wide.length(), 4);
  // Top left, top right, bottom left, bottom right.
  EXPECT_NEAR(tight[0].y, tight[1].y, 1e-12);
  EXPECT_NEAR(tight[2].y, tight[3].y, 1e-12);
  EXPECT_NEAR(tight[0].x, tight[2].x, 1e-12);
  EXPECT_LT(tight[0].x, tight[1].x);
  EXPECT_GT(tight[0].y, tight[2].y);
  EXPECT_NEAR(wide[0].x, tight[0].x - 0.5, 1e-9);
  EXPECT_NEAR(wide[0].y, tight[0].y + 0.25, 1e-9);
  EXPECT_NEAR(wide[3].x, tight[3].x + 0.5, 1e-9);
  EXPECT_NEAR(wide[3].y, tight[3].y - 0.25, 1e-9);
  // The glyphs lie inside the reference box, the widest line reaching its right side.
  EXPECT_GE(tight[0].y, corners[2].y - 1e-9);
  EXPECT_LE(tight[0].y, corners[0].y + 1e-9);
  EXPECT_LE(tight[1].x, corners[1].x + 1e-9);
  EXPECT_GT(tight[1].x - tight[0].x, 0.5 * (corners[1].x - corners[0].x));
}

// Characters 0.6 of the height wide; "g", "j", "p", "q" and "y" reach 0.3 of it below the
// baseline.
class DescendingMeasurer : public KvGiTextMeasurer {
 public:
  void textBox(const KvGiTextStyle& style, const KvChar* text, int32_t length, uint32_t,
               KvGePoint3d& low, KvGePoint3d& high, KvGePoint3d* end) const override {
    const double h = style.textHeight();
    bool descends = false;
    for (int32_t i = 0; i < length; ++i)
      descends = descends || std::u16string_view(u"gjpqy").find(text[i]) != std::u16string_view::npos;
    low = KvGePoint3d(0.0, descends ? -0.3 * h : 0.0, 0.0);
    high = KvGePoint3d(0.6 * h * length, h, 0.0);
    if (end) *end = KvGePoint3d(0.6 * h * length, 0.0, 0.0);
  }
};

// The bottom depth is how far the glyphs of the last line reach below its baseline: the lowest
// point of the glyph box under the baseline of the last exploded line.
TEST_F(KvDbMTextDrawingTest, BottomDepthIsTheLastLinesReachBelowItsBaseline) {
  measurer.reset();
  kvgiProvideTextMeasurer(KvRxObjectImpl<DescendingMeasurer>::createObject().get());
  struct Withdraw {
    ~Withdraw() { kvgiWithdrawTextMeasurer(); }
  } withdraw;
  const struct {
    const char16_t* contents;
    double depth;  // text height 2
  } cases[] = {{u"abc", 0.0}, {u"abc\\Pgjy", 0.6}, {u"gjy\\Pabc", 0.0},
               {u"abc\\P{\\H2x;big}", 1.2}};
  for (const auto& c : cases) {
    const char16_t* contents = c.contents;
    SCOPED_TRACE(narrow(KvString(contents)));
    const KvDbObjectId id = addMText(contents);
    KvArray<KvDbObjectPtr> pieces;
    ASSERT_EQ(mtextAt(id)->explodeEntity(pieces), eOk);
    double lastBaseline = 1e300;
    for (int32_t i = 0; i < pieces.length(); ++i)
      if (const auto text = KvSmartPtr<KvDbText>::queryFrom(pieces[i].get()))
        lastBaseline = std::min(lastBaseline, text->fetchPosition().y);
    ASSERT_LT(lastBaseline, 1e300);
    KvArray<KvGePoint3d> glyphs;
    mtextAt(id)->fetchBoundingPoints(glyphs);
    ASSERT_EQ(glyphs.length(), 4);
    EXPECT_NEAR(mtextAt(id)->fetchBottomDepth(), lastBaseline - glyphs[2].y, 1e-9);
    EXPECT_NEAR(mtextAt(id)->fetchBottomDepth(), c.depth, 1e-9);
  }
}

class KvDraggingWorldDraw : public KvRecordingWorldDraw {
 public:
  KvDraggingWorldDraw() : KvRecordingWorldDraw(1) {}
  bool whileDragging() const override { return true; }
};

// While dragged, a text of more than 1000 characters with a width and a defined height shows
// its reference box as one closed polyline and is not laid out; shorter texts, or texts without
// a width or a height, are drawn as always.
TEST_F(KvDbMTextDrawingTest, ALongTextBeingDraggedShowsItsBoxAlone) {
  const std::u16string longText(1001, u'x');
  const struct {
    const char* what;
    const std::u16string contents;
    double width, height, rotation;
    bool columns;
    bool boxAlone;
  } cases[] = {
      {"long", longText, 20.0, 10.0, 0.0, false, true},
      {"long and turned", longText, 20.0, 10.0, 0.7, false, true},
      {"long in columns", longText, 20.0, 10.0, 0.0, true, true},
      {"1000 characters", std::u16string(1000, u'x'), 20.0, 10.0, 0.0, false, false},
      {"no defined height", longText, 20.0, 0.0, 0.0, false, false},
      {"no width", longText, 0.0, 10.0, 0.0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addMText(c.contents.c_str());
    {
      const KvSmartPtr<KvDbMText> m = mtextAt(id, true);
      if (c.width > 0.0) m->putWidth(c.width);
      m->putDefinedHeight(c.height);
      m->putRotation(c.rotation);
      m->putAttachment(KvDbMText::kMiddleCenter);
      if (c.columns) m->putStaticColumns(8.0, 1.0, 3);
    }
    KvDraggingWorldDraw draw;
    EXPECT_TRUE(mtextAt(id)->drawWorld(&draw));
    const bool laidOut = KvDbMTextImpl::of(mtextAt(id).get())->layoutCache_ != nullptr;
    EXPECT_EQ(laidOut, !c.boxAlone);
    if (!c.boxAlone) continue;
    ASSERT_EQ(draw.primitives().size(), 1u);
    const KvRecordedPrimitive& box = draw.primitives()[0];
    EXPECT_EQ(box.kind, "polyline");
    ASSERT_EQ(box.points.size(), 5u);
    // The box the laid-out text declares: top left, top right, bottom right, bottom left.
    KvArray<KvGePoint3d> corners;
    mtextAt(id)->fetchBoxCorners(corners);
    ASSERT_EQ(corners.length(), 4);
    const KvGePoint3d expected[5] = {corners[0], corners[1], corners[3], corners[2], corners[0]};
    for (int i = 0; i < 5; ++i)
      EXPECT_LT(box.points[size_t(i)].distanceTo(expected[i]), 1e-9) << i;
  }
}

TEST_F(KvDbMTextDrawingTest, KeepsItsLayoutUntilWhatItDependsOnChanges) {
  const KvDbObjectId id = addMText(u"abc");
  // Three characters of the fallback font at height 2, one line.
  EXPECT_NEAR(mtextAt(id)->fetchActualWidth(), 3.6, 1e-9);
  EXPECT_NEAR(mtextAt(id)->fetchActualHeight(), 2.0, 1e-9);
  const auto cached = KvDbMTextImpl::of(mtextAt(id).get())->layoutCache_;
  ASSERT_NE(cached, nullptr);
  KvRecordingWorldDraw draw(1);
  EXPECT_TRUE(mtextAt(id)->drawWorld(&draw));
  EXPECT_EQ(KvDbMTextImpl::of(mtextAt(id).get())->layoutCache_, cached) << "drawn from the cache";
  EXPECT_DOUBLE_EQ(KvDbMTextImpl::of(mtextAt(id).get())->data_.actualWidth, 0.0)
      << "the stored sizes stay as they were given";

  mtextAt(id, true)->putContents(KvString(u"abcdef"));
  EXPECT_NEAR(mtextAt(id)->fetchActualWidth(), 7.2, 1e-9);
  // Data changed behind the setters (as a save's conversion does) are seen all the same.
  KvDbMTextImpl::of(mtextAt(id).get())->data_.contents = KvString(u"a\\Pb");
  EXPECT_NEAR(mtextAt(id)->fetchActualWidth(), 1.2, 1e-9);
  EXPECT_NEAR(mtextAt(id)->fetchActualHeight(), 2.0 + 2.0 * 5.0 / 3.0, 1e-9);
  KvDbMTextImpl::of(mtextAt(id).get())->data_.textHeight = 1.0;
  EXPECT_NEAR(mtextAt(id)->fetchActualWidth(), 0.6, 1e-9);
}

TEST_F(KvDbMTextDrawingTest, ShadesTheTextOfItsField) {
  const KvDbObjectId id = addMText(u"plain");
  const KvDbFieldPtr field = KvDbField::createInstance();
  field->putFieldCode(KvString(u"\\AcVar Filename"));
  mtextAt(id, true)->putField(KvString(u"TEXT"), field.get());
  field->fieldImpl()->value.assignString(KvString(u"plan"));
  struct Case {
    int16_t fieldDisplay;
    int32_t kind;
    size_t polygons;
  } cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fieldDisplay) + " " + std::to_string(c.kind));
    host.assignFIELDDISPLAY(c.fieldDisplay);
    KvMTextContextDraw draw(database.get(), c.kind);
    mtextAt(id)->drawWorld(&draw);
    ASSERT_EQ(draw.world.texts.size(), 1u);
    EXPECT_EQ(draw.world.texts[0].text, u"plan") << "the field's value text is drawn";
    ASSERT_EQ(draw.world.polygons.size(), c.polygons);
    if (c.polygons == 0) continue;
    const auto& box = draw.world.polygons[0];
    EXPECT_EQ(box.color.red(), 192);
    EXPECT_EQ(box.fill, 1);
    // Behind the four characters (0.6 of the height of 2 each), from the baseline up one height.
    const KvGePoint3d& at = draw.world.texts[0].position;
    ASSERT_EQ(box.points.size(), 4u);
    EXPECT_NEAR(box.points[0].x, at.x, 1e-9);
    EXPECT_NEAR(box.points[0].y, at.y, 1e-9);
    EXPECT_NEAR(box.points[2].x, at.x + 4.8, 1e-9);
    EXPECT_NEAR(box.points[2].y, at.y + 2.0, 1e-9);
  }
  host.assignFIELDDISPLAY(1);
}

// A style whose font cannot be loaded (here no font services at all) still draws with its own
// width factor, oblique angle and vertical flag: only the font falls back.
TEST_F(KvDbMTextDrawingTest, StyleWithoutItsFontKeepsItsWidthFactorAndObliqueAngle) {
  {
    const auto style =
        KvDbTextStyleTableRecord::cast(styles->standard.openOrThrow(KvDb::openForWriting).get());
    style->putWidthFactor(2.0);
    style->putObliqueAngle(0.25);
  }
  const KvDbObjectId id = addMText(u"ab");
  KvMTextContextDraw draw(database.get(), 1);
  mtextAt(id)->drawWorld(&draw);
  ASSERT_EQ(draw.world.texts.size(), 1u);
  EXPECT_DOUBLE_EQ(draw.world.texts[0].widthFactor, 2.0);
  EXPECT_DOUBLE_EQ(draw.world.texts[0].slant, 0.25);
  const TextProps props = kvdbMTextInitialProps(*mtextAt(id));
  EXPECT_DOUBLE_EQ(props.style.widthFactor(), 2.0);
  EXPECT_DOUBLE_EQ(props.style.slantAngle(), 0.25);
  EXPECT_EQ(props.style.styleName, KvString(u"Standard"));
}

TEST_F(KvDbMTextDrawingTest, FlowsDownInColumnsWhenVertical) {
  struct Case {
    int32_t flow;
    bool vertical;
    bool verticalStyle;
  } cases[] = {{KvDbMText::kLtoR, false, true},   {KvDbMText::kRtoL, false, true},
               {KvDbMText::kTtoB, true, false},   {KvDbMText::kBtoT, true, false},
               {0, true, false},                  {KvDbMText::kByStyle, true, true},
               {KvDbMText::kByStyle, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flow) + (c.verticalStyle ? " vertical style" : ""));
    KvDbTextStyleTableRecord::cast(styles->standard.openOrThrow(KvDb::openForWriting).get())
        ->putVertical(c.verticalStyle);
    const KvDbObjectId id = addMText(u"ab\\Pcd");
    KvDbMTextImpl::of(mtextAt(id).get())->data_.flowDirection = uint8_t(c.flow);
    mtextAt(id, true)->putLineSpacingStyle(2);
    KvMTextContextDraw draw(database.get(), 1);
    mtextAt(id)->drawWorld(&draw);
    ASSERT_EQ(draw.world.texts.size(), 2u);
    const auto& first = draw.world.texts[0];
    const auto& second = draw.world.texts[1];
    EXPECT_EQ(first.vertical, c.vertical);
    if (!c.vertical) {
      EXPECT_LT(second.position.y, first.position.y) << "paragraphs go down";
      continue;
    }
    // Each paragraph is a column read downwards from the top; exactly spaced columns stand two
    // text heights apart, to the right.
    EXPECT_NEAR(second.position.x - first.position.x, 4.0, 1e-9);
    EXPECT_NEAR(second.position.y, first.position.y, 1e-9);
    EXPECT_NEAR(mtextAt(id)->fetchActualHeight(), 4.0, 1e-9) << "two characters, one height each";
  }
}

class KvDbMTextRelease12Test : public KvDbDxfFileTest {};

TEST_F(KvDbMTextRelease12Test, Release12DxfHoldsTheTextOfEachMText) {
  const KvSmartPtr<KvDbDatabase> db = emptyDatabase();
  db->createDefaultObjects(0);
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  mtext->applyDatabaseDefaults(db.get());
  mtext->putContents(KvString(u"first line\\Psecond"));
  mtext->putTextHeight(2.5);
  mtext->putLocation(KvGePoint3d(3, 4, 0));
  const KvDbObjectId id = db->addObject(mtext.get(), db->modelSpaceBlockId());
  {
    // What a save runs before its writer: Release 12 takes the exploded layout in its place.
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(object.get())->downgradeForSave(object.get(), 1, KvDb::kDwgAC1009);
  }
  const std::string file = save(db.get(), KvDb::kDwgAC1009, false);
  EXPECT_EQ(file.find("\nMTEXT"), std::string::npos);
  EXPECT_NE(file.find("\nfirst line"), std::string::npos) << file.substr(0, 200);
  EXPECT_NE(file.find("\nsecond"), std::string::npos);
  for (const std::string& warning : host.warnings)
    EXPECT_EQ(warning.find("MText"), std::string::npos) << warning;
}

}  // namespace kvdbmtextdrawingtest

namespace kvdbmtextdrawingtest {

// A single-line text with a field draws the field's value text, dashes for an empty value,
// with a grey box behind it on screen drawings while FIELDDISPLAY is on; measuring passes and
// FIELDDISPLAY 0 draw the stored string. A height of 0 draws at TEXTSIZE.
TEST_F(KvDbMTextDrawingTest, TextDrawsItsFieldValueWithGreyBoxes) {
  const KvSmartPtr<KvDbText> made = KvDbText::createInstance();
  made->putTextString(KvString(u"stored"));
  made->putPosition(KvGePoint3d(1, 2, 0));
  made->putHeight(2.0);
  made->putTextStyle(styles->standard);
  const KvDbObjectId id = add(made.get());
  const KvDbFieldPtr field = KvDbField::createInstance();
  field->putFieldCode(KvString(u"\\AcVar Filename"));
  KvDbText::cast(id.openOrThrow(KvDb::openForWriting).get())
      ->putField(KvString(u"TEXT"), field.get());
  const struct {
    const char* what;
    const char16_t* value;
    int16_t fieldDisplay;
    int32_t kind;
    const char16_t* drawn;
    size_t boxes;
  } cases[] = {
      {"value", u"plan", 1, 1, u"plan", 1},
      {"empty value", u"", 1, 1, u"----", 1},
      {"fields hidden", u"plan", 0, 1, u"stored", 0},
      {"measuring", u"plan", 1, 7, u"stored", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    field->fieldImpl()->value.assignString(KvString(c.value));
    host.assignFIELDDISPLAY(c.fieldDisplay);
    KvMTextContextDraw draw(database.get(), c.kind);
    EXPECT_TRUE(KvDbText::cast(id.openOrThrow().get())->drawWorld(&draw));
    ASSERT_EQ(draw.world.texts.size(), 1u);
    EXPECT_EQ(draw.world.texts[0].text, c.drawn);
    ASSERT_EQ(draw.world.polygons.size(), c.boxes);
    if (c.boxes == 0) continue;
    const KvDrawnPolygon& box = draw.world.polygons[0];
    EXPECT_EQ(box.color.red(), 192);
    EXPECT_EQ(box.color.green(), 192);
    EXPECT_EQ(box.fill, 1);
    // Behind the characters (0.6 of the height each) from the baseline up one height.
    const double width = 0.6 * 2.0 * double(std::u16string(c.drawn).size());
    ASSERT_EQ(box.points.size(), 4u);
    EXPECT_NEAR(box.points[0].x, 1.0, 1e-9);
    EXPECT_NEAR(box.points[0].y, 2.0, 1e-9);
    EXPECT_NEAR(box.points[2].x, 1.0 + width, 1e-9);
    EXPECT_NEAR(box.points[2].y, 4.0, 1e-9);
    // The traits go back to what they were once the boxes are drawn.
    EXPECT_EQ(draw.colours.fill, 2);
  }
  host.assignFIELDDISPLAY(1);
}

}  // namespace kvdbmtextdrawingtest
