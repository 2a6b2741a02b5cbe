// An associative hatch follows its boundary: a change of a boundary object marks the loops made
// from it, and the next close of the hatch makes those loops again from the objects as they are
// now; a loop that cannot be made again ends the associativity.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbCircle.h"
#include "KvDbDimension.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEllipse.h"
#include "KvDbFace.h"
#include "KvDbFcf.h"
#include "KvDbMText.h"
#include "KvDbOleFrame.h"
#include "KvDbRasterImage.h"
#include "KvDbText.h"
#include "KvDbViewport.h"
#include "KvDbHatch.h"
#include "KvDbHatchEdgeGeometry.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchPE.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbRawHeader.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int32_t kMaxNesting = 16;
constexpr int32_t kCurveSamples = 64;

using Curves = std::vector<std::unique_ptr<KvGeCurve3d>>;

void addLine(Curves& curves, const KvGePoint3d& a, const KvGePoint3d& b) {
  curves.push_back(std::make_unique<KvGeLineSeg3d>(a, b));
}

// A closed ring of segments through the corners in the order given.
void addRing(Curves& curves, const KvGePoint3d* corners, int32_t n) {
  for (int32_t i = 0; i < n; ++i) addLine(curves, corners[i], corners[(i + 1) % n]);
}

// An arc of the given sense from its own start to its end angle, about a normal along +Z
// (counter-clockwise) or -Z (clockwise) of the plane, whose own x axis lies at phi.
KvDbHatchEdge planeArc(const KvGePoint2d& center, double radius, double phi, double start,
                       double end, bool counterClockwise) {
  double sweep = end - start;
  if (sweep <= 0.0) sweep += kTwoPi;
  // A clockwise edge counts its angles the other way round (its point at a lies at -a).
  double a0 = counterClockwise ? phi + start : start - phi;
  a0 -= kTwoPi * std::floor(a0 / kTwoPi);
  return KvDbHatchEdge::arc(center, radius, a0, a0 + sweep, counterClockwise);
}

// The arcs of a polyline's bulges in its own plane: built about the plane's z axis (turned round
// for a clockwise bulge) and carried into the world by the plane's frame.
void addBulgeSegment(Curves& curves, const KvGeMatrix3d& toWorld, const KvGePoint2d& a,
                     const KvGePoint2d& b, double bulge, bool arcAllowed) {
  const KvGePoint3d a3(a.x, a.y, 0.0), b3(b.x, b.y, 0.0);
  if (!arcAllowed || std::fabs(bulge) <= 1e-10) {
    addLine(curves, toWorld * a3, toWorld * b3);
    return;
  }
  const KvDbHatchBulgeArc arc = kvdbHatchBulgeArc(a, b, bulge);
  const KvGePoint3d c(arc.center.x, arc.center.y, 0.0);
  std::unique_ptr<KvGeCircArc3d> curve;
  if (arc.sweep > 0.0)
    curve = std::make_unique<KvGeCircArc3d>(c, KvGeVector3d::kZAxis, KvGeVector3d::kXAxis,
                                            arc.radius, arc.start, arc.start + arc.sweep);
  else
    curve = std::make_unique<KvGeCircArc3d>(c, -KvGeVector3d::kZAxis, KvGeVector3d::kXAxis,
                                            arc.radius, -arc.start, -arc.start - arc.sweep);
  curve->transformBy(toWorld);
  curves.push_back(std::move(curve));
}

KvGeMatrix3d planeToWorld(const KvGeVector3d& normal, double elevation) {
  return KvGeMatrix3d::ocsToWcsMatrix(normal) *
         KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, elevation));
}

bool curvesOf(const KvDbEntity* entity, Curves& curves, int32_t depth);

// An elliptic arc already in the hatch plane's frame, seen along the plane's normal: its
// conjugate axes there made principal, a round one as a circular arc. An arc seen edge-on
// bounds no area and is followed by chords.
void addEllipseEdge(const KvGeEllipArc3d& arc, std::vector<KvDbHatchEdge>& edges) {
  const KvGePoint3d c = arc.center();
  const KvGeVector3d a = arc.majorAxis() * arc.majorRadius();
  const KvGeVector3d b = arc.minorAxis() * arc.minorRadius();
  const KvGeVector3d a2(a.x, a.y, 0.0), b2(b.x, b.y, 0.0);
  const double cross = a2.x * b2.y - a2.y * b2.x;
  const double start = arc.startAng(), end = arc.endAng();
  KvGe::ErrorCondition status = KvGe::kOk;
  KvGeEllipArc3d flat;
  const double la = a2.length(), lb = b2.length();
  const bool seen = la > 1e-12 && lb > 1e-12 && std::fabs(cross) > 1e-9 * la * lb;
  if (seen) {
    flat.set(KvGePoint3d(c.x, c.y, 0.0), a2, b2, la, lb, start, end);
    flat.orthogonalizeAxes(kvgeDefaultTolerance, status);
  }
  if (!seen || status != KvGe::kOk) {
    KvGePoint3d previous = arc.evalPoint(start);
    for (int32_t i = 1; i <= kCurveSamples; ++i) {
      const KvGePoint3d p = arc.evalPoint(start + (end - start) * double(i) / kCurveSamples);
      edges.push_back(KvDbHatchEdge::line(KvGePoint2d(previous.x, previous.y), KvGePoint2d(p.x, p.y)));
      previous = p;
    }
    return;
  }
  const KvGePoint3d fc = flat.center();
  const KvGeVector3d major = flat.majorAxis(), minor = flat.minorAxis();
  const bool counterClockwise = major.x * minor.y - major.y * minor.x > 0.0;
  const double R = flat.majorRadius(), r = flat.minorRadius();
  const KvGePoint2d center(fc.x, fc.y);
  if (std::fabs(R - r) <= kvgeDefaultTolerance.equalPoint) {
    edges.push_back(planeArc(center, R, std::atan2(major.y, major.x), flat.startAng(),
                             flat.endAng(), counterClockwise));
    return;
  }
  edges.push_back(KvDbHatchEdge::ellipse(center, KvGeVector2d(major.x, major.y) * R, r / R,
                                         flat.startAng(), flat.endAng(), counterClockwise));
}

}  // namespace

bool kvdbHatchCurvesFromEntity(std::vector<std::unique_ptr<KvGeCurve3d>>& curves,
                               const KvDbEntity* entity) {
  return entity && curvesOf(entity, curves, 0);
}

std::vector<KvDbHatchEdge> kvdbHatchEdgesFromEntity(const KvDbEntity* entity,
                                                    const KvGeVector3d& normal, double elevation) {
  std::vector<KvDbHatchEdge> edges;
  Curves curves;
  if (!kvdbHatchCurvesFromEntity(curves, entity)) return edges;
  const KvGeMatrix3d toPlane = planeToWorld(normal, elevation).inverted();
  const auto flat = [](const KvGePoint3d& p) { return KvGePoint2d(p.x, p.y); };
  for (std::unique_ptr<KvGeCurve3d>& curve : curves) {
    curve->transformBy(toPlane);
    if (curve->isOfKind(kLineSeg3d)) {
      const auto* line = static_cast<const KvGeLineSeg3d*>(curve.get());
      edges.push_back(KvDbHatchEdge::line(flat(line->startPoint()), flat(line->endPoint())));
    } else if (curve->isOfKind(kCircArc3d)) {
      addEllipseEdge(KvGeEllipArc3d(*static_cast<const KvGeCircArc3d*>(curve.get())), edges);
    } else if (curve->isOfKind(kEllipArc3d)) {
      addEllipseEdge(*static_cast<const KvGeEllipArc3d*>(curve.get()), edges);
    } else if (curve->isOfKind(kNurbCurve3d)) {
      const auto* nurbs = static_cast<const KvGeNurbCurve3d*>(curve.get());
      // Seeing a curve along the normal is an affine map: the control points' images with
      // the same knots and weights are the image curve exactly.
      int32_t degree = 0;
      bool rational = false, periodic = false;
      KvGeKnotSequence knots;
      KvArray<KvGePoint3d> control;
      KvArray<double> weights;
      nurbs->getDefinition(degree, rational, periodic, knots, control, weights);
      KvDbHatchEdge e;
      e.kind = KvDbHatchEdge::kSpline;
      e.degree = degree;
      e.rational = rational;
      e.periodic = periodic;
      for (int32_t i = 0; i < knots.length(); ++i) e.knots.pushBack(knots[i]);
      for (const KvGePoint3d& p : control) e.controlPoints.pushBack(flat(p));
      if (rational) e.weights = weights;
      edges.push_back(e);
    } else if (curve->isOfKind(kPointEnt3d) || curve->isOfKind(kPosition3d)) {
      continue;
    } else {
      throw KvError(eExtendedError, "invalid Ge type");
    }
  }
  return edges;
}

namespace {

bool curvesOf(const KvDbEntity* entity, Curves& curves, int32_t depth) {
  if (const KvSmartPtr<KvDbLine> line = KvDbLine::query(entity)) {
    addLine(curves, line->fetchStartPoint(), line->fetchEndPoint());
    return true;
  }
  if (const KvSmartPtr<KvDbArc> arc = KvDbArc::query(entity)) {
    const KvGeVector3d n = arc->fetchNormal();
    const KvGeVector3d x = KvGeMatrix3d::transformVector(KvGeMatrix3d::ocsToWcsMatrix(n), KvGeVector3d(1, 0, 0));
    curves.push_back(std::make_unique<KvGeCircArc3d>(arc->fetchCenter(), n, x, arc->fetchRadius(),
                                                     arc->fetchStartAngle(), arc->fetchEndAngle()));
    return true;
  }
  if (const KvSmartPtr<KvDbCircle> circle = KvDbCircle::query(entity)) {
    const KvGeVector3d n = circle->fetchNormal();
    const KvGeVector3d x = KvGeMatrix3d::transformVector(KvGeMatrix3d::ocsToWcsMatrix(n), KvGeVector3d(1, 0, 0));
    curves.push_back(std::make_unique<KvGeCircArc3d>(circle->fetchCenter(), n, x,
                                                     circle->fetchRadius(), 0.0, kTwoPi));
    return true;
  }
  if (const KvSmartPtr<KvDbEllipse> ellipse = KvDbEllipse::query(entity)) {
    double start = 0.0, end = 0.0;
    if (ellipse->paramOfStart(start) == eOk && ellipse->paramOfEnd(end) == eOk) {
      const KvGeVector3d major = ellipse->fetchMajorAxis();
      const double R = major.length();
      if (R > 0.0) {
        if (end <= start) end += kTwoPi;
        const KvGeVector3d minor = ellipse->fetchNormal().cross(major).unitCopy();
        curves.push_back(std::make_unique<KvGeEllipArc3d>(
            ellipse->fetchCenter(), major * (1.0 / R), minor, R, R * ellipse->fetchRadiusRatio(), start, end));
        return true;
      }
    }
  }
  if (const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::query(entity)) {
    const uint32_t n = polyline->vertexCount();
    if (n == 0) throw KvError(eDegenerateGeometry);
    const KvGeMatrix3d toWorld = planeToWorld(polyline->fetchNormal(), polyline->fetchElevation());
    bool closed = false;
    polyline->curveIsClosed(closed);
    const uint32_t segments = closed || n == 1 ? n : n - 1;
    for (uint32_t i = 0; i < segments; ++i) {
      const KvGePoint2d a = polyline->fetchPoint2dAt(i), b = polyline->fetchPoint2dAt((i + 1) % n);
      addBulgeSegment(curves, toWorld, a, b, polyline->fetchBulgeAt(i), a.distanceTo(b) / 2.0 > 1e-10);
    }
    return true;
  }
  if (const KvSmartPtr<KvDb2dPolyline> polyline = KvSmartPtr<KvDb2dPolyline>::queryFrom(entity)) {
    // Spline control vertices are the frame of the fit, not points of the polyline.
    struct Vertex {
      KvGePoint2d at;
      double bulge;
    };
    const KvGeMatrix3d toWorld = planeToWorld(polyline->fetchNormal(), polyline->fetchElevation());
    const KvGeMatrix3d toOwn = toWorld.inverted();
    std::vector<Vertex> vertices;
    for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
      const KvDbObjectPtr object = it->entity();
      const KvSmartPtr<KvDb2dVertex> v = KvSmartPtr<KvDb2dVertex>::queryFrom(object.get());
      if (!v || v->fetchVertexType() == KvDb::k2dSplineCtlVertex) continue;
      const KvGePoint3d own = toOwn * polyline->vertexPosition(*v);
      vertices.push_back({KvGePoint2d(own.x, own.y), v->fetchBulge()});
    }
    if (vertices.empty()) throw KvError(eDegenerateGeometry);
    bool closed = false;
    polyline->curveIsClosed(closed);
    const size_t n = vertices.size();
    const size_t segments = closed || n == 1 ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
      const KvGePoint2d a = vertices[i].at, b = vertices[(i + 1) % n].at;
      if (a.distanceTo(b) <= 1e-10) continue;
      addBulgeSegment(curves, toWorld, a, b, vertices[i].bulge, true);
    }
    return true;
  }
  if (const KvSmartPtr<KvDbSpline> spline = KvDbSpline::query(entity)) {
    int32_t degree = 0;
    bool rational = false, closed = false, periodic = false;
    KvArray<KvGePoint3d> control;
    KvGeKnotSequence knots;
    KvArray<double> weights;
    double tolerance = 0.0;
    if (spline->nurbsData(degree, rational, closed, periodic, control, knots, weights, tolerance) == eOk) {
      try {
        curves.push_back(rational && weights.length() == control.length()
                             ? std::make_unique<KvGeNurbCurve3d>(degree, knots, control, weights, periodic)
                             : std::make_unique<KvGeNurbCurve3d>(degree, knots, control, periodic));
        return true;
      } catch (const KvError&) {
      }
    }
  }
  // Texts bound the hatch by their boxes, widened so that the pattern keeps off the letters: a
  // third of the height for a text, a quarter for a multiline text, the height being the one the
  // current annotation scale gives an annotative text.
  const auto frame4 = [&](const KvArray<KvGePoint3d>& c, double margin) {
    if (c.length() < 3) throw KvError(eInvalidIndex);
    // Top left, top right, bottom left, bottom right.
    const KvGePoint3d tl = c[0], tr = c[1], bl = c[2];
    const KvGePoint3d br = c.length() > 3 ? c[3] : bl + (tr - tl);
    KvGeVector3d u = tr - tl, v = tl - bl;
    u = u.length() > 1e-12 ? u.unitCopy() * margin : KvGeVector3d(margin, 0, 0);
    v = v.length() > 1e-12 ? v.unitCopy() * margin : KvGeVector3d(0, margin, 0);
    const KvGePoint3d ring[4] = {tl - u + v, tr + u + v, br + u - v, bl - u - v};
    addRing(curves, ring, 4);
  };
  if (const KvSmartPtr<KvDbMText> mtext = KvDbMText::query(entity)) {
    KvArray<KvGePoint3d> corners;
    mtext->fetchBoxCorners(corners);
    frame4(corners, mtext->fetchTextHeight() / 4.0);
    return true;
  }
  if (const KvSmartPtr<KvDbText> text = KvDbText::query(entity)) {
    KvArray<KvGePoint3d> corners;
    text->fetchBoundingPoints(corners);
    frame4(corners, text->fetchHeight() / 3.0);
    return true;
  }
  // A raster image by its clip outline as drawn, in world coordinates; the outline closes itself
  // when it is a ring.
  if (const KvSmartPtr<KvDbRasterImage> image = KvDbRasterImage::query(entity)) {
    KvArray<KvGePoint3d> outline;
    image->collectOutlinePoints(outline);
    if (outline.isEmpty()) throw KvError(eInvalidIndex);
    for (int32_t i = 0; i + 1 < outline.length(); ++i) addLine(curves, outline[i], outline[i + 1]);
    return true;
  }
  // A feature control frame by its outline, closed back to its first point.
  if (const KvSmartPtr<KvDbFcf> fcf = KvSmartPtr<KvDbFcf>::queryFrom(entity)) {
    KvArray<KvGePoint3d> outline;
    fcf->outlinePoints(outline);
    if (!outline.isEmpty()) {
      addRing(curves, outline.data(), outline.length());
      return true;
    }
  }
  if (const KvSmartPtr<KvDbOle2Frame> ole = KvSmartPtr<KvDbOle2Frame>::queryFrom(entity)) {
    const KvDbOle2Frame::Position p = ole->position();
    const KvGePoint3d ring[4] = {p.lowerLeft, p.upperLeft, p.upperRight, p.lowerRight};
    addRing(curves, ring, 4);
    return true;
  }
  if (const KvSmartPtr<KvDbFace> face = KvDbFace::query(entity)) {
    const KvGePoint3d ring[4] = {face->vertexAt(0), face->vertexAt(1), face->vertexAt(2),
                                 face->vertexAt(3)};
    addRing(curves, ring, 4);
    return true;
  }
  if (const KvSmartPtr<KvDbViewport> viewport = KvSmartPtr<KvDbViewport>::queryFrom(entity)) {
    const KvGePoint3d c = viewport->fetchCenterPoint();
    const double w = viewport->fetchWidth() / 2.0, h = viewport->fetchHeight() / 2.0;
    const KvGePoint3d ring[4] = {{c.x - w, c.y - h, 0.0}, {c.x + w, c.y - h, 0.0},
                                 {c.x + w, c.y + h, 0.0}, {c.x - w, c.y + h, 0.0}};
    addRing(curves, ring, 4);
    return true;
  }
  // A dimension bounds the hatch by the boxes of its texts only, never by its lines and arrows.
  if (KvDbDimension::query(entity)) {
    KvArray<KvDbObjectPtr> pieces;
    if (entity->explodeEntity(pieces) != eOk) return false;
    for (const KvDbObjectPtr& piece : pieces)
      if (const KvSmartPtr<KvDbMText> mtext = KvDbMText::query(piece.get())) {
        KvArray<KvGePoint3d> corners;
        mtext->fetchBoxCorners(corners);
        frame4(corners, mtext->fetchTextHeight() / 4.0);
      }
    return true;
  }
  // Anything else by its pieces; attribute definitions bound nothing.
  if (depth >= kMaxNesting) return false;
  KvArray<KvDbObjectPtr> pieces;
  if (entity->explodeEntity(pieces) != eOk) return false;
  bool any = false;
  for (const KvDbObjectPtr& piece : pieces) {
    const KvSmartPtr<KvDbEntity> part = KvSmartPtr<KvDbEntity>::queryFrom(piece.get());
    if (!part || KvDbAttributeDefinition::query(part.get())) continue;
    any = true;
    curvesOf(part.get(), curves, depth + 1);
  }
  return any;
}

}  // namespace

bool KvDbHatchImpl::rebuildLoopFromSources(Loop& rebuilt, const Loop& old) const {
  if (old.sourceIds.isEmpty()) return false;
  int32_t erased = 0;
  for (const KvDbObjectId& id : old.sourceIds)
    if (id.isNull() || id.objectErased()) ++erased;
  if (erased > 0 && (old.typeFlags & Loop::kExternal)) return false;
  if (erased == old.sourceIds.length()) return false;
  rebuilt.typeFlags = old.typeFlags & ~Loop::kPolyline;
  rebuilt.sourceIds.clear();
  for (const KvDbObjectId& id : old.sourceIds) {
    if (id.isNull() || id.objectErased()) {
      rebuilt.sourceIds.pushBack(KvDbObjectId());
      continue;
    }
    rebuilt.sourceIds.pushBack(id);
    const KvDbObjectPtr object = id.openOrThrow();
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(object.get());
    const std::vector<KvDbHatchEdge> more = kvdbHatchEdgesFromEntity(entity.get(), normal_, elevation_);
    rebuilt.edges.insert(rebuilt.edges.end(), more.begin(), more.end());
  }
  if (rebuilt.edges.empty()) throw KvError(eInvalidInput);
  rebuilt.typeFlags &= ~Loop::kNotClosed;
  if (isSolidFill_) {
    try {
      rebuilt.chainEdges();
    } catch (const KvError&) {
      rebuilt.typeFlags |= Loop::kNotClosed;
    }
  }
  return true;
}

bool KvDbHatchImpl::updateChangedLoops(KvDbHatch* self) {
  if (changedLoops_.empty()) return true;
  std::vector<Loop> replacements;
  for (const int32_t index : changedLoops_) {
    if (index < 0 || size_t(index) >= loops_.size()) throw KvError(eInvalidIndex);
    const Loop& old = loops_[size_t(index)];
    // A derived loop is never marked by a change; one marked otherwise stays as it is rather
    // than failing the whole update by a missing replacement.
    if (old.typeFlags & Loop::kDerived) {
      replacements.push_back(old);
      continue;
    }
    Loop rebuilt;
    try {
      if (!rebuildLoopFromSources(rebuilt, old)) {
        if (old.typeFlags & Loop::kExternal) return false;
        rebuilt.typeFlags = -1;
      }
    } catch (const KvError& error) {
      if (error.resultCode() != eInvalidInput) return false;
      // No edges are left: the loop stays, open, with its sources.
      rebuilt.edges.clear();
      rebuilt.typeFlags |= Loop::kNotClosed;
    }
    replacements.push_back(std::move(rebuilt));
  }
  if (replacements.size() != changedLoops_.size()) return false;
  if (isSolidFill_ || evaluationCache_.shellRequested) {
    bool anyClosed = false;
    size_t k = 0;
    for (size_t i = 0; i < loops_.size(); ++i) {
      const bool changed = changedLoops_.count(int32_t(i)) != 0;
      const Loop& loop = changed ? replacements[k++] : loops_[i];
      if (loop.typeFlags != -1 && !(loop.typeFlags & Loop::kNotClosed)) anyClosed = true;
    }
    if (!anyClosed) return false;
  }
  std::vector<int32_t> removed;
  size_t k = 0;
  for (const int32_t index : changedLoops_) {
    if (replacements[k].typeFlags == -1) {
      if (loops_[size_t(index)].typeFlags & Loop::kExternal) return false;
      removed.push_back(index);
    }
    ++k;
  }
  if (removed.size() == loops_.size()) return false;
  k = 0;
  for (const int32_t index : changedLoops_) {
    if (replacements[k].typeFlags != -1) loops_[size_t(index)] = std::move(replacements[k]);
    ++k;
  }
  for (auto it = removed.rbegin(); it != removed.rend(); ++it)
    loops_.erase(loops_.begin() + *it);
  changedLoops_.clear();
  resetEvaluationCache();
  updateScaleLoops(self);
  return true;
}

namespace {

constexpr const KvChar* kScalesCollection = u"ACDB_ANNOTATIONSCALES";

// The database's current annotation scale while it lives; the one before comes back after.
class CurrentScaleScope {
 public:
  CurrentScaleScope(KvDbDatabase& database, KvDbObjectContext* scale)
      : database_(database), saved_(database.storedAnnotationScale()) {
    database_.databaseImpl()->setCurrentAnnotationScale(scale);
  }
  ~CurrentScaleScope() { database_.databaseImpl()->setCurrentAnnotationScale(saved_.get()); }
  CurrentScaleScope(const CurrentScaleScope&) = delete;
  CurrentScaleScope& operator=(const CurrentScaleScope&) = delete;

 private:
  KvDbDatabase& database_;
  KvSmartPtr<KvDbObjectContext> saved_;
};

// TILEMODE on while it lives, stored without its notifications (nothing is switched, only the
// model space's scale made the current one); the value before comes back after.
class TileModeOnScope {
 public:
  explicit TileModeOnScope(KvDbDatabase& database)
      : value_(kvdbRawHeader(&database).vars.TILEMODE), saved_(value_) {
    value_ = true;
  }
  ~TileModeOnScope() { value_ = saved_; }
  TileModeOnScope(const TileModeOnScope&) = delete;
  TileModeOnScope& operator=(const TileModeOnScope&) = delete;

 private:
  bool& value_;
  bool saved_;
};

KvDbContextDataSubManager* scalesOf(const KvDbObject* object) {
  KvDbObjectContextDataManager* manager =
      object ? KvDbObjectImpl::of(object)->contextDataManager() : nullptr;
  return manager ? manager->subManager(KvString(kScalesCollection)) : nullptr;
}

bool isBlockReference(const KvDbObjectId& id) {
  if (id.isNull() || id.objectErased()) return false;
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk || !object) return false;
  return KvSmartPtr<KvDbBlockReference>::queryFrom(object.get()) != nullptr;
}

}  // namespace

void KvDbHatchImpl::rebuildScaleLoopFromSources(Loop& entry, const KvArray<KvDbObjectId>& ids,
                                                int32_t flags, bool associative) const {
  bool textFirst = false;
  std::vector<KvDbHatchEdge> edges;
  for (int32_t i = 0; i < ids.length(); ++i) {
    const KvDbObjectPtr object = ids[i].openOrThrow();
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(object.get());
    const std::vector<KvDbHatchEdge> more = kvdbHatchEdgesFromEntity(entity.get(), normal_, elevation_);
    edges.insert(edges.end(), more.begin(), more.end());
    if (i == 0)
      textFirst = KvDbText::query(entity.get()) || KvDbMText::query(entity.get()) ||
                  KvSmartPtr<KvDbFcf>::queryFrom(entity.get());
  }
  if (edges.empty()) throw KvError(eInvalidInput);
  entry.edges = std::move(edges);
  entry.vertices.clear();
  entry.bulges.clear();
  entry.typeFlags = flags & ~Loop::kPolyline;
  if (isSolidFill_) entry.chainEdges();
  if (textFirst) entry.typeFlags |= Loop::kTextbox;
  if (associative) entry.sourceIds = ids;
}

void KvDbHatchImpl::updateScaleLoops(KvDbHatch* self) {
  if (!database_ || !self) return;
  if (!kvdbIsAnnotativeByContextData(self)) {
    // A hatch around annotative objects follows them at each of their scales.
    std::vector<KvDbObjectContext*> wanted;
    std::vector<KvSmartPtr<KvDbObjectContext>> held;
    for (const Loop& loop : loops_) {
      if (!(loop.typeFlags & Loop::kAnnotative)) continue;
      for (const KvDbObjectId& id : loop.sourceIds) {
        if (id.isNull() || id.objectErased()) continue;
        KvDbObjectPtr object;
        if (id.openCore(object, KvDb::openForReading) != eOk || !object) continue;
        if (!KvDbEntity::query(object.get()) || !kvdbIsAnnotativeByContextData(object.get())) continue;
        const KvDbContextDataSubManager* scales = scalesOf(object.get());
        if (!scales) continue;
        for (const KvDbContextDataEntry& e : scales->entries()) {
          KvDbObjectContext* scale = e.data ? e.data->context() : nullptr;
          if (!scale || std::find(wanted.begin(), wanted.end(), scale) != wanted.end()) continue;
          wanted.push_back(scale);
          held.emplace_back(scale);
        }
      }
    }
    if (!wanted.empty()) {
      createContextDataManager();
      const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(self);
      const KvDbContextDataSubManager* own = scalesOf(self);
      for (KvDbObjectContext* scale : wanted)
        if (extension && !(own && own->hasDataForContext(scale))) {
          extension->attachContext(self, scale);
          own = scalesOf(self);
        }
    }
  }
  KvDbContextDataSubManager* scales = scalesOf(self);
  if (!scales || scales->entries().empty()) return;
  const TileModeOnScope tileMode(*database_);
  for (KvDbContextDataEntry& e : scales->entries()) {
    const KvSmartPtr<KvDbHatchScaleContextData> data = KvDbHatchScaleContextData::query(e.data.get());
    if (!data) continue;
    KvDbHatchScaleContextDataImpl* scaled = data->hatchDataImpl();
    scaled->strokesValid = false;
    std::vector<Loop> loops(loops_.size());
    for (size_t i = 0; i < loops.size(); ++i) loops[i].typeFlags = loops_[i].typeFlags;
    KvDbObjectContext* scale = data->context();
    if (scale) {
      const CurrentScaleScope current(*database_, scale);
      for (size_t i = 0; i < loops.size(); ++i) {
        const Loop& loop = loops_[i];
        if (!(loop.typeFlags & Loop::kAnnotative) || loop.sourceIds.isEmpty() ||
            loops[i].isPolyline())
          continue;
        KvArray<KvDbObjectId> ids = loop.sourceIds;
        // Block references beside the first source bound nothing of their own at a scale.
        for (int32_t k = ids.length() - 1; k >= 1; --k)
          if (isBlockReference(ids[k])) ids.removeAt(k);
        Loop made;
        try {
          rebuildScaleLoopFromSources(made, ids, loops[i].typeFlags, isAssociative_);
          loops[i] = std::move(made);
        } catch (const KvError&) {
          // Kept without geometry: the representation draws the hatch's own loop there.
        }
      }
    }
    scaled->loops = std::move(loops);
  }
  // The representations a file holds are the stored copies, which take the new loops.
  if (!id_.isNull()) contextDataManager()->saveToExtensionDictionary(self);
}

void KvDbHatch::reactToChanged(const KvDbObject* object) {
  KvDbEntity::reactToChanged(object);
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  if (!object || object->isBeingUndone() || !impl->isAssociative_) return;
  // Only a change made to an object that was there before counts, and a hatch not yet closed
  // once takes its loops as they were given.
  if (object->testState0x200() || !object->testState0x20000Or0x80() || testState0x200()) return;
  const KvDbDatabase* database = impl->database_;
  if (database && (database->isLoading() || database->isConverting())) return;
  // An application's extension does the update at close, from the sources as they are then.
  if (KvDbHatchPE::queryFrom(this)) return;
  const KvDbObjectId changed = object->id();
  if (changed.isNull()) return;
  std::vector<int32_t> marked;
  for (size_t i = 0; i < impl->loops_.size(); ++i) {
    const KvDbHatchLoop& loop = impl->loops_[i];
    if (loop.typeFlags & KvDbHatchLoop::kDerived) continue;
    for (const KvDbObjectId& id : loop.sourceIds)
      if (id == changed) {
        marked.push_back(int32_t(i));
        break;
      }
  }
  if (marked.empty()) return;
  upgradeToWrite();
  impl->changedLoops_.insert(marked.begin(), marked.end());
}

bool KvDbHatch::addCloneToOwner(KvDbCloneIdPair& pair, KvDbObject* owner, KvDbIdMapping& map) {
  const bool attached = KvDbEntity::addCloneToOwner(pair, owner, map);
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  if (!impl->isAssociative_) return attached;
  KvDbObjectPtr opened;
  // A source that no longer opens names no boundary the copy could follow.
  const bool sourceOpens = pair.key.openCore(opened, KvDb::openForReading) == eOk && opened;
  const KvSmartPtr<KvDbHatch> source = sourceOpens ? KvDbHatch::cast(opened.get()) : nullptr;
  std::vector<KvDbObjectId> copied;
  bool complete = sourceOpens;
  if (source)
    for (const KvDbHatchLoop& loop : KvDbHatchImpl::of(source.get())->loops_)
      for (const KvDbObjectId& id : loop.sourceIds) {
        if (id.isNull()) continue;
        KvDbCloneIdPair boundary{id};
        if (!map.lookup(boundary) || !boundary.cloned || boundary.value.isNull())
          complete = false;
        else
          copied.push_back(boundary.value);
      }
  // A copy with all its boundary keeps the links: the translation of references that follows
  // turns the original's entry among each copied boundary's reactors into this copy, which is
  // then the copy's only entry there, so none is taken off here.
  if (complete) return attached;
  const size_t copiedCount = copied.size();
  requireOpenForWrite();
  impl->isAssociative_ = false;
  // The copy may have linked itself already to what its loops named on a close before: the
  // objects of the original as much as the copied ones. The copied objects still name the
  // original among their reactors, which the translation of references that follows would
  // turn into this copy.
  for (const KvDbHatchLoop& loop : impl->loops_)
    for (const KvDbObjectId& id : loop.sourceIds)
      if (!id.isNull()) copied.push_back(id);
  for (size_t i = 0; i < copied.size(); ++i) {
    KvDbObjectPtr object;
    if (copied[i].openCore(object, KvDb::openForWriting) != eOk || !object) continue;
    object->detachPersistentReactor(impl->id_);
    if (i < copiedCount) object->detachPersistentReactor(pair.key);
  }
  impl->clearSourceIds();
  return attached;
}

void KvDbHatch::beforeClose() {
  KvDbEntity::beforeClose();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  KvDbDatabase* database = impl->database_;
  // A copy whose references are not translated yet (undo recording off) still names the
  // original's boundary objects.
  // Nor does a conversion link: an older version's save moves the links into extended data and
  // would find them back as reactors.
  if (!impl->isAssociative_ || !database || database->isLoading() || database->isConverting() ||
      impl->id_.isNull() || isUndoRecordingOff())
    return;
  // A close hook never raises: what cannot be followed ends the associativity.
  try {
    if (!impl->sourcesLinked_) {
      impl->sourcesLinked_ = true;
      for (const KvDbHatchLoop& loop : impl->loops_)
        for (const KvDbObjectId& id : loop.sourceIds) {
          if (id.isNull()) continue;
          KvDbObjectPtr object;
          if (id.openCore(object, KvDb::openForReading) != eOk || !object) {
            impl->isAssociative_ = false;
            for (KvDbHatchLoop& l : impl->loops_) l.sourceIds.clear();
            return;
          }
          if (object->hasPersistentReactor(impl->id_)) continue;
          object = nullptr;
          if (id.openCore(object, KvDb::openForWriting) == eOk && object)
            object->attachPersistentReactor(impl->id_);
        }
      // A new hatch has nothing to follow yet; one read from a file, or given further loops,
      // may already have been told of a change to its sources, which this close applies.
      if (testState0x200()) return;
    }
    if (isBeingUndone()) return;
    if (const KvSmartPtr<KvDbHatchPE> extension = KvDbHatchPE::queryFrom(this)) {
      if (testState0x20000Or0x80()) extension->updateAssociativity(this);
      return;
    }
    if (impl->changedLoops_.empty()) return;
    if (!impl->updateChangedLoops(this)) {
      putAssociative(false);
      impl->changedLoops_.clear();
    }
  } catch (const KvError&) {
    putAssociative(false);
    impl->changedLoops_.clear();
  }
}
