// What DIMSD1 and DIMSD2 leave of a radial or diametric dimension: a radial one loses its line
// and arrowhead with DIMSD2 but keeps a tick; a diametric one only with both.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvDbDimVarSet.h"
#include "KvDbDimensionKinds.h"
#include "KvDbLine.h"
#include "KvDbSolid.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvradialdimsuppressiontest {

namespace {

constexpr double kTol = 1e-9;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

class RadialDimSuppression : public KvRecomputeDimTest {
 protected:
  KvDbObjectId add(bool radial) {
    if (radial) {
      const auto d = KvDbRadialDimension::createInstance();
      d->putCenter(pt(0, 0));
      d->putChordPoint(pt(10, 0));
      return addToModelSpace(d.get());
    }
    const auto d = KvDbDiametricDimension::createInstance();
    d->putChordPoint(pt(10, 0));
    d->putFarChordPoint(pt(-10, 0));
    return addToModelSpace(d.get());
  }
};

}  // namespace

TEST_F(RadialDimSuppression, SuppressedHalvesOfRadiiAndDiameters) {
  const struct {
    const char* name;
    bool radial;
    int16_t sd1, sd2;
    double tsz;
    bool arrowheads, lineOnChord, tick;
  } cases[] = {
      {"radial", true, 0, 0, 0.0, true, true, false},
      {"radial, DIMSD1", true, 1, 0, 0.0, true, true, false},
      {"radial, DIMSD2", true, 0, 1, 0.0, false, false, false},
      {"radial, DIMSD2, ticks", true, 0, 1, 0.1, false, false, true},
      {"diametric, DIMSD2", false, 0, 1, 0.0, true, true, false},
      {"diametric, both", false, 1, 1, 0.0, false, false, false},
      {"diametric, both, ticks", false, 1, 1, 0.1, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = add(c.radial);
    override(id, [&](KvDbDimVarSet& v) {
      v.dimsd1 = c.sd1;
      v.dimsd2 = c.sd2;
      v.dimtsz = c.tsz;
      v.dimtofl = 0;
      v.dimcen = 0;
    });
    rebuild(id);
    const auto entities = blockEntities(id);
    size_t solids = 0;
    bool onChord = false, tick = false;
    for (const auto& e : entities) {
      if (KvSmartPtr<KvDbSolid>::queryFrom(e.get())) ++solids;
      const auto line = KvSmartPtr<KvDbLine>::queryFrom(e.get());
      if (!line) continue;
      const KvGePoint3d a = line->fetchStartPoint(), b = line->fetchEndPoint();
      if (std::fabs(a.y) < kTol && std::fabs(b.y) < kTol) onChord = true;
      // A tick crosses the chord point at 45 degrees, DIMTSZ to each side along the chord.
      if (std::fabs(std::fabs(a.x - 10) - c.tsz) < 1e-9 &&
          std::fabs(std::fabs(a.y) - c.tsz) < 1e-9 &&
          std::fabs(std::fabs(b.x - 10) - c.tsz) < 1e-9 &&
          std::fabs(std::fabs(b.y) - c.tsz) < 1e-9 && c.tsz > 0)
        tick = true;
    }
    EXPECT_EQ(solids > 0, c.arrowheads);
    EXPECT_EQ(onChord, c.lineOnChord);
    EXPECT_EQ(tick, c.tick);
  }
}

}  // namespace kvradialdimsuppressiontest
