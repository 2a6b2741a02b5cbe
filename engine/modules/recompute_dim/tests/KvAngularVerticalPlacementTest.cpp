// Where the vertical placement puts horizontal angle text: clear of the dimension arc by the
// reach of the text's box along the offset, above, below or (JIS) on the outer side, wherever on
// the arc the text stands.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "KvAngularRecomputorEngine.h"

namespace kvangularverticalplacementtest {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// A text 10 wide and 2 high, a gap of 0.5, no frame, centred at the arc point of a dimension arc
// of radius 10 about the origin, at the angle phi.
struct Placement {
  double phi;
  KvGePoint3d arcPoint;
  KvAngularRecomputorEngine engine;

  Placement(double angle, int16_t tad) : phi(angle * kDegree) {
    arcPoint = KvGePoint3d(10.0 * std::cos(phi), 10.0 * std::sin(phi), 0.0);
    KvAngularRecomputorEngine& e = engine;
    e.verticalPosition = tad;
    e.justification = 0;
    e.textHorizontal = true;
    e.textRotated = false;
    e.textSplit = false;
    e.framed = false;
    e.gap = 0.5;
    e.arcCentre = KvGePoint3d(0.0, 0.0, 0.0);
    e.arcMiddle = arcPoint;
    e.verticalAxis = KvGeVector3d(0.0, 1.0, 0.0);
    e.horizontalAxis = KvGeVector3d(1.0, 0.0, 0.0);
    // Along the arc, so that its quarter turn points away from the centre.
    e.textDirection = KvGeVector3d(std::sin(phi), -std::cos(phi), 0.0);
    e.textMiddle = arcPoint;
    e.textExtents = KvGeExtents3d(KvGePoint3d(arcPoint.x - 5.0, arcPoint.y - 1.0, 0.0),
                                  KvGePoint3d(arcPoint.x + 5.0, arcPoint.y + 1.0, 0.0));
  }
};

// How far a box of width w and height h reaches from its middle along the unit direction d.
double reach(const KvGeVector3d& d, double w, double h) {
  return std::fabs(d.x) * w / 2.0 + std::fabs(d.y) * h / 2.0;
}

}  // namespace

TEST(KvAngularVerticalPlacement, HorizontalTextClearsTheArcByTheReachOfItsBox) {
  // The box with its gaps: 11 by 3.
  const double w = 11.0, h = 3.0;
  enum Way { kOutward, kInward, kUp };
  const struct {
    double angle;
    int16_t tad;
    Way way;  // which way the text moves
  } cases[] = {
      // Below: towards the centre, by the reach along the arc's normal.
      {60.0, 4, kInward},
      {150.0, 4, kInward},
      {-60.0, 4, kInward},
      // JIS: away from the centre above it; towards it below the centre and level on its right.
      {60.0, 3, kOutward},
      {120.0, 3, kOutward},
      {-60.0, 3, kInward},
      {0.0, 3, kInward},
      {180.0, 3, kOutward},
      // Above: straight up, by the reach along the arc's normal.
      {60.0, 1, kUp},
      {135.0, 1, kUp},
      {-45.0, 1, kUp},
      {90.0, 1, kUp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("DIMTAD " + std::to_string(c.tad) + " at " + std::to_string(c.angle));
    Placement p(c.angle, c.tad);
    p.engine.applyVerticalPlacement();
    const KvGeVector3d radial(std::cos(p.phi), std::sin(p.phi), 0.0);
    const double off = reach(radial, w, h);
    KvGeVector3d move = radial * off;
    if (c.way == kInward) move = -move;
    if (c.way == kUp) move = KvGeVector3d(0.0, off, 0.0);
    const KvGePoint3d expected = p.arcPoint + move;
    EXPECT_NEAR(p.engine.textMiddle.x, expected.x, 1e-9);
    EXPECT_NEAR(p.engine.textMiddle.y, expected.y, 1e-9);
    EXPECT_FALSE(p.engine.textOnLine);
  }
}

TEST(KvAngularVerticalPlacement, AFrameAddsTheGapOnceMore) {
  for (const int16_t tad : {1, 3, 4}) {
    SCOPED_TRACE(tad);
    Placement plain(30.0, tad), framed(30.0, tad);
    framed.engine.framed = true;
    plain.engine.applyVerticalPlacement();
    framed.engine.applyVerticalPlacement();
    EXPECT_NEAR(plain.engine.textMiddle.distanceTo(framed.engine.textMiddle), 0.5, 1e-9);
  }
}

}  // namespace kvangularverticalplacementtest
