#include "KvDbPointRef.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbCurve.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbEllipse.h"
#include "KvDbLine.h"
#include "KvDbSubentPath.h"
#include "KvDbVertex.h"
#include "KvDbViewport.h"
#include "KvDbViewportExplodeGeometry.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvTableFormat.h"

namespace {

const KvChar kOsnapName[] = u"AcDbOsnapPointRef";
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The angle raised by whole turns until it is at least the floor; in one step, since angles from
// files can be far from any turn.
double raisedTo(double angle, double floor) {
  if (!(floor > angle)) return angle;
  return angle + std::ceil((floor - angle) / kTwoPi) * kTwoPi;
}

// The fewest bits an id and a text take in a bit-coded stream, for bounding counts read from it.
constexpr int64_t kMinimumIdBits = 2;
constexpr int64_t kMinimumTextBits = 2;

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbPointRef, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbOsnapPointRef, KvDbPointRef, &KvDbOsnapPointRef::createObject)

// --- paths --------------------------------------------------------------------------------------

void KvDbPointRefPath::writeDwg(KvDbDwgFiler& filer) const {
  filer.writeInt32(int32_t(ids.size()));
  if (ids.empty()) return;
  for (const KvDbObjectId& id : ids) filer.writeSoftPointerRef(id);
  filer.writeInt32(subentType);
  filer.writeInt32(subentIndex);
  filer.writeInt32(int32_t(texts.size()));
  for (const KvString& text : texts) filer.writeString(text);
}

void KvDbPointRefPath::readDwg(KvDbDwgFiler& filer) {
  const int32_t count = filer.readInt32();
  kvdbRequireDwgRecords(filer, count, kMinimumIdBits);
  if (count == 0) return;
  for (int32_t i = 0; i < count; ++i) {
    // Written as soft pointers: read as such, so that the reference stays the kind it was.
    KvDbObjectId id;
    filer.readSoftPointerRef(id);
    ids.push_back(id);
  }
  subentType = filer.readInt32();
  subentIndex = filer.readInt32();
  const int32_t textCount = filer.readInt32();
  kvdbRequireDwgRecords(filer, textCount, kMinimumTextBits);
  for (int32_t i = 0; i < textCount; ++i) texts.push_back(filer.readString());
}

void KvDbPointRefPath::writeDxf(KvDbDxfFiler& filer, int32_t offset) const {
  if (ids.empty()) return;
  for (const KvDbObjectId& id : ids) filer.writeObjectId(331 + offset, id);
  filer.writeInt16(73 + offset, int16_t(subentType));
  filer.writeInt32(91 + offset, subentIndex);
  for (const KvString& text : texts) filer.writeTagString(301 + offset, text);
}

// --- object-snap references ---------------------------------------------------------------------

KvRxObjectPtr KvDbOsnapPointRef::createObject() {
  return KvRxObjectImpl<KvDbOsnapPointRef>::createObject();
}

KvSmartPtr<KvDbOsnapPointRef> KvDbOsnapPointRef::createInstance() {
  if (!staticClass()) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = staticClass()->newInstance();
  const KvSmartPtr<KvDbOsnapPointRef> ref = KvSmartPtr<KvDbOsnapPointRef>::queryFrom(made.get());
  if (!ref) throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, staticClass());
  return ref;
}

void KvDbOsnapPointRef::setLastPointRef(KvDbOsnapPointRef* last) {
  // A chain leading back here would never be released and never end a walk.
  for (const KvDbOsnapPointRef* r = last; r; r = r->lastPointRef_.get())
    if (r == this) throw KvError(eInvalidInput);
  lastPointRef_ = KvSmartPtr<KvDbOsnapPointRef>(last);
}

KvResult KvDbOsnapPointRef::collectPaths(std::vector<KvDbPointRefPath>& paths,
                                         bool includeLast) const {
  paths.clear();
  for (const KvDbOsnapPointRef* r = this; r; r = includeLast ? r->lastPointRef_.get() : nullptr) {
    paths.push_back(r->mainPath);
    paths.push_back(r->intersectionPath);
  }
  return eOk;
}

void KvDbOsnapPointRef::writeDwgFields(KvDbDwgFiler& filer) const {
  for (const KvDbOsnapPointRef* r = this; r; r = r->lastPointRef_.get()) {
    filer.writeString(KvString(kOsnapName));
    filer.writeUInt8(uint8_t(r->snapType));
    r->mainPath.writeDwg(filer);
    filer.writeDouble(r->nearParameter);
    filer.writePoint3d(r->snapPoint);
    if (r->filesIntersection()) r->intersectionPath.writeDwg(filer);
    filer.writeBool(r->lastPointRef_.get() != nullptr);
  }
}

void KvDbOsnapPointRef::readDwgFields(KvDbDwgFiler& filer) {
  // The chain is read one reference after the other, to a depth no file needs.
  KvDbOsnapPointRef* r = this;
  for (int32_t depth = 0;; ++depth) {
    filer.readString();
    r->snapType = filer.readUInt8();
    r->mainPath.readDwg(filer);
    r->nearParameter = filer.readDouble();
    r->snapPoint = filer.readPoint3d();
    if (r->filesIntersection()) r->intersectionPath.readDwg(filer);
    if (!filer.readBool()) return;
    if (depth + 1 >= kMaxChainDepth) kvThrowError(eDwgObjectImproperlyRead);
    const KvSmartPtr<KvDbOsnapPointRef> next = createInstance();
    r->setLastPointRef(next.get());
    r = next.get();
  }
}

void KvDbOsnapPointRef::writeDxfFields(KvDbDxfFiler& filer) const {
  for (const KvDbOsnapPointRef* r = this; r; r = r->lastPointRef_.get()) {
    filer.writeTagString(1, KvString(kOsnapName));
    filer.writeInt16(72, int16_t(r->snapType));
    r->mainPath.writeDxf(filer, 0);
    filer.writeDouble(40, r->nearParameter);
    filer.writePoint3d(10, r->snapPoint);
    if (r->filesIntersection()) r->intersectionPath.writeDxf(filer, 1);
    filer.writeInt16(75, r->lastPointRef_ ? 1 : 0);
  }
}

// --- evaluation ---------------------------------------------------------------------------------

// Made from the viewport's own view (its target at the centre point, the view height onto the
// viewport's height), not through a graphics-system view: the graphics system is a module this
// library does not link, and the mapping it would give for the viewport is the same. So there is
// no temporary view (KvExMSToPSTemporaryGsView) loading "VZ_Gs.dll" either.
KvGeMatrix3d kvdbModelToPaperTransform(const KvDbViewport* viewport) {
  return kvdbViewportModelToPaperTransform(viewport);
}

namespace {

KvDbObjectPtr openForRead(const KvDbObjectId& id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return {};
  return object;
}

// The object as an entity; an object of another class raises, as the caller asked for an entity.
KvDbEntityPtr asEntity(const KvDbObjectPtr& object) {
  if (!object) return {};
  KvDbEntityPtr entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
  if (!entity) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
  return entity;
}

KvDbFullSubentPath fullPathOf(const KvDbPointRefPath& path) {
  KvDbFullSubentPath full;
  for (const KvDbObjectId& id : path.ids) full.objectIds.append(id);
  full.subentId.type = path.subentType;
  full.subentId.index = path.subentIndex;
  return full;
}

// The candidate nearest to the point; the first of equally near ones.
KvGePoint3d nearestTo(const KvArray<KvGePoint3d>& candidates, const KvGePoint3d& to) {
  double best = std::numeric_limits<double>::max();
  KvGePoint3d nearest = candidates[0];
  for (const KvGePoint3d& c : candidates) {
    const double d = c.distanceTo(to);
    if (d < best) {
      best = d;
      nearest = c;
    }
  }
  return nearest;
}

}  // namespace

bool KvDbPointRefPath::computeTransform(KvGeMatrix3d& matrix) const {
  matrix = KvGeMatrix3d();
  if (ids.empty()) return false;
  for (size_t i = 0; i + 1 < ids.size(); ++i) {
    const KvDbObjectPtr object = openForRead(ids[i]);
    const KvSmartPtr<KvDbEntity> entity =
        object ? KvSmartPtr<KvDbEntity>::queryFrom(object.get()) : KvSmartPtr<KvDbEntity>();
    if (!entity) return false;
    if (const auto reference = KvSmartPtr<KvDbBlockReference>::queryFrom(entity.get()))
      matrix = matrix * reference->insertTransform();
    else if (const auto viewport = KvSmartPtr<KvDbViewport>::queryFrom(entity.get()))
      matrix = matrix * kvdbModelToPaperTransform(viewport.get());
  }
  return true;
}

KvGePoint3d KvDbOsnapPointRef::pointOnArcAtAngle(const KvDbArc* arc, double angle,
                                                 double endParam) {
  const KvGePoint3d center = arc->fetchCenter();
  KvGePoint3d start, end;
  double s = 0.0, e = endParam;
  arc->pointOfStart(start);
  arc->pointOfEnd(end);
  arc->paramOfStart(s);
  arc->paramOfEnd(e);
  const double sign = std::fabs(e - s) <= kPi ? 1.0 : -1.0;
  const double d =
      (start.x - center.x) * (end.y - center.y) - (start.y - center.y) * (end.x - center.x);
  if (std::fabs(d) > 1e-10 && d * sign <= 0.0) {
    // Clockwise in world XY: the angle was taken in the world's sense.
    angle = raisedTo(kPi - angle, s);
  }
  // The end angle moves on a copy of the circle, so the drawing's arc never changes.
  const KvSmartPtr<KvDbArc> copy = KvDbArc::createInstance();
  copy->putNormal(arc->fetchNormal());
  copy->putCenter(center);
  copy->putRadius(arc->fetchRadius());
  copy->putStartAngle(arc->fetchStartAngle());
  copy->putEndAngle(angle);
  KvGePoint3d point;
  copy->pointOfEnd(point);
  return point;
}

KvResult KvDbOsnapPointRef::pickPointOnCurve(const KvDbEntity* entity, KvGePoint3d& point) const {
  const KvSmartPtr<KvDbCurve> curve = KvSmartPtr<KvDbCurve>::queryFrom(entity);
  if (!curve) return eNotImplementedYet;
  double s = 0.0, e = 0.0;
  KvResult result = curve->paramOfStart(s);
  if (result != eOk) return result;
  result = curve->paramOfEnd(e);
  if (result != eOk) return result;
  const KvSmartPtr<KvDbArc> arc = KvSmartPtr<KvDbArc>::queryFrom(entity);
  switch (snapType) {
    case kEndPoint:
      return curve->pointOfEnd(point);
    case kStartPoint:
      return curve->pointOfStart(point);
    case kMidPoint:
      if (arc) {
        point = pointOnArcAtAngle(arc.get(), nearParameter, e);
        return eOk;
      }
      return curve->pointFromParam(s + (e - s) * 0.5, point);
    case kCenter: {
      KvGeExtents3d box;
      result = entity->geometricExtents(box);
      if (result != eOk) return result;
      point = box.minPoint + (box.maxPoint - box.minPoint) * 0.5;
      return eOk;
    }
    case kQuadrant:
    case kPerpendicular:
    case kTangent:
    case kNearest:
    case kApparentIntersection: {
      if (arc) {
        point = pointOnArcAtAngle(arc.get(), nearParameter, e);
        return eOk;
      }
      if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(entity)) {
        const KvGePoint3d from = line->fetchStartPoint();
        point = from + (line->fetchEndPoint() - from) * nearParameter;
        return eOk;
      }
      double p = nearParameter;
      if (const auto ellipse = KvSmartPtr<KvDbEllipse>::queryFrom(entity)) {
        p += raisedTo(ellipse->fetchStartAngle(), 0.0);
      }
      return curve->pointFromParam(p, point);
    }
    default:
      return eOk;
  }
}

KvResult KvDbOsnapPointRef::computePoint(KvGePoint3d& point) const {
  KvGeMatrix3d transform;
  if (!mainPath.computeTransform(transform)) return eWasErased;
  // Read access suffices: the arc's point at an angle is taken on a copy, so nothing is written.
  const KvDbEntityPtr entity = asEntity(openForRead(mainPath.ids.back()));
  if (!entity) return eWasErased;
  const bool vertex = bool(KvSmartPtr<KvDbVertex>::queryFrom(entity.get()));
  const intptr_t marker = mainPath.subentIndex;
  const KvDbFullSubentPath path = fullPathOf(mainPath);
  // The part of the entity the path names, or the entity itself where the path names none.
  const auto snapped = [&](bool wantPart) -> KvDbEntityPtr {
    return wantPart ? entity->subentObject(path) : entity;
  };

  KvResult result = eNotImplementedYet;
  KvArray<KvGePoint3d> candidates;
  KvGePoint3d pick;
  bool needsCandidate = false;
  KvResult noCandidate = eNotApplicable;
  switch (snapType) {
    case kParallel:
      return eNotImplementedYet;
    case kCenter:
    case kQuadrant:
    case kPerpendicular:
    case kTangent: {
      const KvGePoint3d last = lastPointRef_ ? lastPointRef_->snapPoint : KvGePoint3d();
      const KvDbEntityPtr part = snapped(marker != 0 || vertex);
      if (!part) return eWasErased;
      result = pickPointOnCurve(part.get(), pick);
      if (result != eOk) return result;
      result = part->snapPoints(snapType, marker, pick, last, KvGeMatrix3d(), candidates);
      needsCandidate = true;
      break;
    }
    case kNode:
    case kInsertion: {
      const KvDbEntityPtr part = snapped(vertex);
      if (!part) return eWasErased;
      result = part->snapPoints(snapType, marker, snapPoint, KvGePoint3d(), KvGeMatrix3d(),
                                candidates);
      pick = KvGePoint3d();
      needsCandidate = true;
      break;
    }
    case kIntersection:
    case kApparentIntersection: {
      KvGeMatrix3d second;
      if (!intersectionPath.computeTransform(second)) return eWasErased;
      const KvDbEntityPtr other = asEntity(openForRead(intersectionPath.ids.back()));
      if (!other) return eWasErased;
      result = entity->intersectWith(other.get(), 0, candidates, marker,
                                     intersectionPath.subentIndex);
      if (result != eOk) return result;
      const KvDbEntityPtr part = snapped(marker != 0 || vertex);
      if (!part) return eWasErased;
      if (snapType == kApparentIntersection) {
        result = pickPointOnCurve(part.get(), pick);
        if (result != eOk) return result;
      }
      needsCandidate = true;
      noCandidate = eNoIntersections;
      break;
    }
    case kEndPoint:
    case kMidPoint:
    case kNearest:
    case kStartPoint: {
      KvDbEntityPtr part = entity;
      if (marker != 0 || vertex) {
        part = entity->subentObject(path);
        if (!part && mainPath.ids.size() >= 2) {
          const KvDbEntityPtr container =
              asEntity(openForRead(mainPath.ids[mainPath.ids.size() - 2]));
          if (container) part = container->subentObject(path);
        }
        if (!part) return eWasErased;
      }
      KvGePoint3d found;
      result = pickPointOnCurve(part.get(), found);
      if (result == eOk) point = transform * found;
      return result;
    }
    default:
      return eNotImplementedYet;
  }
  if (result != eOk) return result;
  // A snap without a point of its kind has found nothing: the caller keeps the point it had.
  if (needsCandidate && candidates.isEmpty()) return noCandidate;
  point = transform * nearestTo(candidates, pick);
  return eOk;
}
