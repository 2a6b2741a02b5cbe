// The glyph of a light in a viewport: a symbol of constant size on screen telling the light's
// type, with its target line, cones, distance markers and extended shape while it is
// highlighted.
#include "KvDbLightGlyph.h"

#include <cmath>
#include <utility>

#include "KvCmEntityColor.h"
#include "KvGeMatrix3d.h"
#include "KvGeScale3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContextualColors.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"

namespace {

constexpr double kZero = 1e-10;
constexpr double kPi = 3.14159265358979323846;

// The nine light colours sit in entries 3 to 11 of the contextual colours.
enum GlyphColour : int32_t {
  kBase = 0,
  kTargetLine = 0,
  kHotspot = 1,
  kFalloff = 2,
  kStartLimit = 3,
  kEndLimit = 4,
  kShape = 5,
  kIlluminance = 6,
  kWebLoaded = 7,
  kWebMissing = 8,
};
constexpr uint8_t kFixed[9][3] = {{250, 125, 0},   {255, 255, 157}, {255, 87, 0},
                                  {179, 226, 242}, {52, 112, 171},  {255, 229, 0},
                                  {53, 112, 117},  {255, 229, 0},   {255, 52, 0}};

bool isZero(double v) { return std::fabs(v) <= kZero; }

class GlyphPainter {
 public:
  GlyphPainter(KvGiViewportDraw& draw, const KvGiContextualColors* colours)
      : g_(draw.viewportGeometry()), traits_(draw.traits()), colours_(colours) {}

  KvCmEntityColor colourOf(int32_t which) const {
    if (colours_) return colours_->colorAt(3 + which);
    KvCmEntityColor c;
    c.assignRgb(kFixed[which][0], kFixed[which][1], kFixed[which][2]);
    return c;
  }
  // Draws in the colour and sets the previous one back.
  template <class F>
  void inColour(int32_t which, F draw) {
    const KvCmEntityColor previous = traits_.getTrueColor();
    traits_.assignTrueColor(colourOf(which));
    draw();
    traits_.assignTrueColor(previous);
  }
  void line(const KvGePoint3d& a, const KvGePoint3d& b, const KvGeVector3d* normal = nullptr) {
    const KvGePoint3d points[2] = {a, b};
    g_.emitPolyline(2, points, normal, -1);
  }
  void circle(const KvGePoint3d& c, double r, const KvGeVector3d& n) { g_.emitCircle(c, r, n); }
  KvGiViewportGeometry& geometry() { return g_; }
  KvGiSubEntityTraits& traits() { return traits_; }

 private:
  KvGiViewportGeometry& g_;
  KvGiSubEntityTraits& traits_;
  const KvGiContextualColors* colours_;
};

KvGePoint3d turned(const KvGeMatrix3d& v, double x, double y, double z) {
  KvGePoint3d p(x, y, z);
  p.applyMatrix(v);
  return p;
}

// The frame with its origin at the light and its z axis along the direction.
KvGeMatrix3d localFrame(const KvGePoint3d& origin, const KvGeVector3d& direction) {
  KvGeMatrix3d frame = direction.length() > kZero ? KvGeMatrix3d::ocsToWcsMatrix(direction)
                                                  : KvGeMatrix3d();
  frame.entry[0][3] = origin.x;
  frame.entry[1][3] = origin.y;
  frame.entry[2][3] = origin.z;
  return frame;
}

// The rotation about the local z axis that turns the local y axis towards the viewer.
KvGeMatrix3d facingRotation(const KvGeMatrix3d& frame, const KvGeVector3d& viewDirection) {
  KvGeVector3d local = KvGeMatrix3d::transformVector(frame.inverted(), viewDirection);
  local.z = 0;
  if (local.length() <= kZero) return KvGeMatrix3d();
  const double angle = std::atan2(-local.x, local.y);
  return KvGeMatrix3d::rotationMatrix(angle, KvGeVector3d::kZAxis);
}

}  // namespace

void kvdbDrawDistanceCircles(KvGiViewportGeometry& geometry, const KvGePoint3d& centre,
                             double distance) {
  geometry.emitCircle(centre, distance, KvGeVector3d::kZAxis);
  KvGeVector3d tilted = KvGeVector3d::kZAxis;
  tilted.turnBy(2.0943951023931953, KvGeVector3d::kXAxis);
  geometry.emitCircle(centre, distance, tilted);
}

void kvdbDrawConeCap(KvGiViewportGeometry& geometry, const KvGeMatrix3d& facing, double angle,
                     double h) {
  const double r = std::tan(angle / 2) * h;
  // The rim's ends pulled onto the sphere of radius h; the cap rises by the gap to their middle.
  const double rim = std::sqrt(r * r + h * h);
  const double projectedZ = rim > kZero ? h * h / rim : h;
  const double s = std::fabs(h - projectedZ);
  const KvGePoint3d top(0, 0, h + s);
  geometry.emitCircle(KvGePoint3d(0, 0, h), r, KvGeVector3d::kZAxis);
  geometry.emitArcThroughPoints(turned(facing, r, 0, h), top, turned(facing, -r, 0, h), 0);
  geometry.emitArcThroughPoints(turned(facing, 0, r, h), top, turned(facing, 0, -r, h), 0);
}

void kvdbDrawLightGlyph(const KvDbLightValues& v, const KvDbLightGlyphState& state,
                        KvGiViewportDraw& draw) {
  KvGiViewport& viewport = draw.viewportInfo();
  const KvGeMatrix3d modelToWorld =
      viewport.eyeToWorldTransform() * viewport.modelToEyeTransform();
  KvGePoint3d at = v.position;
  at.applyMatrix(modelToWorld);
  KvGePoint2d pixels;
  viewport.pixelsPerUnit(at, pixels, true);
  if (isZero(pixels.x) || isZero(pixels.y)) return;
  const double p = 1.0 / ((pixels.x + pixels.y) / 2.0);

  GlyphPainter paint(draw, viewport.contextualColors());
  KvGiViewportGeometry& g = paint.geometry();
  // The glyph keeps its size whatever scale the insertion gives it.
  const KvGeScale3d scale(modelToWorld.axisX().length(), modelToWorld.axisY().length(),
                          modelToWorld.axisZ().length());
  const bool unscale = !(isZero(scale.sx - 1) && isZero(scale.sy - 1) && isZero(scale.sz - 1)) &&
                       !isZero(scale.sx) && !isZero(scale.sy) && !isZero(scale.sz);
  if (unscale) g.pushTransformMatrix(KvGeMatrix3d::scaleMatrix(scale.inverse(), v.position));
  paint.traits().assignLineType(nullptr);
  paint.traits().assignFillType(2);

  if (v.shadow.shadowType == 2) kvdbDrawLightShape(v, paint.colourOf(kShape), g, paint.traits());
  if (viewport.contextualColors())
    paint.traits().assignTrueColor(paint.colourOf(kBase));
  else if (!v.on) {
    KvCmEntityColor off;
    off.assignRgb(190, 255, 127);
    paint.traits().assignTrueColor(off);
  }
  const bool generic = state.lightingUnits == 0;
  const double spot = double((state.glyphSize * 260) / 100 + 40) * p;
  const double small = double((state.glyphSize * 130) / 100 + 20) * p;

  if (v.lightType == KvDbLightValues::kSpotLight) {
    const KvGeVector3d d = v.target - v.position;
    const double length = d.length();
    const KvGeMatrix3d frame = localFrame(v.position, d);
    g.pushTransformMatrix(frame);
    const KvGeMatrix3d facing = facingRotation(frame, state.viewDirection);
    const double r = 0.12 * spot;
    for (const double z : {0.0, 0.125 * spot, 0.25 * spot, 0.75 * spot})
      g.emitCircle(KvGePoint3d(0, 0, z), r, KvGeVector3d::kZAxis);
    g.emitCircle(KvGePoint3d(0, 0, spot), 2 * r, KvGeVector3d::kZAxis);
    paint.line(turned(facing, r, 0, 0), turned(facing, r, 0, 0.75 * spot));
    paint.line(turned(facing, -r, 0, 0), turned(facing, -r, 0, 0.75 * spot));
    paint.line(turned(facing, r, 0, 0.75 * spot), turned(facing, 2 * r, 0, spot));
    paint.line(turned(facing, -r, 0, 0.75 * spot), turned(facing, -2 * r, 0, spot));
    if (state.highlighted && length > kZero) {
      const auto cone = [&](double angle) {
        const double radius = std::tan(angle / 2) * length;
        g.emitCircle(KvGePoint3d(0, 0, length), radius, KvGeVector3d::kZAxis);
        paint.line(KvGePoint3d(0, 0, 0), turned(facing, radius, 0, length));
        paint.line(KvGePoint3d(0, 0, 0), turned(facing, -radius, 0, length));
      };
      if (!isZero(v.falloffAngle)) {
        if (generic && v.useAttenuationLimits) {
          if (!isZero(v.attenuationStartLimit))
            paint.inColour(kStartLimit, [&] {
              kvdbDrawConeCap(g, facing, v.falloffAngle, v.attenuationStartLimit);
            });
          if (!isZero(v.attenuationEndLimit))
            paint.inColour(kEndLimit, [&] {
              kvdbDrawConeCap(g, facing, v.falloffAngle, v.attenuationEndLimit);
            });
        } else if (!generic && v.intensityMethod == 2 && !isZero(v.illuminanceDistance)) {
          paint.inColour(kIlluminance, [&] {
            kvdbDrawConeCap(g, facing, v.falloffAngle, v.illuminanceDistance);
          });
        }
        paint.inColour(kFalloff, [&] { cone(v.falloffAngle); });
      }
      paint.inColour(kHotspot, [&] {
        if (!isZero(v.hotspotAngle)) cone(v.hotspotAngle);
        paint.line(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, length));
      });
    }
    g.popTransform();
  } else if (v.lightType == KvDbLightValues::kPointLight ||
             v.lightType == KvDbLightValues::kWebLight) {
    const bool web = v.lightType == KvDbLightValues::kWebLight;
    const bool loaded = web && state.webData;
    if (web) paint.traits().assignTrueColor(paint.colourOf(loaded ? kWebLoaded : kWebMissing));
    KvGeVector3d d = KvGeVector3d::kZAxis;
    if (loaded && (v.target - v.position).length() > kZero) d = v.target - v.position;
    if (state.highlighted) {
      if (v.hasTarget && !v.target.isEqualTo(v.position))
        paint.inColour(kTargetLine, [&] { paint.line(v.position, v.target); });
      if (!generic && v.intensityMethod == 2 && !isZero(v.illuminanceDistance))
        paint.inColour(kIlluminance,
                       [&] { kvdbDrawDistanceCircles(g, v.position, v.illuminanceDistance); });
      if (generic && v.useAttenuationLimits) {
        if (!isZero(v.attenuationStartLimit))
          paint.inColour(kStartLimit,
                         [&] { kvdbDrawDistanceCircles(g, v.position, v.attenuationStartLimit); });
        if (!isZero(v.attenuationEndLimit))
          paint.inColour(kEndLimit,
                         [&] { kvdbDrawDistanceCircles(g, v.position, v.attenuationEndLimit); });
      }
    }
    const KvGeMatrix3d frame = localFrame(v.position, d);
    g.pushTransformMatrix(frame);
    if (!web) {
      const KvGeVector3d normal = KvGeVector3d::kZAxis;
      paint.line(KvGePoint3d(-small, 0, 0), KvGePoint3d(small, 0, 0), &normal);
      paint.line(KvGePoint3d(0, -small, 0), KvGePoint3d(0, small, 0), &normal);
      paint.line(KvGePoint3d(0, 0, -small), KvGePoint3d(0, 0, small), &normal);
      KvGeVector3d facingNormal =
          KvGeMatrix3d::transformVector(frame.inverted(), state.viewDirection);
      if (facingNormal.length() <= kZero) facingNormal = KvGeVector3d::kZAxis;
      g.emitCircle(KvGePoint3d(0, 0, 0), 2 * small / 3, facingNormal);
    } else if (loaded) {
      const double degree = kPi / 180.0;
      const KvGeMatrix3d turn =
          KvGeMatrix3d::rotationMatrix(v.webRotation[0] * degree, KvGeVector3d::kXAxis) *
          KvGeMatrix3d::rotationMatrix(v.webRotation[1] * degree, KvGeVector3d::kYAxis) *
          KvGeMatrix3d::rotationMatrix(v.webRotation[2] * degree, KvGeVector3d::kZAxis);
      const bool pushed = !turn.isEqualTo(KvGeMatrix3d());
      if (pushed) g.pushTransformMatrix(turn);
      kvdbDrawLightWebWire(*state.webData, small, g);
      if (pushed) g.popTransform();
    } else {
      const double r = small * 0.9333333333333333;
      const KvGeVector3d x = KvGeVector3d::kXAxis, y = KvGeVector3d::kYAxis;
      for (const KvGeVector3d& n : {x, y, KvGeVector3d(KvGeVector3d::kZAxis), (x + y).unitCopy(),
                                    (x - y).unitCopy()})
        g.emitCircle(KvGePoint3d(0, 0, 0), r, n);
      const double ring = std::sin(kPi / 3) * r;
      g.emitCircle(KvGePoint3d(0, 0, 0.5 * r), ring, KvGeVector3d::kZAxis);
      g.emitCircle(KvGePoint3d(0, 0, -0.5 * r), ring, KvGeVector3d::kZAxis);
    }
    g.popTransform();
  }
  if (unscale) g.popTransform();
}

void kvdbDrawLightShape(const KvDbLightValues& v, const KvCmEntityColor& colour,
                        KvGiViewportGeometry& g, KvGiSubEntityTraits& traits) {
  const int32_t shape = v.shadow.extendedLightShape;
  if (shape < 0 || shape > 4) return;
  double a = 0, b = 0;
  switch (shape) {
    case 0: a = v.shadow.extendedLightLength / 2; break;
    case 1:
      a = v.shadow.extendedLightLength / 2;
      b = v.shadow.extendedLightWidth / 2;
      break;
    case 3:
      a = v.shadow.extendedLightRadius;
      b = v.shadow.extendedLightLength / 2;
      break;
    default: a = v.shadow.extendedLightRadius; break;
  }
  if (isZero(a) && isZero(b)) return;
  const KvCmEntityColor previous = traits.getTrueColor();
  traits.assignTrueColor(colour);
  KvGeVector3d d = v.target - v.position;
  d = d.length() > kZero ? d.unitCopy() : KvGeVector3d::kZAxis;
  KvGeVector3d u = d.anyPerpendicular().unitCopy();
  KvGeVector3d w = u.cross(d);
  if ((d + KvGeVector3d::kZAxis).length() <= kZero) std::swap(u, w);
  const KvGePoint3d& pos = v.position;
  const auto line = [&](const KvGePoint3d& from, const KvGePoint3d& to) {
    const KvGePoint3d points[2] = {from, to};
    g.emitPolyline(2, points, nullptr, -1);
  };
  switch (shape) {
    case 0: line(pos + w * a, pos - w * a); break;
    case 1:
      if (!isZero(a) && !isZero(b)) {
        const KvGePoint3d points[5] = {pos + u * a - w * b, pos + u * a + w * b,
                                       pos - u * a + w * b, pos - u * a - w * b,
                                       pos + u * a - w * b};
        g.emitPolyline(5, points, nullptr, -1);
      } else if (!isZero(a)) {
        line(pos + u * a, pos - u * a);
      } else {
        line(pos + w * b, pos - w * b);
      }
      break;
    case 2: g.emitCircle(pos, a, d); break;
    case 3:
      if (isZero(b)) {
        g.emitCircle(pos, a, d);
      } else if (isZero(a)) {
        line(pos - d * b, pos + d * b);
      } else {
        g.emitCircle(pos - d * b, a, d);
        g.emitCircle(pos + d * b, a, d);
        for (const KvGeVector3d& side : {u * a, u * -a, w * a, w * -a})
          line(pos - d * b + side, pos + d * b + side);
      }
      break;
    default:
      for (const KvGeVector3d& n : {d, u, w}) g.emitCircle(pos, a, n);
      break;
  }
  traits.assignTrueColor(previous);
}

void kvdbDrawLightWebWire(const KvDbLightWebData& web, double size, KvGiViewportGeometry& g) {
  const std::vector<double>& horizontal = web.horizontalAngles();
  const std::vector<double>& vertical = web.verticalAngles();
  const std::vector<std::vector<double>>& rows = web.candelaRows();
  const double peak = web.peakCandela();
  if (horizontal.empty() || vertical.empty() || peak <= 0 || rows.size() < horizontal.size())
    return;
  const double degree = kPi / 180.0;
  const auto sample = [&](size_t h, size_t vIndex) {
    const double candela = vIndex < rows[h].size() ? rows[h][vIndex] : 0.0;
    // The rows hold candela over the peak already.
    const double rho = size * candela;
    const double polar = vertical[vIndex] * degree, azimuth = horizontal[h] * degree;
    return KvGePoint3d(rho * std::sin(polar) * std::cos(azimuth),
                       rho * std::sin(polar) * std::sin(azimuth), rho * std::cos(polar));
  };
  const auto line = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    const KvGePoint3d points[2] = {a, b};
    g.emitPolyline(2, points, nullptr, -1);
  };
  KvGePoint3d lastP, lastQ;
  bool first = true;
  for (size_t i = 0; i + 1 < horizontal.size(); ++i)
    for (size_t j = 0; j < vertical.size(); ++j) {
      const KvGePoint3d p = sample(i, j), q = sample(i + 1, j);
      if (!first) {
        line(lastP, p);
        line(lastQ, q);
      }
      line(p, q);
      lastP = p;
      lastQ = q;
      first = false;
    }
  const size_t last = horizontal.size() - 1;
  for (size_t j = 0; j < vertical.size(); ++j) {
    const KvGePoint3d p = sample(last, j), q = sample(0, j);
    if (j > 0) {
      line(lastP, p);
      line(lastQ, q);
    }
    line(p, q);
    lastP = p;
    lastQ = q;
  }
}
