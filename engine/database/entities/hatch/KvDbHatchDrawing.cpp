// The hatch's drawing: the fill (solid, gradient, background colour, or the fill shown for a
// pattern given up as too dense) and the pattern pieces, each a two-point polyline under its own
// marker, drawn in the hatch plane; the evaluation is redone only for a finer deviation. The
// explode draws into a variant of the explode engine that makes 2D solids of the fill's faces.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbSolid.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvError.h"
#include "KvCmEntityColor.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiContext.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvMutexPool.h"

void kvdbHatchPoolLock(const KvDbHatchImpl* impl, std::optional<KvMutexPoolLock>& lock);
KvSmartPtr<KvDbEntity> kvdbSolidFromFace(int32_t count, const KvGePoint3d* corners,
                                         const KvGeVector3d* normal);

namespace {

constexpr int32_t kExtentsKind = 7;
constexpr uint32_t kPatternLinesFlag = 0x2;
constexpr uint32_t kFillFlags = 0x1000010;
constexpr uint32_t kGradientFillFlags = 0x1000018;

// --- gradient ----------------------------------------------------------------------------------

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb rgbOf(const KvCmColor& c) {
  if (c.isRgb()) return {double(c.redValue()), double(c.greenValue()), double(c.blueValue())};
  if (c.isIndexed()) {
    const uint32_t packed = kvcmLookupRgb(c.indexValue());
    return {double((packed >> 16) & 0xFF), double((packed >> 8) & 0xFF), double(packed & 0xFF)};
  }
  return {};
}

uint8_t channel(double t, double a, double b) {
  const double v = (1.0 - t) * a + t * b;
  const double f = std::floor(v);
  return uint8_t(std::clamp(v - f >= 0.5 ? f + 1.0 : f, 0.0, 255.0));
}

struct GradientBox {
  double minX = 1e20, minY = 1e20, maxX = -1e20, maxY = -1e20;
  double width() const { return maxX - minX; }
  double height() const { return maxY - minY; }
  KvGePoint2d centre() const { return KvGePoint2d((minX + maxX) / 2.0, (minY + maxY) / 2.0); }
};

KvGeVector2d turned(const KvGeVector2d& v, double a) {
  return KvGeVector2d(v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a));
}

// The parameter of a point in the gradient's box by its kind (1 spherical, 2 hemispherical,
// 3 curved, 4 linear, 5 cylinder), clamped to [0, 1] and inverted on request.
double gradientParameterAt(const GradientBox& box, const KvGePoint2d& p, int32_t kind,
                           bool invert, double angle, double shift);

uint8_t byteOf(double v) { return channel(0.0, v, v); }

}  // namespace

// The colour between the two at t: each channel rounded half up, as a true colour.
uint32_t kvdbInterpolateGradientColor(double t, uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2,
                                      uint8_t g2, uint8_t b2) {
  return 0xC2000000u | uint32_t(channel(t, r1, r2)) << 16 | uint32_t(channel(t, g1, g2)) << 8 |
         uint32_t(channel(t, b1, b2));
}

namespace {

double gradientParameterAt(const GradientBox& box, const KvGePoint2d& p, int32_t kind,
                           bool invert, double angle, double shift) {
  constexpr double kPi = std::numbers::pi;
  const double w = box.width(), h = box.height();
  const KvGePoint2d c = box.centre();
  double t = 0.0;
  switch (kind) {
    case 1: {
      const double r = std::max(w, h) / 2.0;
      const KvGePoint2d centre = c - turned(KvGeVector2d(shift / 2.0, -shift / 2.0), angle) * r;
      const double d = p.distanceTo(centre);
      t = r <= 0.0 || d > r ? 0.0 : (std::sqrt(2.0 * r * r - d * d) - r) / r / (std::numbers::sqrt2 - 1.0);
      break;
    }
    case 2: {
      const double r = std::hypot(w, h);
      const KvGeVector2d move = std::fabs(shift) > 1e-10
                                    ? turned(KvGeVector2d(1.0, 0.0), angle - 3.0 * kPi / 4.0) * (r / 2.0)
                                    : turned(KvGeVector2d(0.0, -r / 2.0), angle);
      const double d = p.distanceTo(c + move);
      t = r <= 0.0 ? 0.0 : std::sin((r - d) / r * kPi / 2.0);
      break;
    }
    case 3: {
      const double k = h <= 0.0 ? 0.0 : 1.5 * (h >= w ? h : w * w / h);
      const KvGePoint2d f = c - turned(KvGeVector2d(0.0, 1.0), angle) * k -
                            turned(KvGeVector2d(shift / 2.0 * h, -shift / 2.0 * h), angle);
      const KvGePoint2d a(std::clamp(f.x, box.minX, box.maxX), std::clamp(f.y, box.minY, box.maxY));
      const KvGePoint2d b(f.x < c.x ? box.maxX : box.minX, f.y < c.y ? box.maxY : box.minY);
      const double r0 = a.distanceTo(f), span = b.distanceTo(f) - r0;
      t = span <= 0.0 ? 0.0 : std::cos(kPi / 2.0 * (p.distanceTo(f) - r0) / span);
      break;
    }
    case 5: {
      const KvGePoint2d q = c + turned(p - c, -angle);
      const double o = w / 2.0, m = shift / 2.0;
      const double side = c.x > q.x + o * m ? 1.0 - m : 1.0 + m;
      const double u = o * side == 0.0 ? 0.0 : 1.0 - std::fabs(q.x + o * m - box.minX - o) / (o * side);
      t = (std::sin(u * 3.0 * kPi / 4.0 - kPi / 4.0) + std::numbers::sqrt2 / 2.0) /
          (std::numbers::sqrt2 / 2.0 + 1.0);
      break;
    }
    default: {
      const KvGePoint2d q = c + turned(p - c, -angle);
      t = w <= 0.0 ? 0.0 : (w * shift / 4.0 + q.x - box.minX) / w;
      break;
    }
  }
  if (!std::isfinite(t)) t = 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return invert ? 1.0 - t : t;
}

}  // namespace

void KvDbHatchImpl::computeGradientColors(KvDbHatchFillData& fill) const {
  bool invert = false;
  int32_t kind = kvdbDecodeGradientName(gradientName_, invert);
  // A name this system does not know draws as the linear kind rather than failing the drawing.
  if (kind == 0) kind = 4;
  GradientBox box;
  for (const KvGePoint3d& v : fill.vertices) {
    box.minX = std::min(box.minX, v.x);
    box.minY = std::min(box.minY, v.y);
    box.maxX = std::max(box.maxX, v.x);
    box.maxY = std::max(box.maxY, v.y);
  }
  if (kind == 4 || kind == 5) {
    // The box of the box turned by the angle about its centre.
    const KvGePoint2d c = box.centre();
    GradientBox turnedBox;
    for (const KvGeVector2d& corner : {KvGeVector2d(-box.width() / 2, -box.height() / 2),
                                       KvGeVector2d(box.width() / 2, -box.height() / 2),
                                       KvGeVector2d(box.width() / 2, box.height() / 2),
                                       KvGeVector2d(-box.width() / 2, box.height() / 2)}) {
      const KvGePoint2d p = c + turned(corner, patternAngle_);
      turnedBox.minX = std::min(turnedBox.minX, p.x);
      turnedBox.minY = std::min(turnedBox.minY, p.y);
      turnedBox.maxX = std::max(turnedBox.maxX, p.x);
      turnedBox.maxY = std::max(turnedBox.maxY, p.y);
    }
    box = turnedBox;
  }
  Rgb first{0, 0, 255}, second{255, 255, 255};
  if (gradientColors_.length() >= 2) {
    first = rgbOf(gradientColors_[0]);
    second = rgbOf(gradientColors_[1]);
  } else if (gradientColors_.length() == 1) {
    // One colour runs to its own tint: towards black below 0.5, towards white above.
    first = rgbOf(gradientColors_[0]);
    const double tint = std::clamp(gradientTint_, 0.0, 1.0);
    const auto shade = [tint](double v) {
      return tint < 0.5 ? v * tint * 2.0 : v + (255.0 - v) * (tint - 0.5) * 2.0;
    };
    second = {shade(first.r), shade(first.g), shade(first.b)};
  }
  if (kind != 4) {
    // The colour varies along curves: faces are split until their sides are short against the
    // box, so that colours interpolated between vertices follow the gradient.
    const double target = std::hypot(box.width(), box.height()) / 32.0;
    KvArray<KvGePoint3d> vertices = fill.vertices;
    std::vector<std::array<int32_t, 3>> faces;
    for (int32_t i = 0; i + 3 < fill.faces.length(); i += 4)
      if (fill.faces[i] == 3) faces.push_back({fill.faces[i + 1], fill.faces[i + 2], fill.faces[i + 3]});
    // Each pass at most quadruples the faces; the passes and the face count are bounded.
    for (int32_t pass = 0; pass < 6 && target > 0.0 && faces.size() < 200000; ++pass) {
      std::vector<std::array<int32_t, 3>> next;
      bool split = false;
      for (const auto& f : faces) {
        const KvGePoint3d &a = vertices[f[0]], &b = vertices[f[1]], &c = vertices[f[2]];
        const double longest = std::max({a.distanceTo(b), b.distanceTo(c), c.distanceTo(a)});
        if (longest <= target) {
          next.push_back(f);
          continue;
        }
        split = true;
        const int32_t ab = vertices.length(), bc = ab + 1, ca = ab + 2;
        vertices.pushBack(KvGePoint3d((a.x + b.x) / 2, (a.y + b.y) / 2, 0.0));
        vertices.pushBack(KvGePoint3d((b.x + c.x) / 2, (b.y + c.y) / 2, 0.0));
        vertices.pushBack(KvGePoint3d((c.x + a.x) / 2, (c.y + a.y) / 2, 0.0));
        next.push_back({f[0], ab, ca});
        next.push_back({ab, f[1], bc});
        next.push_back({ca, bc, f[2]});
        next.push_back({ab, bc, ca});
      }
      faces.swap(next);
      if (!split) break;
    }
    fill.vertices = vertices;
    fill.faces.clear();
    for (const auto& f : faces) {
      fill.faces.pushBack(3);
      for (int32_t k : f) fill.faces.pushBack(k);
    }
    // Inner edges of the refinement are never drawn as edges.
    fill.edgeVisibility.clear();
    for (size_t k = 0; k < faces.size() * 3; ++k) fill.edgeVisibility.pushBack(0);
  }
  fill.vertexColors.clear();
  for (const KvGePoint3d& v : fill.vertices) {
    const double t = gradientParameterAt(box, KvGePoint2d(v.x, v.y), kind, invert,
                                             patternAngle_, gradientShift_);
    fill.vertexColors.pushBack(kvdbInterpolateGradientColor(
        t, byteOf(first.r), byteOf(first.g), byteOf(first.b), byteOf(second.r), byteOf(second.g),
        byteOf(second.b)));
  }
}

// --- drawing -----------------------------------------------------------------------------------

bool KvDbHatchImpl::isEvaluationEmpty(const KvDbHatchScaleContextData* context) const {
  if (context && !context->isDefaultRepresentation()) return false;
  const KvDbHatchEvaluationCache& c = evaluationCache_;
  if (!isSolidFill_ && !c.shellRequested) return c.hatchLineStarts.isEmpty();
  return !c.fillShell || c.fillShell->vertices.isEmpty();
}

void KvDbHatchImpl::dropEvaluation(KvDbHatchScaleContextData* context) {
  if (!context || context->isDefaultRepresentation()) {
    evaluationCache_.hatchLineStarts.clear();
    evaluationCache_.hatchLineEnds.clear();
    evaluationCache_.fillShell.reset();
    evaluationCache_.cacheValid = false;
  }
  if (context) {
    context->putStrokes({}, {});
    context->invalidateStrokes(true);
  }
}

namespace {

// The 2D extents of every loop in the plane; empty (1e20/-1e20) without loops.
GradientBox boundaryExtents(const KvDbHatchImpl& impl) {
  GradientBox box;
  for (const KvDbHatchLoop& loop : impl.loops_) {
    std::vector<KvGePoint2d> points;
    if (loop.isPolyline()) {
      points = kvdbHatchChainPoints(loop, 0.0);
    } else {
      for (const KvDbHatchEdge& e : loop.edges) {
        try {
          const std::vector<KvGePoint2d> more = kvdbHatchEdgePoints(e, 0.0);
          points.insert(points.end(), more.begin(), more.end());
        } catch (const KvError&) {
        }
      }
    }
    for (const KvGePoint2d& p : points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      box.minX = std::min(box.minX, p.x);
      box.minY = std::min(box.minY, p.y);
      box.maxX = std::max(box.maxX, p.x);
      box.maxY = std::max(box.maxY, p.y);
    }
  }
  return box;
}

void declareBoundaryExtents(const KvDbHatchImpl& impl, KvGiCommonDraw& draw) {
  KvGiWorldDraw* world = dynamic_cast<KvGiWorldDraw*>(&draw);
  if (!world) return;
  const GradientBox box = boundaryExtents(impl);
  if (box.minX > box.maxX || box.minY > box.maxY) return;
  const KvGeMatrix3d m = impl.planeToWorld();
  KvGeExtents3d extents;
  for (double x : {box.minX, box.maxX})
    for (double y : {box.minY, box.maxY}) extents.include(m * KvGePoint3d(x, y, 0.0));
  const KvGePoint3d corners[2] = {extents.minPoint, extents.maxPoint};
  world->worldGeometry().declareExtents(corners);
}

// Holds a gradient's fill aside while it is exploded as a plain solid fill, and puts back the
// fill, the kind and the evaluation state on every way out.
class ExplodeFillGuard {
 public:
  ExplodeFillGuard(KvDbHatchImpl& impl, bool active) : impl_(impl), active_(active) {
    if (!active_) return;
    KvDbHatchEvaluationCache& c = impl_.evaluationCache_;
    shell_ = c.fillShell;
    deviation_ = c.cacheDeviation;
    valid_ = c.cacheValid;
    c.fillShell.reset();
    c.cacheValid = false;
    impl_.hatchObjectType_ = KvDbHatch::kPatternHatch;
  }
  ~ExplodeFillGuard() {
    if (!active_) return;
    KvDbHatchEvaluationCache& c = impl_.evaluationCache_;
    c.fillShell = shell_;
    c.cacheDeviation = deviation_;
    c.cacheValid = valid_ && shell_ != nullptr;
    impl_.hatchObjectType_ = KvDbHatch::kGradientHatch;
  }
  ExplodeFillGuard(const ExplodeFillGuard&) = delete;
  ExplodeFillGuard& operator=(const ExplodeFillGuard&) = delete;

 private:
  KvDbHatchImpl& impl_;
  bool active_;
  std::shared_ptr<const KvDbHatchFillData> shell_;
  double deviation_ = 0.0;
  bool valid_ = false;
};

}  // namespace

void KvDbHatchImpl::drawHatch(const KvDbHatch* hatch, KvGiCommonDraw& draw, KvGiGeometry& geometry,
                              bool perViewport) {
  KvGiSubEntityTraits& traits = draw.traits();
  const KvCmEntityColor entityColor = hatch->fetchEntityColor();
  traits.assignTrueColor(entityColor);
  const KvGiContext* gc = draw.drawContext();
  KvDbDatabase* db = gc && gc->database() ? gc->database() : database_;
  if (db) {
    const KvDbObjectId continuous = db->continuousLinetypeId();
    if (!continuous.isNull()) traits.assignLineType(continuous.stub());
  }
  const KvGeMatrix3d toWorld = planeToWorld();
  std::optional<KvGiTransformScope> transform;
  if (!toWorld.isEqualTo(KvGeMatrix3d())) transform.emplace(geometry, toWorld);
  const KvGiDrawFlagsRestorer flagsAtEnd(&traits);
  const ExplodeFillGuard guard(*this, isSolidFill_ && hatchObjectType_ == KvDbHatch::kGradientHatch &&
                                          draw.regenKind() == KvGiDrawObjectForExplode::kExplodeKind);

  // A viewport draws the representation of its own annotation scale, or nothing when the hatch
  // is not shown at that scale.
  KvSmartPtr<KvDbObjectContextData> held;
  KvDbHatchScaleContextData* context = nullptr;
  const KvGiViewportDraw* viewportDraw =
      perViewport ? dynamic_cast<const KvGiViewportDraw*>(&draw) : nullptr;
  if (viewportDraw) {
    if (!kvdbViewportAnnotationContext(hatch, viewportDraw, held)) return;
    context = KvDbHatchScaleContextData::query(held.get()).get();
  } else {
    context = contextForEvaluation(held);
  }

  // The deviation of this view in plane units; a finer view than the cache's evaluates again.
  double d = 0.0;
  {
    const uint32_t flags = traits.getDrawFlags();
    traits.assignDrawFlags(flags | kPatternLinesFlag);
    d = draw.deviationFor(1, KvGePoint3d::kOrigin + normal_ * elevation_);
    traits.assignDrawFlags(flags);
    const double scale = geometry.modelToWorldMatrix().largestAxisScale();
    if (scale > 1e-10 && std::isfinite(scale)) d /= scale;
    if (!std::isfinite(d)) d = 0.0;
  }
  KvDbHatchEvaluationCache& cache = evaluationCache_;
  if (std::fabs(d) > 1e-10) {
    const bool keep = cache.cacheDeviation <= d && std::fabs(cache.cacheDeviation) > 1e-10 &&
                      !isEvaluationEmpty(context);
    if (!keep) {
      cache.cacheDeviation = d;
      dropEvaluation(context);
    }
  }
  if (context || !cache.cacheValid) {
    cache.shellRequested = false;
    try {
      evaluateHatch(hatch, kvdbHatchLimits(db).elementLimit, context, 0.0, false);
    } catch (const KvError&) {
      // A fill that cannot be coloured draws as what the evaluation left.
    }
  }
  const KvCmColor background = hatch->fetchBackgroundColor();
  const bool hasBackground = background.methodCode() != KvCmEntityColor::kNone;

  if (isSolidFill_ || hasBackground || cache.shellRequested) {
    const std::shared_ptr<const KvDbHatchFillData> shell = cache.fillShell;
    if (!shell || shell->faces.isEmpty()) {
      declareBoundaryExtents(*this, draw);
      return;
    }
    const int32_t fillType = traits.getFillType();
    const uint32_t flags = traits.getDrawFlags();
    const bool gradient = hatchObjectType_ == KvDbHatch::kGradientHatch;
    traits.assignFillType(1);
    traits.assignDrawFlags(flags | (gradient ? kGradientFillFlags : kFillFlags));
    std::vector<KvCmEntityColor> colors;
    KvGiVertexData vertexData;
    if (gradient) {
      KvCmEntityColor first(0xC2000000u);
      if (!gradientColors_.isEmpty()) first = KvCmEntityColor(gradientColors_[0].packedColor());
      traits.assignTrueColor(first);
      for (uint32_t c : shell->vertexColors) colors.push_back(KvCmEntityColor(c));
      if (int32_t(colors.size()) == shell->vertices.length()) vertexData.trueColors = colors.data();
    } else if (!isSolidFill_ && hasBackground) {
      traits.assignTrueColor(KvCmEntityColor(background.packedColor()));
    }
    KvGiEdgeData edges;
    if (!shell->edgeVisibility.isEmpty()) edges.setVisibility(shell->edgeVisibility.data());
    geometry.emitShell(shell->vertices.length(), shell->vertices.data(), shell->faces.length(),
                       shell->faces.data(), &edges, nullptr, vertexData.trueColors ? &vertexData : nullptr);
    traits.assignFillType(fillType);
    traits.assignDrawFlags(flags);
    traits.assignTrueColor(entityColor);
  }

  if (isSolidFill_ || cache.shellRequested) return;
  KvArray<KvGePoint2d> starts = cache.hatchLineStarts, ends = cache.hatchLineEnds;
  if (context && !context->isDefaultRepresentation()) {
    starts = context->hatchDataImpl()->strokeStarts;
    ends = context->hatchDataImpl()->strokeEnds;
  }
  traits.assignTrueColor(entityColor);
  traits.assignDrawFlags(traits.getDrawFlags() | kPatternLinesFlag);
  const int32_t count = std::min(starts.length(), ends.length());
  if (count == 0) {
    for (const KvDbHatchLoop& loop : loops_)
      if (!(loop.typeFlags & KvDbHatchLoop::kTextbox)) {
        declareBoundaryExtents(*this, draw);
        break;
      }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    traits.assignSelectionMarker(intptr_t(i) + 1);
    const KvGePoint3d piece[2] = {KvGePoint3d(starts[i].x, starts[i].y, 0.0),
                                  KvGePoint3d(ends[i].x, ends[i].y, 0.0)};
    geometry.emitPolyline(2, piece, nullptr, -1);
  }
}

bool KvDbHatch::onDrawWorld(KvGiWorldDraw* worldDraw) const {
  requireOpenForRead();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  if (worldDraw->regenKind() == kExtentsKind) {
    KvGiWorldGeometry& geometry = worldDraw->worldGeometry();
    const KvGeMatrix3d toWorld = impl->planeToWorld();
    std::optional<KvGiTransformScope> transform;
    if (!toWorld.isEqualTo(KvGeMatrix3d())) transform.emplace(geometry, toWorld);
    for (const KvDbHatchLoop& loop : impl->loops_) {
      std::vector<KvGePoint2d> points;
      if (loop.isPolyline()) {
        points = kvdbHatchChainPoints(loop, 0.0);
      } else {
        for (const KvDbHatchEdge& e : loop.edges) {
          try {
            const std::vector<KvGePoint2d> more = kvdbHatchEdgePoints(e, 0.0);
            points.insert(points.end(), more.begin(), more.end());
          } catch (const KvError&) {
          }
        }
      }
      std::vector<KvGePoint3d> polygon;
      for (const KvGePoint2d& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) polygon.push_back(KvGePoint3d(p.x, p.y, 0.0));
      if (!polygon.empty()) geometry.emitPolygon(int32_t(polygon.size()), polygon.data());
    }
    return true;
  }
  const KvGiContext* context = worldDraw->drawContext();
  const KvDbDatabase* db = context ? context->database() : nullptr;
  if (db && !db->fetchFILLMODE()) return true;
  // Annotative hatches draw per viewport with the representation of its scale.
  if (worldDraw->regenKind() < KvGiDrawObjectForExplode::kExplodeKind &&
      kvdbIsAnnotativeByContextData(this))
    return false;
  std::optional<KvMutexPoolLock> lock;
  kvdbHatchPoolLock(impl, lock);
  impl->drawHatch(this, *worldDraw, worldDraw->worldGeometry(), false);
  return true;
}

void KvDbHatch::onDrawViewport(KvGiViewportDraw* viewportDraw) const {
  requireOpenForRead();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  if (!kvdbIsAnnotativeByContextData(this)) return;
  const KvGiContext* context = viewportDraw->drawContext();
  const KvDbDatabase* db = context ? context->database() : nullptr;
  if (db && !db->fetchFILLMODE()) return;
  std::optional<KvMutexPoolLock> lock;
  kvdbHatchPoolLock(impl, lock);
  impl->drawHatch(this, *viewportDraw, viewportDraw->viewportGeometry(), true);
}

// --- explode -----------------------------------------------------------------------------------

namespace {

// The explode engine with the faces of a shell as 2D solids instead of a mesh.
class KvGiDrawObjectForExplodeHatch : public KvGiDrawObjectForExplode {
 protected:
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData*, const KvGiFaceData*,
                 const KvGiVertexData*) override {
    for (int32_t at = 0; at < faceListSize;) {
      const int32_t n = std::abs(faceList[at]);
      if (n == 0 || at + n >= faceListSize + 1) break;
      std::vector<KvGePoint3d> corners;
      bool valid = true;
      for (int32_t k = 1; k <= n && at + k < faceListSize; ++k) {
        const int32_t index = faceList[at + k];
        if (index < 0 || index >= vertexCount) valid = false;
        else corners.push_back(vertices[index]);
      }
      at += n + 1;
      if (!valid) continue;
      // Faces of more corners go as a fan of triangles.
      for (size_t k = 1; k + 1 < corners.size(); k += corners.size() == 4 ? 3 : 1) {
        const KvSmartPtr<KvDbEntity> solid =
            corners.size() == 4 ? kvdbSolidFromFace(4, corners.data(), nullptr)
                                : kvdbSolidFromFace(3, std::vector<KvGePoint3d>{corners[0], corners[k], corners[k + 1]}.data(), nullptr);
        if (solid) addEntity(solid, false);
      }
    }
  }
};

}  // namespace

KvSmartPtr<KvDbEntity> kvdbSolidFromFace(int32_t count, const KvGePoint3d* corners,
                                         const KvGeVector3d* normal) {
  if (count != 3 && count != 4) return {};
  KvGeVector3d n;
  if (normal) {
    n = *normal;
  } else {
    n = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
    if (count == 4 && n.length() <= 1e-10) n = (corners[2] - corners[1]).cross(corners[3] - corners[1]);
  }
  if (n.length() <= 1e-10) return {};
  n = n.unitCopy();
  if (n.equalsComponentwiseByDefault(KvGeVector3d(0.0, 0.0, 1.0))) n = KvGeVector3d(0.0, 0.0, 1.0);
  const KvSmartPtr<KvDbSolid> solid = KvDbSolid::createInstance();
  solid->putNormal(n);
  const auto at = [&](int32_t i) { return corners[i]; };
  solid->putPointAt(0, at(0));
  solid->putPointAt(1, at(1));
  solid->putPointAt(3, at(2));
  solid->putPointAt(2, count == 4 ? at(3) : at(2));
  return solid;
}

KvResult KvDbHatch::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplodeHatch engine;
  return engine.collectEntities(this, pieces);
}
