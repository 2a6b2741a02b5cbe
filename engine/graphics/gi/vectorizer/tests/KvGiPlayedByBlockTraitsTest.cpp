// A recorded by-block snapshot played back into a vectorizer: what is drawn after it resolves its
// by-block attributes against the recorded traits.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvGiBaseVectorizer.h"
#include "KvGiConveyorClasses.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiTraitsRecorder.h"

namespace kvgiplayedbyblocktraitstest {
namespace {

const KvGePoint3d kPlayedLine[2] = {{0, 0, 0}, {1, 1, 0}};

// Draws one polyline with its colour by block.
class PlayedByBlockDrawable : public KvStaticRxObject<KvGiDrawable> {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }
  uint32_t onApplyTraits(KvGiDrawableTraits* t) const override {
    if (KvSmartPtr<KvGiSubEntityTraits> sub = KvGiSubEntityTraits::query(t))
      sub->assignColorIndex(0);
    return 0u;
  }
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    w->worldGeometry().emitPolyline(2, kPlayedLine, nullptr, -1);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}
};

class PlayedByBlockSink : public KvGiEmptyGeometry {
 public:
  explicit PlayedByBlockSink(KvGiBaseVectorizer& v) : v_(v) {}
  void polylineProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    colors.push_back(v_.effectiveTraits().trueColor.color());
  }
  std::vector<uint32_t> colors;

 private:
  KvGiBaseVectorizer& v_;
};

// Remembers the by-block traits handed to it.
class PlayedByBlockContext : public kvgi_pipeline_test::Context {
 public:
  bool assignByBlockTraits(const KvGiSubEntityTraitsData* byBlock) override {
    handed.push_back(byBlock ? byBlock->trueColor.color() : 0u);
    return true;
  }
  std::vector<uint32_t> handed;
};

class PlayedByBlockTraits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(PlayedByBlockTraits, ASnapshotHandsItsTraitsToThePlaybackContext) {
  KvSmartPtr<KvGiTraitsRecorderForByBlockTraits> recorder =
      KvRxObjectImpl<KvGiTraitsRecorderForByBlockTraits>::createObject();
  KvGiSubEntityTraitsData data;
  data.trueColor.assignColorIndex(5);
  RecByLayerTraits record(*recorder, data);
  PlayedByBlockContext context;
  kvgi_pipeline_test::Sink sink;
  record.play(sink, &context);
  EXPECT_EQ(context.handed, (std::vector<uint32_t>{0xC3000005u}));
  EXPECT_EQ(recorder->snapshotData().trueColor.color(), 0xC3000005u);
}

TEST_F(PlayedByBlockTraits, ByBlockColoursResolveAgainstThePlayedSnapshot) {
  KvGiBaseVectorizer v;
  PlayedByBlockSink sink(v);
  v.outputFace().attachDestination(sink);
  PlayedByBlockDrawable byBlock;
  KvSmartPtr<KvGiTraitsRecorderForByBlockTraits> recorder =
      KvRxObjectImpl<KvGiTraitsRecorderForByBlockTraits>::createObject();
  struct Case {
    const char* name;
    int16_t index;
  };
  const Case cases[] = {{"red", 1}, {"blue", 5}};
  v.beginDrawing();
  v.drawNested(&byBlock);  // nothing played yet: the foreground
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGiSubEntityTraitsData data;
    data.trueColor.assignColorIndex(c.index);
    {
      // The record and its recorder may go before the drawing goes on: the vectorizer keeps a
      // copy.
      RecByLayerTraits record(*recorder, data);
      record.play(sink, &v);
    }
    v.drawNested(&byBlock);
  }
  v.assignByBlockTraits(nullptr);
  v.drawNested(&byBlock);
  v.endDrawing();
  EXPECT_EQ(sink.colors,
            (std::vector<uint32_t>{0xC3000007u, 0xC3000001u, 0xC3000005u, 0xC3000007u}));
}

}  // namespace
}  // namespace kvgiplayedbyblocktraitstest
