// Hatch patterns on shell faces as the geometry simplifier strokes them inside a graphics-system
// view: which faces are refused as too dense or too oblique, and where the dashes lie.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGiFaceData.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiHatchPattern.h"
#include "KvGiMapper.h"
#include "KvGiMapperItems.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsViewWrapperMinimalImpl.h"

namespace kvgsshellhatchfilltest {
namespace {

constexpr double kHatchPi = std::numbers::pi;

// A viewport of a constant pixel density looking along a chosen direction.
class HatchViewport : public KvStaticRxObject<KvGiViewport> {
 public:
  KvGeVector3d viewDirection() const override { return direction; }
  KvGeMatrix3d modelToEyeTransform() const override { return KvGeMatrix3d(); }
  KvGeMatrix3d eyeToWorldTransform() const override { return KvGeMatrix3d(); }
  void viewportDcCorners(KvGePoint2d& a, KvGePoint2d& b) const override {
    a = KvGePoint2d(0, 0);
    b = KvGePoint2d(100, 100);
  }
  void pixelsPerUnit(const KvGePoint3d&, KvGePoint2d& pixels, bool) const override {
    pixels = KvGePoint2d(pixelsPerUnitX, pixelsPerUnitX / 2);
  }
  KvGeVector3d direction{0, 0, -1};
  double pixelsPerUnitX = 1.0;
};

class HatchConveyor : public kvgi_pipeline_test::Context {
 public:
  const KvGsView* gsView() const override { return view; }
  const KvGiViewport& viewportInfo() const override { return viewport; }
  const KvGsView* view = nullptr;
  HatchViewport viewport;
};

struct HatchDash {
  KvGePoint3d a, b;
};

class HatchRecorder : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    if (count == 2) dashes.push_back({points[0], points[1]});
  }
  std::vector<HatchDash> dashes;
};

class ShellHatchFill : public ::testing::Test {
 protected:
  void SetUp() override {
    view = KvGsViewWrapperMinimalImpl::createNew();
    conveyor.view = view.get();
    s.attachDrawContext(&conveyor);
    pattern = KvRxObjectImpl<KvGiHatchPattern>::createObject();
    pattern->deviation = 0.01;
  }
  // One family of continuous lines at the angle, spacing along the line's normal.
  void family(double angle, double spacing) {
    KvHatchPatternLine line;
    line.angle = angle;
    line.offset = KvGeVector2d(-std::sin(angle) * spacing, std::cos(angle) * spacing);
    pattern->patternLines = {line};
  }
  bool fill(const std::vector<KvGePoint3d>& v, const std::vector<int32_t>& faces,
            const KvGiFaceData* data = nullptr) {
    s.dashes.clear();
    scale = -7.0;
    s.setVertexList(int32_t(v.size()), v.data(), nullptr);
    return s.generateShellFill(pattern, scale, v.data(), int32_t(faces.size()), faces.data(), data);
  }
  void perspective(bool on) {
    view->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), 10, 10,
                      on ? 1 : 0);
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<KvGsViewWrapperMinimalImpl> view;
  HatchConveyor conveyor;
  HatchRecorder s;
  KvSmartPtr<KvGiHatchPattern> pattern;
  double scale = 0.0;
  // A 10 x 10 square in z = 0, counter-clockwise seen from +z.
  const std::vector<KvGePoint3d> square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
};

// The direction a dash has in the face plane of the normal for a line angle (the plane's axes as
// the simplifier lays them).
KvGeVector3d hatchDirectionIn(const KvGePoint3d& onPlane, const KvGeVector3d& normal,
                              double angle) {
  KvGePoint3d origin;
  KvGeVector3d x, y;
  KvGePlane(onPlane, normal).getOriginAndAxes(origin, x, y);
  return x * std::cos(angle) + y * std::sin(angle);
}

bool hatchParallel(const HatchDash& d, const KvGeVector3d& direction) {
  const KvGeVector3d t = d.b - d.a;
  return t.length() > 1e-9 && t.cross(direction).length() <= 1e-9 * t.length();
}

TEST_F(ShellHatchFill, WithoutAViewOrLinesNothingIsStroked) {
  family(0, 3);
  conveyor.view = nullptr;
  EXPECT_FALSE(fill(square, {4, 0, 1, 2, 3}));
  EXPECT_EQ(scale, 1.0);
  EXPECT_TRUE(s.dashes.empty());
  conveyor.view = view.get();
  pattern->patternLines = {};
  EXPECT_FALSE(fill(square, {4, 0, 1, 2, 3}));
  EXPECT_EQ(scale, 1.0);
}

// A face without a normal (its corners on one line) is passed over silently: the answer stays
// true and the scale result keeps the caller's value, as no face reached the density test.
TEST_F(ShellHatchFill, FacesWithoutANormalArePassedOverAndLeaveTheScaleResult) {
  family(0, 3);
  const std::vector<KvGePoint3d> onALine{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  EXPECT_TRUE(fill(onALine, {4, 0, 1, 2, 3}));
  EXPECT_EQ(scale, -7.0);
  EXPECT_TRUE(s.dashes.empty());
}

// The screen density of the lines decides: r = coverage * w / (spacing * pixels * |cos|), refused
// above one half covered.
TEST_F(ShellHatchFill, DensityOnScreenDecidesWhichFacesAreHatched) {
  struct Case {
    const char* name;
    double spacing, pixels;
    int32_t lineWeight;  // -1: none; else index into the table {0, 1, 3}
    std::vector<double> dashes;
    bool hatched;
  };
  const uint8_t weights[3] = {0, 1, 3};
  // The scale first: a scale assigned later replaces the table.
  view->assignLineweightToDcScale(1.0);
  view->assignLineweightPixels(3, weights);
  const Case cases[] = {
      {"one pixel apart", 1, 1, -1, {}, false},
      {"three pixels apart", 3, 1, -1, {}, true},
      {"three units apart at a third of a pixel", 3, 1.0 / 3.0, -1, {}, false},
      {"three pixels apart, three pixels wide", 3, 1, 2, {}, false},
      {"three pixels apart, one pixel wide", 3, 1, 1, {}, true},
      // Half drawn: r = 1/2 * 1 / 1.5 = 1/3.
      {"dashed one and a half apart", 1.5, 1, -1, {2.0, -2.0}, true},
      {"continuous one and a half apart", 1.5, 1, -1, {}, false},
      // Lines without spacing would cover the face many times over: refused, not stroked.
      {"no spacing", 0, 1, -1, {}, false},
      // Dots only: nothing of the line is drawn, r = 0.
      {"dots only, one pixel apart", 1, 1, -1, {0.0}, true},
      // Each length is rounded up to whole pixels first: 0.2 on counts 1, 0.9 off counts 0.
      {"dash lengths rounded up to whole pixels", 1, 1, -1, {0.2, -0.9}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    family(0, c.spacing);
    for (double dash : c.dashes)
      pattern->patternLines.writableAt(0).dashes.pushBack(dash);
    pattern->lineWeight = c.lineWeight;
    conveyor.viewport.pixelsPerUnitX = c.pixels;
    const bool result = fill(square, {4, 0, 1, 2, 3});
    EXPECT_EQ(result, c.hatched);
    EXPECT_EQ(scale, 0.1);
    EXPECT_EQ(!s.dashes.empty(), c.hatched);
  }
}

TEST_F(ShellHatchFill, PerspectiveViewsRefuseFacesSeenEdgeOn) {
  family(0, 3);
  // A square leaning 70 degrees away from the view: |cos| = cos 70 < 0.5.
  const double lean = 70.0 * kHatchPi / 180.0;
  const std::vector<KvGePoint3d> leaning{{0, 0, 0},
                                         {10, 0, 0},
                                         {10, 10 * std::cos(lean), 10 * std::sin(lean)},
                                         {0, 10 * std::cos(lean), 10 * std::sin(lean)}};
  perspective(true);
  EXPECT_FALSE(fill(leaning, {4, 0, 1, 2, 3}));
  EXPECT_EQ(scale, 0.1);
  EXPECT_TRUE(s.dashes.empty());
  // A face the same view sees head-on, after the refused one, is still hatched.
  std::vector<KvGePoint3d> both = leaning;
  for (const KvGePoint3d& p : square)
    both.push_back(p + KvGeVector3d(20, 0, 0));
  EXPECT_FALSE(fill(both, {4, 0, 1, 2, 3, 4, 4, 5, 6, 7}));
  EXPECT_EQ(scale, 0.1);
  ASSERT_FALSE(s.dashes.empty());
  for (const HatchDash& d : s.dashes)
    EXPECT_GE(std::min(d.a.x, d.b.x), 20 - 1e-6);
  perspective(false);
  // In a parallel view the lines are measured at |cos| = cos 70: 3 apart gives r = 0.97 and is
  // refused, 9 apart gives 0.32 and is hatched.
  EXPECT_FALSE(fill(leaning, {4, 0, 1, 2, 3}));
  family(0, 9);
  EXPECT_TRUE(fill(leaning, {4, 0, 1, 2, 3}));
  EXPECT_FALSE(s.dashes.empty());
}

TEST_F(ShellHatchFill, DashesFillTheOuterLoopAlongTheLineAngle) {
  struct Case {
    const char* name;
    std::vector<KvGePoint3d> v;
    std::vector<int32_t> faces;
    KvGeVector3d normal;
    uint32_t flags;
    double drawnAngle;  // the angle the lines take in the face plane
  };
  const double a = kHatchPi / 6;
  const Case cases[] = {
      {"facing the viewer", square, {4, 3, 2, 1, 0}, {0, 0, -1}, 0x2, a},
      {"facing away, not mirrored", square, {4, 0, 1, 2, 3}, {0, 0, 1}, 0, a},
      {"facing away, mirrored", square, {4, 0, 1, 2, 3}, {0, 0, 1}, 0x2, kHatchPi - a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    family(a, 3);
    pattern->patternFlags = c.flags;
    EXPECT_TRUE(fill(c.v, c.faces));
    ASSERT_FALSE(s.dashes.empty());
    const KvGeVector3d direction = hatchDirectionIn(c.v[0], c.normal, c.drawnAngle);
    double length = 0.0;
    for (const HatchDash& d : s.dashes) {
      EXPECT_TRUE(hatchParallel(d, direction));
      for (const KvGePoint3d& p : {d.a, d.b}) {
        EXPECT_NEAR(p.z, 0.0, 1e-9);
        EXPECT_GE(p.x, -1e-6);
        EXPECT_LE(p.x, 10 + 1e-6);
        EXPECT_GE(p.y, -1e-6);
        EXPECT_LE(p.y, 10 + 1e-6);
      }
      length += (d.b - d.a).length();
    }
    // Lines 3 apart over an area of 100 measure about 100 / 3 in all.
    EXPECT_NEAR(length, 100.0 / 3.0, 10.0);
  }
}

// Lines 1 apart, offset by half a step, over a 10 x 10 square measure exactly 100; holes of the
// face list take no part.
TEST_F(ShellHatchFill, HolesDoNotCutTheHatch) {
  const std::vector<KvGePoint3d> withHole{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                          {4, 4, 0}, {6, 4, 0},  {6, 6, 0},   {4, 6, 0}};
  conveyor.viewport.pixelsPerUnitX = 3.0;
  for (const std::vector<int32_t>& faces :
       {std::vector<int32_t>{4, 0, 1, 2, 3}, std::vector<int32_t>{4, 0, 1, 2, 3, -4, 7, 6, 5, 4}}) {
    family(0, 1);
    pattern->patternLines.writableAt(0).basePoint = KvGePoint2d(0, 0.5);
    EXPECT_TRUE(fill(withHole, faces));
    double length = 0.0;
    for (const HatchDash& d : s.dashes)
      length += (d.b - d.a).length();
    EXPECT_NEAR(length, 100.0, 1e-6);
  }
}

// A face's fill direction turns its lines by its polar angle; a full turn within 1e-10 does not.
TEST_F(ShellHatchFill, FillDirectionsTurnTheLinesOfTheirFace) {
  struct Case {
    const char* name;
    KvGeVector2d direction;
    double drawnAngle;
  };
  const Case cases[] = {
      {"quarter turn", {0, 1}, kHatchPi / 2},
      {"eighth turn", {1, 1}, kHatchPi / 4},
      {"a full turn less than 1e-10", {1, -1e-12}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    family(0, 3);
    const KvGePoint2d origins[1] = {{0.5, 0.5}};
    const KvGeVector2d directions[1] = {c.direction};
    KvGiFaceData data;
    data.fillOrigins = origins;
    data.fillDirections = directions;
    EXPECT_TRUE(fill(square, {4, 0, 1, 2, 3}, &data));
    ASSERT_FALSE(s.dashes.empty());
    const KvGeVector3d direction = hatchDirectionIn(square[0], KvGeVector3d(0, 0, 1), c.drawnAngle);
    for (const HatchDash& d : s.dashes)
      EXPECT_TRUE(hatchParallel(d, direction));
  }
}

// A mapper entry of projection 3 or 4 lays every dash end through the linear map whose rows are
// the entry's images of the plane's first and second axis (less the image of its origin); an
// entry of any other projection leaves the dashes where they lie without one.
TEST_F(ShellHatchFill, AMapperEntryOfProjectionThreeOrFourPlacesTheDashes) {
  family(kHatchPi / 6, 3);
  ASSERT_TRUE(fill(square, {4, 0, 1, 2, 3}));
  const std::vector<HatchDash> plain = s.dashes;
  ASSERT_FALSE(plain.empty());
  const KvGeVector3d normal(0, 0, 1);
  KvGePoint3d origin;
  KvGeVector3d x, y;
  KvGePlane(KvGePoint3d(0, 0, 0), normal).getOriginAndAxes(origin, x, y);
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  for (int32_t projection : {1, 2, 3, 4}) {
    SCOPED_TRACE(projection);
    const KvSmartPtr<KvGiMapperItemEntry> entry = KvGiMapperItemEntry::createInstance();
    ASSERT_TRUE(entry);
    KvGiMapper mapper;
    mapper.projection = projection;
    mapper.autoTransform = 0;
    // Turned by 30 degrees and scaled unevenly, so that every entry of the map counts.
    const double c = std::cos(kHatchPi / 6), sn = std::sin(kHatchPi / 6);
    mapper.transform.entry[0][0] = 0.5 * c;
    mapper.transform.entry[0][1] = -0.25 * sn;
    mapper.transform.entry[1][0] = 0.5 * sn;
    mapper.transform.entry[1][1] = 0.25 * c;
    mapper.transform.entry[0][3] = 7.0;
    mapper.transform.entry[1][3] = 3.0;
    entry->setMaterialMapper(mapper);
    ASSERT_EQ(entry->mapper().projection, projection);
    double m[2][2] = {{1, 0}, {0, 1}};
    if (projection == 3 || projection == 4) {
      const KvGePoint3d corners[3] = {origin, origin + x, origin + y};
      KvGePoint2d t[3];
      entry->mapTriangle(corners, normal, t);
      m[0][0] = t[1].x - t[0].x;
      m[0][1] = t[1].y - t[0].y;
      m[1][0] = t[2].x - t[0].x;
      m[1][1] = t[2].y - t[0].y;
      // The case shows something only when the map moves the dashes.
      ASSERT_GT(std::fabs(m[0][0] - 1) + std::fabs(m[0][1]) + std::fabs(m[1][0]) +
                    std::fabs(m[1][1] - 1),
                1e-6);
      if (projection == 3) {
        EXPECT_GT(std::fabs(m[0][1]), 1e-3);
        EXPECT_GT(std::fabs(m[1][0]), 1e-3);
      }
    }
    auto placed = [&](const KvGePoint3d& p) {
      const double u = (p - origin).dotProduct(x), v = (p - origin).dotProduct(y);
      return origin + x * (m[0][0] * u + m[0][1] * v) + y * (m[1][0] * u + m[1][1] * v);
    };
    s.dashes.clear();
    double scaleResult = -7.0;
    EXPECT_TRUE(s.generateShellFill(pattern, scaleResult, square.data(), 5, faces, nullptr,
                                    entry.get()));
    ASSERT_EQ(s.dashes.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
      EXPECT_LE((s.dashes[i].a - placed(plain[i].a)).length(), 1e-9) << "dash " << i;
      EXPECT_LE((s.dashes[i].b - placed(plain[i].b)).length(), 1e-9) << "dash " << i;
    }
  }
}

// The shell fill hands its pattern to the hatching with no mapper entry, whatever mapper the
// traits carry: the hatch is laid in the face plane in drawing units.
class HatchMapperSpy : public HatchRecorder {
 public:
  bool generateShellFill(const KvSmartPtr<KvGiHatchPattern>& pattern, double& scaleResult,
                         const KvGePoint3d* vertices, int32_t faceListSize,
                         const int32_t* faceList, const KvGiFaceData* faceData,
                         KvGiMapperItemEntry* mapper) override {
    mappers.push_back(mapper);
    return HatchRecorder::generateShellFill(pattern, scaleResult, vertices, faceListSize, faceList,
                                            faceData, mapper);
  }
  std::vector<KvGiMapperItemEntry*> mappers;
};

TEST_F(ShellHatchFill, TheShellFillHandsNoMapperEntryWhateverTheTraitsCarry) {
  family(0, 3);
  KvGiMapper planar;
  planar.projection = 3;
  HatchMapperSpy spy;
  spy.attachDrawContext(&conveyor);
  kvgi_pipeline_test::Traits& traits = static_cast<kvgi_pipeline_test::Traits&>(conveyor.traits());
  traits.data.fill = pattern.get();
  traits.data.mapper = &planar;
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  spy.setVertexList(4, square.data(), nullptr);
  spy.shellFillOut(square.data(), 5, faces, nullptr, nullptr);
  traits.data.fill = nullptr;
  traits.data.mapper = nullptr;
  EXPECT_EQ(spy.mappers, std::vector<KvGiMapperItemEntry*>{nullptr});
  EXPECT_FALSE(spy.dashes.empty());
}

}  // namespace
}  // namespace kvgsshellhatchfilltest
