// An annotative hatch waits for the viewports in a display's world pass; each viewport draws
// the pattern of its own annotation scale, laid anew from that scale's pattern lines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntityImpl.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRecordingDraw.h"
#include "KvDbViewport.h"
#include "KvGiViewportIdSource.h"

namespace kvdbhatchannotativedrawingtest {

namespace {

class ViewOfViewport : public KvRecordingViewport, public KvGiViewportIdSource {
 public:
  explicit ViewOfViewport(KvDbObjectId viewport) : KvRecordingViewport(100.0), id_(viewport) {}
  KvGiObjectId viewportObjectId() const override { return id_.stub(); }

 private:
  KvDbObjectId id_;
};

class ViewportDraw : public KvRecordingDrawOf<KvGiViewportDraw> {
 public:
  explicit ViewportDraw(KvDbObjectId viewport) : KvRecordingDrawOf(2), view_(viewport) {}
  KvGiViewport& viewportInfo() const override { return view_; }
  KvGiViewportGeometry& viewportGeometry() const override { return geometry_; }

 private:
  mutable ViewOfViewport view_;
};

class HatchAnnotativeDrawing : public KvDbAnnotativeTextTest {
 protected:
  KvDbObjectId addViewport(const KvChar* scaleName) {
    const KvSmartPtr<KvDbViewport> viewport = KvDbViewport::createInstance();
    const KvDbObjectId id =
        KvDbBlockTableRecord::query(
            database->paperSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(viewport.get());
    EXPECT_EQ(viewport->putAnnotationScale(scale(scaleName)), eOk);
    return id;
  }
};

// The y of every piece drawn, in order.
std::vector<double> heights(std::vector<KvRecordedPrimitive>& drawn) {
  std::vector<double> ys;
  for (const KvRecordedPrimitive& p : drawn)
    if (p.kind == "polyline") ys.push_back(p.points[0].y);
  return ys;
}

}  // namespace

TEST_F(HatchAnnotativeDrawing, EachViewportDrawsThePatternOfItsScale) {
  const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
  h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
  KvArray<KvGePoint2d> square;
  for (const KvGePoint2d& p : {KvGePoint2d(0, 0.5), KvGePoint2d(10, 0.5), KvGePoint2d(10, 10.5),
                               KvGePoint2d(0, 10.5)})
    square.pushBack(p);
  h->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, square, {});
  KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
  impl->patternLines_.clear();
  KvHatchPatternLine line;
  line.offset = KvGeVector2d(0.0, 1.0);
  impl->patternLines_.pushBack(line);
  KvDbBlockTableRecord::query(database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(h.get());
  KvDbEntityImpl::of(h.get())->createContextDataManager();
  const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(h.get());
  ASSERT_EQ(extension->addContext(h.get(), scale(u"1:1")), eOk);
  ASSERT_EQ(extension->addContext(h.get(), scale(u"1:2")), eOk);
  const KvDbObjectId id = h->id();
  h->downgradeToRead();

  // A display's world pass leaves the hatch to the viewports.
  KvRecordingWorldDraw world(0);
  EXPECT_FALSE(h->drawWorldThroughDrawable(&world));
  EXPECT_TRUE(world.primitives().empty());

  const struct {
    const KvChar* scaleName;
    std::vector<double> ys;
  } cases[] = {
      {u"1:1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      // At half the scale the pattern is twice as coarse in the model.
      {u"1:2", {2, 4, 6, 8, 10}},
  };
  for (const auto& c : cases) {
    const KvDbObjectId viewport = addViewport(c.scaleName);
    const KvSmartPtr<KvDbHatch> drawn = KvDbHatch::cast(id.openOrThrow().get());
    ViewportDraw draw(viewport);
    drawn->drawViewport(&draw);
    std::vector<double> got = heights(draw.primitives());
    ASSERT_EQ(got.size(), c.ys.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ys[i], 1e-9);
  }
}

}  // namespace kvdbhatchannotativedrawingtest
