// The fast extents calculator's rules beyond plain primitives: thickness, declared extents that
// end a drawable's measuring, hidden drawables, the shell's face list, elliptical arcs, and text
// placed and mirrored in its frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "KvGeEllipArc3d.h"
#include "KvGiContext.h"
#include "KvGiDrawable.h"
#include "KvGiFastExtCalc.h"
#include "KvGiTextStyle.h"

namespace kvgifastextcalcrulestest {

namespace {

constexpr double kPi = std::numbers::pi;
const KvGeVector3d kZ(0, 0, 1);

class Scripted : public KvStaticRxObject<KvGiDrawable> {
 public:
  using World = std::function<bool(KvGiWorldDraw*)>;
  Scripted(World world, double thickness = 0.0, uint32_t attributes = 0)
      : world_(std::move(world)), thickness_(thickness), attributes_(attributes) {}
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache*) override {}
  KvGsCache* attachedGsNode() const override { return nullptr; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override {
    static_cast<KvGiSubEntityTraits*>(traits)->assignThickness(thickness_);
    return attributes_;
  }
  bool onDrawWorld(KvGiWorldDraw* draw) const override { return world_(draw); }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  World world_;
  double thickness_;
  uint32_t attributes_;
};

// Text measured as a box of 2 x 1 per character, whatever the style.
class BoxContext : public KvGiDummyContext<KvStaticRxObject<KvGiContext>> {
 public:
  void textBox(const KvGiTextStyle&, const KvChar* characters, int32_t length, uint32_t flags,
               KvGePoint3d& minCorner, KvGePoint3d& maxCorner, KvGePoint3d* end) override {
    lastFlags = flags;
    int32_t n = length;
    if (n < 0) for (n = 0; characters[n]; ++n) {}
    minCorner = KvGePoint3d(0, 0, 0);
    maxCorner = KvGePoint3d(2.0 * n, n > 0 ? 1.0 : 0.0, 0);
    if (end) *end = KvGePoint3d(2.0 * n, 0, 0);
  }
  uint32_t lastFlags = 0;
};

void expectBox(const KvGeExtents3d& box, const KvGePoint3d& low, const KvGePoint3d& high,
               const char* what) {
  ASSERT_TRUE(box.isValidExtents()) << what;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(box.minPoint[i], low[i], 1e-9) << what << " min " << i;
    EXPECT_NEAR(box.maxPoint[i], high[i], 1e-9) << what << " max " << i;
  }
}

}  // namespace

TEST(KvGiFastExtCalcRules, ThicknessExtrudesAlongTheNormal) {
  struct Case {
    const char* name;
    double thickness;
    std::function<void(KvGiWorldGeometry&)> draw;
    KvGePoint3d low, high;
  };
  const Case cases[] = {
      {"circle r 2 at (1,1,0), thickness 3", 3.0,
       [](KvGiWorldGeometry& g) { g.emitCircle({1, 1, 0}, 2, kZ); }, {-1, -1, 0}, {3, 3, 3}},
      {"arc, negative thickness", -2.0,
       [](KvGiWorldGeometry& g) { g.emitArc({0, 0, 0}, 1, kZ, {1, 0, 0}, kPi / 2, 0); },
       {0, 0, -2}, {1, 1, 0}},
      {"polyline with a normal", 1.5,
       [](KvGiWorldGeometry& g) {
         const KvGePoint3d p[2] = {{0, 0, 0}, {2, 1, 0}};
         g.emitPolyline(2, p, &kZ, -1);
       },
       {0, 0, 0}, {2, 1, 1.5}},
      {"polyline without a normal ignores the thickness", 1.5,
       [](KvGiWorldGeometry& g) {
         const KvGePoint3d p[2] = {{0, 0, 0}, {2, 1, 0}};
         g.emitPolyline(2, p, nullptr, -1);
       },
       {0, 0, 0}, {2, 1, 0}},
      {"circle through three points, thickness 3", 3.0,
       [](KvGiWorldGeometry& g) { g.emitCircleThroughPoints({3, 1, 0}, {1, 3, 0}, {-1, 1, 0}); },
       {-1, -1, 0}, {3, 3, 3}},
      {"arc through three points, thickness 2", 2.0,
       [](KvGiWorldGeometry& g) { g.emitArcThroughPoints({1, 0, 0}, {0.6, 0.8, 0}, {0, 1, 0}, 0); },
       {0, 0, 0}, {1, 1, 2}},
      // A sector through three points reaches back to its centre, which lies off the arc here.
      {"sector through three points, thickness 2", 2.0,
       [](KvGiWorldGeometry& g) {
         // From 30 to 60 degrees about (10, 10), radius 1.
         const double c = std::sqrt(3.0) / 2.0, h = std::sqrt(0.5);
         g.emitArcThroughPoints({10 + c, 10.5, 0}, {10 + h, 10 + h, 0}, {10.5, 10 + c, 0}, 1);
       },
       {10, 10, 0}, {10 + std::sqrt(3.0) / 2.0, 10 + std::sqrt(3.0) / 2.0, 2}},
      {"collinear points ignore the thickness", 2.0,
       [](KvGiWorldGeometry& g) { g.emitArcThroughPoints({0, 0, 0}, {1, 1, 0}, {2, 2, 0}, 1); },
       {0, 0, 0}, {2, 2, 0}},
      {"polygon ignores the thickness", 4.0,
       [](KvGiWorldGeometry& g) {
         const KvGePoint3d p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
         g.emitPolygon(3, p);
       },
       {0, 0, 0}, {2, 2, 0}},
  };
  for (const Case& c : cases) {
    KvGiFastExtCalc calc;
    Scripted drawable(
        [&](KvGiWorldDraw* draw) {
          c.draw(draw->worldGeometry());
          return true;
        },
        c.thickness);
    calc.drawDrawable(&drawable);
    expectBox(calc.extents(), c.low, c.high, c.name);
  }
}

TEST(KvGiFastExtCalcRules, DeclaredExtentsEndTheDrawablesMeasuring) {
  KvGiFastExtCalc calc;
  bool abortedSeen = false;
  Scripted inner([&](KvGiWorldDraw* draw) {
    const KvGePoint3d corners[2] = {{0, 0, 0}, {1, 1, 1}};
    draw->worldGeometry().declareExtents(corners);
    abortedSeen = draw->regenAborted();
    // Drawn after the declaration: ignored.
    draw->worldGeometry().emitCircle({100, 100, 0}, 5, kZ);
    return true;
  });
  calc.drawDrawable(&inner);
  EXPECT_TRUE(abortedSeen);
  expectBox(calc.extents(), {0, 0, 0}, {1, 1, 1}, "declared");
  // The next drawable is measured again.
  Scripted next([](KvGiWorldDraw* draw) {
    draw->worldGeometry().emitCircle({10, 10, 0}, 1, kZ);
    return true;
  });
  EXPECT_FALSE(next.isStored());
  calc.drawDrawable(&next);
  expectBox(calc.extents(), {0, 0, 0}, {11, 11, 1}, "after");
  // A nested drawable's declaration ends only its own measuring.
  KvGiFastExtCalc outerCalc;
  Scripted outer([&](KvGiWorldDraw* draw) {
    draw->worldGeometry().drawNested(&inner);
    draw->worldGeometry().emitCircle({-5, 0, 0}, 1, kZ);
    return true;
  });
  outerCalc.drawDrawable(&outer);
  expectBox(outerCalc.extents(), {-6, -1, 0}, {1, 1, 1}, "nested");
}

TEST(KvGiFastExtCalcRules, HiddenDrawablesFollowTheShowFlags) {
  Scripted hidden(
      [](KvGiWorldDraw* draw) {
        draw->worldGeometry().emitCircle({0, 0, 0}, 1, kZ);
        return true;
      },
      0.0, KvGiFastExtCalc::kHiddenAttribute);
  KvGiFastExtCalc shown;
  shown.drawDrawable(&hidden);
  EXPECT_TRUE(shown.extents().isValidExtents());
  KvGiFastExtCalc topHidden;
  topHidden.setFlags(KvGiFastExtCalc::kShowNestedHidden);
  topHidden.drawDrawable(&hidden);
  EXPECT_FALSE(topHidden.extents().isValidExtents());
  // Once a drawable has started, later ones count as nested and are shown.
  topHidden.drawDrawable(&hidden);
  EXPECT_TRUE(topHidden.extents().isValidExtents());
}

TEST(KvGiFastExtCalcRules, ShellsCountTheVerticesTheirFacesName) {
  KvGiFastExtCalc calc;
  Scripted shell([](KvGiWorldDraw* draw) {
    const KvGePoint3d v[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {50, 50, 50}, {0, 0, 2}};
    // A triangle and a hole of one point (negative count); vertex 3 is named by no face, and
    // an index past the vertices is ignored.
    const int32_t faces[7] = {3, 0, 1, 2, -2, 4, 9};
    draw->worldGeometry().emitShell(5, v, 7, faces, nullptr, nullptr, nullptr);
    return true;
  });
  calc.drawDrawable(&shell);
  expectBox(calc.extents(), {0, 0, 0}, {1, 1, 2}, "shell");
}

TEST(KvGiFastExtCalcRules, EllipticalArcsGiveTheirBox) {
  KvGiFastExtCalc calc;
  Scripted arc([](KvGiWorldDraw* draw) {
    // The upper half of an ellipse with radii 3 and 1.
    const KvGeEllipArc3d e({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 3, 1, 0, kPi);
    draw->worldGeometry().emitEllipticalArc(e, nullptr, 0);
    return true;
  });
  calc.drawDrawable(&arc);
  expectBox(calc.extents(), {-3, 0, 0}, {3, 1, 0}, "half ellipse");
}

TEST(KvGiFastExtCalcRules, TextIsPlacedInItsFrameAndMirrored) {
  BoxContext context;
  KvGiTextStyle style;
  struct Case {
    const char* name;
    bool backwards, upsideDown;
    KvGeVector3d direction;
    KvGePoint3d low, high;
  };
  const Case cases[] = {
      {"plain", false, false, {1, 0, 0}, {10, 0, 0}, {16, 1, 0}},
      {"turned 90 degrees", false, false, {0, 1, 0}, {9, 0, 0}, {10, 6, 0}},
      {"backwards", true, false, {1, 0, 0}, {4, 0, 0}, {10, 1, 0}},
      {"upside down", false, true, {1, 0, 0}, {10, -1, 0}, {16, 0, 0}},
  };
  for (const Case& c : cases) {
    style.assignMirroredX(c.backwards);
    style.assignMirroredY(c.upsideDown);
    KvGiFastExtCalc calc;
    calc.bindContext(&context);
    Scripted text([&](KvGiWorldDraw* draw) {
      draw->worldGeometry().emitText({10, 0, 0}, kZ, c.direction, u"abc", 3, true, &style);
      return true;
    });
    calc.drawDrawable(&text);
    expectBox(calc.extents(), c.low, c.high, c.name);
    EXPECT_EQ(context.lastFlags, 4u) << "raw text is measured with option 4";
  }
  // An empty text at its position adds nothing.
  KvGiFastExtCalc calc;
  calc.bindContext(&context);
  Scripted empty([&](KvGiWorldDraw* draw) {
    draw->worldGeometry().emitText({10, 0, 0}, kZ, {1, 0, 0}, u"", 0, false, &style);
    return true;
  });
  calc.drawDrawable(&empty);
  EXPECT_FALSE(calc.extents().isValidExtents());
  // Text in the default style with a thickness.
  KvGiFastExtCalc scaled;
  scaled.bindContext(&context);
  Scripted inDefault(
      [&](KvGiWorldDraw* draw) {
        draw->worldGeometry().emitTextScaled({0, 0, 0}, kZ, {1, 0, 0}, 1.0, 1.0, 0.0, u"ab");
        return true;
      },
      2.0);
  scaled.drawDrawable(&inDefault);
  expectBox(scaled.extents(), {0, 0, 0}, {4, 1, 2}, "default style");
}

}  // namespace kvgifastextcalcrulestest
