// Text and raster images through the simplifier: the traits SHX text is drawn with, and when a
// raster image is drawn at all and with which selection flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvGiContext.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRasterImage.h"
#include "KvGiTextStyle.h"
#include "KvRuntimeInterfaces.h"

namespace kvgisimplifiertextandimagetest {
namespace {

// Traits that also keep selection flags, logging every change of them.
class TextImageTraits : public kvgi_pipeline_test::Traits {
 public:
  void assignSelectionFlags(uint8_t flags) override {
    selection = flags;
    selectionLog.push_back(flags);
  }
  uint8_t getSelectionFlags() const override { return selection; }
  uint8_t selection = 0;
  std::vector<uint8_t> selectionLog;
};

// Records the fill type and selection flags the traits hold whenever text or a shell is drawn.
class TextImageDrawContext : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  void drawText(KvGiConveyorGeometry*, const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                const KvChar*, int32_t, bool, const KvGiTextStyle*, const KvGeVector3d*) override {
    fillTypes.push_back(traits->getFillType());
  }
  int32_t imageHighlightSetting() const override { return highlight; }
  const KvGiSubEntityTraits* traits = nullptr;
  std::vector<int32_t> fillTypes;
  int32_t highlight = 0;
};

class TextImageConveyor : public kvgi_pipeline_test::Context {
 public:
  KvGiSubEntityTraits& traits() const override { return imageTraits; }
  mutable TextImageTraits imageTraits;
};

class TextImageFont : public KvStaticRxObject<KvFont> {
 public:
  explicit TextImageFont(uint32_t kind) : kind_(kind) {}
  bool isShxFont() const override { return true; }
  uint32_t kindFlags() const override { return kind_; }

 private:
  uint32_t kind_;
};

class TextImageSimplifier : public KvGiGeometrySimplifier {
 public:
  void shellProc(int32_t, const KvGePoint3d*, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {
    auto& t = static_cast<TextImageConveyor*>(drawContext())->imageTraits;
    shellSelection.push_back(t.getSelectionFlags());
  }
  void imageTextureBegin(const KvGePoint3d&, const KvGeVector3d&, const KvGeVector3d&,
                         const KvGiRasterImage*, bool, double, double, double) override {
    ++hooks;
  }
  void imageTextureEnd() override { ++hooks; }
  std::vector<uint8_t> shellSelection;
  int32_t hooks = 0;
};

class SimplifierTextAndImage : public ::testing::Test {
 protected:
  void SetUp() override {
    dc.traits = &conveyor.imageTraits;
    conveyor.drawContext_ = &dc;
    s.attachDrawContext(&conveyor);
  }
  kvgi_pipeline_test::Runtime runtime_;
  TextImageDrawContext dc;
  TextImageConveyor conveyor;
  TextImageSimplifier s;
};

// SHX text is drawn hollow (fill type 2) unless its main font declares kind 0x200; with an
// extrusion the fill type is left alone either way.
TEST_F(SimplifierTextAndImage, ShxTextIsDrawnHollowUnlessItsFontFills) {
  struct Case {
    const char* name;
    bool font;
    uint32_t kind;
    bool extruded;
    int32_t drawnWith;
  };
  const Case cases[] = {
      {"no font loaded", false, 0, false, 2},
      {"font of other kinds", true, 0x1 | 0x4, false, 2},
      {"font of kind 0x200", true, 0x200, false, 1},
      {"font of kind 0x200 and others", true, 0x201, false, 1},
      {"extruded", true, 0, true, 1},
  };
  const KvChar text[] = {'A', 'B'};
  const KvGeVector3d extrusion(0, 0, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dc.fillTypes.clear();
    conveyor.imageTraits.data.fillType = 1;
    TextImageFont font(c.kind);
    KvGiTextStyle style;
    style.assignShxFontFlag(true);
    if (c.font) style.assignFont(KvSmartPtr<KvFont>(&font));
    s.setRenderMode(2);
    s.textProc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), text, 2, true,
               &style, c.extruded ? &extrusion : nullptr);
    ASSERT_EQ(dc.fillTypes.size(), 1u);
    EXPECT_EQ(dc.fillTypes[0], c.drawnWith);
    EXPECT_EQ(conveyor.imageTraits.data.fillType, 1) << "set back";
  }
}

TEST_F(SimplifierTextAndImage, ImagesWithoutRowBytesDrawNothing) {
  // A description states a size and depth but holds no rows: its row size is 0.
  KvSmartPtr<KvGiRasterImageDesc> description = KvGiRasterImageDesc::createObject();
  description->setPixelWidth(4);
  description->setPixelHeight(2);
  description->setBitDepth(32);
  KvSmartPtr<KvGiRasterImageBuffer> buffer = KvGiRasterImageBuffer::createNew();
  buffer->setSize(4, 2);
  struct Case {
    const char* name;
    const KvGiRasterImage* image;
    bool drawn;
  };
  const Case cases[] = {{"a description", description.get(), false},
                        {"an image with rows", buffer.get(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.image->rowByteSize() != 0, c.drawn);
    s.hooks = 0;
    s.shellSelection.clear();
    s.rasterImageProc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), c.image,
                      0, nullptr, false, 50, 50, 0);
    EXPECT_EQ(s.hooks, c.drawn ? 2 : 0);
    EXPECT_EQ(s.shellSelection.size(), c.drawn ? 1u : 0u);
  }
}

// The face of a picture is drawn with selection flags 1 unless the host's image highlight setting
// has bit 0x2 or the flags already are 1; they are set back after.
TEST_F(SimplifierTextAndImage, ImageFacesTakeSelectionFlagsOne) {
  struct Case {
    const char* name;
    int32_t highlight;
    uint8_t before;
    uint8_t drawnWith;
    size_t changes;
  };
  const Case cases[] = {
      {"plain", 0, 0, 1, 2},
      {"host highlights through the face", 0x2, 0, 0, 0},
      {"other host bits", 0x5, 3, 1, 2},
      {"already 1", 0, 1, 1, 0},
  };
  KvSmartPtr<KvGiRasterImageBuffer> image = KvGiRasterImageBuffer::createNew();
  image->setSize(4, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dc.highlight = c.highlight;
    conveyor.imageTraits.selection = c.before;
    conveyor.imageTraits.selectionLog.clear();
    s.shellSelection.clear();
    s.rasterImageProc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                      image.get(), 0, nullptr, false, 50, 50, 0);
    ASSERT_EQ(s.shellSelection.size(), 1u);
    EXPECT_EQ(s.shellSelection[0], c.drawnWith);
    EXPECT_EQ(conveyor.imageTraits.selection, c.before);
    EXPECT_EQ(conveyor.imageTraits.selectionLog.size(), c.changes);
  }
}

}  // namespace
}  // namespace kvgisimplifiertextandimagetest

namespace kvgisimplifiertextandimagetest {
namespace {

// An outline (TrueType) text is drawn filled or hollow as the drawing's text fill mode says, with
// draw flag 0x100000 and the text bit of the simplifier set; fill type, draw flags and the bit are
// as before afterwards, and the conveyor context is told where the text is placed.
TEST_F(SimplifierTextAndImage, OutlineTextFollowsTheTextFillModeAndSetsItAllBack) {
  struct Placing : TextImageConveyor {
    void textPlacement(const KvGePoint3d& position, const KvGeVector3d&,
                       const KvGeVector3d&) override {
      placed.push_back(position);
    }
    std::vector<KvGePoint3d> placed;
  } placing;
  struct Fill : TextImageDrawContext {
    bool textFillMode() const override { return fill; }
    void drawText(KvGiConveyorGeometry* g, const KvGePoint3d& p, const KvGeVector3d& u,
                  const KvGeVector3d& v, const KvChar* c, int32_t n, bool raw,
                  const KvGiTextStyle* st, const KvGeVector3d* x) override {
      TextImageDrawContext::drawText(g, p, u, v, c, n, raw, st, x);
      drawFlags.push_back(traits->getDrawFlags());
      textBit.push_back((static_cast<KvGiGeometrySimplifier*>(g)->simplifierFlags() & 0x1) != 0);
    }
    bool fill = false;
    std::vector<uint32_t> drawFlags;
    std::vector<bool> textBit;
  } filling;
  filling.traits = &placing.imageTraits;
  placing.drawContext_ = &filling;
  s.attachDrawContext(&placing);
  s.setRenderMode(2);
  const KvChar text[] = {'A', 'B'};
  KvGiTextStyle style;
  for (const bool fill : {false, true}) {
    SCOPED_TRACE(fill);
    filling.fill = fill;
    filling.fillTypes.clear();
    filling.drawFlags.clear();
    filling.textBit.clear();
    placing.placed.clear();
    placing.imageTraits.data.fillType = 3;
    placing.imageTraits.data.drawFlags = 0x4;
    s.textProc(KvGePoint3d(7, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), text, 2, true,
               &style, nullptr);
    ASSERT_EQ(filling.fillTypes.size(), 1u);
    EXPECT_EQ(filling.fillTypes[0], fill ? 1 : 2);
    EXPECT_EQ(filling.drawFlags[0], 0x4u | 0x100000u);
    EXPECT_TRUE(filling.textBit[0]);
    EXPECT_EQ(placing.imageTraits.data.fillType, 3);
    EXPECT_EQ(placing.imageTraits.data.drawFlags, 0x4u);
    EXPECT_EQ(s.simplifierFlags() & 0x1u, 0u);
    ASSERT_EQ(placing.placed.size(), 1u);
    EXPECT_TRUE(placing.placed[0].isEqualTo(KvGePoint3d(7, 0, 0)));
  }
}

// In render mode 0 with quick text on, text is only its box: the drawing context draws nothing.
TEST_F(SimplifierTextAndImage, QuickTextRunsOnlyTheBoxForm) {
  struct Quick : TextImageDrawContext {
    bool quickTextEnabled() const override { return true; }
    void textBox(const KvGiTextStyle&, const KvChar*, int32_t, uint32_t, KvGePoint3d& mn,
                 KvGePoint3d& mx, KvGePoint3d*) override {
      mn = KvGePoint3d(0, 0, 0);
      mx = KvGePoint3d(2, 1, 0);
    }
  } quick;
  struct Boxes : TextImageSimplifier {
    void facePolygonOut(int32_t count, const KvGePoint3d*, const KvGeVector3d*) override {
      boxes.push_back(count);
    }
    std::vector<int32_t> boxes;
  } b;
  quick.traits = &conveyor.imageTraits;
  conveyor.drawContext_ = &quick;
  b.attachDrawContext(&conveyor);
  b.setRenderMode(0);
  const KvChar text[] = {'A', 'B'};
  KvGiTextStyle style;
  b.textProc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), text, 2, true,
             &style, nullptr);
  EXPECT_TRUE(quick.fillTypes.empty()) << "no text drawn";
  EXPECT_EQ(b.boxes, std::vector<int32_t>{4});
  b.boxes.clear();
  b.setRenderMode(2);
  b.textProc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), text, 2, true,
             &style, nullptr);
  EXPECT_EQ(quick.fillTypes.size(), 1u) << "other modes draw the text";
  EXPECT_TRUE(b.boxes.empty());
}

}  // namespace
}  // namespace kvgisimplifiertextandimagetest
