// The diagnostic background of render settings: an 8 by 8 grid of tiles over the view's field,
// through a polygon output in output coordinates or as device polygons of the vectorizer, only
// while the cached settings enable it and the display asks for render settings.
#include <gtest/gtest.h>

#include <vector>

#include "KvGeMatrix3d.h"
#include "KvGiRenderTraits.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsPropertiesDirectRenderOutput.h"
#include "KvGsPropertiesTestSupport.h"

namespace kvgsdiagnosticbackgroundtest {
namespace {

using kvgs_properties_test::PropertiesFixture;
using kvgs_properties_test::ScriptedDrawable;

struct Tile {
  std::vector<KvGePoint3d> points;
  uint32_t color;
};

class TileOutput : public KvGsPropertiesDirectRenderOutput {
 public:
  explicit TileOutput(uint32_t bits) : bits_(bits) {}
  std::vector<Tile> tiles;
  void outputPolygon(uint32_t count, const KvGePoint3d* points, KvCmEntityColor color) override {
    tiles.push_back({std::vector<KvGePoint3d>(points, points + count), color.color()});
  }
  uint32_t supportedOutputs() const override { return bits_; }

 private:
  uint32_t bits_;
};

// Keeps the device polygons it is given with the colour set for them.
class TileVectorizer : public KvGsBaseVectorizer {
 public:
  std::vector<Tile> tiles;
  std::vector<int32_t> spaces;
  void emitInSpace(int32_t spaceCode, bool polygon, int32_t count,
                   const KvGePoint3d* points) override {
    if (!polygon) return;
    spaces.push_back(spaceCode);
    tiles.push_back(
        {std::vector<KvGePoint3d>(points, points + count), traitsBeingSet().trueColor.color()});
  }
};

// The five colours, indexed by (row + column) mod 5: row 0, column 0 is grey, then dark red,
// dark green, dark blue and black.
constexpr uint32_t kBySum[5] = {0xC2808080u, 0xC2800000u, 0xC2008000u, 0xC2000080u, 0xC2000000u};

// The field of a 16 by 8 view: x from -8 to 8, y from -4 to 4 in eye coordinates.
constexpr double kHalfWidth = 8, kHalfHeight = 4;

// Eye to output: x' = 10 x + 100, y' = -10 y + 50 (y grows downward on a device).
KvGeMatrix3d eyeToDevice() {
  KvGeMatrix3d m;
  m.entry[0][0] = 10;
  m.entry[0][3] = 100;
  m.entry[1][1] = -10;
  m.entry[1][3] = 50;
  return m;
}
KvGePoint3d onDevice(double x, double y) { return KvGePoint3d(10 * x + 100, -10 * y + 50, 0); }

void expectNear(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

// Tile j * 8 + i covers [x0 + 2i, x0 + 2i + 2] x [y0 + j, y0 + j + 1], corners counter-clockwise
// from its lower left.
void expectGrid(const std::vector<Tile>& tiles, bool mapped) {
  ASSERT_EQ(tiles.size(), 64u);
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      const Tile& t = tiles[size_t(row * 8 + column)];
      ASSERT_EQ(t.points.size(), 4u);
      const double x0 = -kHalfWidth + 2.0 * column, y0 = -kHalfHeight + 1.0 * row;
      const double xs[4] = {x0, x0 + 2, x0 + 2, x0};
      const double ys[4] = {y0, y0, y0 + 1, y0 + 1};
      for (int k = 0; k < 4; ++k)
        expectNear(t.points[size_t(k)],
                   mapped ? onDevice(xs[k], ys[k]) : KvGePoint3d(xs[k], ys[k], 0));
      EXPECT_EQ(t.color, kBySum[(row + column) % 5]);
    }
  }
}

class DiagnosticBackgroundTest : public PropertiesFixture {
 protected:
  void SetUp() override {
    PropertiesFixture::SetUp();
    view_->placeCamera(KvGePoint3d(3, 2, 10), KvGePoint3d(3, 2, 0), KvGeVector3d(0, 1, 0),
                       2 * kHalfWidth, 2 * kHalfHeight, 0);
    vectorizer_.attachView(view_.get());
    vectorizer_.setEyeToOutputTransform(eyeToDevice());
  }
  // Render settings cached from a drawable that enables the diagnostic background or not.
  KvSmartPtr<KvGsRenderSettingsProperties> settings(bool diagnostic) {
    drawable_ = stored(11);
    drawable_->script = [diagnostic](KvGiDrawableTraits* traits) {
      if (const auto s = KvGiMentalRayRenderSettingsTraits::query(traits))
        s->setDiagnosticBackgroundEnabled(diagnostic);
    };
    auto p = made<KvGsRenderSettingsProperties>(u"KvGsRenderSettingsProperties");
    p->update(drawable_.get(), view_.get(), 0x10);
    return p;
  }

  TileVectorizer vectorizer_;
  KvSmartPtr<ScriptedDrawable> drawable_;
};

TEST_F(DiagnosticBackgroundTest, APolygonOutputGets64TilesRowByRowInOutputCoordinates) {
  TileOutput output(KvGsPropertiesDirectRenderOutput::kOutputPolygon);
  EXPECT_EQ(vectorizer_.viewDependencyFlags() & KvGsBaseVectorizer::kDependsOnViewExtents, 0u);
  settings(true)->display(&vectorizer_, &output, 0x10);
  expectGrid(output.tiles, true);
  EXPECT_TRUE(vectorizer_.tiles.empty());
  // The grid spans the view's field, so it depends on the view's extents.
  EXPECT_NE(vectorizer_.viewDependencyFlags() & KvGsBaseVectorizer::kDependsOnViewExtents, 0u);
  // The tiles cover the view: from its lower-left corner to its upper-right one.
  expectNear(output.tiles.front().points[0], onDevice(-kHalfWidth, -kHalfHeight));
  expectNear(output.tiles.back().points[2], onDevice(kHalfWidth, kHalfHeight));
}

TEST_F(DiagnosticBackgroundTest, WithoutAPolygonOutputTheVectorizerDrawsDevicePolygons) {
  TileOutput shadedOnly(KvGsPropertiesDirectRenderOutput::kOutputShadedPolygon);
  for (KvGsPropertiesDirectRenderOutput* output :
       {static_cast<KvGsPropertiesDirectRenderOutput*>(nullptr),
        static_cast<KvGsPropertiesDirectRenderOutput*>(&shadedOnly)}) {
    vectorizer_.tiles.clear();
    vectorizer_.spaces.clear();
    settings(true)->display(&vectorizer_, output, 0x10);
    expectGrid(vectorizer_.tiles, false);
    EXPECT_EQ(vectorizer_.spaces, std::vector<int32_t>(64, 2));
  }
  EXPECT_TRUE(shadedOnly.tiles.empty());
}

TEST_F(DiagnosticBackgroundTest, OnlySettingsThatAskForItAndADisplayOfRenderSettingsDrawIt) {
  struct Case {
    bool enabled;
    uint32_t flags;
    size_t expectedTiles;
  };
  const Case cases[] = {
      {true, 0x10, 64}, {true, 0x1F, 64}, {true, 0x0F, 0}, {false, 0x10, 0}, {false, 0x1F, 0}};
  for (const Case& c : cases) {
    TileOutput output(KvGsPropertiesDirectRenderOutput::kOutputPolygon);
    settings(c.enabled)->display(&vectorizer_, &output, c.flags);
    EXPECT_EQ(output.tiles.size(), c.expectedTiles) << c.enabled << " " << std::hex << c.flags;
  }
  // Without a cache, and without a view to take the field from, nothing either.
  TileOutput output(KvGsPropertiesDirectRenderOutput::kOutputPolygon);
  made<KvGsRenderSettingsProperties>(u"KvGsRenderSettingsProperties")
      ->display(&vectorizer_, &output, 0x10);
  TileVectorizer viewless;
  settings(true)->display(&viewless, &output, 0x10);
  EXPECT_TRUE(output.tiles.empty());
  EXPECT_TRUE(viewless.tiles.empty());
}

TEST_F(DiagnosticBackgroundTest, TileColoursFollowTheSumOfRowAndColumn) {
  struct Case {
    int32_t row, column;
    uint8_t red, green, blue;
  };
  const Case cases[] = {
      {0, 0, 128, 128, 128}, {0, 1, 128, 0, 0},     {1, 1, 0, 128, 0}, {2, 1, 0, 0, 128},
      {3, 1, 0, 0, 0},       {4, 1, 128, 128, 128}, {7, 7, 0, 0, 0},   {-1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const KvCmEntityColor color = kvgsDiagnosticTileColor(c.row, c.column);
    EXPECT_EQ(color.colorMethod(), 0xC2) << c.row << "," << c.column;
    EXPECT_EQ(color.red(), c.red) << c.row << "," << c.column;
    EXPECT_EQ(color.green(), c.green) << c.row << "," << c.column;
    EXPECT_EQ(color.blue(), c.blue) << c.row << "," << c.column;
  }
}

TEST_F(DiagnosticBackgroundTest, AFieldWithoutExtentDrawsNothing) {
  TileOutput output(KvGsPropertiesDirectRenderOutput::kOutputPolygon);
  view_->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), 0, 5, 0);
  settings(true)->display(&vectorizer_, &output, 0x10);
  EXPECT_TRUE(output.tiles.empty());
  EXPECT_TRUE(vectorizer_.tiles.empty());
}

}  // namespace
}  // namespace kvgsdiagnosticbackgroundtest
