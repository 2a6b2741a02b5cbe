#include "KvDbViewportExplodeGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvAbstractViewPE.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbCircle.h"
#include "KvDbCurve.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbViewport.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeParamInterval.h"
#include "KvGiAbstractClipBoundary.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiClipBoundary.h"
#include "KvGiConveyorNodes.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"

namespace {

constexpr double kChordAngle = std::numbers::pi / 36;
// Bounds the chords of one curve whatever its sweep says.
constexpr int32_t kMostChords = 4096;

int32_t chordsFor(double sweep) {
  const double n = std::ceil(std::fabs(sweep) / kChordAngle);
  return n >= kMostChords ? kMostChords : std::max(2, int32_t(n));
}

template <class T>
KvSmartPtr<T> as(const KvRxObject* object) {
  return KvSmartPtr<T>::queryFrom(object);
}

void appendSamples(const KvGeCurve3d& curve, double from, double to, int32_t chords,
                   const KvGeMatrix3d& m, std::vector<KvGePoint3d>& chain) {
  for (int32_t i = 0; i <= chords; ++i)
    chain.push_back(m * curve.evalPoint(from + (to - from) * i / chords));
}

// The chain of a lightweight polyline: its vertices, with the chords of each bulge between them
// taken from the polyline's own curve.
void polylineChain(const KvDbPolyline& polyline, const KvGeMatrix3d& m,
                   std::vector<KvGePoint3d>& chain, bool& closed) {
  const uint32_t count = polyline.vertexCount();
  closed = false;
  polyline.curveIsClosed(closed);
  closed = closed && count > 2;
  if (count == 0) return;
  const auto at = [&](double param) {
    KvGePoint3d point;
    polyline.pointFromParam(param, point);
    return m * point;
  };
  chain.push_back(at(0.0));
  const uint32_t segments = closed ? count : count - 1;
  for (uint32_t i = 0; i < segments; ++i) {
    const int32_t chords = polyline.segmentKindAt(i) == KvDbPolyline::arcSegment
                               ? chordsFor(4.0 * std::atan(polyline.fetchBulgeAt(i)))
                               : 1;
    for (int32_t k = 1; k <= chords; ++k)
      chain.push_back(at(i + double(k) / chords));
  }
  if (closed) chain.pop_back();
}

bool entityPointChains(const KvDbEntity* entity, const KvGeMatrix3d& matrix,
                       std::vector<std::vector<KvGePoint3d>>& chains, std::vector<bool>& closed) {
  if (const KvSmartPtr<KvDbPolyline> polyline = as<KvDbPolyline>(entity)) {
    std::vector<KvGePoint3d> chain;
    bool loop = false;
    polylineChain(*polyline, matrix, chain, loop);
    if (chain.size() >= 2) {
      chains.push_back(std::move(chain));
      closed.push_back(loop);
    }
    return true;
  }
  const bool line = bool(as<KvDbLine>(entity));
  if (!line && !as<KvDbArc>(entity) && !as<KvDbCircle>(entity) && !as<KvDbEllipse>(entity))
    return false;
  std::unique_ptr<KvGeCurve3d> curve;
  const KvSmartPtr<KvDbCurve> asCurve = as<KvDbCurve>(entity);
  if (!asCurve || asCurve->toGeCurve(curve) != eOk || !curve) return false;
  KvGeParamInterval interval;
  curve->getInterval(interval);
  const double from = interval.lowerBound;
  const double to = interval.upperBound;
  std::vector<KvGePoint3d> chain;
  appendSamples(*curve, from, to, line ? 1 : chordsFor(to - from), matrix, chain);
  const bool loop = !line && chain.size() > 3 &&
                    chain.front().distanceTo(chain.back()) <=
                        1e-9 * std::max(1.0, chain.front().asVector().length());
  if (loop) chain.pop_back();
  chains.push_back(std::move(chain));
  closed.push_back(loop);
  return true;
}

// The explode object the viewport sees: it keeps what the viewport pushes and hands it to the
// explode engine's viewport form when the model-space reference is exploded.
class ViewportExplodeObject : public KvDbViewportExplodeObject {
 public:
  void setViewportId(KvDbObjectId viewportId) override {
    explode_.setViewportId(viewportId);
    viewportId_ = viewportId;
  }
  void pushTransformMatrix(const KvGeMatrix3d& matrix) override {
    transforms_.push_back(current() * matrix);
  }
  void popTransform() override {
    if (!transforms_.empty()) transforms_.pop_back();
  }
  void pushClipContours(const KvArray<int32_t>& counts,
                        const KvArray<KvGePoint2d>& points) override {
    int32_t total = 0;
    for (const int32_t n : counts) {
      if (n < 0 || n > points.length() - total) throw KvError(eInvalidInput);
      total += n;
    }
    clips_.push_back({counts, points});
  }
  void popClipRegion() override {
    if (!clips_.empty()) clips_.pop_back();
  }
  KvSmartPtr<KvDbEntity> newBlockReference(KvDbObjectId blockRecordId) override {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockRecordId);
    return KvSmartPtr<KvDbEntity>(reference.get());
  }
  KvResult explodeBlockReference(const KvDbEntity* reference,
                                 KvArray<KvSmartPtr<KvDbEntity>>& entities) override {
    if (!as<KvDbBlockReference>(reference))
      throw KvError_NotThatKindOfClass(reference ? reference->dynamicClass() : nullptr,
                                       KvDbBlockReference::staticClass());
    explode_.setPlacement(current());
    takeDepthLimits();
    if (clips_.empty())
      explode_.clearOutline();
    else
      explode_.setOutline(clips_.back().counts, clips_.back().points, clipFront_, front_, clipBack_,
                          back_);
    KvArray<KvDbObjectPtr> made;
    // Nothing to show is no failure: an empty model explodes into nothing.
    explode_.collectEntities(reference, made);
    for (const KvDbObjectPtr& object : made)
      if (const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(object.get()))
        entities.append(entity);
    return eOk;
  }

 private:
  struct Contours {
    KvArray<int32_t> counts;
    KvArray<KvGePoint2d> points;
  };
  KvGeMatrix3d current() const { return transforms_.empty() ? KvGeMatrix3d() : transforms_.back(); }
  // The viewport's front and back planes, at the paper z where the placement puts them: the
  // target moved along the view direction by the clip distance. A perspective view cuts them in
  // eye space instead, where they are still planes and the eye is a plane of its own.
  void takeDepthLimits() {
    clipFront_ = clipBack_ = false;
    explode_.clearPerspective();
    if (viewportId_.isNull()) return;
    const KvDbViewportPtr viewport = as<KvDbViewport>(viewportId_.openOrThrow().get());
    if (!viewport) return;
    const KvSmartPtr<KvAbstractViewPE> view = KvAbstractViewPE::cast(viewport.get());
    const KvGePoint3d target = view->fetchViewTarget(viewport.get());
    const KvGeVector3d direction = view->fetchViewDirection(viewport.get());
    const double length = direction.length();
    if (!(length > 1e-10)) return;
    const KvGeVector3d unit = direction * (1.0 / length);
    if (viewport->fetchPerspective()) {
      takeEyeLimits(*viewport, view->fetchWorldToEye(viewport.get()), target, unit, length);
      return;
    }
    const KvGeMatrix3d m = current();
    const auto paperZ = [&](double distance) { return (m * (target + unit * distance)).z; };
    if (viewport->fetchFrontClipOn()) {
      clipFront_ = true;
      front_ = paperZ(viewport->fetchFrontClipDistance());
    }
    if (viewport->fetchBackClipOn()) {
      clipBack_ = true;
      back_ = paperZ(viewport->fetchBackClipDistance());
    }
    if (clipFront_ && clipBack_ && back_ > front_) std::swap(front_, back_);
  }

  // The eye stands at the target plus the view direction. Points at it or behind it have no
  // image: the division by their distance from the eye would throw them to infinity or mirror
  // them through it, so the kept depth ends a hair short of the eye, and at the front plane
  // when that comes first.
  void takeEyeLimits(const KvDbViewport& viewport, const KvGeMatrix3d& worldToEye,
                     const KvGePoint3d& target, const KvGeVector3d& unit, double distance) {
    const KvGeMatrix3d m = current();
    const auto eyeZ = [&](double along) { return (worldToEye * (target + unit * along)).z; };
    const double eye = eyeZ(distance);
    const double targetZ = eyeZ(0.0);
    double upper = targetZ + (eye - targetZ) * (1.0 - kEyeMargin);
    if (viewport.fetchFrontClipOn() && !viewport.fetchFrontClipAtEye())
      upper = std::min(upper, eyeZ(viewport.fetchFrontClipDistance()));
    const bool clipLower = viewport.fetchBackClipOn();
    const double lower = clipLower ? eyeZ(viewport.fetchBackClipDistance()) : 0.0;
    explode_.setPerspective(worldToEye, m * worldToEye.inverted(), clipLower, lower, upper);
  }
  // Of the distance from the target to the eye.
  static constexpr double kEyeMargin = 1e-6;

  KvGiDrawObjectForExplodeViewportGeometry explode_;
  KvDbObjectId viewportId_;
  std::vector<KvGeMatrix3d> transforms_;
  std::vector<Contours> clips_;
  bool clipFront_ = false, clipBack_ = false;
  double front_ = 0.0, back_ = 0.0;
};

}  // namespace

// --- the explode engine's viewport form ---------------------------------------------------------

KvGiDrawObjectForExplodeViewportGeometry::KvGiDrawObjectForExplodeViewportGeometry() {
  vectorizer().setVectorizerFlags(vectorizer().vectorizerFlags() &
                                  ~KvGiBaseVectorizer::kDrawLayerFrozen);
}

void KvGiDrawObjectForExplodeViewportGeometry::setPlacement(const KvGeMatrix3d& modelToPaper) {
  placement_ = modelToPaper;
}

void KvGiDrawObjectForExplodeViewportGeometry::setOutline(const KvArray<int32_t>& counts,
                                                          const KvArray<KvGePoint2d>& points,
                                                          bool clipFront, double front,
                                                          bool clipBack, double back) {
  outlineCounts_ = counts;
  outlinePoints_ = points;
  clipFront_ = clipFront;
  front_ = front;
  clipBack_ = clipBack;
  back_ = back;
}

void KvGiDrawObjectForExplodeViewportGeometry::setPerspective(const KvGeMatrix3d& eyeFromModel,
                                                              const KvGeMatrix3d& project,
                                                              bool clipLower, double lower,
                                                              double upper) {
  perspective_ = true;
  eyeFromModel_ = eyeFromModel;
  project_ = project;
  clipEyeLower_ = clipLower;
  eyeLower_ = lower;
  eyeUpper_ = upper;
}

void KvGiDrawObjectForExplodeViewportGeometry::drawInPerspective(const KvDbEntity* entity) {
  // Two clippers in two spaces: the vectorizer's own cuts depth in eye space and then projects
  // onto paper (its eye-to-output transform), a second one behind it cuts the outline on paper.
  KvGiBaseVectorizer& v = vectorizer();
  KvGiWorldGeometry& geometry = v.worldGeometry();
  KvGiConveyorGeometry& sink = v.outputFace().destination();
  KvSmartPtr<KvGiModelToViewProc> paper;
  KvGiClipBoundary outline;
  KvGiExtendedClipBoundary contours(outlineCounts_, outlinePoints_);
  if (!outlineCounts_.isEmpty()) {
    KvRxClass* processorClass = KvGiModelToViewProc::staticClass();
    const KvRxObjectPtr made = processorClass ? processorClass->newInstance() : KvRxObjectPtr();
    paper = KvSmartPtr<KvGiModelToViewProc>::fromObject(made.get());
    if (!paper) kvThrowError(eNotInitializedYet);
    outline.normal = KvGeVector3d(0.0, 0.0, 1.0);
    const int32_t first = std::min(outlineCounts_[0], outlinePoints_.length());
    for (int32_t i = 0; i < first; ++i)
      outline.points.pushBack(outlinePoints_[i]);
  }

  KvGiClipBoundary depth;
  depth.normal = KvGeVector3d(0.0, 0.0, 1.0);
  depth.inverseBlockTransform = eyeFromModel_.inverted();
  depth.clipBack = clipEyeLower_;
  depth.backClipZ = eyeLower_;
  depth.clipFront = true;
  depth.frontClipZ = eyeUpper_;

  struct Wiring {
    KvGiBaseVectorizer& v;
    KvGiModelToViewProc* paper;
    KvGiConveyorGeometry& sink;
    KvGeMatrix3d eyeToOutput;
    bool outlinePushed = false;
    ~Wiring() {
      v.setEyeToOutputTransform(eyeToOutput);
      if (!paper) return;
      if (outlinePushed) paper->popClipBoundary();
      paper->modelInput().detachSource(v.outputFace());
      v.outputFace().attachDestination(sink);
      paper->setDrawContext(nullptr);
    }
  } wiring{v, paper.get(), sink, v.eyeToOutputTransform()};
  if (paper) {
    paper->setDrawContext(&v);
    paper->output().attachDestination(sink);
    paper->modelInput().attachSource(v.outputFace());
    paper->pushClipBoundary(&outline, &contours);
    wiring.outlinePushed = true;
  }
  v.setEyeToOutputTransform(project_);
  KvGiTransformScope placed(geometry, eyeFromModel_);
  geometry.pushClipRegionEx(&depth, nullptr);
  struct Pop {
    KvGiWorldGeometry& geometry;
    ~Pop() { geometry.popClipRegion(); }
  } pop{geometry};
  KvGiDrawObjectForExplodeBlockRefGeometry::drawEntity(entity);
}

void KvGiDrawObjectForExplodeViewportGeometry::drawEntity(const KvDbEntity* entity) {
  if (perspective_) {
    drawInPerspective(entity);
    return;
  }
  KvGiWorldGeometry& geometry = vectorizer().worldGeometry();
  KvGiTransformScope placed(geometry, placement_);
  if (outlineCounts_.isEmpty()) {
    KvGiDrawObjectForExplodeBlockRefGeometry::drawEntity(entity);
    return;
  }
  // The outline is in paper coordinates, where the placement puts the model: clip space is the
  // placed model's space.
  KvGiClipBoundary boundary;
  boundary.normal = KvGeVector3d(0.0, 0.0, 1.0);
  const int32_t first = std::min(outlineCounts_[0], outlinePoints_.length());
  for (int32_t i = 0; i < first; ++i)
    boundary.points.pushBack(outlinePoints_[i]);
  boundary.inverseBlockTransform = placement_.inverted();
  boundary.clipFront = clipFront_;
  boundary.frontClipZ = front_;
  boundary.clipBack = clipBack_;
  boundary.backClipZ = back_;
  KvGiExtendedClipBoundary contours(outlineCounts_, outlinePoints_);
  geometry.pushClipRegionEx(&boundary, &contours);
  struct Pop {
    KvGiWorldGeometry& geometry;
    ~Pop() { geometry.popClipRegion(); }
  } pop{geometry};
  KvGiDrawObjectForExplodeBlockRefGeometry::drawEntity(entity);
}

void KvGiDrawObjectForExplodeViewportGeometry::ellipArcProc(const KvGeEllipArc3d& arc,
                                                            const KvGePoint3d* endPoints,
                                                            int32_t arcType,
                                                            const KvGeVector3d* extrusion) {
  if (endPoints || arcType != 0 || extrusion) {
    KvGiDrawObjectForExplodeBlockRefGeometry::ellipArcProc(arc, endPoints, arcType, extrusion);
    return;
  }
  double start = arc.startAng();
  double end = arc.endAng();
  if (arc.isCircleShaped()) {
    double sweep = end - start;
    if (sweep < -1e-10) sweep += 2.0 * std::numbers::pi;
    KvGePoint3d from;
    arc.pointAtStart(from);
    circArcProc(arc.center(), arc.majorRadius(), arc.normal(), from - arc.center(), sweep, 0,
                nullptr);
    return;
  }
  // An ellipse keeps its longer axis as the major one.
  KvGeVector3d major = arc.majorAxis() * arc.majorRadius();
  double ratio = arc.majorRadius() > 0.0 ? arc.minorRadius() / arc.majorRadius() : 0.0;
  if (ratio > 1.0) {
    major = arc.minorAxis() * arc.minorRadius();
    ratio = 1.0 / ratio;
    start -= std::numbers::pi / 2;
    end -= std::numbers::pi / 2;
  }
  const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::createInstance();
  try {
    ellipse->putEllipse(arc.center(), arc.normal(), major, ratio, start, end);
  } catch (const KvError&) {
    KvGiDrawObjectForExplodeBlockRefGeometry::ellipArcProc(arc, endPoints, arcType, extrusion);
    return;
  }
  addEntity(KvSmartPtr<KvDbEntity>(ellipse.get()), false);
}

// --- the viewport's services ------------------------------------------------------------------

KvSmartPtr<KvDbViewportExplodeObject> kvdbNewViewportExplodeObject() {
  return KvRxObjectImpl<ViewportExplodeObject>::createObject();
}

KvGeMatrix3d kvdbViewportModelToPaperTransform(const KvDbViewport* viewport) {
  // A viewport without the view protocol raises KvError_NotThatKindOfClass.
  const KvSmartPtr<KvAbstractViewPE> view = KvAbstractViewPE::cast(viewport);
  const double viewHeight = viewport->fetchViewHeight();
  const double scale = viewHeight > 1e-10 ? viewport->fetchHeight() / viewHeight : 1.0;
  KvGeMatrix3d perspective;
  const double distance = view->fetchViewDirection(viewport).length();
  if (viewport->fetchPerspective() && distance > 1e-10) perspective.entry[3][2] = -1.0 / distance;
  return KvGeMatrix3d::translationMatrix(viewport->fetchCenterPoint().asVector()) *
         KvGeMatrix3d::uniformScaleMatrix(scale) * perspective * view->fetchWorldToEye(viewport);
}

KvSmartPtr<KvDbViewportExplodeObject> KvDbEntitiesModuleImpl::newViewportExplodeObject() {
  return kvdbNewViewportExplodeObject();
}

KvGeMatrix3d KvDbEntitiesModuleImpl::viewportModelToPaperTransform(const KvDbEntity* viewport) {
  const KvDbViewportPtr typed = as<KvDbViewport>(viewport);
  if (!typed) {
    throw KvError_NotThatKindOfClass(viewport ? viewport->dynamicClass() : nullptr,
                                     KvDbViewport::staticClass());
  }
  return kvdbViewportModelToPaperTransform(typed.get());
}
