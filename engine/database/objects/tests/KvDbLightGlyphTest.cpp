// The light glyph through a recording viewport draw: its size in pixels, its parts by light
// type, the highlighted extras, and when it is not drawn at all.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../entities/tests/KvDbRecordingDraw.h"
#include "KvDbLight.h"
#include "KvDbLightGlyph.h"
#include "KvDbLightWebData.h"
#include "KvDbObjectsFilingTest.h"
#include "KvGiContext.h"
#include "KvGiContextualColors.h"

namespace kvdblightglyphtest {

namespace {

class ColourTraits : public KvRecordingTraits {
 public:
  void assignTrueColor(const KvCmEntityColor& c) override {
    colour = c;
    seen.push_back(c);
  }
  KvCmEntityColor getTrueColor() const override { return colour; }
  KvCmEntityColor colour;
  std::vector<KvCmEntityColor> seen;
};

class PlotContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  bool isPlotOutput() const override { return plot; }
  bool plot = false;
};

// A screen context over a drawing.
class DrawingContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvDbDatabase* database() const override { return drawing; }
  KvDbDatabase* drawing = nullptr;
};

// One pixel per unit: the viewport's height of 2 device units spans 2 drawing units.
class GlyphDraw : public KvRecordingViewportDraw {
 public:
  GlyphDraw() : KvRecordingViewportDraw(2, 2.0) {}
  KvGiSubEntityTraits& traits() const override { return colours; }
  KvGiContext* drawContext() const override { return context; }
  std::vector<const KvRecordedPrimitive*> of(const char* kind) {
    std::vector<const KvRecordedPrimitive*> found;
    for (const KvRecordedPrimitive& p : primitives())
      if (p.kind == kind) found.push_back(&p);
    return found;
  }
  mutable ColourTraits colours;
  KvGiContext* context = nullptr;
};

// Contextual colours whose entry i is RGB (10 i, 10 i + 1, 10 i + 2).
class NumberedColours : public KvGiContextualColors {
 public:
  void setFlag(uint32_t, bool) override {}
  bool flag(uint32_t) const override { return false; }
  KvCmEntityColor colorAt(int32_t index) const override {
    KvCmEntityColor c;
    c.assignRgb(uint8_t(10 * index), uint8_t(10 * index + 1), uint8_t(10 * index + 2));
    return c;
  }
  bool switchAt(int32_t) const override { return false; }
};

class ColouredViewport : public KvRecordingViewport {
 public:
  ColouredViewport() : KvRecordingViewport(2.0) {}
  KvGiContextualColors* contextualColors() const override { return &colours; }
  mutable KvStaticRxObject<NumberedColours> colours;
};

class ColouredGlyphDraw : public GlyphDraw {
 public:
  KvGiViewport& viewportInfo() const override { return viewport; }
  void recordArcs() { geometry_.recordThroughPoints = true; }
  mutable ColouredViewport viewport;
};

class LightGlyph : public KvDbObjectsFilingTest {
 protected:
  KvSmartPtr<KvDbLight> light(const KvDbLightValues& values) {
    const KvSmartPtr<KvDbLight> l = KvDbLight::createInstance();
    database->addObject(l.get(), drawing->modelSpace);
    l->setValues(values);
    return l;
  }
  static KvDbLightValues ofType(int32_t type) {
    KvDbLightValues v;
    v.lightType = type;
    v.position = KvGePoint3d(0, 0, 0);
    v.target = KvGePoint3d(0, 0, -10);
    v.glyphDisplay = 1;
    return v;
  }
};

// The world drawing: display kinds leave the light to its glyph, extents see a point at the
// light's position drawn with lineweight 0, other kinds draw nothing.
TEST_F(LightGlyph, WorldDrawingGivesExtentsOnlyAPointAtThePosition) {
  KvDbLightValues values;
  values.position = KvGePoint3d(3, -2, 5);
  const KvSmartPtr<KvDbLight> l = light(values);
  const struct {
    int32_t kind;
    bool result;
    size_t drawn;
  } cases[] = {{2, false, 0}, {3, false, 0}, {4, false, 0}, {7, true, 1}, {5, true, 0},
               {6, true, 0},  {1, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    KvRecordingWorldDraw draw(c.kind);
    EXPECT_EQ(l->onDrawWorld(&draw), c.result);
    ASSERT_EQ(draw.primitives().size(), c.drawn);
    if (c.drawn == 0) continue;
    const KvRecordedPrimitive& p = draw.primitives()[0];
    EXPECT_EQ(p.kind, "polyline");
    EXPECT_EQ(p.points, (std::vector<KvGePoint3d>{values.position, values.position}));
    EXPECT_EQ(p.lineWeight, 0);
  }
}

TEST_F(LightGlyph, TheSpotGlyphIsFortyPixelsLong) {
  GlyphDraw draw;
  light(ofType(KvDbLightValues::kSpotLight))->onDrawViewport(&draw);
  const auto circles = draw.of("circle");
  ASSERT_EQ(circles.size(), 5u);
  // Radius 0.12 S at 0, S/8, S/4 and 3S/4 down the light's axis, 0.24 S at S = 40.
  const double depths[] = {0, 5, 10, 30, 40};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(circles[i]->points[0].isEqualTo(KvGePoint3d(0, 0, -depths[i])));
    EXPECT_DOUBLE_EQ(circles[i]->radius, i == 4 ? 9.6 : 4.8);
  }
  EXPECT_EQ(draw.of("polyline").size(), 4u);
}

TEST_F(LightGlyph, APointGlyphCrossesFortyPixelsAndAMissingWebFileDrawsASphere) {
  GlyphDraw point;
  light(ofType(KvDbLightValues::kPointLight))->onDrawViewport(&point);
  const auto lines = point.of("polyline");
  ASSERT_EQ(lines.size(), 3u);
  for (const KvRecordedPrimitive* line : lines)
    EXPECT_DOUBLE_EQ(line->points[0].distanceTo(line->points[1]), 40.0);
  ASSERT_EQ(point.of("circle").size(), 1u);
  EXPECT_NEAR(point.of("circle")[0]->radius, 40.0 / 3, 1e-12);

  KvDbLightValues web = ofType(KvDbLightValues::kWebLight);
  web.webFileName = KvString(u"no such file.ies");
  GlyphDraw sphere;
  light(web)->onDrawViewport(&sphere);
  EXPECT_EQ(sphere.of("circle").size(), 7u);
  EXPECT_NEAR(sphere.of("circle")[0]->radius, 20 * 14.0 / 15, 1e-12);
  ASSERT_FALSE(sphere.colours.seen.empty());
  const KvCmEntityColor missing = sphere.colours.seen.back();
  EXPECT_EQ(missing.red(), 255);
  EXPECT_EQ(missing.green(), 52);
  EXPECT_EQ(missing.blue(), 0);
}

TEST_F(LightGlyph, AHighlightedPointLightDrawsItsTargetLineOnlyWithATarget) {
  const struct {
    const char* name;
    bool hasTarget;
    KvGePoint3d target;
    size_t lines;
  } cases[] = {{"target", true, {5, 0, 0}, 4},
               {"target at the light", true, {0, 0, 0}, 3},
               {"no target", false, {5, 0, 0}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbLightValues v = ofType(KvDbLightValues::kPointLight);
    v.hasTarget = c.hasTarget;
    v.target = c.target;
    const auto l = light(v);
    l->highlight(true);
    GlyphDraw draw;
    l->onDrawViewport(&draw);
    EXPECT_EQ(draw.of("polyline").size(), c.lines);
  }
}

// Highlighting asks for a new glyph only where the glyph shows more when highlighted, and an
// erased light forgets its highlighting.
TEST_F(LightGlyph, HighlightingRedrawsOnlyLightsWhoseGlyphShowsIt) {
  const struct {
    const char* name;
    int32_t type;
    bool hasTarget, useLimits;
    int32_t method;
    int16_t units;
    bool redrawn;
  } cases[] = {
      {"distant", KvDbLightValues::kDistantLight, true, true, 2, 1, false},
      {"spot", KvDbLightValues::kSpotLight, false, false, 0, 1, true},
      {"point with target", KvDbLightValues::kPointLight, true, false, 0, 1, true},
      {"web with target", KvDbLightValues::kWebLight, true, false, 0, 1, true},
      {"point alone", KvDbLightValues::kPointLight, false, false, 0, 1, false},
      {"limits in generic units", KvDbLightValues::kPointLight, false, true, 0, 0, true},
      {"limits in photometric units", KvDbLightValues::kPointLight, false, true, 0, 2, false},
      {"illuminance in photometric units", KvDbLightValues::kWebLight, false, false, 2, 1, true},
      {"illuminance in generic units", KvDbLightValues::kPointLight, false, false, 2, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignLIGHTINGUNITS(c.units);
    KvDbLightValues v = ofType(c.type);
    v.hasTarget = c.hasTarget;
    v.useAttenuationLimits = c.useLimits;
    v.intensityMethod = c.method;
    const KvDbObjectId id = light(v)->id();
    {
      const KvSmartPtr<KvDbLight> l = KvDbLight::cast(id.openOrThrow().get());
      ASSERT_FALSE(l->testState0x20000Or0x80());
      l->highlight(true);
      EXPECT_EQ(l->testState0x20000Or0x80(), c.redrawn);
    }
    {
      // Asking again for the state it has already asks for nothing.
      const KvSmartPtr<KvDbLight> l = KvDbLight::cast(id.openOrThrow().get());
      l->highlight(c.redrawn);
      EXPECT_FALSE(l->testState0x20000Or0x80());
    }
  }
  // A highlighted spot light shows its cones; erased and brought back it shows none.
  database->assignLIGHTINGUNITS(1);
  const KvDbObjectId spot = light(ofType(KvDbLightValues::kSpotLight))->id();
  size_t plain = 0, shown = 0;
  {
    const KvSmartPtr<KvDbLight> l = KvDbLight::cast(spot.openOrThrow().get());
    GlyphDraw before;
    l->onDrawViewport(&before);
    plain = before.primitives().size();
    l->highlight(true);
    GlyphDraw after;
    l->onDrawViewport(&after);
    shown = after.primitives().size();
  }
  EXPECT_GT(shown, plain);
  const KvSmartPtr<KvDbLight> erased = KvDbLight::cast(spot.openOrThrow(KvDb::openForWriting).get());
  erased->highlight(true);
  erased->setErased(true);
  GlyphDraw again;
  erased->onDrawViewport(&again);
  EXPECT_EQ(again.primitives().size(), plain);
}

// The web's wire mesh stands at the glyph size times the candela over the peak: the peak's
// direction reaches the full size whatever the file's candela scale.
TEST_F(LightGlyph, AWebWireReachesTheSizeAlongItsPeak) {
  const struct {
    const char* name;
    std::vector<double> horizontal;
    std::vector<std::vector<double>> rows;  // candela at the vertical angles 0 and 90
    size_t meridians;                       // horizontal angles after the circle is completed
  } cases[] = {
      {"one horizontal angle", {0}, {{2000, 1000}}, 16},
      {"full circle", {0, 90, 180, 270}, {{4, 2}, {4, 2}, {4, 2}, {4, 2}}, 4},
  };
  constexpr double kSize = 10.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbLightWebData web;
    web.build({0, 90}, c.horizontal, c.rows);
    ASSERT_EQ(web.horizontalAngles().size(), c.meridians);
    KvRecordingViewportDraw draw(2);
    kvdbDrawLightWebWire(web, kSize, draw.viewportGeometry());
    // Each neighbouring pair of samples along the rings is joined, and consecutive pairs by two
    // lines; the closing pass does the same from the last meridian back to the first.
    const size_t pairs = (c.meridians - 1) * 2;
    EXPECT_EQ(draw.primitives().size(), (3 * pairs - 2) + (3 * 2 - 2));
    size_t atPeak = 0, atHalf = 0;
    for (const KvRecordedPrimitive& line : draw.primitives()) {
      ASSERT_EQ(line.kind, "polyline");
      for (const KvGePoint3d& p : line.points) {
        const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // Straight up is the peak (polar angle 0); sideways is half of it.
        if (std::fabs(r - kSize) < 1e-9 && std::fabs(p.z - kSize) < 1e-9)
          ++atPeak;
        else if (std::fabs(r - kSize / 2) < 1e-9 && std::fabs(p.z) < 1e-9)
          ++atHalf;
        else
          ADD_FAILURE() << "a sample at " << p.x << " " << p.y << " " << p.z;
      }
    }
    EXPECT_GT(atPeak, 0u);
    EXPECT_GT(atHalf, 0u);
  }
}

// Shadow type 2 draws the extended light shape before the glyph, in the shape colour, which it
// sets back afterwards; the light points down -Z.
TEST_F(LightGlyph, TheExtendedShapeOfEveryKind) {
  const struct {
    const char* name;
    int32_t shape;
    double length, width, radius;
    std::vector<std::string> kinds;
    // Of the first primitive: the length of a line, the radius of a circle.
    double size;
  } cases[] = {
      {"line", 0, 4, 0, 0, {"polyline"}, 4},
      {"rectangle", 1, 4, 2, 0, {"polyline"}, 0},
      {"rectangle without width", 1, 4, 0, 0, {"polyline"}, 4},
      {"rectangle without length", 1, 0, 2, 0, {"polyline"}, 2},
      {"disk", 2, 0, 0, 3, {"circle"}, 3},
      {"flat cylinder", 3, 0, 0, 2, {"circle"}, 2},
      {"thin cylinder", 3, 6, 0, 0, {"polyline"}, 6},
      {"cylinder", 3, 6, 0, 2,
       {"circle", "circle", "polyline", "polyline", "polyline", "polyline"}, 2},
      {"sphere", 4, 0, 0, 2, {"circle", "circle", "circle"}, 2},
      {"no such shape", 5, 4, 4, 4, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbLightValues v = ofType(KvDbLightValues::kPointLight);
    v.shadow.shadowType = KvGiShadowParameters::kAreaSampled;
    v.shadow.extendedLightShape = c.shape;
    v.shadow.extendedLightLength = c.length;
    v.shadow.extendedLightWidth = c.width;
    v.shadow.extendedLightRadius = c.radius;
    GlyphDraw draw;
    light(v)->onDrawViewport(&draw);
    // The point glyph's own three lines and circle follow the shape.
    const std::vector<KvRecordedPrimitive>& all = draw.primitives();
    ASSERT_EQ(all.size(), c.kinds.size() + 4);
    for (size_t i = 0; i < c.kinds.size(); ++i)
      EXPECT_EQ(all[i].kind, c.kinds[i]) << i;
    if (c.kinds.empty()) {
      EXPECT_TRUE(draw.colours.seen.empty());
      continue;
    }
    // The shape colour, then the colour before it set back.
    ASSERT_EQ(draw.colours.seen.size(), 2u);
    EXPECT_EQ(draw.colours.seen[0].red(), 255);
    EXPECT_EQ(draw.colours.seen[0].green(), 229);
    EXPECT_EQ(draw.colours.seen[0].blue(), 0);
    EXPECT_EQ(draw.colours.seen[1], KvCmEntityColor());
    const KvRecordedPrimitive& first = all[0];
    if (first.kind == "circle") {
      EXPECT_DOUBLE_EQ(first.radius, c.size);
      if (c.shape != 4) EXPECT_NEAR(std::fabs(first.normal.z), 1.0, 1e-12);
    } else if (first.points.size() == 2) {
      EXPECT_DOUBLE_EQ(first.points[0].distanceTo(first.points[1]), c.size);
    } else {
      ASSERT_EQ(first.points.size(), 5u);
      EXPECT_TRUE(first.points[0].isEqualTo(first.points[4]));
      EXPECT_DOUBLE_EQ(first.points[0].distanceTo(first.points[1]), 2.0);
      EXPECT_DOUBLE_EQ(first.points[1].distanceTo(first.points[2]), 4.0);
    }
  }
}

// Each part of a highlighted spot glyph in its colour of the contextual colours, the base colour
// set back after each; without contextual colours a light that is off has its own base colour.
TEST_F(LightGlyph, GlyphPartsTakeTheirColours) {
  KvDbLightValues v = ofType(KvDbLightValues::kSpotLight);
  v.intensityMethod = 2;
  v.illuminanceDistance = 6;
  const KvSmartPtr<KvDbLight> spot = light(v);
  spot->highlight(true);
  ColouredGlyphDraw draw;
  draw.recordArcs();
  spot->onDrawViewport(&draw);
  // Without a drawing the units count as photometric: the illuminance cap, then the falloff and
  // hotspot cones, each framed by the first light colour (entry 3).
  std::vector<int> entries;
  for (const KvCmEntityColor& c : draw.colours.seen)
    entries.push_back(c.red() / 10);
  EXPECT_EQ(entries, (std::vector<int>{3, 9, 3, 5, 3, 4, 3}));
  EXPECT_EQ(draw.of("arc3").size(), 2u);

  KvDbLightValues off = ofType(KvDbLightValues::kPointLight);
  off.on = false;
  GlyphDraw plain;
  light(off)->onDrawViewport(&plain);
  ASSERT_EQ(plain.colours.seen.size(), 1u);
  EXPECT_EQ(plain.colours.seen[0].red(), 190);
  EXPECT_EQ(plain.colours.seen[0].green(), 255);
  EXPECT_EQ(plain.colours.seen[0].blue(), 127);
}

// The drawing's LIGHTGLYPHDISPLAY hides only glyphs that follow it (glyph display 0), and its
// generic lighting units show a highlighted spot light's attenuation caps.
TEST_F(LightGlyph, TheDrawingDecidesForGlyphsThatFollowIt) {
  DrawingContext context;
  context.drawing = database.get();
  const struct {
    int16_t drawingDisplay;
    int32_t glyphDisplay;
    bool drawn;
  } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {0, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.drawingDisplay) + "/" + std::to_string(c.glyphDisplay));
    database->assignLIGHTGLYPHDISPLAY(c.drawingDisplay);
    KvDbLightValues v = ofType(KvDbLightValues::kPointLight);
    v.glyphDisplay = c.glyphDisplay;
    GlyphDraw draw;
    draw.context = &context;
    light(v)->onDrawViewport(&draw);
    EXPECT_EQ(!draw.primitives().empty(), c.drawn);
  }
  database->assignLIGHTGLYPHDISPLAY(1);
  database->assignLIGHTINGUNITS(0);
  KvDbLightValues v = ofType(KvDbLightValues::kSpotLight);
  v.useAttenuationLimits = true;
  v.attenuationStartLimit = 4;
  v.attenuationEndLimit = 8;
  const KvSmartPtr<KvDbLight> spot = light(v);
  spot->highlight(true);
  ColouredGlyphDraw draw;
  draw.context = &context;
  draw.recordArcs();
  spot->onDrawViewport(&draw);
  std::vector<int> entries;
  for (const KvCmEntityColor& c : draw.colours.seen)
    entries.push_back(c.red() / 10);
  // Start and end caps, then the falloff and hotspot cones.
  EXPECT_EQ(entries, (std::vector<int>{3, 6, 3, 7, 3, 5, 3, 4, 3}));
  EXPECT_EQ(draw.of("arc3").size(), 4u);
}

// A viewport that gives the chosen pixel density at every point.
class DensityViewport : public KvRecordingViewport {
 public:
  DensityViewport() : KvRecordingViewport(2.0) {}
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = density;
  }
  KvGePoint2d density{1.0, 1.0};
};

class DensityGlyphDraw : public GlyphDraw {
 public:
  KvGiViewport& viewportInfo() const override { return viewport; }
  mutable DensityViewport viewport;
};

// A screen context over a drawing with a glyph size setting of its own.
class SizedContext : public DrawingContext {
 public:
  int32_t glyphSizeSetting(int32_t code) const override { return code == 0 ? size : -1; }
  int32_t size = 0;
};

// No pixel density in either direction at the light: no glyph.
TEST_F(LightGlyph, NoGlyphWithoutAPixelDensity) {
  for (const KvGePoint2d density : {KvGePoint2d(0, 1), KvGePoint2d(1, 0), KvGePoint2d(1e-11, 1),
                                    KvGePoint2d(1, 1)}) {
    SCOPED_TRACE(density.x);
    DensityGlyphDraw draw;
    draw.viewport.density = density;
    light(ofType(KvDbLightValues::kPointLight))->onDrawViewport(&draw);
    EXPECT_EQ(!draw.primitives().empty(), density.x == 1 && density.y == 1);
  }
}

// The glyph size setting of the context (code 0) grows the spot glyph by 260 % and the point
// glyph by 130 % of it, in whole pixels: 10 gives 66 and 33.
TEST_F(LightGlyph, TheGlyphSizeSettingGrowsTheGlyphs) {
  SizedContext context;
  context.drawing = database.get();
  database->assignLIGHTGLYPHDISPLAY(1);
  const struct {
    int32_t size;
    double spot, point;
  } cases[] = {{0, 40, 20}, {10, 66, 33}, {3, 47, 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    context.size = c.size;
    GlyphDraw spot;
    spot.context = &context;
    light(ofType(KvDbLightValues::kSpotLight))->onDrawViewport(&spot);
    const auto circles = spot.of("circle");
    ASSERT_EQ(circles.size(), 5u);
    EXPECT_TRUE(circles[4]->points[0].isEqualTo(KvGePoint3d(0, 0, -c.spot)));
    GlyphDraw point;
    point.context = &context;
    light(ofType(KvDbLightValues::kPointLight))->onDrawViewport(&point);
    const auto lines = point.of("polyline");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_DOUBLE_EQ(lines[0]->points[0].distanceTo(lines[0]->points[1]), 2 * c.point);
  }
}

// A highlighted point light rings itself with its distances: in generic units its attenuation
// limits, in photometric units its illuminance distance, each as two circles, one lying flat and
// one turned a third of a turn about X.
TEST_F(LightGlyph, AHighlightedPointLightRingsItsDistances) {
  DrawingContext context;
  context.drawing = database.get();
  database->assignLIGHTGLYPHDISPLAY(1);
  const double turn = 2.0943951023931953;
  const KvGeVector3d flat(0, 0, 1), turned(0, -std::sin(turn), std::cos(turn));
  const struct {
    const char* name;
    int16_t units;
    std::vector<double> radii;
  } cases[] = {{"generic units", 0, {4, 4, 8, 8}}, {"photometric units", 1, {6, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database->assignLIGHTINGUNITS(c.units);
    KvDbLightValues v = ofType(KvDbLightValues::kPointLight);
    v.position = KvGePoint3d(1, 2, 3);
    v.useAttenuationLimits = true;
    v.attenuationStartLimit = 4;
    v.attenuationEndLimit = 8;
    v.intensityMethod = 2;
    v.illuminanceDistance = 6;
    const auto l = light(v);
    l->highlight(true);
    GlyphDraw draw;
    draw.context = &context;
    l->onDrawViewport(&draw);
    const auto circles = draw.of("circle");
    // The rings, then the point glyph's own circle.
    ASSERT_EQ(circles.size(), c.radii.size() + 1);
    for (size_t i = 0; i < c.radii.size(); ++i) {
      EXPECT_DOUBLE_EQ(circles[i]->radius, c.radii[i]) << i;
      EXPECT_TRUE(circles[i]->points[0].isEqualTo(v.position)) << i;
      const KvGeVector3d n = circles[i]->normal;
      const KvGeVector3d want = i % 2 == 0 ? flat : turned;
      EXPECT_NEAR((n - want).length(), 0.0, 1e-12) << i;
    }
  }
}

// A viewport whose model-to-world transform scales by 2 (its 2 device units span 4 drawing
// units): the glyph is pushed back by the reciprocal scale about the light, so its recorded
// lines keep the lengths of the unscaled view.
TEST_F(LightGlyph, TheGlyphDoesNotScaleWithTheView) {
  for (const double worldHeight : {2.0, 4.0, 8.0}) {
    SCOPED_TRACE(worldHeight);
    KvRecordingViewportDraw draw(2, worldHeight);
    KvDbLightValues v = ofType(KvDbLightValues::kPointLight);
    v.position = KvGePoint3d(1, 2, 3);
    light(v)->onDrawViewport(&draw);
    std::vector<const KvRecordedPrimitive*> lines;
    for (const KvRecordedPrimitive& p : draw.primitives())
      if (p.kind == "polyline") lines.push_back(&p);
    ASSERT_EQ(lines.size(), 3u);
    // 20 pixels each way are 20 * worldHeight / 2 units, and the pushed scale of
    // 2 / worldHeight takes them back to 20.
    const double half = 20.0;
    for (const KvRecordedPrimitive* line : lines) {
      EXPECT_NEAR(line->points[0].distanceTo(line->points[1]), 2 * half, 1e-9);
      const KvGePoint3d middle = line->points[0] + (line->points[1] - line->points[0]) * 0.5;
      EXPECT_TRUE(middle.isEqualTo(v.position));
    }
  }
}

TEST_F(LightGlyph, WhenNoGlyphIsDrawn) {
  PlotContext screen, plot;
  plot.plot = true;
  const struct {
    const char* name;
    int32_t type;
    int32_t glyphDisplay;
    bool plotGlyph;
    PlotContext* context;
    bool drawn;
  } cases[] = {
      {"distant light", KvDbLightValues::kDistantLight, 1, true, &screen, false},
      {"display 2 on the screen", KvDbLightValues::kPointLight, 2, true, &screen, false},
      {"display 2 in a plot with plot glyph", KvDbLightValues::kPointLight, 2, true, &plot, true},
      {"display 1 in a plot without plot glyph", KvDbLightValues::kPointLight, 1, false, &plot,
       false},
      {"display 1 on the screen", KvDbLightValues::kPointLight, 1, false, &screen, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbLightValues v = ofType(c.type);
    v.glyphDisplay = c.glyphDisplay;
    v.plotGlyph = c.plotGlyph;
    GlyphDraw draw;
    draw.context = c.context;
    light(v)->onDrawViewport(&draw);
    EXPECT_EQ(!draw.primitives().empty(), c.drawn);
  }
  // Shadow type 2 with a sphere of radius 0: no shape, the glyph alone.
  KvDbLightValues shaped = ofType(KvDbLightValues::kPointLight);
  shaped.shadow.shadowType = KvGiShadowParameters::kAreaSampled;
  shaped.shadow.extendedLightShape = KvGiShadowParameters::kSphere;
  shaped.shadow.extendedLightRadius = 0;
  GlyphDraw draw;
  light(shaped)->onDrawViewport(&draw);
  EXPECT_EQ(draw.of("circle").size(), 1u);
}

}  // namespace

}  // namespace kvdblightglyphtest
