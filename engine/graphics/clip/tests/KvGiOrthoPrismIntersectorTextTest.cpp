// Text through the prism intersector: a drawing context whose glyphs are unit squares, one per
// character along the text direction, so that which glyphs the prism keeps is known by hand.
#include <gtest/gtest.h>

#include <vector>

#include "KvGiContext.h"
#include "KvGiOrthoPrismIntersectorImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiTextStyle.h"

namespace kvgiorthoprismintersectortexttest {

using P3 = KvGePoint3d;

class SquareGlyphs : public KvGiDummyContext<KvGiContext> {
 public:
  void drawText(KvGiConveyorGeometry* geometry, const P3& position, const KvGeVector3d& direction,
                const KvGeVector3d& up, const KvChar*, int32_t length, bool,
                const KvGiTextStyle*, const KvGeVector3d*) override {
    for (int32_t i = 0; i < length; ++i) {
      const P3 o = position + direction * double(i);
      const P3 square[] = {o, o + direction, o + direction + up, o + up};
      geometry->polygonProc(4, square, nullptr, nullptr);
    }
  }
};

class Sink : public KvGiEmptyGeometry {
 public:
  explicit Sink(kvgi_pipeline_test::Context& c) : context(c) {}
  void textProc(const P3&, const KvGeVector3d&, const KvGeVector3d&, const KvChar*, int32_t,
                bool, const KvGiTextStyle*, const KvGeVector3d*) override {
    ++texts;
  }
  void polygonProc(int32_t count, const P3* points, const KvGeVector3d*,
                   const KvGeVector3d*) override {
    pieces.emplace_back(points, points + count);
    fills.push_back(context.traits().getFillType());
    drawFlags.push_back(context.traits().getDrawFlags());
  }
  void shellProc(int32_t count, const P3* points, int32_t, const int32_t*, const KvGiEdgeData*,
                 const KvGiFaceData*, const KvGiVertexData*) override {
    pieces.emplace_back(points, points + count);
    fills.push_back(context.traits().getFillType());
    drawFlags.push_back(context.traits().getDrawFlags());
  }
  kvgi_pipeline_test::Context& context;
  int texts = 0;
  std::vector<std::vector<P3>> pieces;
  std::vector<int32_t> fills;
  std::vector<uint32_t> drawFlags;
};

struct TextNode {
  TextNode() : sink(context), node(KvRxObjectImpl<KvGiOrthoPrismIntersectorImpl>::createObject()) {
    context.drawContext_ = &glyphs;
    node->setDrawContext(&context);
    node->outputSide().attachDestination(sink);
    node->setBoundary(KvArray<KvGePoint2d>{{0, 0}, {10, 10}});
    context.traits().assignFillType(2);
  }
  void text(double x, const char16_t* characters, int32_t length, const KvGiTextStyle& style) {
    node->textProc(P3(x, 1, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), characters, length,
                   false, &style, nullptr);
  }
  KvStaticRxObject<SquareGlyphs> glyphs;
  kvgi_pipeline_test::Context context;
  Sink sink;
  KvSmartPtr<KvGiOrthoPrismIntersectorImpl> node;
};

TEST(KvGiOrthoPrismText, TextInsideGoesOnAsTextAndClippedTextAsItsGlyphs) {
  struct Case {
    double x;
    int32_t length;
    bool strokeFont;
    int texts, pieces;
    int32_t fill;
    const char* name;
  };
  // Glyphs at [x + i, x + i + 1] x [1, 2]; the prism keeps x in [0, 10].
  const Case cases[] = {
      {1, 2, false, 1, 0, 0, "inside"},
      {8.5, 3, false, 0, 2, 1, "crossing, filled font"},
      {8.5, 3, true, 0, 2, 2, "crossing, stroke font"},
      {20, 2, false, 0, 0, 0, "outside"},
      {1, 0, false, 0, 0, 0, "no glyphs"},
  };
  for (const Case& c : cases) {
    TextNode t;
    KvGiTextStyle style;
    if (c.strokeFont)
      style.assignFontFile(u"txt.shx");
    else
      style.assignTypeface(u"Sans", false, false, 0, 0);
    t.text(c.x, u"abc", c.length, style);
    EXPECT_EQ(t.sink.texts, c.texts) << c.name;
    ASSERT_EQ(int(t.sink.pieces.size()), c.pieces) << c.name;
    for (size_t k = 0; k < t.sink.pieces.size(); ++k) {
      for (const P3& p : t.sink.pieces[k]) EXPECT_LE(p.x, 10 + 1e-9) << c.name;
      EXPECT_EQ(t.sink.fills[k], c.fill) << c.name;
      EXPECT_EQ((t.sink.drawFlags[k] & KvGiGeometrySimplifier::kDrawFillByType) != 0,
                !c.strokeFont)
          << c.name;
    }
    // The traits are back as they were once the text is drawn.
    EXPECT_EQ(t.context.traits().getFillType(), 2) << c.name;
    EXPECT_EQ(t.context.traits().getDrawFlags() & KvGiGeometrySimplifier::kDrawFillByType, 0u)
        << c.name;
  }
}

}  // namespace kvgiorthoprismintersectortexttest
