// A root that draws nested drawables, shown with a model: each nested drawable gets an entity
// node holding the recording of what it draws, and the picture is what drawing the root straight
// gives, drawn in the same order. A device of 400 x 200 pixels shows a field of 40 x 20 around
// the origin seen from +z: world x maps to device x 10 x + 200 and world y to device y
// 100 - 10 y; memory rows are height - y for lines, height - 1 - y for filled faces.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "KvGePoint3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiGeometryMetafile.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiSubEntityTraits.h"
#include "KvGsBaseModel.h"
#include "KvGsBitmapVectorizeDevice.h"
#include "KvGsBitmapVectorizeView.h"
#include "KvGsNode.h"

namespace kvgsbitmapviewcachetest {
namespace {

constexpr int32_t kCacheWidth = 400, kCacheHeight = 200;

// 0x00BBGGRR entries: index 1 red, 2 green, 3 blue, 7 white.
const uint32_t kCachePalette[8] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                   0x332211, 0x665544, 0x998877, 0xFFFFFF};

// A nested drawable of the container: one colour, polylines and filled polygons in world
// coordinates. It keeps the node the model gives it, as a drawable of a database does.
class Piece : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::vector<std::vector<KvGePoint3d>> polylines;
  std::vector<std::vector<KvGePoint3d>> filled;
  int16_t colorIndex = 7;
  mutable int32_t drawings = 0;

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  // A cacheable entity.
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 1; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    ++drawings;
    draw->traits().assignColorIndex(colorIndex);
    for (const auto& p : polylines)
      draw->worldGeometry().emitPolyline(int32_t(p.size()), p.data(), nullptr, -1);
    draw->traits().assignFillType(1);
    for (const auto& p : filled)
      draw->worldGeometry().emitPolygon(int32_t(p.size()), p.data());
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// Draws its pieces as nested drawables, in order.
class Holder : public KvStaticRxObject<KvGiDrawable> {
 public:
  std::vector<const Piece*> pieces;

  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  // Draws nested drawables.
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 2; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    for (const Piece* piece : pieces)
      draw->anyGeometry().drawNested(piece);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// Memory rows and columns of the inked pixels, with their colours as 0xRRGGBB.
std::map<std::pair<int32_t, int32_t>, uint32_t> inkOf(const KvGsBitmapVectorizeDevice& device) {
  std::map<std::pair<int32_t, int32_t>, uint32_t> ink;
  const size_t stride = (size_t(device.width()) * 3 + 3) / 4 * 4;
  for (int32_t row = 0; row < device.height(); ++row)
    for (int32_t column = 0; column < device.width(); ++column) {
      const uint8_t* p = device.pixels() + size_t(row) * stride + size_t(column) * 3;
      const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      if (rgb != 0) ink[{row, column}] = rgb;
    }
  return ink;
}

class BitmapViewCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    device_ = KvGsBitmapVectorizeDevice::createNew();
    device_->resize(KvGsDCRect{0, kCacheHeight, kCacheWidth, 0});
    device_->assignBackgroundColor(0);
    device_->assignPalette(kCachePalette, 8);
    const KvSmartPtr<KvGsView> view = device_->makeView(nullptr);
    device_->appendView(view.get());
    view->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, 40, 20, 0);
    view->assignScreenRect(KvGsDCRectDouble{0, kCacheHeight, kCacheWidth, 0});
    view_ = dynamic_cast<KvGsBitmapVectorizeView*>(view.get());
    // World y 0, x -10 to 10: device row 100, columns 100 to 300.
    line_.polylines.push_back({{-10, 0, 0}, {10, 0, 0}});
    line_.colorIndex = 1;
    // World x -1 to 1, y -2 to 2: device columns 190 to 210, y 80 to 120; it covers the line.
    square_.filled.push_back({{-1, -2, 0}, {1, -2, 0}, {1, 2, 0}, {-1, 2, 0}});
    square_.colorIndex = 2;
    // World y 5, x 0 to 5: device row 50, columns 200 to 250.
    extra_.polylines.push_back({{0, 5, 0}, {5, 5, 0}});
    extra_.colorIndex = 3;
    holder_.pieces = {&line_, &square_};
  }
  void TearDown() override {
    if (device_) device_->dropAllViews();
    view_ = nullptr;
    model_ = nullptr;
    device_ = nullptr;
  }
  // The picture with the holder shown through a model (or straight without one).
  std::map<std::pair<int32_t, int32_t>, uint32_t> show(bool throughModel) {
    view_->eraseAllDrawables();
    view_->addDrawable(&holder_, throughModel ? model_.get() : nullptr);
    device_->invalidateAll();
    device_->refresh();
    return inkOf(*device_);
  }

  kvgi_pipeline_test::Runtime runtime_;
  Piece line_, square_, extra_;
  Holder holder_;
  KvSmartPtr<KvGsBaseModel> model_ = KvGsBaseModel::createNew();
  KvSmartPtr<KvGsBitmapVectorizeDevice> device_;
  KvGsBitmapVectorizeView* view_ = nullptr;
};

TEST_F(BitmapViewCache, ARootShownThroughItsNodesInksWhatDrawingItStraightInks) {
  const auto straight = show(false);
  const auto cached = show(true);
  EXPECT_EQ(cached, straight);
  // The line's pixels outside the square are red; the square is green over the line, drawn
  // after it.
  for (int32_t column = 100; column <= 300; ++column) {
    const bool covered = column >= 190 && column <= 210;
    const auto at = cached.find({kCacheHeight - 100, column});
    ASSERT_NE(at, cached.end()) << column;
    EXPECT_EQ(at->second, covered ? 0x00FF00u : 0xFF0000u) << column;
  }
  for (const auto& [place, rgb] : cached) {
    const auto [row, column] = place;
    const bool onLine = row == kCacheHeight - 100 && column >= 100 && column <= 300;
    const bool inSquare = column >= 190 && column <= 210 && row >= kCacheHeight - 1 - 120 &&
                          row <= kCacheHeight - 1 - 80;
    EXPECT_TRUE(onLine || inSquare) << row << "," << column;
    if (inSquare) EXPECT_EQ(rgb, 0x00FF00u) << row << "," << column;
  }
  EXPECT_TRUE(cached.count({kCacheHeight - 1 - 100, 200}));
}

TEST_F(BitmapViewCache, EachNestedDrawableIsRecordedOnceIntoANodeOfItsOwn) {
  show(true);
  // Every display records each piece once, on the calling thread only.
  EXPECT_EQ(view_->regeneratedPerVectorizer(), std::vector<int64_t>{2});
  EXPECT_EQ(line_.drawings, 1);
  EXPECT_EQ(square_.drawings, 1);
  for (const Piece* piece : {&line_, &square_}) {
    const auto* node = dynamic_cast<const KvGsEntityNode*>(model_->nodeOfDrawable(piece));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->metafile());
    const auto* recorded =
        dynamic_cast<const KvGiGeometryMetafile*>(node->metafile()->first.geometry.get());
    ASSERT_NE(recorded, nullptr);
    EXPECT_NE(recorded->firstRecord(), nullptr);
  }
  const auto* container = dynamic_cast<const KvGsContainerNode*>(model_->nodeOfDrawable(&holder_));
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->sharedData()->entityCount, 2);
  EXPECT_EQ(container->sharedData()->firstEntity, model_->nodeOfDrawable(&line_));
  // The same nodes serve the next display.
  const KvGsCache* lineNode = model_->nodeOfDrawable(&line_);
  show(true);
  EXPECT_EQ(model_->nodeOfDrawable(&line_), lineNode);
  EXPECT_EQ(line_.drawings, 2);
}

TEST_F(BitmapViewCache, WhatTheRootDrawsIsTakenAfreshAtEveryDisplay) {
  show(true);
  holder_.pieces = {&extra_, &square_};
  const auto cached = show(true);
  EXPECT_EQ(cached, show(false));
  // The blue line came, the red one went.
  EXPECT_EQ(cached.count({kCacheHeight - 100, 120}), 0u);
  ASSERT_TRUE(cached.count({kCacheHeight - 50, 230}));
  EXPECT_EQ(cached.at({kCacheHeight - 50, 230}), 0x0000FFu);
}

TEST_F(BitmapViewCache, RecordingsAreLeftOutOfCacheFiles) {
  show(true);
  const auto* node = dynamic_cast<const KvGsEntityNode*>(model_->nodeOfDrawable(&line_));
  ASSERT_NE(node, nullptr);
  // A recording is taken, and nothing of it written; another object is not the view's to write.
  EXPECT_TRUE(view_->saveMetafile(node->metafile()->first.geometry.get(), nullptr));
  EXPECT_FALSE(view_->saveMetafile(node->metafile().get(), nullptr));
  const KvRxObjectPtr loaded = view_->loadMetafile(nullptr);
  const auto* empty = dynamic_cast<const KvGiGeometryMetafile*>(loaded.get());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->firstRecord(), nullptr);
}

}  // namespace
}  // namespace kvgsbitmapviewcachetest
