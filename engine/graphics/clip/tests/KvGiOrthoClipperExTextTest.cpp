// Text and shapes reaching the clipper are measured before anything is drawn: wholly outside
// they are never drawn and nothing reaches the receiver, wholly inside they go on whole without
// being drawn, and only across a boundary are they drawn (by the font, here a fake one that
// counts its work) and clipped as what they were drawn as.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvGiContext.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiTextStyle.h"

namespace kvgiorthoclipperextexttest {
namespace {

// A font of unit cells: a string of n characters fills [0, n] x [0, 1] of its frame, each
// character drawn as the outline of its cell; a shape fills the unit square, drawn as its
// outline. Counts how often it is asked to draw.
struct TextCellFont : KvGiDummyContext<KvGiContext> {
  void textBox(const KvGiTextStyle&, const KvChar*, int32_t length, uint32_t, KvGePoint3d& mn,
               KvGePoint3d& mx, KvGePoint3d* end) override {
    mn = KvGePoint3d(0, 0, 0);
    mx = KvGePoint3d(length, 1, 0);
    if (end) *end = KvGePoint3d(length, 0, 0);
  }
  void shapeExtentsBox(const KvGiTextStyle&, int32_t, KvGePoint3d& mn, KvGePoint3d& mx) override {
    mn = KvGePoint3d(0, 0, 0);
    mx = KvGePoint3d(1, 1, 0);
  }
  void drawText(KvGiConveyorGeometry* geometry, const KvGePoint3d& position, const KvGeVector3d& u,
                const KvGeVector3d& v, const KvChar*, int32_t length, bool, const KvGiTextStyle*,
                const KvGeVector3d*) override {
    ++textsDrawn;
    for (int32_t k = 0; k < length; ++k)
      cell(*geometry, position + u * double(k), u, v);
  }
  void drawShape(KvGiConveyorGeometry* geometry, const KvGePoint3d& position, const KvGeVector3d& u,
                 const KvGeVector3d& v, int32_t, const KvGiTextStyle*,
                 const KvGeVector3d*) override {
    ++shapesDrawn;
    cell(*geometry, position, u, v);
  }
  static void cell(KvGiConveyorGeometry& geometry, const KvGePoint3d& at, const KvGeVector3d& u,
                   const KvGeVector3d& v) {
    const KvGePoint3d outline[5] = {at, at + u, at + u + v, at + v, at};
    geometry.polylineProc(5, outline, nullptr, nullptr, -1);
  }
  int textsDrawn = 0;
  int shapesDrawn = 0;
};

// Records what arrives: text and shapes as themselves, the rest as the pipeline sink does.
struct TextReceiver : kvgi_pipeline_test::Sink {
  void textProc(const KvGePoint3d& position, const KvGeVector3d&, const KvGeVector3d&,
                const KvChar* characters, int32_t length, bool, const KvGiTextStyle*,
                const KvGeVector3d*) override {
    texts.push_back({"text", position, std::u16string(characters, size_t(length))});
  }
  void textProc2(const KvGePoint3d& position, const KvGeVector3d&, const KvGeVector3d&,
                 const KvChar* characters, int32_t length, bool, const KvGiTextStyle*,
                 const KvGeVector3d*, const KvGePoint3d*) override {
    texts.push_back({"text2", position, std::u16string(characters, size_t(length))});
  }
  void shapeProc(const KvGePoint3d& position, const KvGeVector3d&, const KvGeVector3d&,
                 int32_t shapeNumber, const KvGiTextStyle*, const KvGeVector3d*) override {
    texts.push_back({"shape", position, std::u16string(1, char16_t(shapeNumber))});
  }
  struct Whole {
    std::string kind;
    KvGePoint3d at;
    std::u16string content;
  };
  std::vector<Whole> texts;
};

struct TextNode {
  explicit TextNode(bool concave)
      : clipper(KvRxObjectImpl<KvGiOrthoClipperExImpl>::createObject()) {
    context.drawContext_ = &font;
    clipper->setDrawContext(&context);
    clipper->outputSide().attachDestination(receiver);
    clipper->inputSide().attachSource(entry);
    // The square [0, 10] x [0, 10], or the L of its lower and left arms 4 wide.
    if (concave)
      clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}}, false,
                                nullptr, false, 0, false, 0);
    else
      clipper->pushPolygonStage({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false, nullptr, false, 0,
                                false, 0);
  }
  ~TextNode() { clipper->inputSide().detachSource(entry); }

  enum class Kind { kText, kText2, kShape };
  void draw(Kind kind, const KvGePoint3d& at) {
    const KvGeVector3d u(1, 0, 0), v(0, 1, 0);
    switch (kind) {
      case Kind::kText:
        entry.destination().textProc(at, u, v, kText, 4, false, &style, nullptr);
        break;
      case Kind::kText2:
        entry.destination().textProc2(at, u, v, kText, 4, false, &style, nullptr, nullptr);
        break;
      case Kind::kShape:
        entry.destination().shapeProc(at, u, v, 'S', &style, nullptr);
        break;
    }
  }
  int drawn() const { return font.textsDrawn + font.shapesDrawn; }

  static constexpr KvChar kText[] = u"ABCD";
  kvgi_pipeline_test::Context context;
  KvStaticRxObject<TextCellFont> font;
  TextReceiver receiver;
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiOrthoClipperExImpl> clipper;
  const KvGiTextStyle style;
};

const char* textKindName(TextNode::Kind kind) {
  switch (kind) {
    case TextNode::Kind::kText:
      return "text";
    case TextNode::Kind::kText2:
      return "text2";
    case TextNode::Kind::kShape:
      return "shape";
  }
  return "";
}

TEST(OrthoClipperExText, MeasuredExtentsDecideBeforeTextOrAShapeIsDrawn) {
  using Kind = TextNode::Kind;
  enum Where { kOutside, kInside, kCrossing };
  struct Case {
    const char* what;
    KvGePoint3d textAt, shapeAt;
    Where where;
  };
  const Case cases[] = {
      {"beyond the right side", {20, 1, 0}, {20, 1, 0}, kOutside},
      {"below the square", {2, -5, 0}, {2, -5, 0}, kOutside},
      {"inside", {1, 1, 0}, {2, 2, 0}, kInside},
      {"across x = 10", {7.5, 1, 0}, {9.5, 1, 0}, kCrossing},
  };
  for (const Case& c : cases)
    for (Kind kind : {Kind::kText, Kind::kText2, Kind::kShape}) {
      SCOPED_TRACE(std::string(c.what) + ", " + textKindName(kind));
      TextNode node(false);
      const KvGePoint3d at = kind == Kind::kShape ? c.shapeAt : c.textAt;
      node.draw(kind, at);
      const TextReceiver& r = node.receiver;
      switch (c.where) {
        case kOutside:
          EXPECT_EQ(node.drawn(), 0) << "drawn though wholly outside";
          EXPECT_TRUE(r.texts.empty());
          EXPECT_TRUE(r.out.empty());
          EXPECT_EQ(node.clipper->clipStatus(), 16);
          break;
        case kInside:
          EXPECT_EQ(node.drawn(), 0) << "drawn though wholly inside";
          ASSERT_EQ(r.texts.size(), 1u);
          EXPECT_EQ(r.texts[0].kind, textKindName(kind));
          EXPECT_TRUE(r.texts[0].at.isEqualTo(at));
          EXPECT_TRUE(r.out.empty()) << "sent whole and as pieces";
          EXPECT_EQ(node.clipper->clipStatus(), 0);
          break;
        case kCrossing: {
          EXPECT_EQ(node.drawn(), 1);
          EXPECT_TRUE(r.texts.empty()) << "sent whole though it crosses";
          ASSERT_FALSE(r.out.empty());
          // The cell outlines cut at x = 10: every piece lies in the square, and the outline
          // parts kept add up to what lies left of the line.
          double kept = 0.0;
          for (const kvgi_pipeline_test::Primitive& p : r.out) {
            EXPECT_EQ(p.kind, "polyline");
            for (size_t i = 0; i < p.points.size(); ++i) {
              EXPECT_LE(p.points[i].x, 10 + 1e-9);
              if (i > 0) kept += p.points[i].distanceTo(p.points[i - 1]);
            }
          }
          // Text at x = 7.5: two whole cells (outlines 4 long) and of the third the half left
          // of the line, 0.5 + 1 + 0.5; a shape at 9.5 keeps that half cell only.
          EXPECT_NEAR(kept, kind == Kind::kShape ? 2.0 : 10.0, 1e-9);
          EXPECT_EQ(node.clipper->clipStatus(), 8);
          break;
        }
      }
    }
}

TEST(OrthoClipperExText, TextTakesThePreciseTestAndShapesTheQuickOne) {
  // Inside the L's lower arm, within the L's bounding square: only the precise test can tell
  // that from crossing. Text asks for it and goes on undrawn; a shape asks the quick test, is
  // drawn, and goes on whole once its drawing proved untouched.
  using Kind = TextNode::Kind;
  for (Kind kind : {Kind::kText, Kind::kText2, Kind::kShape}) {
    SCOPED_TRACE(textKindName(kind));
    TextNode node(true);
    node.draw(kind, KvGePoint3d(1, 1, 0));
    EXPECT_EQ(node.drawn(), kind == Kind::kShape ? 1 : 0);
    ASSERT_EQ(node.receiver.texts.size(), 1u);
    EXPECT_EQ(node.receiver.texts[0].kind, textKindName(kind));
    EXPECT_TRUE(node.receiver.out.empty());
    EXPECT_EQ(node.clipper->clipStatus(), 0);
  }
  // In the notch: outside, though within the bounding square. Text is never drawn; a shape is
  // drawn and all of it removed.
  for (Kind kind : {Kind::kText, Kind::kShape}) {
    SCOPED_TRACE(std::string("notch, ") + textKindName(kind));
    TextNode node(true);
    node.draw(kind, KvGePoint3d(6, 6, 0));
    EXPECT_EQ(node.drawn(), kind == Kind::kShape ? 1 : 0);
    EXPECT_TRUE(node.receiver.texts.empty());
    EXPECT_TRUE(node.receiver.out.empty());
    EXPECT_EQ(node.clipper->clipStatus(), 16);
  }
}

TEST(OrthoClipperExText, WithTheExtentsTestOffTextIsDrawnAndClipped) {
  // Wholly outside, yet measured by nothing: the font draws it and clipping removes all of it.
  using Kind = TextNode::Kind;
  for (Kind kind : {Kind::kText, Kind::kShape}) {
    SCOPED_TRACE(textKindName(kind));
    TextNode node(false);
    node.clipper->setExtentsTestOff(true);
    node.draw(kind, KvGePoint3d(20, 1, 0));
    EXPECT_EQ(node.drawn(), 1);
    EXPECT_TRUE(node.receiver.texts.empty());
    EXPECT_TRUE(node.receiver.out.empty());
    EXPECT_EQ(node.clipper->clipStatus(), 16);
    // Inside it is drawn too, and goes on whole.
    node.draw(kind, KvGePoint3d(1, 1, 0));
    EXPECT_EQ(node.drawn(), 2);
    EXPECT_EQ(node.receiver.texts.size(), 1u);
  }
}

}  // namespace
}  // namespace kvgiorthoclipperextexttest
