// Routines whose callers live in neighbouring parts of the engine: the order of the keys of
// shared block definitions in the graphics cache, the deviation at which a B-rep renderer
// tessellates its body, and the plot generator's tests of its plot-style line settings.
#ifndef KV_GI_KEPT_ROUTINES_H
#define KV_GI_KEPT_ROUTINES_H

#include <cstdint>
#include <vector>

class KvGeExtents3d;
class KvGePoint3d;
class KvGiCommonDraw;
class KvGiWideLineDrawer;

// The key that ends a shared block definition of the graphics cache.
struct KvGsSharedRefKey {
  std::vector<uint32_t> values;
  uint32_t number = 0;

  // Values compared in order as unsigned numbers; a proper prefix is smaller; equal values are
  // ordered by the number.
  bool operator<(const KvGsSharedRefKey& other) const;
};

// What the surface deviation reads of a B-rep renderer and its body; the renderer answers it.
class KvGiBrepDeviationSource {
 public:
  virtual ~KvGiBrepDeviationSource() = default;
  // 0.0 while unset (the modeler sets it to the drawing's facet resolution before it draws).
  virtual double facetResolution() const = 0;
  // The surface deviation of the renderer's draw context.
  virtual double drawContextDeviation() const = 0;
  // Writes a point of the body when it has one; leaves the point alone otherwise.
  virtual void representativePoint(KvGePoint3d& point) const = 0;
  // Adds the body's extents, drawn with the isoline count, to the box.
  virtual void extents(KvGeExtents3d& box, uint32_t isolines) const = 0;
};

// The deviation at which the renderer tessellates its body, in model units. With the facet
// resolution unset, the draw context's deviation: positive, a distance; negative, that fraction
// of the body's diagonal; zero, 2.5 % of it (1.0 for a body with no extents). With it set, the
// draw's deviation of kind 4 at a point of the body divided by the resolution. A draw's world
// deviation is scaled into model units. False, the deviation unchanged, only when the facet
// resolution is set and there is no draw to ask.
bool kvgiBrepSurfaceDeviation(const KvGiBrepDeviationSource& renderer,
                              const KvGiCommonDraw* draw, double& deviation);

// The plot-style line settings the plot generator copies from the plot-style data, with the
// drawer of wide lines it may be given; its outline outputs choose their way by these tests.
struct KvGiPlotStyleLineSettings {
  // An index into the generator's plot-style dash patterns; 0 and 31 apply none.
  uint16_t linetype = 0;
  int16_t endStyle = 0;
  int16_t joinStyle = 0;
  // Not owned; null unless set.
  KvGiWideLineDrawer* wideLineDrawer = nullptr;

  // True when no plot-style dash pattern applies, so an outline is drawn whole.
  bool hasNoPlotStylePattern() const { return linetype == 0 || linetype == 31; }
  // True when the wide-line drawer can draw an outline in one call: it is set, no pattern
  // applies, and neither the end nor the join style is 3.
  bool wideLineDrawerApplies() const {
    return wideLineDrawer && hasNoPlotStylePattern() && endStyle != 3 && joinStyle != 3;
  }
};

#endif  // KV_GI_KEPT_ROUTINES_H
