// The solid and gradient backgrounds against a recording output and a recording vectorizer: the
// view's field as device pixels, palette colours made true colours on the way to an output, the
// band of a gradient, its turn, its horizon and the areas above and below it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGsBackground.h"
#include "KvGsBackgroundDrawing.h"
#include "KvGsBackgroundTestSupport.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsPropertiesDirectRenderOutput.h"
#include "KvResult.h"

namespace kvgscolorbackgroundstest {
namespace {

using kvgs_background_test::BackgroundTest;
using kvgs_background_test::Drawn;
using kvgs_background_test::expectPoints;
using kvgs_background_test::RecordingOutput;

KvCmEntityColor indexed(int16_t index) {
  KvCmEntityColor c;
  c.assignColorIndex(index);
  return c;
}

// Field corners of the fixture's view in eye coordinates and in pixels.
const std::vector<KvGePoint3d> kEyeCorners = {
    {-20, -10, 0}, {20, -10, 0}, {20, 10, 0}, {-20, 10, 0}};
const std::vector<KvGePoint3d> kPixelCorners = {{0, 200, 0}, {400, 200, 0}, {400, 0, 0}, {0, 0, 0}};

using ColorBackgroundsTest = BackgroundTest;

TEST_F(ColorBackgroundsTest, TheFieldRectangleIsTheViewsFieldAroundItsTarget) {
  // A target off the origin, seen from an oblique direction: in eye coordinates the target lies
  // at the origin whatever the camera.
  const struct {
    KvGePoint3d position, target;
    double width, height;
  } cases[] = {{{0, 0, 10}, {0, 0, 0}, 40, 20},
               {{5, 7, 30}, {5, 7, 2}, 8, 6},
               {{3, -4, 1}, {-2, 6, -9}, 12, 30}};
  for (const auto& c : cases) {
    view_->placeCamera(c.position, c.target, KvGeVector3d::kZAxis.anyPerpendicular(), c.width,
                       c.height, 0);
    KvGePoint3d p[5];
    kvgsViewFieldRectangle(*view_, p);
    const double x = c.width / 2, y = c.height / 2;
    expectPoints({p, p + 5}, {{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}, {-x, -y, 0}});
  }
}

TEST_F(ColorBackgroundsTest, SolidGoesToAnOutputInPixelsWithItsPaletteColourResolved) {
  drawInPixels();
  const struct {
    const char* name;
    uint32_t bits;  // ~0u: no output
    KvCmEntityColor color;
    bool throughOutput;
    uint32_t expected;  // colour at the output, or set on the traits
  } cases[] = {
      {"index 4 through polygons", 0x20, indexed(4), true, 0xC2112233},
      {"index 2 through everything", 0xFF, indexed(2), true, 0xC200FF00},
      {"a frozen layer's index", 0x20, KvCmEntityColor(0xC7000006u), true, 0xC2778899},
      {"true colour", 0x20, KvCmEntityColor(0xC2405060u), true, 0xC2405060},
      {"by layer passes as it is", 0x20, KvCmEntityColor(0xC0000000u), true, 0xC0000000},
      {"an index past the palette keeps its colour", 0x20, indexed(200), true,
       indexed(200).color()},
      {"output without polygons", 0xDF, indexed(4), false, indexed(4).color()},
      {"no output", ~0u, indexed(4), false, indexed(4).color()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vectorizer_->out.clear();
    RecordingOutput output(c.bits == ~0u ? 0 : c.bits);
    KvGiSolidBackgroundTraitsData data;
    data.color = c.color;
    const KvGsBackgroundRecord record(data);
    KvSmartPtr<KvGsSolidBackgroundImpl> solid =
        KvRxObjectImpl<KvGsSolidBackgroundImpl>::createObject();
    solid->draw(vectorizer_.get(), nullptr, &record, c.bits == ~0u ? nullptr : &output);
    if (c.throughOutput) {
      ASSERT_EQ(output.calls.size(), 1u);
      EXPECT_TRUE(vectorizer_->out.empty());
      EXPECT_EQ(output.calls[0].kind, "polygon");
      expectPoints(output.calls[0].points, kPixelCorners);
      EXPECT_EQ(output.calls[0].colors, std::vector<uint32_t>{c.expected});
    } else {
      // Through the vectorizer the field goes unmapped, its colour unresolved on the traits.
      EXPECT_TRUE(output.calls.empty());
      ASSERT_EQ(vectorizer_->out.size(), 1u);
      EXPECT_EQ(vectorizer_->out[0].kind, "device polygon");
      EXPECT_EQ(vectorizer_->out[0].faces, std::vector<int32_t>{2});
      expectPoints(vectorizer_->out[0].points, kEyeCorners);
      EXPECT_EQ(vectorizer_->out[0].colors, std::vector<uint32_t>{c.expected});
    }
    EXPECT_TRUE(vectorizer_->viewDependencyFlags() & KvGsBaseVectorizer::kDependsOnRenderMode);
  }
}

TEST_F(ColorBackgroundsTest, PaletteColoursComeFromTheOverrideElseTheDevice) {
  EXPECT_EQ(vectorizer_->paletteColor(4), 0x332211u);
  EXPECT_EQ(vectorizer_->paletteColor(7), 0xFFFFFFu);
  const uint32_t override[2] = {0xABCDEF, 0x123456};
  vectorizer_->assignPaletteOverride(override, 2);
  EXPECT_EQ(vectorizer_->paletteColor(1), 0x123456u);
  for (const int32_t index : {-1, 2, 7}) {
    try {
      vectorizer_->paletteColor(index);
      ADD_FAILURE() << index << " answered";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex) << index;
    }
  }
  vectorizer_->assignPaletteOverride(nullptr, 0);
  EXPECT_EQ(vectorizer_->paletteColor(1), 0x0000FFu);
  EXPECT_THROW(vectorizer_->paletteColor(8), KvError_InvalidIndex);
  // Without a view there is no palette at all.
  vectorizer_->view = nullptr;
  EXPECT_THROW(vectorizer_->paletteColor(0), KvError_InvalidIndex);
}

// The fixture's colours: top index 1 (red), middle a true colour, bottom index 3 (blue).
constexpr uint32_t kTop = 0xC2FF0000, kMiddle = 0xC2102030, kBottom = 0xC20000FF;

struct Quad {
  std::string kind;
  std::vector<KvGePoint3d> points;
  std::vector<uint32_t> colors;
};

TEST_F(ColorBackgroundsTest, GradientBandsInPixels) {
  drawInPixels();
  // The view: P0 (0, 200), P3 (0, 0), so up is -y; the centre is (200, 100); the band is as wide
  // as the diagonal D either side of the centre's half.
  const double d = std::hypot(400.0, 200.0) / 2;
  const double l = 200 - d, r = 200 + d;
  const double s = std::sin(std::numbers::pi / 6), c = std::cos(std::numbers::pi / 6);
  const struct {
    const char* name;
    double height, horizon, rotation;
    std::vector<Quad> expected;
  } cases[] = {
      {"height 0: one quadrilateral twice the view's height",
       0,
       0.5,
       0,
       {{"shaded",
         {{l, 300, 0}, {r, 300, 0}, {r, -100, 0}, {l, -100, 0}},
         {kBottom, kBottom, kTop, kTop}}}},
      {"height 0.25: two halves and the quarters above and below",
       0.25,
       0.5,
       0,
       {{"shaded",
         {{l, 150, 0}, {r, 150, 0}, {r, 100, 0}, {l, 100, 0}},
         {kBottom, kBottom, kMiddle, kMiddle}},
        {"shaded",
         {{l, 100, 0}, {r, 100, 0}, {r, 50, 0}, {l, 50, 0}},
         {kMiddle, kMiddle, kTop, kTop}},
        {"polygon", {{l, 50, 0}, {r, 50, 0}, {r, 0, 0}, {l, 0, 0}}, {kTop}},
        {"polygon", {{l, 200, 0}, {r, 200, 0}, {r, 150, 0}, {l, 150, 0}}, {kBottom}}}},
      // A height too small to split the band keeps one two-colour quadrilateral, and the rest of
      // the view above and below it in the top and the bottom colour.
      {"height 1e-12: one quadrilateral of almost no height",
       1e-12,
       0.5,
       0,
       {{"shaded",
         {{l, 100, 0}, {r, 100, 0}, {r, 100, 0}, {l, 100, 0}},
         {kBottom, kBottom, kTop, kTop}},
        {"polygon", {{l, 100, 0}, {r, 100, 0}, {r, 0, 0}, {l, 0, 0}}, {kTop}},
        {"polygon", {{l, 200, 0}, {r, 200, 0}, {r, 100, 0}, {l, 100, 0}}, {kBottom}}}},
      // A negative height splits the band as its size does, with the band turned over.
      {"height -0.25: two halves, turned over",
       -0.25,
       0.5,
       0,
       {{"shaded",
         {{l, 50, 0}, {r, 50, 0}, {r, 100, 0}, {l, 100, 0}},
         {kBottom, kBottom, kMiddle, kMiddle}},
        {"shaded",
         {{l, 100, 0}, {r, 100, 0}, {r, 150, 0}, {l, 150, 0}},
         {kMiddle, kMiddle, kTop, kTop}},
        {"polygon", {{l, 150, 0}, {r, 150, 0}, {r, 0, 0}, {l, 0, 0}}, {kTop}},
        {"polygon", {{l, 200, 0}, {r, 200, 0}, {r, 50, 0}, {l, 50, 0}}, {kBottom}}}},
      {"horizon 1: the centre line on the top edge",
       0,
       1.0,
       0,
       {{"shaded",
         {{l, 200, 0}, {r, 200, 0}, {r, -200, 0}, {l, -200, 0}},
         {kBottom, kBottom, kTop, kTop}}}},
      {"horizon 0 with a band: the centre line on the bottom edge, the rest above in the top "
       "colour",
       0.5,
       0.0,
       0,
       {{"shaded",
         {{l, 300, 0}, {r, 300, 0}, {r, 200, 0}, {l, 200, 0}},
         {kBottom, kBottom, kMiddle, kMiddle}},
        {"shaded",
         {{l, 200, 0}, {r, 200, 0}, {r, 100, 0}, {l, 100, 0}},
         {kMiddle, kMiddle, kTop, kTop}},
        {"polygon", {{l, 100, 0}, {r, 100, 0}, {r, 0, 0}, {l, 0, 0}}, {kTop}}}},
      {"rotation 90: the colours run along the width, top on the left",
       0,
       0.5,
       90,
       {{"shaded",
         {{400, 100 + d, 0}, {400, 100 - d, 0}, {0, 100 - d, 0}, {0, 100 + d, 0}},
         {kBottom, kBottom, kTop, kTop}}}},
      // Up turned by 30 degrees is (-sin, -cos) in pixels, right (cos, -sin); the band reaches
      // the view's height 200 either way of the centre.
      {"rotation 30",
       0,
       0.5,
       30,
       {{"shaded",
         {{200 - d * c + 200 * s, 100 + d * s + 200 * c, 0},
          {200 + d * c + 200 * s, 100 - d * s + 200 * c, 0},
          {200 + d * c - 200 * s, 100 - d * s - 200 * c, 0},
          {200 - d * c - 200 * s, 100 + d * s - 200 * c, 0}},
         {kBottom, kBottom, kTop, kTop}}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    KvGiGradientBackgroundTraitsData data;
    data.colorTop = indexed(1);
    data.colorMiddle = KvCmEntityColor(kMiddle);
    data.colorBottom = indexed(3);
    data.height = k.height;
    data.horizon = k.horizon;
    data.rotation = k.rotation;
    const KvGsBackgroundRecord record(data);
    KvSmartPtr<KvGsGradientBackgroundImpl> gradient =
        KvRxObjectImpl<KvGsGradientBackgroundImpl>::createObject();
    RecordingOutput output(0x60);
    vectorizer_->out.clear();
    gradient->draw(vectorizer_.get(), nullptr, &record, &output);
    EXPECT_TRUE(vectorizer_->viewDependencyFlags() & KvGsBaseVectorizer::kDependsOnRenderMode);
    EXPECT_TRUE(vectorizer_->out.empty());
    ASSERT_EQ(output.calls.size(), k.expected.size());
    for (size_t i = 0; i < k.expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(output.calls[i].kind, k.expected[i].kind);
      expectPoints(output.calls[i].points, k.expected[i].points);
      EXPECT_EQ(output.calls[i].colors, k.expected[i].colors);
    }
    // The middle colour, unresolved, is the current colour.
    EXPECT_EQ(vectorizer_->traitsBeingSet().trueColor.color(), kMiddle);
  }
}

TEST_F(ColorBackgroundsTest, WhatTheOutputCannotTakeGoesThroughTheVectorizersShells) {
  drawInPixels();
  const struct {
    const char* name;
    uint32_t bits;
    bool withOutput;
    std::vector<std::string> toOutput, toShells;
  } cases[] = {
      {"polygons only: the band as shells", 0x20, true, {"polygon", "polygon"}, {"shell", "shell"}},
      {"shaded polygons only: the areas as shells",
       0x40,
       true,
       {"shaded", "shaded"},
       {"shell", "shell"}},
      {"no output", 0, false, {}, {"shell", "shell", "shell", "shell"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    KvGiGradientBackgroundTraitsData data;
    data.colorTop = indexed(1);
    data.colorMiddle = KvCmEntityColor(kMiddle);
    data.colorBottom = indexed(3);
    data.height = 0.25;
    data.horizon = 0.5;
    const KvGsBackgroundRecord record(data);
    KvSmartPtr<KvGsGradientBackgroundImpl> gradient =
        KvRxObjectImpl<KvGsGradientBackgroundImpl>::createObject();
    RecordingOutput output(k.bits);
    vectorizer_->out.clear();
    gradient->draw(vectorizer_.get(), nullptr, &record, k.withOutput ? &output : nullptr);
    std::vector<std::string> outputKinds, shellKinds;
    for (const Drawn& d : output.calls)
      outputKinds.push_back(d.kind);
    for (const Drawn& d : vectorizer_->out)
      shellKinds.push_back(d.kind);
    EXPECT_EQ(outputKinds, k.toOutput);
    EXPECT_EQ(shellKinds, k.toShells);
    for (const Drawn& d : vectorizer_->out) {
      EXPECT_EQ(d.faces, (std::vector<int32_t>{4, 0, 1, 2, 3}));
      ASSERT_EQ(d.colors.size(), 4u) << "vertex colours, and nothing else";
      // Resolved colours only: no vertex keeps an index.
      for (const uint32_t color : d.colors)
        EXPECT_EQ(color >> 24, 0xC2u);
    }
  }
  // Without an output the four shells are, in order, the two halves of the band, the area above
  // and the area below, each vertex in its colour.
  ASSERT_EQ(vectorizer_->out.size(), 4u);
  EXPECT_EQ(vectorizer_->out[0].colors,
            (std::vector<uint32_t>{kBottom, kBottom, kMiddle, kMiddle}));
  EXPECT_EQ(vectorizer_->out[1].colors, (std::vector<uint32_t>{kMiddle, kMiddle, kTop, kTop}));
  EXPECT_EQ(vectorizer_->out[2].colors, (std::vector<uint32_t>{kTop, kTop, kTop, kTop}));
  EXPECT_EQ(vectorizer_->out[3].colors,
            (std::vector<uint32_t>{kBottom, kBottom, kBottom, kBottom}));
}

TEST_F(ColorBackgroundsTest, AViewOfNoExtentOrNoViewDrawsNothing) {
  const struct {
    const char* name;
    double width, height;
    bool withView;
  } cases[] = {{"no height", 40, 0, true},
               {"no width", 0, 20, true},
               {"no extent at all", 0, 0, true},
               {"not finite", NAN, 20, true},
               {"no view", 40, 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view_->placeCamera(KvGePoint3d(0, 0, 10), KvGePoint3d(0, 0, 0), KvGeVector3d::kYAxis, c.width,
                       c.height, 0);
    vectorizer_->view = c.withView ? view_.get() : nullptr;
    vectorizer_->out.clear();
    RecordingOutput output(0xFF);
    const KvGsBackgroundRecord solid{KvGiSolidBackgroundTraitsData{}};
    const KvGsBackgroundRecord gradient{KvGiGradientBackgroundTraitsData{}};
    KvRxObjectImpl<KvGsSolidBackgroundImpl>::createObject()->draw(vectorizer_.get(), nullptr,
                                                                  &solid, &output);
    KvRxObjectImpl<KvGsGradientBackgroundImpl>::createObject()->draw(vectorizer_.get(), nullptr,
                                                                     &gradient, nullptr);
    EXPECT_TRUE(output.calls.empty());
    EXPECT_TRUE(vectorizer_->out.empty());
  }
}

TEST_F(ColorBackgroundsTest, ARecordOfAnotherKindDrawsNothing) {
  RecordingOutput output(0xFF);
  const KvGsBackgroundRecord gradient{KvGiGradientBackgroundTraitsData{}};
  const KvGsBackgroundRecord solid{KvGiSolidBackgroundTraitsData{}};
  KvRxObjectImpl<KvGsSolidBackgroundImpl>::createObject()->draw(vectorizer_.get(), nullptr,
                                                                &gradient, &output);
  KvRxObjectImpl<KvGsGradientBackgroundImpl>::createObject()->draw(vectorizer_.get(), nullptr,
                                                                   &solid, &output);
  KvRxObjectImpl<KvGsSolidBackgroundImpl>::createObject()->draw(vectorizer_.get(), nullptr, nullptr,
                                                                &output);
  EXPECT_TRUE(output.calls.empty());
  EXPECT_TRUE(vectorizer_->out.empty());
}

}  // namespace
}  // namespace kvgscolorbackgroundstest
