#include "ModelerGeometrySilhouetteContext.h"

#include <cmath>
#include <vector>

#include "KvBrBrep.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGePolyline3d.h"
#include "KvGeSilhouetteBuilder.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiViewport.h"
#include "KvMdBodyProcessor.h"
#include "KvMdFaceRegion.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "MdSolidOps.h"

namespace ModelerGeometryUtilsVZ {

namespace {

// The traced curves are exact to this; the repair before tracing measures with it too.
constexpr KvGeTolerance kTraceTolerance{1e-6, 1e-6};

bool isFinite(const KvGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

KvGeCurve3d* copyOf(const KvGeCurve3d& curve) {
  return static_cast<KvGeCurve3d*>(curve.copy().release());
}

// Pushes a transform on the geometry for as long as it lives.
class PushedTransform {
 public:
  PushedTransform(KvGiGeometry& geometry, const KvGeMatrix3d& matrix, bool push)
      : geometry_(geometry), pushed_(push) {
    if (pushed_) geometry_.pushTransformMatrix(matrix);
  }
  ~PushedTransform() {
    if (pushed_) geometry_.popTransform();
  }
  PushedTransform(const PushedTransform&) = delete;
  PushedTransform& operator=(const PushedTransform&) = delete;

 private:
  KvGiGeometry& geometry_;
  bool pushed_;
};

// Sets the traits' lineweight for as long as it lives, when the host asks for one.
class LineweightOverride {
 public:
  LineweightOverride(KvGiSubEntityTraits& traits, const KvDbHostAppServices* host)
      : traits_(traits), previous_(traits.getLineWeight()) {
    const int16_t wanted = host ? host->silhouetteLineweight() : int16_t(-4);
    // -4 and below leave the lineweight as the entity drew it.
    set_ = wanted >= -3;
    if (set_) traits_.assignLineWeight(wanted);
  }
  ~LineweightOverride() {
    if (set_) traits_.assignLineWeight(previous_);
  }
  LineweightOverride(const LineweightOverride&) = delete;
  LineweightOverride& operator=(const LineweightOverride&) = delete;

 private:
  KvGiSubEntityTraits& traits_;
  int32_t previous_;
  bool set_ = false;
};

void drawPiece(KvGiGeometry& geometry, const KvGeCurve3d& curve, KvArray<KvGeNurbCurve3d>& nurbs) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  switch (curve.kind()) {
    case kCircArc3d: {
      const auto& arc = static_cast<const KvGeCircArc3d&>(curve);
      if (arc.isClosed()) {
        geometry.emitCircle(arc.center(), arc.radius(), arc.normal());
      } else {
        const double lower = interval.lowerBound, upper = interval.upperBound;
        geometry.emitArcThroughPoints(arc.evalPoint(lower), arc.evalPoint((lower + upper) / 2),
                                      arc.evalPoint(upper), 0);
      }
      break;
    }
    case kEllipArc3d:
      geometry.emitEllipticalArc(static_cast<const KvGeEllipArc3d&>(curve), nullptr, 0);
      break;
    case kLineSeg3d: {
      const KvGePoint3d ends[2] = {curve.evalPoint(interval.lowerBound),
                                   curve.evalPoint(interval.upperBound)};
      geometry.emitPolyline(2, ends, nullptr, -1);
      break;
    }
    case kPolyline3d: {
      const auto& polyline = static_cast<const KvGePolyline3d&>(curve);
      std::vector<KvGePoint3d> points;
      const int32_t count = polyline.numFitPoints();
      points.reserve(size_t(count > 0 ? count : 0));
      for (int32_t i = 0; i < count; ++i)
        points.push_back(polyline.vertexAtIndex(i));
      if (!points.empty()) geometry.emitPolyline(count, points.data(), nullptr, -1);
      break;
    }
    case kNurbCurve3d: {
      const auto& spline = static_cast<const KvGeNurbCurve3d&>(curve);
      geometry.emitNurbs(spline);
      nurbs.pushBack(KvGeNurbCurve3d(spline));
      break;
    }
    default:
      break;
  }
}

}  // namespace

SilhouetteContext::SilhouetteContext(const KvModelerGeometry& geometry,
                                     const KvDbHostAppServices* host)
    : geometry_(geometry), host_(host) {}

SilhouetteContext::~SilhouetteContext() = default;

KvResult SilhouetteContext::prepare(KvGiViewportDraw& viewportDraw) {
  KvBrBrep handle;
  geometry_.attachBrep(handle);
  draw = &viewportDraw;
  brep = handle;

  viewDirection = viewportDraw.viewportInfo().viewDirection();
  transform = KvGeMatrix3d();
  if (!brep.getTransformation(transform)) transform = KvGeMatrix3d();
  const bool placed = !transform.isEqualTo(KvGeMatrix3d());
  // The body is traced where the drawing below puts it: in its own coordinates, drawn under its
  // placement pushed on the geometry. The view direction is taken into those coordinates
  // through the geometry's whole world-to-model transform, so that a draw already under a
  // transform of its own (a block reference's) traces the outline the viewer sees.
  KvGiGeometry& geometry = viewportDraw.viewportGeometry();
  KvGeMatrix3d worldToModel;
  {
    const PushedTransform pushed(geometry, transform, placed);
    worldToModel = geometry.worldToModelMatrix();
  }
  viewDirection = KvGeMatrix3d::transformVector(worldToModel, viewDirection);
  if (!isFinite(viewDirection) || viewDirection.length() == 0.0) return eInvalidInput;

  const KvGeMatrix3d unplace = transform.inverted();
  MdSolidOps::AcisToMdParams params;
  params.brep = &brep;
  params.solid = geometry_.getBodyKind() == 2;
  params.materialDatabase = nullptr;
  // Only the body's own placement is undone, not the whole world-to-model transform: the draw's
  // outer transform stays on the geometry, and the curves must land where the body is drawn.
  params.matrix = placed ? &unplace : nullptr;
  params.validate = false;
  KvMdBody* made = nullptr;
  body.reset();
  const KvResult converted = MdSolidOps::convertAcisToMdBody(params, made);
  if (converted != eOk) {
    delete made;
    return converted;
  }
  body.reset(made);
  if (!body) return eGeneralModelingFailure;

  KvMdBodyProcessorSettings settings;
  settings.setTolerance(kTraceTolerance);
  settings.addOption(KvMdBodyProcessorSettings::fixImportedBody)
      .addOption(KvMdBodyProcessorSettings::createSeamEdgesForNurbs);
  KvMdBodyProcessor processor(body.get(), settings);
  return processor.run();
}

void SilhouetteContext::takePieces(KvGeSilhouetteBuilder& builder) {
  std::vector<const KvGeCurve3d*> served;
  const KvArray<KvGeSilhouettePiece>& found = builder.silhouettes();
  for (int32_t i = 0; i < found.length(); ++i) {
    const KvGeSilhouettePiece& piece = found[i];
    if (!piece.curve3d) continue;
    KvGeCurve3d* curve = piece.curve3d;
    bool seen = false;
    for (const KvGeCurve3d* s : served)
      seen = seen || s == curve;
    if (seen) {
      curve = copyOf(*piece.curve3d);
      // A piece is never left out silently: the face then shows no silhouette.
      if (!curve) throw KvError(eOutOfMemory);
    } else {
      builder.detachCurve(curve);
      served.push_back(curve);
    }
    std::shared_ptr<KvGeCurve3d> held(curve);
    held->setInterval(KvGeParamInterval(piece.range3d.lowerBound, piece.range3d.upperBound, 1e-12));
    pieces.pushBack(held);
  }
}

void SilhouetteContext::traceFaces() {
  if (!body) return;
  const KvArray<KvMdFace*> faces = body->collectFaces();
  for (int32_t i = 0; i < faces.length(); ++i) {
    KvMdFace* face = faces[i];
    if (!face || !face->surface) continue;
    const int32_t before = pieces.length();
    try {
      KvGeSilhouetteBuilder builder;
      // A face that wraps a closed direction (a seamless band, a whole sphere) is classified in
      // model space, as its own point classification does: the winding of its open loops would
      // call every point of the band outside and cut every silhouette away.
      const KvMdFaceRegion own(face);
      const std::unique_ptr<KvGeRegion> modelSpace = kvmdModelSpaceRegion(face);
      const KvGeRegionInterface* region =
          modelSpace ? static_cast<const KvGeRegionInterface*>(modelSpace.get()) : &own;
      builder.setDirection(viewDirection).setTolerance(kTraceTolerance);
      builder.setSurface(face->surface, face->getUvBox(), region);
      if (builder.run()) takePieces(builder);
    } catch (const KvError&) {
      // The face's surface or loops refuse the tracing: it shows no silhouette, not part of one.
      while (pieces.length() > before)
        pieces.removeLast();
    }
  }
}

void SilhouetteContext::drawPieces() {
  if (!draw) return;
  KvGiGeometry& geometry = draw->viewportGeometry();
  {
    const PushedTransform pushed(geometry, transform, !transform.isEqualTo(KvGeMatrix3d()));
    const LineweightOverride lineweight(draw->traits(), host_);
    try {
      for (int32_t i = 0; i < pieces.length(); ++i)
        if (pieces[i]) drawPiece(geometry, *pieces[i], nurbs);
    } catch (...) {
      pieces.clear();
      throw;
    }
  }
  pieces.clear();
}

KvResult SilhouetteContext::traceAndDraw() {
  traceFaces();
  drawPieces();
  return eOk;
}

}  // namespace ModelerGeometryUtilsVZ
