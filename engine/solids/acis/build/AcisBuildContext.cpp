#include "AcisBuildContext.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_set>

#include "AcisCurve.h"
#include "AcisCurveGeometry.h"
#include "AcisEdgeCurve.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisSubtypeCores.h"
#include "AcisSurfaceAdapters.h"
#include "AcisSystemAttributes.h"
#include "AcisTolerances.h"
#include "AcisTopologyBuilder.h"
#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeExternalSurface.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceForm.h"
#include "KvGeTorus.h"
#include "KvGeVector3d.h"

namespace ACIS {

namespace {

// A sphere of radius r lies in the cube of half side r / cos 45 degrees about its centre: the
// entries and the query shape both widen by it, so that every vertex within reach is reported.
constexpr double kCubeWidening = 0.70710678118;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kParameterTolerance = 1e-10;
// The library's revolved surface has a kind of its own without a name among the kinds.
constexpr int32_t kRevolvedSurfaceKind = 83;

KvGeVector3d unitOf(KvGeVector3d v) { return v.makeUnit(); }

bool isFinitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The finder of one query: the last entry within reach wins.
class VxFinder : public KvSiVisitor {
 public:
  VxFinder(const KvGePoint3d& position, double tolerance)
      : position_(position), tolerance_(tolerance) {}
  void acceptEntity(KvSiEntity* entity, bool) override {
    auto* entry = static_cast<SpatialIndex::KvSiEntityVertex*>(entity);
    difference_ = entry->position - position_;
    if (!difference_.isNotLongerThan(std::max(tolerance_, entry->tolerance))) return;
    found_ = entry;
    if (entry->tolerance < tolerance_ && entry->vertex->isA(RecordClass::Tvertex)) {
      FieldValue& t = entry->vertex->field(field::kTvertexTolerances);
      if (t.numbers[0] < tolerance_) t.numbers[0] = tolerance_;
    }
  }
  SpatialIndex::KvSiEntityVertex* found() const { return found_; }

 private:
  KvGePoint3d position_;
  KvGeVector3d difference_;
  SpatialIndex::KvSiEntityVertex* found_ = nullptr;
  double tolerance_;
};

TableRecord* asTable(ENTITY* record) { return dynamic_cast<TableRecord*>(record); }

TableRecord* link(const TableRecord& record, size_t field) { return asTable(record.link(field)); }

bool isReversed(const TableRecord& record, size_t senseField) {
  return record.field(senseField).logical;
}

constexpr size_t kFaceSense = 5;

// The record holds the size of the u scale; a negative scale runs u the other way, which the
// record says with its reversal flag.
void putUScale(TableRecord& record, double uScale) {
  record.field(8).numbers[0] = std::fabs(uScale);
  record.field(9).logical = uScale < 0.0;
}

// A cone record on the base section: the signs of the half angle's sine and cosine say on which
// side of the base the apex lies and which way the normal points.
TableRecord* coneRecord(File& document, const KvGeSurface& surface, const KvGePoint3d& centre,
                        const KvGeVector3d& axisOfSymmetry, const KvGeVector3d& majorAxis,
                        double majorRadius, double ratio, double c, double sn, bool outerNormal,
                        const KvGePoint3d& apex, double uScale) {
  c = std::fabs(c), sn = std::fabs(sn);
  // A half angle without sine is no cone (the apex test divides by it): no record, reported.
  if (sn < kParameterTolerance) return nullptr;
  const bool reversed = surface.isNormalFlipped();
  if (reversed == outerNormal) c = -c;
  const KvGeVector3d axis = unitOf(axisOfSymmetry);
  if (!(centre - axis * (majorRadius * c / sn)).isEqualTo(apex)) sn = -sn;
  if (reversed) sn = -sn, c = -c;
  TableRecord* record = makeRecord(document, "cone-surface");
  const KvGeVector3d major = unitOf(majorAxis) * majorRadius;
  const double values[3][3] = {
      {centre.x, centre.y, centre.z}, {axis.x, axis.y, axis.z}, {major.x, major.y, major.z}};
  for (size_t f = 0; f < 3; ++f)
    std::copy(values[f], values[f] + 3, record->field(f + 1).numbers);
  record->field(4).numbers[0] = ratio;
  record->field(6).numbers[0] = sn;
  record->field(7).numbers[0] = c;
  putUScale(*record, uScale);
  return record;
}

// The edge's curve projected onto the surface by the library, within (d, d): d is a hundredth
// of the curve's length where that is below the vertex tolerance (never below 1e-10), else the
// tolerance itself; the projection's NURBS form within the same pair. Null where the edge has
// no curve, the surface none here, or the projection gives nothing.
std::unique_ptr<KvGeNurbCurve2d> projectedPCurve(TableRecord& edge,
                                                 const TableRecord& surfaceRecord,
                                                 double vertexTolerance) {
  const std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(edge, 0);
  const std::unique_ptr<KvGeSurface> surface = surfaceOfRecord(surfaceRecord);
  if (!curve || !surface) return nullptr;
  KvGeParamInterval range;
  curve->getInterval(range);
  if (!range.boundedBelow || !range.boundedAbove || !(range.upperBound > range.lowerBound))
    return nullptr;
  try {
    const double hundredth = curve->length(range.lowerBound, range.upperBound) / 100.0;
    const double d =
        hundredth < vertexTolerance ? std::max(hundredth, 1e-10) : vertexTolerance;
    const KvGeTolerance pair{d, d};
    std::unique_ptr<KvGeCurve2d> projected;
    KvGeParamInterval projectedRange;
    if (!kvgeProjectCurveOnSurface(*curve, range, *surface, projected, projectedRange, pair, 0) ||
        !projected)
      return nullptr;
    return std::unique_ptr<KvGeNurbCurve2d>(kvgeCurve2dToNurbs(projected.get(), pair, true));
  } catch (const KvError&) {
    return nullptr;
  }
}

}  // namespace

namespace SpatialIndex {

bool KvSiEntityVertex::boundingBox(KvGeExtents3d& box) const {
  const double a = tolerance / kCubeWidening;
  box = KvGeExtents3d(KvGePoint3d(position.x - a, position.y - a, position.z - a),
                      KvGePoint3d(position.x + a, position.y + a, position.z + a));
  return true;
}

bool KvSiVertex::enclosesBox(const KvGeExtents3d&, bool, const KvGeTolerance&) const {
  return false;
}

bool KvSiVertex::touchesBox(const KvGeExtents3d& box, bool, const KvGeTolerance&) const {
  const double a = radius / kCubeWidening;
  const double p[3] = {position.x, position.y, position.z};
  const double lo[3] = {box.minPoint.x, box.minPoint.y, box.minPoint.z};
  const double hi[3] = {box.maxPoint.x, box.maxPoint.y, box.maxPoint.z};
  for (int axis = 0; axis < 3; ++axis)
    if (lo[axis] - a > p[axis] || hi[axis] + a < p[axis]) return false;
  return true;
}

}  // namespace SpatialIndex

AcisBuildContext::AcisBuildContext() : document_(new File()), ownsDocument_(true) {
  document_->version = 700;
  spatialIndex_ = kvsiCreateIndex(0, 0, 30, 30, 1e-10);
}

AcisBuildContext::AcisBuildContext(File& document) : document_(&document), ownsDocument_(false) {
  // The caller's document keeps its own version: the records go in beside what it holds.
  spatialIndex_ = kvsiCreateIndex(0, 0, 30, 30, 1e-10);
}

AcisBuildContext::~AcisBuildContext() {
  // The index points into the store: it goes first.
  spatialIndex_ = KvSiSpatialIndexPtr();
  records_.clear();
  entityStore_.clear();
  if (ownsDocument_) delete document_;
}

TableRecord* AcisBuildContext::findOrCreateVertex(const KvGePoint3d& p, double t) {
  if (!isFinitePoint(p) || !std::isfinite(t)) throw KvError(eInvalidInput);
  const double b = std::max(t, tolerances_[0]);
  const SpatialIndex::KvSiVertex shape(p, b);
  VxFinder finder(p, b);
  spatialIndex_->visitEntities(shape, finder);
  if (finder.found()) return finder.found()->vertex;

  TableRecord* vertex =
      t > tolerances_[0] ? makeTvertexAt(*document_, p, t) : makeVertexAt(*document_, p);
  vertices_.push_back(vertex);
  SpatialIndex::KvSiEntityVertex& entry = entityStore_.emplace_back();
  entry.index = int32_t(entityStore_.size() - 1);
  entry.position = p;
  entry.tolerance = t;
  entry.vertex = vertex;
  spatialIndex_->addEntity(&entry);
  return vertex;
}

File* AcisBuildContext::takeDocument(bool release) {
  File* document = document_;
  document->renumber();
  document->rebuildSubentityLists();
  if (release) ownsDocument_ = false;
  return document;
}

const std::vector<TableRecord*>* AcisBuildContext::edgesAt(const ENTITY* vertex) const {
  const auto found = records_.find(vertex);
  return found == records_.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------------------------------------
// Surface records.

TableRecord* AcisBuildContext::makeSurface(const KvGeSurface& surface, double tolerance,
                                           KvResult& status) {
  status = eOk;
  // A tolerance that is not finite makes every fit and comparison meaningless: no record.
  if (!std::isfinite(tolerance)) {
    status = eInvalidInput;
    return nullptr;
  }
  TableRecord* made = nullptr;
  const int32_t kind = surface.kind();
  switch (kind) {
    case kPlane:
    case kSphere:
    case kCylinder:
    case kTorus:
    case kCone:
    case kEllipCone:
    case kEllipCylinder:
      made = makeAnalyticSurface(surface, kind, tolerance);
      break;
    case kNurbSurface:
      made = makeSplineSurface(static_cast<const KvGeNurbSurface&>(surface), tolerance);
      break;
    case kExternalSurface:
    case kExternalBoundedSurface: {
      made = kind == kExternalSurface
                 ? makeSurfaceFromExternal(static_cast<const KvGeExternalSurface&>(surface),
                                           tolerance)
                 : makeSurfaceFromExternalBounded(
                       static_cast<const KvGeExternalBoundedSurface&>(surface), tolerance);
      if (!made && answersNurbs(surface)) {
        const std::unique_ptr<KvGeSurface> native = nativeSurfaceOf(surface);
        if (native && native->kind() == kNurbSurface)
          made = makeSplineSurface(static_cast<const KvGeNurbSurface&>(*native), tolerance);
      }
      // An external surface of neither form (the document's own procedural surfaces come back
      // as such) would lose its face: it goes as its approximation like any other kind.
      if (!made) made = nurbsApproximation(surface, tolerance);
      break;
    }
    case kSpunSurface:
      made = makeSpunSurface(static_cast<const KvGeSpunSurf&>(surface), tolerance);
      break;
    case kRevolvedSurfaceKind:
      made = makeRevolvedSurface(static_cast<const KvGeRevolvedSurface&>(surface), tolerance);
      break;
    default:
      made = nurbsApproximation(surface, tolerance);
      break;
  }
  if (!made) status = eInvalidInput;
  return made;
}

TableRecord* AcisBuildContext::nurbsApproximation(const KvGeSurface& surface, double tolerance) {
  KvGeTolerance pair;
  pair.equalPoint = pair.equalVector = tolerance;
  std::unique_ptr<KvGeNurbSurface> nurbs;
  try {
    nurbs.reset(kvgeSurfaceToNurbs(&surface, pair, false));
  } catch (const KvError&) {
    return nullptr;
  }
  return nurbs ? makeSplineSurface(*nurbs, tolerance) : nullptr;
}

TableRecord* AcisBuildContext::makeAnalyticSurface(const KvGeSurface& surface, int32_t kind,
                                                   double) {
  auto put = [](TableRecord& r, size_t at, const KvGePoint3d& p) {
    double* n = r.field(at).numbers;
    n[0] = p.x, n[1] = p.y, n[2] = p.z;
  };
  auto putVector = [](TableRecord& r, size_t at, const KvGeVector3d& v) {
    double* n = r.field(at).numbers;
    n[0] = v.x, n[1] = v.y, n[2] = v.z;
  };
  switch (kind) {
    case kPlane: {
      const auto& plane = static_cast<const KvGePlane&>(surface);
      KvGePoint3d origin;
      KvGeVector3d u, v;
      // The u axis keeps its length: the record's v is its normal across u, so a plane whose
      // axes are square and of one length (a cap scaled with its section) keeps its parameters,
      // and with them the parameter curves its faces hand over in them.
      plane.getOriginAndAxes(origin, u, v);
      TableRecord* record = makeRecord(*document_, "plane-surface");
      put(*record, 1, origin);
      // A plane turned over keeps its normal, and its v runs against normal x u ("reverse_v"),
      // so that its parameters stay those of the plane.
      const bool turned = plane.isNormalFlipped();
      const KvGeVector3d normal = unitOf(u.cross(v));
      putVector(*record, 2, turned ? -normal : normal);
      putVector(*record, 3, u);
      record->field(4).logical = turned;
      return record;
    }
    case kSphere: {
      const auto& sphere = static_cast<const KvGeSphere&>(surface);
      TableRecord* record = makeRecord(*document_, "sphere-surface");
      put(*record, 1, sphere.center());
      record->field(2).numbers[0] = sphere.hasOuterNormal() ? sphere.radius() : -sphere.radius();
      putVector(*record, 3, unitOf(sphere.refAxis()));
      putVector(*record, 4, unitOf(sphere.northAxis()));
      return record;
    }
    case kTorus: {
      const auto& torus = static_cast<const KvGeTorus&>(surface);
      TableRecord* record = makeRecord(*document_, "torus-surface");
      put(*record, 1, torus.center());
      putVector(*record, 2, unitOf(torus.axisOfSymmetry()));
      record->field(3).numbers[0] = torus.majorRadius();
      record->field(4).numbers[0] = torus.minorRadius();
      putVector(*record, 5, unitOf(torus.refAxis()));
      return record;
    }
    case kCylinder: {
      const auto& cylinder = static_cast<const KvGeCylinder&>(surface);
      TableRecord* record = makeRecord(*document_, "cone-surface");
      put(*record, 1, cylinder.origin());
      putVector(*record, 2, unitOf(cylinder.axisOfSymmetry()));
      putVector(*record, 3, unitOf(cylinder.refAxis()) * cylinder.radius());
      record->field(4).numbers[0] = 1.0;
      record->field(6).numbers[0] = 0.0;
      record->field(7).numbers[0] = cylinder.hasOuterNormal() ? 1.0 : -1.0;
      putUScale(*record, cylinder.uScale());
      return record;
    }
    case kCone: {
      const auto& cone = static_cast<const KvGeCone&>(surface);
      double c = 0, sn = 0;
      cone.halfAngleCosSin(c, sn);
      return coneRecord(*document_, cone, cone.baseCenter(), cone.axisOfSymmetry(), cone.refAxis(),
                        cone.baseRadius(), 1.0, c, sn, cone.hasOuterNormal(), cone.apex(),
                        cone.uScale());
    }
    case kEllipCone: {
      const auto& cone = static_cast<const KvGeEllipCone&>(surface);
      double c = 0, sn = 0;
      cone.getHalfAngle(c, sn);
      KvGePoint3d apex;
      cone.apexPoint(apex);
      return coneRecord(*document_, cone, cone.center(), cone.axisOfSymmetry(), cone.majorAxis(),
                        cone.majorRadius(), cone.radiusRatio(), c, sn, cone.hasOuterNormal(), apex,
                        cone.uScale());
    }
    case kEllipCylinder: {
      const auto& cylinder = static_cast<const KvGeEllipCylinder&>(surface);
      TableRecord* record = makeRecord(*document_, "cone-surface");
      put(*record, 1, cylinder.origin());
      putVector(*record, 2, unitOf(cylinder.axisOfSymmetry()));
      putVector(*record, 3, unitOf(cylinder.majorAxis()) * cylinder.majorRadius());
      record->field(4).numbers[0] = cylinder.minorRadius() / cylinder.majorRadius();
      record->field(6).numbers[0] = 0.0;
      record->field(7).numbers[0] = cylinder.hasOuterNormal() ? 1.0 : -1.0;
      putUScale(*record, cylinder.uScale());
      return record;
    }
    default:
      return nullptr;
  }
}

namespace {

// Singularity of one direction from the library's property bits: pole at the start, at the end,
// at both ends.
int32_t singularityOf(int32_t props) {
  return props & 0x20 ? 1 : props & 0x40 ? 2 : props & 0x80 ? 3 : 0;
}

// The closure word of one direction from its property bits: open, else periodic, else closed,
// else unset.
int32_t bigFormOf(int32_t props) {
  return props & KvGe::kOpen       ? 0
         : props & KvGe::kPeriodic ? 2
         : props & KvGe::kClosed   ? 1
                                   : 3;
}

// The singularity word of one direction: none, at the start, at the end, at both ends, else
// unknown.
int32_t bigSingOf(int32_t props) {
  return props & KvGe::kNoPoles      ? 0
         : props & KvGe::kPoleAtMin  ? 1
         : props & KvGe::kPoleAtMax  ? 2
         : props & KvGe::kPoleAtBoth ? 3
                                     : 4;
}

Interval intervalOf(const KvGeParamInterval& range) {
  Interval out;
  out.boundedBelow = range.boundedBelow;
  out.boundedAbove = range.boundedAbove;
  out.lower = range.boundedBelow ? range.lowerBound : 0.0;
  out.upper = range.boundedAbove ? range.upperBound : 0.0;
  return out;
}

// The word a curve record's definition stands under inside a subtype; null for a record of
// another kind.
const char* curveDefinitionWord(const TableRecord& curve) {
  const std::string name = curve.schema().typeName;
  if (name == "straight-curve") return "straight";
  if (name == "ellipse-curve") return "ellipse";
  if (name == "intcurve-curve") return "intcurve";
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// External surfaces.

namespace {

// The analytic kind the external surface says it is, asked in a fixed order; 0 for none. The
// wrapper reports questions its object cannot answer as not implemented: no for those.
template <class External>
int32_t answeredAnalyticKind(const External& surface) {
  try {
    if (surface.isPlane()) return kPlane;
    if (surface.isSphere()) return kSphere;
    if (surface.isCylinder()) return kCylinder;
    if (surface.isCone()) return kCone;
    if (surface.isEllipCylinder()) return kEllipCylinder;
    if (surface.isEllipCone()) return kEllipCone;
    if (surface.isTorus()) return kTorus;
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace

bool AcisBuildContext::answersNurbs(const KvGeSurface& surface) {
  try {
    if (surface.kind() == kExternalSurface)
      return static_cast<const KvGeExternalSurface&>(surface).isNurbs();
    if (surface.kind() == kExternalBoundedSurface)
      return static_cast<const KvGeExternalBoundedSurface&>(surface).isNurbs();
  } catch (const KvError&) {
  }
  return false;
}

std::unique_ptr<KvGeSurface> AcisBuildContext::nativeSurfaceOf(const KvGeSurface& surface) {
  KvGeSurface* native = nullptr;
  try {
    if (surface.kind() == kExternalSurface) {
      const auto& external = static_cast<const KvGeExternalSurface&>(surface);
      // Only an interface object hands out a surface of its own; a wrapped library surface
      // stays the wrapper's.
      if (external.externalSurfaceKind() != kExternalInterface || !external.getGeSurface(native))
        return nullptr;
      return std::unique_ptr<KvGeSurface>(native);
    }
    if (surface.kind() != kExternalBoundedSurface) return nullptr;
    const auto& bounded = static_cast<const KvGeExternalBoundedSurface&>(surface);
    if (bounded.externalSurfaceKind() != kExternalInterface) return nullptr;
    bounded.getBaseSurface(native);
    std::unique_ptr<KvGeSurface> base(native);
    // A base that only wraps the object again stands for the surface the object hands out.
    if (base && base->kind() == kExternalSurface) return nativeSurfaceOf(*base);
    return base;
  } catch (const KvError&) {
    return nullptr;
  }
}

TableRecord* AcisBuildContext::makeSurfaceFromExternal(const KvGeExternalSurface& surface,
                                                       double tolerance) {
  const int32_t kind = answeredAnalyticKind(surface);
  if (kind == 0) return nullptr;
  const std::unique_ptr<KvGeSurface> native = nativeSurfaceOf(surface);
  // The record is made by the kind of the surface handed out, never by the answer alone.
  if (!native || native->kind() != kind) return nullptr;
  return makeAnalyticSurface(*native, kind, tolerance);
}

TableRecord* AcisBuildContext::makeSurfaceFromExternalBounded(
    const KvGeExternalBoundedSurface& surface, double tolerance) {
  const int32_t kind = answeredAnalyticKind(surface);
  if (kind == 0) return nullptr;
  const std::unique_ptr<KvGeSurface> native = nativeSurfaceOf(surface);
  if (!native || native->kind() != kind) return nullptr;
  return makeAnalyticSurface(*native, kind, tolerance);
}

// ---------------------------------------------------------------------------------------------
// Surfaces of revolution.

SUBTYPE_OBJECT* AcisBuildContext::makeRotationalSurfaceDef(
    const KvGeSurface& surface, const KvGeCurve3d& profile, const KvGePoint3d& axisPoint,
    const KvGeVector3d& axisDirection, const KvGeParamInterval& uRange,
    const KvGeParamInterval& vRange, double tolerance) {
  if (!isFinitePoint(axisPoint) || !(axisDirection.length() > 0.0) ||
      !std::isfinite(axisDirection.length()))
    return nullptr;
  TableRecord* curve = nullptr;
  try {
    curve = Curve::createFromGe(*document_, profile, tolerance);
  } catch (const ABException&) {
    return nullptr;
  } catch (const KvError&) {
    return nullptr;
  }
  const char* word = curve ? curveDefinitionWord(*curve) : nullptr;

  int32_t formU = 0, formV = 0;
  try {
    kvgeClassifySurfaceForm(surface, formU, formV, tolerances_[0]);
  } catch (const KvError&) {
    formU = formV = 0;
  }
  const KvGeVector3d axis = unitOf(axisDirection);

  // The profile's definition is the record's fields less the record's own (its entity fields
  // and the extra integer); the record the profile was made as goes again.
  const RecordSchema* schema = word ? findCurveDefinition(word) : nullptr;
  NamedDefinition definition(false);
  if (schema) {
    auto fields = std::make_unique<TableRecord>(document_, *schema);
    size_t at = 0;
    for (size_t i = 0; i < curve->schema().fields.size() && at < schema->fields.size(); ++i) {
      if (curve->schema().fields[i].kind == FieldKind::OptionInt) continue;
      const FieldValue& from = curve->field(i);
      FieldValue& to = fields->field(at++);
      to.integer = from.integer;
      std::copy(std::begin(from.numbers), std::end(from.numbers), to.numbers);
      to.logical = from.logical;
      to.interval = from.interval;
      if (from.extra) to.more() = *from.extra;
    }
    definition.assign(word, std::move(fields));
  }
  if (curve) document_->deleteRecord(curve);
  if (!schema) return nullptr;
  std::unique_ptr<SUBTYPE_OBJECT> made = createSubtype(document_, "rotsur");
  if (!made || !setRotSplSur(*made, std::move(definition), axisPoint, axis, intervalOf(vRange)))
    return nullptr;
  // No approximation is held: the closures and poles are the library surface's, and u runs over
  // the surface's own range.
  SplSurBase* base = made->splSurBase();
  if (!base) return nullptr;
  base->setNoApproximation(bigFormOf(formU), bigFormOf(formV), bigSingOf(formU), bigSingOf(formV));
  base->uRange = intervalOf(uRange);
  return document_->addSubtype(std::move(made));
}

TableRecord* AcisBuildContext::makeSpunSurface(const KvGeSpunSurf& surface, double tolerance) {
  const KvGeCurve3d* profile = surface.profile();
  if (!profile) return nullptr;
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  SUBTYPE_OBJECT* subtype = makeRotationalSurfaceDef(surface, *profile, surface.base(),
                                                     surface.axis(), u, v, tolerance);
  // The record's own normal is Su x Sv of the shared parameters; the library's turns against it
  // while the surface is left-handed.
  return subtype ? Spline::create(*document_, subtype, surface.isLeftHanded()) : nullptr;
}

TableRecord* AcisBuildContext::makeRevolvedSurface(const KvGeRevolvedSurface& surface,
                                                   double tolerance) {
  const KvGeCurve3d* profile = surface.profile();
  if (!profile) return nullptr;
  // The profile's x runs along the reference direction and its z along the axis from the axis
  // point: that frame takes it into world coordinates.
  const KvGeVector3d z = unitOf(surface.axis());
  const KvGeVector3d x = surface.ref();
  const KvGeVector3d y = z.cross(x);
  const KvGePoint3d origin = surface.base();
  KvGeMatrix3d frame;
  const KvGeVector3d columns[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    frame.entry[0][c] = columns[c].x;
    frame.entry[1][c] = columns[c].y;
    frame.entry[2][c] = columns[c].z;
  }
  frame.entry[0][3] = origin.x, frame.entry[1][3] = origin.y, frame.entry[2][3] = origin.z;
  std::unique_ptr<KvGeCurve3d> world = profile->copyCurve();
  if (!world) return nullptr;
  try {
    world->transformBy(frame);
  } catch (const KvError&) {
    return nullptr;
  }
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  SUBTYPE_OBJECT* subtype =
      makeRotationalSurfaceDef(surface, *world, origin, z, u, v, tolerance);
  return subtype ? Spline::create(*document_, subtype, surface.isLeftHanded()) : nullptr;
}

namespace {

// The closure code of one direction's property bits: a periodic bit counts as periodic with or
// without the closed bit beside it.
int32_t closureCodeOf(int32_t properties) {
  return properties & KvGe::kPeriodic ? 6 : properties & KvGe::kClosed ? 2 : 1;
}

Interval closedRange(double lower, double upper) {
  Interval range;
  range.lower = lower, range.upper = upper;
  range.boundedBelow = range.boundedAbove = true;
  return range;
}

}  // namespace

TableRecord* AcisBuildContext::makeSplineSurface(const KvGeNurbSurface& n, double) {
  int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence knotsU(1e-9), knotsV(1e-9);
  n.getDefinition(degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU, knotsV);
  if (degreeU < 1 || degreeV < 1 || numU < degreeU + 1 || numV < degreeV + 1 ||
      int64_t(points.length()) != int64_t(numU) * numV || knotsU.length() != numU + degreeU + 1 ||
      knotsV.length() != numV + degreeV + 1)
    return nullptr;
  const bool rational = !weights.isEmpty();
  if (rational && weights.length() != points.length()) return nullptr;

  BS3_Surface b;
  b.name = rational ? "nurbs" : "nubs";
  b.uDegree = degreeU, b.vDegree = degreeV;
  b.uRational = b.vRational = rational;
  b.uForm.setFromClosureCode(closureCodeOf(propsU));
  b.vForm.setFromClosureCode(closureCodeOf(propsV));
  b.uSing = singularityOf(propsU), b.vSing = singularityOf(propsV);
  for (int32_t i = 0; i < knotsU.length(); ++i)
    b.uKnots.push_back(knotsU[i]);
  for (int32_t i = 0; i < knotsV.length(); ++i)
    b.vKnots.push_back(knotsV[i]);
  // The file holds the net v index by v index, each u index within; the library u by u.
  for (int32_t v = 0; v < numV; ++v)
    for (int32_t u = 0; u < numU; ++u) {
      const int32_t at = u * numV + v;
      const KvGePoint3d& p = points[at];
      b.points.insert(b.points.end(), {p.x, p.y, p.z});
      if (rational) b.points.push_back(weights[at]);
    }

  KvGeParamInterval u, v;
  n.getEnvelope(u, v);
  const double firstU = b.uKnots.front(), lastU = b.uKnots.back();
  const double firstV = b.vKnots.front(), lastV = b.vKnots.back();
  auto proper = [](const KvGeParamInterval& r) {
    return r.boundedBelow && r.boundedAbove && r.lowerBound + kParameterTolerance < r.upperBound;
  };
  const Interval rangeU =
      proper(u) ? closedRange(u.lowerBound, u.upperBound) : closedRange(firstU, lastU);
  const Interval rangeV =
      proper(v) ? closedRange(v.lowerBound, v.upperBound) : closedRange(firstV, lastV);
  auto subset = [](const Interval& range, double first, double last) {
    if (std::fabs(range.lower - first) > kParameterTolerance ||
        std::fabs(range.upper - last) > kParameterTolerance)
      return range;
    return Interval();
  };

  SplSurBase base;
  base.level = Enum::kLevelFull;
  base.approx = b;
  base.uClosure = b.uForm, base.vClosure = b.vForm;
  base.uSingularity = b.uSing, base.vSingularity = b.vSing;
  base.uRange = b.range(true), base.vRange = b.range(false);
  // The exact spline surface takes its fields through its own reader, so that whatever it keeps
  // beside them is set as for a surface read from a file.
  std::string bytes;
  {
    AUXStreamOutTextKV out(bytes, 700, 1e-10);
    base.write(out, document_);
    out.writeInterval(subset(rangeU, firstU, lastU));
    out.writeInterval(subset(rangeV, firstV, lastV));
  }
  std::unique_ptr<SUBTYPE_OBJECT> made = createSubtype(document_, "exactsur");
  if (!made) return nullptr;
  AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 700);
  made->readFields(in);
  SUBTYPE_OBJECT* subtype = document_->addSubtype(std::move(made));
  return Spline::create(*document_, subtype, n.isNormalFlipped());
}

// ---------------------------------------------------------------------------------------------
// Edge, curve and coedge records.

TableRecord* AcisBuildContext::makeEdgeCurve(const KvGeCurve3d& curve,
                                             const KvGeNurbCurve2d* firstPCurve,
                                             const TableRecord* firstSurface,
                                             const KvGeNurbCurve2d* secondPCurve,
                                             const TableRecord* secondSurface, double tolerance,
                                             KvResult& status) {
  status = eOk;
  TableRecord* record = nullptr;
  if (curve.kind() == kSurfaceCurve2dTo3d) {
    // A curve that is only its surface's image of a parameter curve goes as its NURBS fit, and
    // keeps the faces' parameter curves beside it as any NURBS edge curve does.
    double fitTolerance = 0.0;
    int32_t fitStatus = 0;
    std::unique_ptr<KvGeNurbCurve3d> fitted;
    try {
      fitted = Curve::fittedNurbs(curve, tolerances_[0], fitTolerance, fitStatus);
    } catch (const KvError&) {
      fitStatus = 20;
    }
    if (!fitted) {
      status = KvResult(fitStatus);
      return nullptr;
    }
    if (firstPCurve || secondPCurve)
      return makeEdgeCurve(*fitted, firstPCurve, firstSurface, secondPCurve, secondSurface,
                           tolerance, status);
    try {
      return Curve::createExact(*document_, *fitted, fitTolerance);
    } catch (const ABException&) {
      status = KvResult(20);
      return nullptr;
    }
  }
  if (curve.kind() == kNurbCurve3d && (firstPCurve || secondPCurve)) {
    // A NURBS curve with its curves in the faces' parameters is a parameter-space intersection
    // curve; a second curve alone takes the first place, its surface with it.
    if (!firstPCurve) {
      std::swap(firstPCurve, secondPCurve);
      std::swap(firstSurface, secondSurface);
    }
    try {
      const auto& nurbs = static_cast<const KvGeNurbCurve3d&>(curve);
      BS3_Curve bspline;
      bsplineOfNurbs(nurbs, bspline);
      // The context speaks the geometry library's closure codes; the record keeps its form.
      bspline.form.setFromClosureCode(splineCurveForm(nurbs));
      const BS2_Curve first = bs2OfNurbs(*firstPCurve, 0);
      const BS2_Curve second = secondPCurve ? bs2OfNurbs(*secondPCurve, 0) : BS2_Curve();
      SUBTYPE_OBJECT* subtype =
          makeParIntCur(*document_, std::move(bspline), std::max(tolerances_[0], tolerance),
                        firstSurface, &first, secondSurface, secondPCurve ? &second : nullptr);
      record = makeRecord(*document_, "intcurve-curve");
      constexpr size_t kIntcurveReversal = 1, kIntcurveSubtype = 2;
      record->field(kIntcurveReversal).logical = false;
      record->field(kIntcurveSubtype).more().subtype = subtype;
      return record;
    } catch (const ABException&) {
      status = KvResult(20);
      return nullptr;
    }
  }
  try {
    record = Curve::createFromGe(*document_, curve, tolerances_[0]);
  } catch (const ABException& e) {
    // Code 1 is "no record made" (a segment of no length has no direction): this maker's own
    // answer for that is null with eInvalidInput, which the builder reports and goes on from.
    if (e.code() == 1) {
      status = eInvalidInput;
      return nullptr;
    }
    if (e.code() != 2) throw;
    status = KvResult(20);
    return nullptr;
  }
  if (!record) status = eInvalidInput;
  return record;
}

TableRecord* AcisBuildContext::makeExactIntcurve(const KvGeCurve3d* curve, KvResult& status) {
  status = eOk;
  // A record without its B-spline would be an intersection curve no reader can evaluate: none
  // is made for a curve of another kind.
  if (!curve || curve->kind() != kNurbCurve3d) {
    status = eInvalidInput;
    return nullptr;
  }
  try {
    return Curve::createFromGe(*document_, *curve, tolerances_[0]);
  } catch (const ABException&) {
    status = KvResult(20);
    return nullptr;
  }
}

int32_t AcisBuildContext::splineCurveForm(const KvGeNurbCurve3d& curve) const {
  return closureCodeOf(curve, tolerances_[0]);
}

TableRecord* AcisBuildContext::makeEdge(const KvGeCurve3d& g, TableRecord* r, TableRecord* s,
                                        TableRecord* e, bool keep, double t, KvResult& status,
                                        bool& tolerant) {
  status = eOk;
  tolerant = false;
  double w = std::max(t, tolerances_[0]);
  if (s && s->isA(RecordClass::Vertex)) w = std::max(w, ACIS::vertexTolerance(*s));
  KvGeTolerance closure;
  closure.equalPoint = closure.equalVector = tolerances_[0];
  if (s == e && !g.isClosed(closure)) {
    KvGeTolerance lengthTol;
    const bool degenerate = g.kind() == kLineSeg3d || g.length(lengthTol) < w;
    if (degenerate && !keep) return nullptr;
  }
  TableRecord* edge = nullptr;
  if (tolerances_[0] < t && !keep) {
    edge = ACIS::makeTedge(*document_, r, s, e, false, t);
    tolerant = true;
  } else {
    edge = ACIS::makeEdge(*document_, r, s, e, false);
  }
  records_[s].push_back(edge);
  if (e != s) records_[e].push_back(edge);
  if (g.kind() == kCircArc3d || g.kind() == kEllipArc3d) {
    KvGeParamInterval range;
    g.getInterval(range);
    const double shift = Curve::parameterShift(g);
    edge->field(field::kEdgeRangeStart).numbers[0] = range.lowerBound + shift;
    edge->field(field::kEdgeRangeEnd).numbers[0] = range.upperBound + shift;
    if (shift != 0.0) shifts_[edge] = shift;
  }
  return edge;
}

TableRecord* AcisBuildContext::makeCoedge(TableRecord& edge, const KvGeNurbCurve2d* p,
                                          const TableRecord* faceSurface, bool forward,
                                          bool tolerant) {
  const double edgeStart = edgeStartParameter(edge), edgeEnd = edgeEndParameter(edge);
  // The parameter curve comes on the parameters of the edge's library curve: where the record
  // runs ahead of them, so does the edge, and the parameter curve is moved on with it.
  std::unique_ptr<KvGeNurbCurve2d> shifted;
  const auto found = shifts_.find(&edge);
  if (p && found != shifts_.end()) {
    KvGeParamInterval interval;
    p->getInterval(interval);
    shifted = std::make_unique<KvGeNurbCurve2d>(*p);
    for (int32_t i = 0; i < shifted->numKnots(); ++i)
      shifted->setKnotAt(i, shifted->knotAt(i) + found->second);
    interval.set(interval.lowerBound + found->second, interval.upperBound + found->second);
    shifted->setInterval(interval);
    p = shifted.get();
  }
  // The parameter curve runs over the edge's range: one that falls short is stretched onto it.
  std::unique_ptr<KvGeNurbCurve2d> stretched;
  if (p) {
    KvGeParamInterval interval;
    p->getInterval(interval);
    const double lo = interval.lowerBound, hi = interval.upperBound;
    if ((lo - tolerances_[0] > edgeStart || hi + tolerances_[0] < edgeEnd) && hi > lo) {
      stretched = std::make_unique<KvGeNurbCurve2d>(*p);
      const double scale = (edgeEnd - edgeStart) / (hi - lo);
      for (int32_t i = 0; i < stretched->numKnots(); ++i)
        stretched->setKnotAt(i, edgeStart + (stretched->knotAt(i) - lo) * scale);
      p = stretched.get();
    }
  }
  // A tolerant coedge needs its parameter curve: without one given, the edge's curve is
  // projected onto the face's surface point by point.
  std::unique_ptr<KvGeNurbCurve2d> projected;
  if (tolerant && !p && faceSurface) {
    projected = projectedPCurve(edge, *faceSurface, tolerances_[2]);
    p = projected.get();
  }
  TableRecord* coedge = nullptr;
  if (tolerant) {
    if (!p) throw KvError(eInvalidInput);
    KvGeParamInterval interval;
    p->getInterval(interval);
    double lo = interval.lowerBound, hi = interval.upperBound;
    if (!forward) std::swap(lo, hi), lo = -lo, hi = -hi;
    coedge = makeTcoedge(*document_, &edge, !forward, lo, hi);
    if (faceSurface) {
      const std::unique_ptr<KvGeSurface> surface = surfaceOfRecord(*faceSurface);
      if (surface) {
        KvGeParamInterval range;
        p->getInterval(range);
        const KvGePoint3d at[2] = {surface->evalPoint(p->evalPoint(range.lowerBound)),
                                   surface->evalPoint(p->evalPoint(range.upperBound))};
        TableRecord* ends[2] = {link(edge, field::kEdgeStart), link(edge, field::kEdgeEnd)};
        for (int k = 0; k < 2; ++k) {
          TableRecord* vertex = ends[k];
          if (!vertex) continue;
          const double gap = at[k].distanceTo(vertexPosition(vertex));
          if (gap <= ACIS::vertexTolerance(*vertex)) continue;
          if (!vertex->isA(RecordClass::Tvertex)) throw KvError(eInvalidInput);
          vertex->field(field::kTvertexTolerances).numbers[0] = gap;
        }
      }
    }
  } else {
    coedge = ACIS::makeCoedge(*document_, &edge, !forward);
  }
  if (faceSurface) {
    if (p)
      makeCoedgePCurve(*coedge, false, faceSurface, *p);
    else if (Surface::geKind(*faceSurface) == kNurbSurface)
      throw KvError(eInvalidInput);
  }
  return coedge;
}

// ---------------------------------------------------------------------------------------------
// Coedge order at non-manifold edges.

namespace {

struct FaceSide {
  std::unique_ptr<KvGeSurface> surface;
  int32_t kind = 0;
  bool reversed = false;
};

TableRecord* faceOf(TableRecord& coedge) {
  TableRecord* loop = link(coedge, field::kCoedgeOwner);
  if (!loop || !loop->isA(RecordClass::Loop)) return nullptr;
  return link(*loop, field::kLoopFace);
}

bool faceSide(TableRecord& coedge, FaceSide& side) {
  TableRecord* face = faceOf(coedge);
  if (!face) return false;
  TableRecord* surface = link(*face, field::kFaceSurface);
  if (!surface) return false;
  side.surface = surfaceOfRecord(*surface);
  if (!side.surface) return false;
  side.kind = Surface::geKind(*surface);
  side.reversed = isReversed(*face, kFaceSense);
  return true;
}

// The face's parameters at P, at the edge curve's parameter t there. On a seam of the surface a
// projection of P may land on the other side, where a crease turns the normal: the coedge's
// 2D curve names the side the face is on.
KvGePoint2d faceParameterAt(TableRecord& coedge, const FaceSide& side, const KvGePoint3d& point,
                            double t) {
  try {
    TableRecord* pcurve = link(coedge, field::kCoedgePCurve);
    const std::unique_ptr<KvGeNurbCurve2d> curve2d = pcurve ? pcurveOf(*pcurve) : nullptr;
    if (curve2d) {
      const KvGePoint2d uv = plainCoedgeParamPoint(coedge, *curve2d, *side.surface, t);
      if (std::isfinite(uv.x) && std::isfinite(uv.y)) return uv;
    }
  } catch (const ABException&) {
  } catch (const KvError&) {
  }
  return side.surface->paramOf(point);
}

// The unit direction from the edge into the face at P (the edge curve's parameter t), the
// surface parameter there.
bool faceDirection(TableRecord& coedge, const FaceSide& side, const KvGePoint3d& point, double t,
                   const KvGeVector3d& tangent, KvGePoint2d& uv, KvGeVector3d& direction) {
  uv = faceParameterAt(coedge, side, point, t);
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  side.surface->evalPoint(uv, 1, derivatives, normal);
  if (normal.length() < kParameterTolerance) return false;
  normal = unitOf(normal);
  if (side.reversed) normal = -normal;
  const KvGeVector3d along = isReversed(coedge, field::kCoedgeSense) ? -tangent : tangent;
  direction = normal.cross(along);
  return direction.length() > kParameterTolerance;
}

// The normal curvature of the face across the edge, signed by the face's and coedge's sense.
// Taken straight from the second fundamental form in the direction across the edge: the value
// that weighting the principal curvatures by that direction gives, without their directions.
bool curvatureAcross(TableRecord& coedge, const FaceSide& side, const KvGePoint2d& uv,
                     const KvGeVector3d& tangent, double tolerance, double& curvature) {
  curvature = 0;
  KvArray<KvGeVector3d> d;
  KvGeVector3d normal;
  side.surface->evalPoint(uv, 2, d, normal);
  if (d.length() < 5) return false;
  const KvGeVector3d su = d[0], suu = d[1], sv = d[2], svv = d[3], suv = d[4];
  const double lu = su.length(), lv = sv.length();
  if (lu * lv < tolerance * tolerance || su.cross(sv).length() / (lu * lv) < tolerance)
    return false;
  // The surface's own normal, which a reversed parameterisation does not turn.
  if (normal.length() < kParameterTolerance) return false;
  const KvGeVector3d n = unitOf(normal);
  const double E = su.dotProduct(su), F = su.dotProduct(sv), G = sv.dotProduct(sv);
  const double L = suu.dotProduct(n), M = suv.dotProduct(n), N = svv.dotProduct(n);
  // The direction across the edge in the tangent plane, and its normal curvature.
  const KvGeVector3d across = n.cross(tangent);
  // Its coordinates in (su, sv) from the first fundamental form.
  const double a = across.dotProduct(su), b = across.dotProduct(sv), det = E * G - F * F;
  const double du = (G * a - F * b) / det, dv = (E * b - F * a) / det;
  const double first = E * du * du + 2 * F * du * dv + G * dv * dv;
  if (first < tolerance * tolerance) return false;
  curvature = (L * du * du + 2 * M * du * dv + N * dv * dv) / first;
  if (isReversed(coedge, field::kCoedgeSense) != side.reversed) curvature = -curvature;
  return true;
}

bool isPlanarKind(int32_t kind) { return kind == kPlane; }

}  // namespace

double AcisBuildContext::coedgeAngle(TableRecord& reference, TableRecord& coedge, double& curvature,
                                     KvResult& status) {
  status = eOk;
  curvature = 0;
  TableRecord* edge = link(reference, field::kCoedgeEdge);
  if (!edge) return status = eInvalidInput, 0.0;
  const std::unique_ptr<KvGeCurve3d> curve = makeEdgeGeCurve(*edge, 1);
  if (!curve) return status = eInvalidInput, 0.0;
  KvGeParamInterval range;
  curve->getInterval(range);
  const double t = (range.lowerBound + range.upperBound) / 2;
  KvGeVector3d derivative[1];
  const KvGePoint3d point = curve->evaluate(t, 1, derivative);
  if (derivative[0].length() < kParameterTolerance) return status = eInvalidInput, 0.0;
  const KvGeVector3d tangent = unitOf(derivative[0]);
  FaceSide r, c;
  if (!faceSide(reference, r) || !faceSide(coedge, c)) return status = eInvalidInput, 0.0;
  KvGePoint2d uvR, uvC;
  KvGeVector3d dr, dc;
  // The curve runs against an edge reversed on it: its parameter there is negated.
  const double curveT = isReversed(*edge, field::kEdgeSense) ? -t : t;
  if (!faceDirection(reference, r, point, curveT, tangent, uvR, dr) ||
      !faceDirection(coedge, c, point, curveT, tangent, uvC, dc))
    return status = eInvalidInput, 0.0;
  double angle = std::atan2(dr.cross(dc).dotProduct(tangent), dr.dotProduct(dc));
  if (angle < -kParameterTolerance) angle += kTwoPi;
  if (std::fabs(angle - kTwoPi) < kParameterTolerance || angle < 0) angle = 0;
  if (!curvatureAcross(coedge, c, uvC, tangent, tolerances_[0], curvature))
    return status = eInvalidInput, 0.0;
  return angle;
}

bool AcisBuildContext::sortEdgeCoedges(TableRecord& edge) {
  try {
    std::vector<TableRecord*> ring;
    TableRecord* first = link(edge, field::kEdgeCoedge);
    // A ring never holds more coedges than the document has records.
    for (TableRecord* c = first; c && int32_t(ring.size()) <= document_->recordCount();) {
      ring.push_back(c);
      c = link(*c, field::kCoedgePartner);
      if (c == first) break;
    }
    const size_t n = ring.size();
    if (n <= 2) return true;
    struct Entry {
      TableRecord* coedge;
      int32_t kind;
      double angle, curvature;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < n; ++i) {
      KvResult status = eOk;
      double curvature = 0;
      const double angle = coedgeAngle(*ring[0], *ring[i], curvature, status);
      if (status != eOk) return false;
      FaceSide side;
      if (!faceSide(*ring[i], side)) return false;
      entries.push_back({ring[i], side.kind, i == 0 ? 0.0 : angle, curvature});
    }
    const double tol = tolerances_[0];
    TableRecord* edgeCurve = link(edge, field::kEdgeCurve);
    const bool straight = edgeCurve && Curve::curveKind(*edgeCurve) == 0;
    auto sameAngle = [tol](double a, double b) {
      const double d = std::fabs(a - b);
      return d < tol || std::fabs(d - kTwoPi) < tol;
    };
    auto exchange = [&](const Entry& a, const Entry& b) {
      if (!(isPlanarKind(a.kind) && isPlanarKind(b.kind)) && sameAngle(a.angle, b.angle)) {
        if (std::fabs(a.curvature - b.curvature) >= 1e-10) return b.curvature < a.curvature;
        return isReversed(*a.coedge, field::kCoedgeSense) &&
               !isReversed(*b.coedge, field::kCoedgeSense);
      }
      if (b.angle < a.angle) return true;
      if (!(a.angle < b.angle)) return false;
      // A face leaving a straight edge almost tangentially, closer than the tolerance can tell
      // by angle, is ordered by how it bends.
      const double gap = b.angle - a.angle, bend = b.curvature - a.curvature;
      const bool cylinders = (a.kind == kCylinder || isPlanarKind(a.kind)) &&
                             (b.kind == kCylinder || isPlanarKind(b.kind)) &&
                             (a.kind == kCylinder || b.kind == kCylinder);
      return gap < M_PI / 4 && straight && cylinders && b.curvature < a.curvature &&
             2 * tol > std::fabs(std::tan(gap) * std::tan(gap) / bend);
    };
    // Cocktail-shaker passes; each pass that exchanges something moves at least one entry to
    // its place, so n passes each way suffice.
    for (size_t pass = 0; pass < 2 * n + 2; ++pass) {
      bool swapped = false;
      if (pass % 2 == 0) {
        for (size_t i = 0; i + 1 < n; ++i)
          if (exchange(entries[i], entries[i + 1]))
            std::swap(entries[i], entries[i + 1]), swapped = true;
      } else {
        for (size_t i = n - 1; i > 0; --i)
          if (exchange(entries[i - 1], entries[i]))
            std::swap(entries[i - 1], entries[i]), swapped = true;
      }
      if (!swapped) break;
    }
    setEdgeCoedge(edge, entries[0].coedge);
    for (size_t i = 0; i < n; ++i)
      setCoedgePartner(*entries[i].coedge, entries[(i + 1) % n].coedge);
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Non-manifold vertices.

namespace {

bool startsAt(TableRecord& coedge, const ENTITY* vertex) {
  TableRecord* edge = link(coedge, field::kCoedgeEdge);
  if (!edge) return false;
  const bool reversed = isReversed(coedge, field::kCoedgeSense);
  return edge->link(reversed ? field::kEdgeEnd : field::kEdgeStart) == vertex;
}

bool endsAt(TableRecord& coedge, const ENTITY* vertex) {
  TableRecord* edge = link(coedge, field::kCoedgeEdge);
  if (!edge) return false;
  const bool reversed = isReversed(coedge, field::kCoedgeSense);
  return edge->link(reversed ? field::kEdgeStart : field::kEdgeEnd) == vertex;
}

std::vector<TableRecord*> partnerRing(TableRecord& coedge, size_t bound) {
  std::vector<TableRecord*> ring;
  for (TableRecord* c = &coedge; c && ring.size() <= bound;) {
    ring.push_back(c);
    c = link(*c, field::kCoedgePartner);
    if (c == &coedge) break;
  }
  return ring;
}

}  // namespace

void AcisBuildContext::markNonManifoldVertices() {
  const size_t bound = size_t(document_->recordCount());
  for (TableRecord* v : vertices_) {
    const auto found = records_.find(v);
    if (found == records_.end() || found->second.size() < 2) continue;
    const std::vector<TableRecord*>& edges = found->second;
    std::vector<std::vector<TableRecord*>> groups;
    std::unordered_set<const TableRecord*> grouped;
    bool broken = false;
    while (!broken && grouped.size() < edges.size()) {
      TableRecord* seed = nullptr;
      for (TableRecord* e : edges)
        if (!grouped.count(e)) {
          seed = e;
          break;
        }
      if (!seed) break;
      std::vector<TableRecord*> group;
      std::unordered_set<const TableRecord*> inGroup, reached;
      std::deque<TableRecord*> queue;
      auto reach = [&](TableRecord& coedge) {
        for (TableRecord* c : partnerRing(coedge, bound))
          if (reached.insert(c).second) queue.push_back(c);
      };
      TableRecord* seedCoedge = link(*seed, field::kEdgeCoedge);
      if (!seedCoedge) {
        group.push_back(seed);
        grouped.insert(seed);
        groups.push_back(group);
        continue;
      }
      reach(*seedCoedge);
      while (!queue.empty() && !broken) {
        TableRecord* h = queue.front();
        queue.pop_front();
        TableRecord* edge = link(*h, field::kCoedgeEdge);
        if (edge && inGroup.insert(edge).second) {
          group.push_back(edge);
          grouped.insert(edge);
        }
        std::vector<TableRecord*> visit;
        if (startsAt(*h, v)) visit.push_back(link(*h, field::kCoedgePrevious));
        if (endsAt(*h, v)) visit.push_back(link(*h, field::kCoedgeNext));
        for (TableRecord* n : visit) {
          if (!n) continue;
          if (!startsAt(*n, v) && !endsAt(*n, v)) {
            broken = true;
            break;
          }
          TableRecord* nEdge = link(*n, field::kCoedgeEdge);
          if (inGroup.count(nEdge)) continue;
          reach(*n);
        }
      }
      groups.push_back(std::move(group));
      if (groups.size() == 1 && groups[0].size() == edges.size()) break;
    }
    if (broken || groups.size() < 2) continue;

    TableRecord* attribute = makeRecord(*document_, "vertedge-sys-attrib");
    setVertexEdge(*v, nullptr);
    vertedgeAddEdge(*attribute, groups[0][0]);
    for (size_t g = 1; g < groups.size(); ++g) {
      // The edges of every loop of the faces at the previous group's first edge.
      std::unordered_set<const ENTITY*> near;
      TableRecord* first = link(*groups[g - 1][0], field::kEdgeCoedge);
      if (first)
        for (TableRecord* c : partnerRing(*first, bound)) {
          TableRecord* loop = link(*c, field::kCoedgeOwner);
          if (!loop || !loop->isA(RecordClass::Loop))
            throw KvError(eGeneralModelingFailure, "pLoop is null");
          TableRecord* face = link(*loop, field::kLoopFace);
          for (TableRecord* l = face ? link(*face, field::kFaceLoop) : loop;
               l && near.size() <= bound; l = link(*l, field::kLoopNext)) {
            TableRecord* start = link(*l, field::kLoopCoedge);
            size_t steps = 0;
            for (TableRecord* k = start; k && steps++ <= bound;) {
              near.insert(k->link(field::kCoedgeEdge));
              k = link(*k, field::kCoedgeNext);
              if (k == start) break;
            }
            if (!face) break;
          }
        }
      TableRecord* representative = groups[g][0];
      for (TableRecord* e : groups[g])
        if (!near.count(e)) {
          representative = e;
          break;
        }
      vertedgeAddEdge(*attribute, representative);
    }
    v->appendAttrib(attribute);
  }
}

}  // namespace ACIS
