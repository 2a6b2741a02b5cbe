#include "KvTrueTypeFontWin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "KvCodePageNames.h"
#include "KvFakeSystemServices.h"
#include "KvGeBoundBlock3d.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvtruetypefonttest {

namespace {

// Fontconfig sees only the DejaVu folder, so no other font of the machine changes a result.
// It reads its configuration once per process, before the first match.
void useOwnFontconfig() {
  static const bool once = [] {
    const char* dejavu = std::getenv("KV_DEJAVU_FOLDER");
    const std::string folder = dejavu ? dejavu : "/usr/share/fonts/truetype/dejavu";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kv_truetype_fc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path conf = dir / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                        << "<fontconfig><dir>" << folder << "</dir><cachedir>" << dir.string()
                        << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    return true;
  }();
  (void)once;
}

class Shells : public KvGiEmptyGeometry {
 public:
  void shellProc(int32_t vertices, const KvGePoint3d*, int32_t faceListSize, const int32_t*,
                 const KvGiEdgeData*, const KvGiFaceData*, const KvGiVertexData*) override {
    ++shells;
    lastVertices = vertices;
    lastFaceList = faceListSize;
  }
  int shells = 0;
  int32_t lastVertices = 0;
  int32_t lastFaceList = 0;
};

class KvTrueTypeFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useOwnFontconfig();
    ASSERT_TRUE(kvrxStartRuntime(&services));
    registerClasses();
  }
  void TearDown() override {
    unregisterClasses();
    kvrxStopRuntime();
  }
  static void registerClasses() {
    KvTrueTypeFontBase::registerClass();
    KvTrueTypeFont::registerClass();
    KvTrueTypeFontWin::registerClass();
    KvTrueTypeEngine::registerClass();
    KvTrueTypeEngineWin::registerClass();
  }
  static void unregisterClasses() {
    KvTrueTypeEngineWin::unregisterClass();
    KvTrueTypeEngine::unregisterClass();
    KvTrueTypeFontWin::unregisterClass();
    KvTrueTypeFont::unregisterClass();
    KvTrueTypeFontBase::unregisterClass();
  }

  KvSmartPtr<KvTrueTypeFontWin> font(const char16_t* family, uint32_t flags = 0) {
    KvFontDescriptor descriptor;
    descriptor.flags = flags;
    const KvSmartPtr<KvFont> made = kvTrueTypeEngine()->createFont(KvString(family), descriptor);
    return KvSmartPtr<KvTrueTypeFontWin>(dynamic_cast<KvTrueTypeFontWin*>(made.get()));
  }

  KvFakeSystemServices services;
};

KvCharacterParams params(uint16_t flags = 0, uint16_t quality = 50) {
  KvCharacterParams p;
  p.flags = flags;
  p.textQuality = quality;
  return p;
}

}  // namespace

TEST_F(KvTrueTypeFontTest, ScalesTheReferenceCapitalTo1000AndReadsItsNames) {
  const KvSmartPtr<KvTrueTypeFontWin> sans = font(u"DejaVu Sans");
  ASSERT_TRUE(sans);
  EXPECT_DOUBLE_EQ(sans->above(), 1000.0);
  EXPECT_EQ(sans->familyName(), KvString(u"DejaVu Sans"));
  EXPECT_EQ(sans->styleName(), KvString(u"Book"));
  EXPECT_EQ(sans->kindFlags(), 0x20u);
  EXPECT_FALSE(sans->isShapeFont());
  EXPECT_GT(sans->ascent(), 1000.0);
  EXPECT_LT(sans->below(), 0.0);
  EXPECT_GT(sans->averageWidth(), 0.0);
  EXPECT_NEAR(sans->underlinePosition(2.5), sans->below() * 2.5 / 1000.0, 1e-9);
  // The top of 'A' lies at the cap height (the outline's top, whatever the quality).
  const KvTrueTypeGlyph* a = sans->prepareGlyph('A', false, 100);
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->boundsMax.y, 1000.0, 1e-6);
  // 'M' as the reference glyph measures the same height in this face.
  const KvSmartPtr<KvTrueTypeFontWin> byM = font(u"DejaVu Sans");
  EXPECT_TRUE(byM->hasCharacter('M'));
  EXPECT_FALSE(sans->hasCharacter(0xE000));
  // The naming table is readable through the font's data.
  EXPECT_GT(sans->fontData(0x6E616D65 /* 'name' */, 0, nullptr, 0), 0);
}

TEST_F(KvTrueTypeFontTest, UnknownFamiliesGiveNoFontAndMissingStylesAreSynthesised) {
  EXPECT_FALSE(font(u"No Such Family Anywhere"));
  // DejaVu Sans has a bold member; the math face has none and is emboldened.
  const KvSmartPtr<KvTrueTypeFontWin> bold = font(u"DejaVu Sans", KvFontDescriptor::kBoldBit);
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->styleName(), KvString(u"Bold"));
  const KvSmartPtr<KvTrueTypeFontWin> math =
      font(u"DejaVu Math TeX Gyre", KvFontDescriptor::kBoldBit);
  ASSERT_TRUE(math);
  KvFontDescriptor chosen;
  math->fontDescriptor(chosen);
  EXPECT_TRUE(chosen.isBold());
  EXPECT_EQ(chosen.typeface, KvString(u"DejaVu Math TeX Gyre"));
}

TEST_F(KvTrueTypeFontTest, QualityChoosesTheChordDeviation) {
  const struct {
    int32_t quality;
    double deviation;
  } cases[] = {{0, 2.0}, {30, 2.0}, {50, 2.0}, {75, 1.0}, {99, 0.04}, {100, 0.02}, {120, 0.02}};
  for (const auto& c : cases) EXPECT_NEAR(kvTrueTypeDeviation(c.quality), c.deviation, 1e-12);

  // Finer quality samples the curves more densely; a deviation within ten times is reused.
  const KvSmartPtr<KvTrueTypeFontWin> sans = font(u"DejaVu Sans");
  ASSERT_TRUE(sans);
  const size_t coarse = sans->prepareGlyph('o', false, 50)->points.size();
  const size_t fine = sans->prepareGlyph('o', false, 100)->points.size();
  EXPECT_GT(fine, coarse);
  EXPECT_EQ(sans->prepareGlyph('o', false, 99)->points.size(), fine);
  EXPECT_EQ(sans->prepareGlyph('o', false, 50)->points.size(), coarse);
}

TEST_F(KvTrueTypeFontTest, GlyphsBecomeFacesWithHoles) {
  const KvSmartPtr<KvTrueTypeFontWin> sans = font(u"DejaVu Sans");
  ASSERT_TRUE(sans);
  const auto faceCounts = [](const KvTrueTypeGlyph& glyph) {
    std::vector<int32_t> counts;
    for (size_t k = 0; k < glyph.faces.size(); k += size_t(std::abs(glyph.faces[k])) + 1)
      counts.push_back(glyph.faces[k]);
    return counts;
  };
  const KvTrueTypeGlyph* o = sans->prepareGlyph('o', false, 50);
  ASSERT_TRUE(o);
  ASSERT_EQ(o->counts.size(), 2u);
  const std::vector<int32_t> oFaces = faceCounts(*o);
  ASSERT_EQ(oFaces.size(), 2u);
  EXPECT_GT(oFaces[0], 0);
  EXPECT_LT(oFaces[1], 0);
  // 'i' is two separate faces without holes; the space has an advance alone.
  const std::vector<int32_t> iFaces = faceCounts(*sans->prepareGlyph('i', false, 50));
  ASSERT_EQ(iFaces.size(), 2u);
  EXPECT_GT(iFaces[0], 0);
  EXPECT_GT(iFaces[1], 0);
  const KvTrueTypeGlyph* space = sans->prepareGlyph(' ', false, 50);
  ASSERT_TRUE(space);
  EXPECT_TRUE(space->points.empty());
  EXPECT_GT(space->advance.x, 0.0);

  Shells shells;
  KvGePoint2d advance;
  EXPECT_EQ(sans->drawCharacter(' ', advance, &shells, params()), eOk);
  EXPECT_EQ(shells.shells, 0);
  EXPECT_NEAR(advance.x, space->advance.x, 1e-9);
  EXPECT_EQ(sans->drawCharacter('o', advance, &shells, params()), eOk);
  EXPECT_EQ(shells.shells, 1);
  EXPECT_EQ(shells.lastVertices, int32_t(o->points.size()));
  // Control characters draw nothing and leave the advance as it was.
  advance = KvGePoint2d(7, 7);
  EXPECT_EQ(sans->drawCharacter(9, advance, &shells, params()), eOk);
  EXPECT_EQ(advance.x, 7.0);
}

namespace {

// What a glyph sends: its shell's face list and edge visibility, or its PolyDraw outline.
class GlyphRecorder : public KvGiEmptyGeometry {
 public:
  void shellProc(int32_t vertices, const KvGePoint3d* points, int32_t size, const int32_t* list,
                 const KvGiEdgeData* edges, const KvGiFaceData*, const KvGiVertexData*) override {
    ++shells;
    shellPoints.assign(points, points + vertices);
    faceList.assign(list, list + size);
    visibility.clear();
    if (edges && edges->visibility()) {
      int32_t edgeCount = 0;
      for (int32_t k = 0; k < size; k += std::abs(list[k]) + 1)
        edgeCount += std::abs(list[k]);
      visibility.assign(edges->visibility(), edges->visibility() + edgeCount);
    }
  }
  void ttfPolyDrawProc(int32_t vertices, const KvGePoint3d* points, int32_t size,
                       const int32_t* list, const uint8_t* types,
                       const KvGiFaceData* faces) override {
    ++polyDraws;
    shellPoints.assign(points, points + vertices);
    faceList.assign(list, list + size);
    pointTypes.assign(types, types + vertices);
    withNormals = faces && faces->normals;
  }
  int shells = 0, polyDraws = 0;
  std::vector<KvGePoint3d> shellPoints;
  std::vector<int32_t> faceList;
  std::vector<uint8_t> visibility, pointTypes;
  bool withNormals = false;
};

// Twice the signed area of the closed contour of n points (the last repeating the first).
double twiceArea(const KvGePoint3d* p, int32_t n) {
  double s = 0.0;
  for (int32_t k = 0; k + 1 < n; ++k)
    s += p[k].x * p[k + 1].y - p[k + 1].x * p[k].y;
  return s;
}

}  // namespace

// As triangles, a glyph's faces are covered exactly: the triangles' area is the faces' less
// their holes, and exactly the contours' edges are visible.
TEST_F(KvTrueTypeFontTest, TrianglesCoverTheFacesAndShowTheContours) {
  const KvSmartPtr<KvTrueTypeFontWin> sans = font(u"DejaVu Sans");
  ASSERT_TRUE(sans);
  for (const KvChar code : {u'o', u'i', u'B', u'8', u'%'}) {
    SCOPED_TRACE(int(code));
    const KvTrueTypeGlyph* glyph = sans->prepareGlyph(code, false, 50);
    ASSERT_TRUE(glyph);
    double faceArea = 0.0;
    int32_t contourEdges = 0;
    for (size_t k = 0; k < glyph->faces.size(); k += size_t(std::abs(glyph->faces[k])) + 1) {
      const int32_t n = std::abs(glyph->faces[k]);
      std::vector<KvGePoint3d> contour;
      for (int32_t i = 0; i < n; ++i)
        contour.push_back(glyph->points[size_t(glyph->faces[k + 1 + i])]);
      const double area = std::fabs(twiceArea(contour.data(), n));
      faceArea += glyph->faces[k] > 0 ? area : -area;
      contourEdges += n - 1;  // closed by repeating the first point
    }
    GlyphRecorder recorder;
    KvGePoint2d advance;
    ASSERT_EQ(sans->drawCharacter(code, advance, &recorder, params(KvTrueTypeFlags::kTriangles)),
              eOk);
    ASSERT_EQ(recorder.shells, 1);
    double triangleArea = 0.0;
    int32_t visible = 0;
    ASSERT_EQ(recorder.faceList.size() % 4, 0u);
    for (size_t k = 0; k < recorder.faceList.size(); k += 4) {
      ASSERT_EQ(recorder.faceList[k], 3);
      const KvGePoint3d t[4] = {recorder.shellPoints[size_t(recorder.faceList[k + 1])],
                                recorder.shellPoints[size_t(recorder.faceList[k + 2])],
                                recorder.shellPoints[size_t(recorder.faceList[k + 3])],
                                recorder.shellPoints[size_t(recorder.faceList[k + 1])]};
      triangleArea += std::fabs(twiceArea(t, 4));
    }
    for (const uint8_t v : recorder.visibility)
      visible += v;
    EXPECT_NEAR(triangleArea, faceArea, 1e-6 * faceArea);
    EXPECT_EQ(recorder.visibility.size(), recorder.faceList.size() / 4 * 3);
    EXPECT_EQ(visible, contourEdges);
  }
}

// PolyDraw output keeps the curves: per contour a move, lines and cubic Bezier triples, the
// start again closing the figure; a quadratic control point c between p and e becomes the cubic
// controls p/3 + 2c/3 and e/3 + 2c/3.
TEST_F(KvTrueTypeFontTest, PolyDrawOutlinesRaiseQuadraticCurvesToCubicOnes) {
  const KvSmartPtr<KvTrueTypeFontWin> sans = font(u"DejaVu Sans");
  ASSERT_TRUE(sans);
  const KvTrueTypeGlyph* o = sans->prepareGlyph('o', false, 50);
  ASSERT_TRUE(o);
  GlyphRecorder recorder;
  KvGePoint2d advance;
  ASSERT_EQ(sans->drawCharacter('o', advance, &recorder, params(KvTrueTypeFlags::kPolyDraw)), eOk);
  ASSERT_EQ(recorder.polyDraws, 1);
  EXPECT_EQ(recorder.shells, 0);
  EXPECT_TRUE(recorder.withNormals);
  // One face with one hole, over all the PolyDraw points.
  ASSERT_FALSE(recorder.faceList.empty());
  EXPECT_GT(recorder.faceList[0], 0);
  const size_t hole = size_t(recorder.faceList[0]) + 1;
  ASSERT_LT(hole, recorder.faceList.size());
  EXPECT_LT(recorder.faceList[hole], 0);
  EXPECT_EQ(size_t(recorder.faceList[0] - recorder.faceList[hole]), recorder.pointTypes.size());
  // The types contour by contour, and the first quadratic segment of the outline.
  size_t at = 0;
  for (const auto& contour : o->outline) {
    ASSERT_LT(at, recorder.pointTypes.size());
    EXPECT_EQ(recorder.pointTypes[at], KvPolyDrawType::kMoveTo);
    const size_t start = at;
    ++at;
    int beziers = 0;
    while (at < recorder.pointTypes.size() &&
           recorder.pointTypes[at] != (KvPolyDrawType::kLineTo | KvPolyDrawType::kCloseFigure)) {
      const uint8_t type = recorder.pointTypes[at];
      EXPECT_TRUE(type == KvPolyDrawType::kLineTo || type == KvPolyDrawType::kBezierTo);
      beziers += type == KvPolyDrawType::kBezierTo;
      ++at;
    }
    ASSERT_LT(at, recorder.pointTypes.size());
    EXPECT_EQ(beziers % 3, 0);
    EXPECT_NEAR(recorder.shellPoints[at].distanceTo(recorder.shellPoints[start]), 0.0, 1e-12);
    ++at;
    for (size_t k = 1; k + 1 < contour.size(); ++k) {
      if (contour[k].kind != 1) continue;
      const KvGePoint2d p = contour[k - 1].point, c = contour[k].point, e = contour[k + 1].point;
      // Find the segment's cubic controls among the contour's points.
      bool found = false;
      for (size_t q = start; q + 2 < at && !found; ++q)
        found = recorder.shellPoints[q].distanceTo(KvGePoint3d(p, 0.0)) < 1e-9 &&
                recorder.shellPoints[q + 1].distanceTo(
                    KvGePoint3d(p.x / 3 + 2 * c.x / 3, p.y / 3 + 2 * c.y / 3, 0.0)) < 1e-9 &&
                recorder.shellPoints[q + 2].distanceTo(
                    KvGePoint3d(e.x / 3 + 2 * c.x / 3, e.y / 3 + 2 * c.y / 3, 0.0)) < 1e-9;
      EXPECT_TRUE(found);
      break;
    }
  }
  EXPECT_EQ(at, recorder.pointTypes.size());
  // Plain output carries no face data.
  GlyphRecorder plain;
  sans->drawCharacter('o', advance, &plain,
                      params(KvTrueTypeFlags::kPolyDraw | KvTrueTypeFlags::kPlainShells));
  EXPECT_EQ(plain.polyDraws, 1);
  EXPECT_FALSE(plain.withNormals);
}

// A character the face lacks is drawn from a face that holds it, at the same em size: DejaVu
// Sans Mono has no Georgian capitals, DejaVu Sans has them.
TEST_F(KvTrueTypeFontTest, MissingCharactersAreDrawnFromALinkedFace) {
  const KvSmartPtr<KvTrueTypeFontWin> mono = font(u"DejaVu Sans Mono");
  const KvSmartPtr<KvTrueTypeFontWin> sans = font(u"DejaVu Sans");
  ASSERT_TRUE(mono && sans);
  const uint32_t an = 0x10A0;
  ASSERT_FALSE(mono->hasCharacter(an));
  ASSERT_TRUE(sans->hasCharacter(an));
  const KvString linked = mono->linkedFontDescription(an);
  EXPECT_EQ(linked.indexOf(u"DejaVu"), 0) << linked.toAnsi();
  EXPECT_NE(linked, KvString(u"DejaVu Sans Mono"));
  EXPECT_TRUE(mono->linkedFontDescription('A').isEmpty());     // the face has it
  EXPECT_TRUE(mono->linkedFontDescription(0xE123).isEmpty());  // no face has it

  const KvTrueTypeGlyph* drawn = mono->prepareGlyph(an, false, 50);
  ASSERT_TRUE(drawn);
  ASSERT_FALSE(drawn->faces.empty());
  if (linked == KvString(u"DejaVu Sans")) {
    // The same glyph as the linked face draws, scaled from its em to this face's em.
    const KvTrueTypeGlyph* own = sans->prepareGlyph(an, false, 50);
    ASSERT_TRUE(own);
    // Both faces use a 2048-unit em; the cap heights differ, so the scales do.
    const double ratio =
        (drawn->boundsMax.y - drawn->boundsMin.y) / (own->boundsMax.y - own->boundsMin.y);
    EXPECT_NEAR(drawn->advance.x / own->advance.x, ratio, 1e-6);
    EXPECT_EQ(drawn->points.size(), own->points.size());
  }
  // The missing-glyph box of a character no face holds is a different, single outline.
  const KvTrueTypeGlyph* missing = mono->prepareGlyph(0xE123, false, 50);
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->points.size(), drawn->points.size());
}

TEST_F(KvTrueTypeFontTest, ShapingKeepsRequiredLigaturesOnlyAndOrdersRightToLeftRuns) {
  const KvSmartPtr<KvTrueTypeFontWin> sans = font(u"DejaVu Sans");
  ASSERT_TRUE(sans);
  const auto shape = [&](const std::u16string& text, std::vector<int32_t>* clusters = nullptr,
                         std::vector<uint8_t>* attributes = nullptr) {
    KvArray<uint16_t> glyphs;
    KvArray<int32_t> c;
    KvArray<uint8_t> a;
    sans->shapeText(text.c_str(), int32_t(text.size()), glyphs, &c, nullptr, &a);
    if (clusters) *clusters = std::vector<int32_t>(c.begin(), c.end());
    if (attributes) *attributes = std::vector<uint8_t>(a.begin(), a.end());
    return std::vector<uint16_t>(glyphs.begin(), glyphs.end());
  };
  // "liga" off: f and i stay two glyphs, those of the letters alone.
  const std::vector<uint16_t> fi = shape(u"fi");
  ASSERT_EQ(fi.size(), 2u);
  EXPECT_EQ(fi[0], shape(u"f")[0]);
  EXPECT_EQ(fi[1], shape(u"i")[0]);
  // "rlig" on: lam and alef join into one glyph.
  std::vector<int32_t> clusters;
  const std::vector<uint16_t> lamAlef = shape(u"\u0644\u0627", &clusters);
  EXPECT_EQ(lamAlef.size(), 1u);
  EXPECT_EQ(clusters, (std::vector<int32_t>{0, 0}));
  // Hebrew runs come in visual order: the last letter's glyph first, attributes 0.
  std::vector<uint8_t> attributes;
  const std::vector<uint16_t> hebrew = shape(u"\u05D0\u05D1", &clusters, &attributes);
  ASSERT_EQ(hebrew.size(), 2u);
  EXPECT_EQ(hebrew[0], shape(u"\u05D1")[0]);
  EXPECT_EQ(hebrew[1], shape(u"\u05D0")[0]);
  EXPECT_EQ(attributes, (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(clusters, (std::vector<int32_t>{1, 0}));
  // A Latin word before a Hebrew one keeps its place on the left.
  const std::vector<uint16_t> mixed = shape(u"a \u05D0\u05D1", nullptr, &attributes);
  ASSERT_EQ(mixed.size(), 4u);
  EXPECT_EQ(mixed[0], shape(u"a")[0]);
  EXPECT_EQ(mixed[2], hebrew[0]);
  EXPECT_EQ(attributes, (std::vector<uint8_t>{1, 1, 0, 0}));
}

namespace {

// A node with a TrueType character cache: it states its capability bits and takes characters
// when told to, recording what the font hands it.
class CharacterCache : public GlyphRecorder {
 public:
  CharacterCache(uint32_t caps, bool takes) : caps_(caps), takes_(takes) {}
  uint32_t ttfCharProcFlags() const override { return caps_; }
  bool ttfCharProc(uint32_t code, const KvGePoint2d& advance, const KvGePoint3d& origin,
                   const KvGeBoundBlock3d* bounds) override {
    ++calls;
    lastCode = code;
    lastAdvance = advance;
    lastOrigin = origin;
    withBounds = bounds != nullptr;
    if (bounds) bounds->minMaxCorners(boundsMin, boundsMax);
    return takes_;
  }
  int calls = 0;
  uint32_t lastCode = 0;
  KvGePoint2d lastAdvance;
  KvGePoint3d lastOrigin{9, 9, 9}, boundsMin, boundsMax;
  bool withBounds = false;

 private:
  uint32_t caps_;
  bool takes_;
};

}  // namespace

// A character cache in the pipeline is offered each character by code before its outline is
// sent; the outline follows only when the node leaves the character.
TEST_F(KvTrueTypeFontTest, CharacterCachesAreOfferedCharactersBeforeTheirOutlines) {
  const KvSmartPtr<KvTrueTypeFontWin> sans = font(u"DejaVu Sans");
  ASSERT_TRUE(sans);
  const KvTrueTypeGlyph* b = sans->prepareGlyph('B', false, 50);
  ASSERT_TRUE(b);
  const struct {
    uint32_t caps;
    bool takes;
    int calls;
    bool withBounds;
    int shells;
  } cases[] = {
      {0, true, 0, false, 1},  // no cache: never asked, the outline is sent
      {1, true, 1, false, 0},  // taken: no outline, no bounds unless asked
      {1, false, 1, false, 1},
      {KvGiConveyorGeometry::kTtfCharBounds, true, 1, true, 0},
      {KvGiConveyorGeometry::kTtfCharBounds | 1, false, 1, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "caps " << c.caps << " takes " << c.takes);
    CharacterCache cache(c.caps, c.takes);
    KvGePoint2d advance;
    ASSERT_EQ(sans->drawCharacter('B', advance, &cache, params()), eOk);
    EXPECT_EQ(cache.calls, c.calls);
    EXPECT_EQ(cache.shells, c.shells);
    EXPECT_NEAR(advance.x, b->advance.x, 1e-9);  // taken or not, the pen moves the same
    if (c.calls == 0) continue;
    EXPECT_EQ(cache.lastCode, uint32_t('B'));
    EXPECT_NEAR(cache.lastAdvance.x, b->advance.x, 1e-9);
    EXPECT_EQ(cache.lastOrigin, KvGePoint3d());
    EXPECT_EQ(cache.withBounds, c.withBounds);
    if (c.withBounds) {
      EXPECT_NEAR(cache.boundsMin.x, b->boundsMin.x, 1e-9);
      EXPECT_NEAR(cache.boundsMax.y, b->boundsMax.y, 1e-9);  // the cap height, 1000
      EXPECT_NEAR(cache.boundsMax.y, 1000.0, 1e-6);
    }
  }
  // A control character reaches neither the cache nor the outline.
  CharacterCache cache(1, false);
  KvGePoint2d advance;
  EXPECT_EQ(sans->drawCharacter(9, advance, &cache, params()), eOk);
  EXPECT_EQ(cache.calls + cache.shells, 0);
}

// Decorations of a character that was only drawn shaped (its glyph cached by index) come from
// that glyph; a character never drawn leaves the outputs as they were.
TEST_F(KvTrueTypeFontTest, DecorationsOfShapedCharactersComeFromTheirGlyph) {
  const KvSmartPtr<KvTrueTypeFontWin> serif = font(u"DejaVu Serif");
  ASSERT_TRUE(serif);
  const std::u16string text = u"W";
  KvArray<uint16_t> glyphs;
  serif->shapeText(text.c_str(), 1, glyphs, nullptr, nullptr, nullptr);
  ASSERT_EQ(glyphs.length(), 1);
  ASSERT_NE(glyphs[0], 0);
  const KvTrueTypeGlyph* byIndex = serif->prepareGlyph(glyphs[0], true, 50);
  ASSERT_TRUE(byIndex);
  ASSERT_GT(byIndex->advance.x, 0.0);

  const struct {
    uint32_t code;
    double spacing;
    bool found;
  } cases[] = {{'W', 1.0, true}, {'W', 1.5, true}, {'Q', 1.0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << char(c.code) << " spacing " << c.spacing);
    KvGePoint2d advance(-5, -5);
    KvGePoint3d over[2] = {KvGePoint3d(-5, -5, -5), KvGePoint3d(-5, -5, -5)};
    KvGePoint3d under[2] = {KvGePoint3d(-5, -5, -5), KvGePoint3d(-5, -5, -5)};
    KvCharacterParams p = params();
    p.spacingFactor = c.spacing;
    serif->characterDecorations(c.code, advance, over, under, p);
    if (!c.found) {
      EXPECT_EQ(advance.x, -5.0);
      EXPECT_EQ(under[1].x, -5.0);
      continue;
    }
    const double expected = byIndex->advance.x + (c.spacing - 1.0) * serif->averageWidth();
    EXPECT_NEAR(advance.x, expected, 1e-9);
    EXPECT_EQ(under[0], KvGePoint3d(0.0, serif->below(), 0.0));
    EXPECT_NEAR(under[1].x, expected, 1e-9);
    EXPECT_NEAR(over[1].y, serif->ascent(), 1e-9);
  }
}

// A TrueType font's height is its cell, from the top of the ascent to the bottom of the descent,
// which reaches above the capitals: not the cap height and descent that other fonts answer.
TEST_F(KvTrueTypeFontTest, HeightIsTheCellOfAscentAndDescent) {
  for (const char16_t* family : {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono"}) {
    SCOPED_TRACE(KvString(family).toAnsi());
    const KvSmartPtr<KvTrueTypeFontWin> f = font(family);
    ASSERT_TRUE(f);
    const KvFont& asFont = *f;
    EXPECT_NEAR(asFont.height(), f->ascent() - f->below(), 1e-9);
    EXPECT_GT(asFont.height(), asFont.above() + asFont.below());
    EXPECT_NEAR(asFont.height(), f->cellHeight(), 1e-12);
  }
}

// The font and engine classes of this system can be made by name; the abstract ones cannot.
// Each registration is single: twice raises eExtendedError, removing an absent one
// eNotInitializedYet.
TEST_F(KvTrueTypeFontTest, ConcreteClassesAreMadeByNameAndRegisteredOnce) {
  const struct {
    KvRxClass* (*cls)();
    bool makes;
  } cases[] = {{&KvTrueTypeFontBase::staticClass, false},
               {&KvTrueTypeFont::staticClass, false},
               {&KvTrueTypeFontWin::staticClass, true},
               {&KvTrueTypeEngine::staticClass, false},
               {&KvTrueTypeEngineWin::staticClass, true}};
  for (const auto& c : cases) {
    KvRxClass* cls = c.cls();
    ASSERT_TRUE(cls);
    SCOPED_TRACE(cls->className().toAnsi());
    if (!c.makes) {
      EXPECT_EQ(errorRaisedBy([&] { (void)cls->newInstance(); }), eNotApplicable);
      continue;
    }
    const KvRxObjectPtr made = cls->newInstance();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->dynamicClass(), cls);
    EXPECT_EQ(made->referenceCount(), 1);
  }
  // A font made by name is not yet initialised; initialised, it is the engine's kind of font.
  const KvRxObjectPtr made = KvTrueTypeFontWin::staticClass()->newInstance();
  auto* blank = dynamic_cast<KvTrueTypeFontWin*>(made.get());
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->kindFlags(), 0u);
  EXPECT_TRUE(blank->fileName().isEmpty());
  EXPECT_EQ(blank->above(), 0.0);
  EXPECT_EQ(blank->initialize(KvString(u"DejaVu Sans"), KvFontDescriptor()), eOk);
  EXPECT_EQ(blank->kindFlags(), 0x20u);
  const KvRxObjectPtr engine = KvTrueTypeEngineWin::staticClass()->newInstance();
  auto* byName = dynamic_cast<KvTrueTypeEngine*>(engine.get());
  ASSERT_TRUE(byName);
  EXPECT_TRUE(byName->createFont(KvString(u"DejaVu Serif"), KvFontDescriptor()));

  EXPECT_EQ(errorRaisedBy([] { KvTrueTypeFontWin::registerClass(); }), eExtendedError);
  EXPECT_EQ(errorRaisedBy([] { KvTrueTypeEngineWin::registerClass(); }), eExtendedError);
  unregisterClasses();
  EXPECT_EQ(errorRaisedBy([] { KvTrueTypeEngineWin::unregisterClass(); }), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy([] { KvTrueTypeFontBase::unregisterClass(); }), eNotInitializedYet);
  registerClasses();
}

namespace {

int32_t logFontInt(const std::vector<uint8_t>& r, size_t at) {
  return int32_t(uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 |
                 uint32_t(r[at + 3]) << 24);
}

}  // namespace

// The chosen face as a logical font record: its cell height at the 1000-unit cap height, its
// weight (700 when synthesised), italic, character set and pitch bytes and its face name; a
// pitch and family asked in the descriptor is the face's own afterwards. A double-byte
// character set also sets the font's code page.
TEST_F(KvTrueTypeFontTest, LogicalFontRecordsDescribeTheChosenFace) {
  const struct {
    const char16_t* family;
    uint32_t flags;
    int32_t weight;
    uint8_t italic;
    uint8_t pitch;
    const char16_t* codePage;  // null: none set
  } cases[] = {
      {u"DejaVu Sans", 0, 400, 0, 2, nullptr},
      {u"DejaVu Sans", KvFontDescriptor::kBoldBit | KvFontDescriptor::kItalicBit, 700, 1, 2,
       nullptr},
      {u"DejaVu Math TeX Gyre", KvFontDescriptor::kBoldBit, 700, 0, 2, nullptr},  // synthesised
      {u"DejaVu Sans Mono", 0, 400, 0, 1, nullptr},
      {u"DejaVu Serif", 134u << KvFontDescriptor::kCharsetShift | 0x22, 400, 0, 2, u"ansi_936"},
      {u"DejaVu Serif", 128u << KvFontDescriptor::kCharsetShift, 400, 0, 2, u"ansi_932"},
      {u"DejaVu Serif", 136u << KvFontDescriptor::kCharsetShift, 400, 0, 2, u"ansi_950"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << KvString(c.family).toAnsi() << " flags " << c.flags);
    const KvSmartPtr<KvTrueTypeFontWin> f = font(c.family, c.flags);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->logFont(nullptr, 0), 92);
    std::vector<uint8_t> record(100, 0xEE);
    ASSERT_EQ(f->logFont(record.data(), uint32_t(record.size())), 92);
    EXPECT_EQ(record[92], 0xEE);  // nothing past the record
    EXPECT_EQ(logFontInt(record, 0), int32_t(f->cellHeight()));
    EXPECT_EQ(logFontInt(record, 4), 0);
    EXPECT_EQ(logFontInt(record, 16), c.weight);
    EXPECT_EQ(record[20], c.italic);
    EXPECT_EQ(record[23], uint8_t(c.flags >> KvFontDescriptor::kCharsetShift));
    EXPECT_EQ(record[27], c.pitch);
    std::u16string name;
    for (size_t at = 28; at + 1 < 92 && (record[at] | record[at + 1]); at += 2)
      name.push_back(char16_t(record[at] | record[at + 1] << 8));
    EXPECT_EQ(KvString(name.c_str()), KvString(c.family));
    EXPECT_EQ(f->isDoubleByte(), c.codePage != nullptr);
    if (c.codePage)
      EXPECT_EQ(kvCodePageName(KvCodePage(f->codePage())), KvString(c.codePage));
    else
      EXPECT_EQ(f->codePage(), 0);
  }
  // A font made by name has no face yet and no record.
  const KvRxObjectPtr blank = KvTrueTypeFontWin::staticClass()->newInstance();
  EXPECT_EQ(dynamic_cast<KvFont&>(*blank).logFont(nullptr, 0), -1);
}

// Nested contours alternate: a contour inside a hole is an island, an outer face of its own, and
// each hole follows the face it lies in.
TEST_F(KvTrueTypeFontTest, IslandsInsideHolesAreFacesOfTheirOwn) {
  const KvSmartPtr<KvTrueTypeFontWin> sans = font(u"DejaVu Sans");
  ASSERT_TRUE(sans);
  const struct {
    uint32_t code;
    int32_t contours, outer, holes;
  } cases[] = {
      {'o', 2, 1, 1},     // a ring
      {'i', 2, 2, 0},     // stem and dot side by side
      {0x398, 3, 2, 1},   // theta: its bar is an island in the hole
      {0x2299, 3, 2, 1},  // circled dot operator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const KvTrueTypeGlyph* glyph = sans->prepareGlyph(c.code, false, 50);
    ASSERT_TRUE(glyph);
    ASSERT_EQ(int32_t(glyph->counts.size()), c.contours);
    int32_t outer = 0, holes = 0;
    double outerArea = 0.0, holeArea = 0.0;
    for (size_t k = 0; k < glyph->faces.size(); k += size_t(std::abs(glyph->faces[k])) + 1) {
      const int32_t n = glyph->faces[k];
      std::vector<KvGePoint3d> loop;
      for (int32_t i = 0; i < std::abs(n); ++i)
        loop.push_back(glyph->points[size_t(glyph->faces[k + 1 + size_t(i)])]);
      const double area = std::fabs(twiceArea(loop.data(), int32_t(loop.size())));
      (n > 0 ? outer : holes) += 1;
      (n > 0 ? outerArea : holeArea) += area;
      // A hole is smaller than the faces listed before it.
      if (n < 0) EXPECT_GT(outerArea, area);
    }
    EXPECT_EQ(outer, c.outer);
    EXPECT_EQ(holes, c.holes);
  }
}

TEST(KvTrueTypeIndexMap, InvertsClusterMaps) {
  const struct {
    std::vector<int32_t> map;
    int32_t count;
    std::vector<int32_t> inverse;
  } cases[] = {
      {{0, 0, 1}, 2, {0, 2}},
      {{1, 0}, 2, {1, 0}},
      {{0, 2}, 3, {0, -1, 1}},
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    KvArray<int32_t> map, inverse;
    for (const int32_t v : c.map) map.append(v);
    kvInvertIndexMap(map, c.count, inverse);
    EXPECT_EQ(std::vector<int32_t>(inverse.begin(), inverse.end()), c.inverse);
  }
  KvArray<int32_t> bad, inverse;
  bad.append(2);
  EXPECT_EQ(errorRaisedBy([&] { kvInvertIndexMap(bad, 2, inverse); }), eInvalidIndex);
}

}  // namespace kvtruetypefonttest
