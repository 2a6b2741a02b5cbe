// The glyph a light draws in a viewport (its world drawing leaves the display to it).
#ifndef KV_DB_LIGHT_GLYPH_H
#define KV_DB_LIGHT_GLYPH_H

#include <cstdint>

#include "KvDbLight.h"
#include "KvDbLightWebData.h"
#include "KvGeVector3d.h"

class KvCmEntityColor;
class KvGeMatrix3d;
class KvGiSubEntityTraits;
class KvGiViewportDraw;
class KvGiViewportGeometry;

// What the glyph needs beyond the light's values.
struct KvDbLightGlyphState {
  bool highlighted = false;
  // LIGHTINGUNITS of the drawing: 0 generic, other values photometric (also without a drawing).
  int32_t lightingUnits = 1;
  // The glyph size setting of the context (code 0).
  int32_t glyphSize = 0;
  KvGeVector3d viewDirection = KvGeVector3d::kZAxis;
  // The loaded web data of a web light, or null.
  const KvDbLightWebData* webData = nullptr;
};

// The glyph, sized in pixels at the light's position: nothing when the viewport has no pixel
// density there.
void kvdbDrawLightGlyph(const KvDbLightValues& values, const KvDbLightGlyphState& state,
                        KvGiViewportDraw& draw);
// The extended light shape (shapes 0 to 4) in the colour given.
void kvdbDrawLightShape(const KvDbLightValues& values, const KvCmEntityColor& colour,
                        KvGiViewportGeometry& geometry, KvGiSubEntityTraits& traits);
// Two circles of the radius about the centre: one flat, one tilted by a third of a turn.
void kvdbDrawDistanceCircles(KvGiViewportGeometry& geometry, const KvGePoint3d& centre,
                             double distance);
// The cap of a cone of the angle at distance h along the local z axis, its arcs facing the
// viewer through the rotation.
void kvdbDrawConeCap(KvGiViewportGeometry& geometry, const KvGeMatrix3d& facing, double angle,
                     double h);
// The web's candela distribution as a wire mesh of the size. The only web drawing: the glyph
// always asks for the wire, so no smooth (B-spline meridian) drawing is built for other modes.
void kvdbDrawLightWebWire(const KvDbLightWebData& web, double size, KvGiViewportGeometry& geometry);

#endif  // KV_DB_LIGHT_GLYPH_H
