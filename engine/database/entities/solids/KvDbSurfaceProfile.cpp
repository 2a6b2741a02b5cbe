#include "KvDbSurfaceProfile.h"

#include <algorithm>

#include "KvDb2dPolyline.h"
#include "KvDb2dVertex.h"
#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDummyModelerGeometry.h"
#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEllipse.h"
#include "KvDbHelix.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectIterator.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineImpl.h"
#include "KvDbSpline.h"
#include "KvDbSplineImpl.h"
#include "KvDbSurface.h"
#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvRaise.h"

namespace {

using namespace KvDbProfileCode;

constexpr uint32_t kDxfChunk = 127;
constexpr uint32_t kReadChunk = 4096;
constexpr double kCoordinateLimit = 1e100;

bool isModelerCode(int32_t code) {
  return code == kRegion || code == k3dSolid || code == kBody || code == kPlaneSurface;
}

template <class T>
const T& as(const KvDbEntity& entity) {
  const T* typed = dynamic_cast<const T*>(&entity);
  if (!typed) kvrxThrowNotThatKindOfClass(entity.dynamicClass(), T::staticClass());
  return *typed;
}

template <class T>
T& as(KvDbEntity& entity) {
  return const_cast<T&>(as<T>(static_cast<const KvDbEntity&>(entity)));
}

double clamp(double value) { return std::clamp(value, -kCoordinateLimit, kCoordinateLimit); }

KvGePoint3d readPoint(KvDbDwgFiler& s) {
  const KvGePoint3d p = s.readPoint3d();
  return KvGePoint3d(clamp(p.x), clamp(p.y), clamp(p.z));
}

KvGeVector3d readVector(KvDbDwgFiler& s) {
  const KvGeVector3d v = s.readVector3d();
  return KvGeVector3d(clamp(v.x), clamp(v.y), clamp(v.z));
}

}  // namespace

int32_t kvdbProfileTypeCode(const KvDbEntity* entity) {
  if (!entity) return kNone;
  const KvRxClass* c = entity->dynamicClass();
  if (!c) return kNone;
  if (KvDbHelix::staticClass() && c->derivesFrom(KvDbHelix::staticClass())) return kHelixProfile;
  if (KvDbPlaneSurface::staticClass() && c->derivesFrom(KvDbPlaneSurface::staticClass()))
    return kPlaneSurface;
  if (!kvdbDwgClassMap()) return kNone;
  for (uint16_t n = 1; n <= KvDbDwgClassMap::kLastDirectNumber; ++n)
    if (kvdbBuiltinClass(n) == c) return int32_t(n);
  return kNone;
}

void kvdbWriteProfileBytes(const KvDbEntity& entity, int32_t code, KvArray<uint8_t>& bytes,
                           KvDb::DwgVersion version) {
  bytes.clear();
  KvStaticRxObject<KvDwgSurfaceStream> s;
  s.setVersion(version);
  s.attachForWrite(bytes);
  switch (code) {
    case kArc: {
      const KvDbArc& arc = as<KvDbArc>(entity);
      s.writePoint3d(arc.fetchCenter());
      s.writeDouble(arc.fetchRadius());
      s.writeVector3d(arc.fetchNormal());
      s.writeDouble(arc.fetchStartAngle());
      s.writeDouble(arc.fetchEndAngle());
      break;
    }
    case kCircle: {
      const KvDbCircle& circle = as<KvDbCircle>(entity);
      s.writePoint3d(circle.fetchCenter());
      s.writeDouble(circle.fetchRadius());
      s.writeVector3d(circle.fetchNormal());
      break;
    }
    case kLine: {
      const KvDbLine& line = as<KvDbLine>(entity);
      s.writePoint3d(line.fetchStartPoint());
      s.writePoint3d(line.fetchEndPoint());
      s.writeVector3d(line.fetchNormal());
      break;
    }
    case kPoint:
      s.writePoint3d(as<KvDbPoint>(entity).fetchPosition());
      break;
    case kEllipse: {
      const KvDbEllipse& ellipse = as<KvDbEllipse>(entity);
      s.writePoint3d(ellipse.fetchCenter());
      s.writeVector3d(ellipse.fetchNormal());
      s.writeVector3d(ellipse.fetchMajorAxis());
      s.writeDouble(ellipse.fetchRadiusRatio());
      s.writeDouble(ellipse.fetchStartAngle());
      s.writeDouble(ellipse.fetchEndAngle());
      break;
    }
    case kSpline:
      KvDbSplineImpl::of(&as<KvDbSpline>(entity))->writeDwgData(s);
      break;
    case kLwPolyline:
      KvDbPolylineImpl::of(&as<KvDbPolyline>(entity))->writeDwgData(s, false);
      break;
    case kHelixProfile: {
      const KvDbHelix& helix = as<KvDbHelix>(entity);
      KvDbSplineImpl::of(&helix)->writeDwgData(s);
      helix.writeHelixDwgData(s);
      break;
    }
    default:
      break;
  }
  const uint64_t bits = s.bitPosition();
  s.finishWrite();
  // Whole 16-bit words, the padding bytes 0xCC.
  const size_t size = size_t((bits + 15) / 16 * 2);
  while (size_t(bytes.length()) < size) bytes.append(uint8_t(0xCC));
}

void kvdbReadProfileBytes(KvDbEntity& profile, int32_t code, const KvArray<uint8_t>& bytes,
                          KvDb::DwgVersion version) {
  KvStaticRxObject<KvDwgSurfaceStream> s;
  s.setVersion(version);
  s.attachArrayForRead(bytes);
  switch (code) {
    case kArc: {
      KvDbArc& arc = as<KvDbArc>(profile);
      arc.putCenter(readPoint(s));
      arc.putRadius(s.readDouble());
      arc.putNormal(readVector(s));
      const double start = s.readDouble();
      arc.putStartAngle(start);
      arc.putEndAngle(s.readDouble());
      break;
    }
    case kCircle: {
      KvDbCircle& circle = as<KvDbCircle>(profile);
      circle.putCenter(readPoint(s));
      circle.putRadius(s.readDouble());
      circle.putNormal(readVector(s));
      break;
    }
    case kLine: {
      KvDbLine& line = as<KvDbLine>(profile);
      line.putStartPoint(readPoint(s));
      line.putEndPoint(readPoint(s));
      line.putNormal(readVector(s));
      break;
    }
    case kPoint:
      as<KvDbPoint>(profile).putPosition(readPoint(s));
      break;
    case kEllipse: {
      KvDbEllipse& ellipse = as<KvDbEllipse>(profile);
      const KvGePoint3d center = readPoint(s);
      const KvGeVector3d normal = readVector(s);
      const KvGeVector3d major = readVector(s);
      const double ratio = s.readDouble();
      const double start = s.readDouble();
      ellipse.putEllipse(center, normal, major, ratio, start, s.readDouble());
      break;
    }
    case kSpline: {
      const KvResult result = KvDbSplineImpl::of(&as<KvDbSpline>(profile))->readDwgData(s);
      if (result != eOk) throw KvError(result);
      break;
    }
    case kLwPolyline:
      KvDbPolylineImpl::of(&as<KvDbPolyline>(profile))->readDwgData(s, false);
      break;
    case kHelixProfile: {
      KvDbHelix& helix = as<KvDbHelix>(profile);
      const KvResult result = KvDbSplineImpl::of(&helix)->readDwgData(s);
      if (result != eOk) throw KvError(result);
      helix.readHelixDwgData(s);
      break;
    }
    default:
      break;
  }
}

// Made from the built-in class map, not the loading controller's: every code the decoder knows
// but the helix's is a fixed built-in number, which every controller maps alike.
KvDbEntityPtr kvdbCreateProfileEntity(int32_t code) {
  KvRxObjectPtr made;
  if (code == kHelixProfile) {
    made = KvRxObjectPtr(KvDbHelix::createInstance().get());
  } else if (code > 0 && code < KvDbDwgClassMap::kEntryCount && kvdbDwgClassMap()) {
    if (KvRxClass* c = kvdbBuiltinClass(uint16_t(code))) made = c->newInstance();
  }
  if (!made) return KvDbEntityPtr();
  KvDbEntityPtr entity = KvDbEntityPtr::queryFrom(made.get());
  if (!entity) kvrxThrowNotThatKindOfClass(made->dynamicClass(), KvDbEntity::staticClass());
  return entity;
}

namespace {

// The profile entity for a code that carries solid-model data.
KvDbEntityPtr createModelerProfile(int32_t code) {
  if (code == kPlaneSurface) return KvDbEntityPtr(KvDbPlaneSurface::createInstance().get());
  return kvdbCreateProfileEntity(code);
}

// The curve kinds whose bytes this reader can decode; others are skipped and give no profile,
// where an entity of the code's class with none of its values read would stand for a shape the
// file never held.
bool decodesCurveBytes(int32_t code) {
  switch (code) {
    case kArc:
    case kCircle:
    case kLine:
    case kPoint:
    case kEllipse:
    case kSpline:
    case kLwPolyline:
    case kHelixProfile:
      return true;
    default:
      return false;
  }
}

KvModelerGeometryPtr modelerOf(const KvDbEntity& profile) {
  return KvDbModelerGeometryImpl::of(&profile)->modeler();
}

// The wire data a polyline profile travels as: a 3D polyline's SAT text in a placeholder
// modeller; none for a 2D polyline (kept as a lightweight polyline or spline when a surface is
// made, so only a file of another program holds one) or a polyline the text cannot be made of.
KvModelerGeometryPtr wireOf(const KvDbEntity& profile, int32_t code) {
  if (code != k3dPolyline) return KvModelerGeometryPtr();
  const KvSmartPtr<KvDummyModelerGeometry> wire =
      KvRxObjectImpl<KvDummyModelerGeometry>::createObject();
  if (kvdbSatFromPolyline3d(as<KvDb3dPolyline>(profile), *wire) != eOk || wire->empty())
    return KvModelerGeometryPtr();
  return wire;
}

KvResult decodeCurveProfile(int32_t code, const KvArray<uint8_t>& bytes,
                            KvDb::DwgVersion version, KvDbEntityPtr& profile) {
  if (!decodesCurveBytes(code)) return eOk;
  KvDbEntityPtr made = kvdbCreateProfileEntity(code);
  if (!made) return eOk;
  kvdbReadProfileBytes(*made, code, bytes, version);
  profile = made;
  return eOk;
}

}  // namespace

void kvdbWriteProfileDwg(KvDbDwgFiler& filer, const KvDbEntity* profile, bool emptyAllowed) {
  const int32_t code = kvdbProfileTypeCode(profile);
  filer.writeInt32(code);
  if (code == kNone) return;
  if (code == k2dPolyline || code == k3dPolyline) {
    const KvModelerGeometryPtr wire = wireOf(*profile, code);
    if (!wire && !emptyAllowed) kvThrowError(eEmptyAcisFile);
    kvdbWriteDwgAcisBlock(filer, wire);
    return;
  }
  if (isModelerCode(code)) {
    if (!kvdbWriteDwgAcisBlock(filer, modelerOf(*profile)) && !emptyAllowed)
      kvThrowError(eEmptyAcisFile);
    return;
  }
  KvArray<uint8_t> bytes;
  kvdbWriteProfileBytes(*profile, code, bytes, filer.dwgVersion());
  filer.writeInt32(int32_t(bytes.length()) * 8);
  if (bytes.length() > 0) filer.writeBytes(bytes.data(), uint32_t(bytes.length()));
}

KvResult kvdbReadProfileDwg(KvDbDwgFiler& filer, KvDbEntityPtr& profile) {
  profile = KvDbEntityPtr();
  const int32_t code = filer.readInt32();
  if (code == kNone) return eOk;
  if (code == k2dPolyline || code == k3dPolyline) {
    KvModelerGeometryPtr data;
    // The block reader raises what fails, for the loader to report: no failure code of it is
    // left to turn into eNoInterface here.
    kvdbReadDwgAcisBlock(filer, data);
    if (!data) return eOk;
    // The wire data become a polyline again only through the modeller that draws them. The
    // on-demand modeller hands the slot the real one as it draws; this reference keeps it alive.
    const KvModelerGeometryPtr drawing = data;
    profile = kvdbPolylineFromSat(drawing.get(), code);
    return profile ? eOk : eNoInterface;
  }
  if (isModelerCode(code)) {
    KvDbEntityPtr made = createModelerProfile(code);
    if (!made) return eNoInterface;
    KvDbModelerGeometryImpl* impl = KvDbModelerGeometryImpl::of(made.get());
    kvdbReadDwgAcisBlock(filer, impl->modeler_);
    profile = made;
    return eOk;
  }
  const int32_t bits = filer.readInt32();
  if (bits < 0) kvThrowError(eDwgObjectImproperlyRead);
  // Read in chunks: each read raises before passing the record's end, so a damaged length never
  // sizes a buffer.
  KvArray<uint8_t> bytes;
  uint8_t chunk[kReadChunk];
  for (uint32_t left = uint32_t(bits) / 8; left > 0;) {
    const uint32_t part = std::min(left, kReadChunk);
    filer.readBytes(chunk, part);
    for (uint32_t i = 0; i < part; ++i) bytes.append(chunk[i]);
    left -= part;
  }
  return decodeCurveProfile(code, bytes, filer.dwgVersion(), profile);
}

void kvdbWriteProfileDxf(KvDbDxfFiler& filer, int typeCode, const KvDbEntity* profile,
                         bool emptyAllowed, int sizeCode) {
  const int32_t code = kvdbProfileTypeCode(profile);
  filer.writeInt32(typeCode, code);
  if (code == kNone) return;
  if (code == k2dPolyline || code == k3dPolyline) {
    const KvModelerGeometryPtr wire = wireOf(*profile, code);
    if (!wire && !emptyAllowed) kvThrowError(eEmptyAcisFile);
    kvdbWriteDxfSatData(filer, wire);
    return;
  }
  if (isModelerCode(code)) {
    if (!kvdbWriteDxfSatData(filer, modelerOf(*profile)) && !emptyAllowed)
      kvThrowError(eEmptyAcisFile);
    return;
  }
  KvArray<uint8_t> bytes;
  kvdbWriteProfileBytes(*profile, code, bytes, filer.dwgVersion());
  filer.writeInt32(sizeCode, int32_t(bytes.length()) * 8);
  for (uint32_t at = 0; at < uint32_t(bytes.length()); at += kDxfChunk)
    filer.writeBinaryChunk(310, bytes.data() + at,
                           std::min(kDxfChunk, uint32_t(bytes.length()) - at));
}

KvResult kvdbReadProfileDxf(KvDbDxfFiler& filer, KvDbEntityPtr& profile, int sizeCode) {
  profile = KvDbEntityPtr();
  const int32_t code = filer.readInt32();
  if (code == kNone) return eOk;
  if (code == k2dPolyline || code == k3dPolyline) {
    KvModelerGeometryPtr data;
    kvdbReadDxfSatData(filer, data);
    const KvModelerGeometryPtr drawing = data;
    profile = kvdbPolylineFromSat(drawing.get(), code);
    return profile ? eOk : eNoInterface;
  }
  if (isModelerCode(code)) {
    KvDbEntityPtr made = createModelerProfile(code);
    if (!made) return eNoInterface;
    kvdbReadDxfSatData(filer, KvDbModelerGeometryImpl::of(made.get())->modeler_);
    profile = made;
    return eOk;
  }
  if (filer.atSubclassDataEnd() || filer.nextGroupCode() != sizeCode) return eBadDxfSequence;
  filer.readInt32();
  KvArray<uint8_t> bytes;
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != 310) {
      filer.pushBackItem();
      break;
    }
    KvBinaryData chunk;
    filer.readBinaryChunk(chunk);
    bytes.appendArray(chunk);
  }
  return decodeCurveProfile(code, bytes, filer.dwgVersion(), profile);
}

KvDbEntityPtr kvdbNormalizeProfile(const KvDbEntity* entity) {
  if (!entity) return KvDbEntityPtr();
  if (const KvDb2dPolyline* polyline = dynamic_cast<const KvDb2dPolyline*>(entity)) {
    const KvSmartPtr<KvDbPolyline> light = KvDbPolyline::createInstance();
    // The conversion takes simple and curve-fit polylines and leaves the source as it is when it
    // keeps its identity.
    if (light->convertFromPolyline2d(const_cast<KvDb2dPolyline*>(polyline), false) == eOk)
      return KvDbEntityPtr(light.get());
    // A spline-fit polyline: the spline its control vertices stand for.
    KvArray<KvGePoint3d> points;
    for (KvDbObjectIteratorPtr it = polyline->vertexIterator(); !it->done(); it->step()) {
      const KvSmartPtr<KvDb2dVertex> vertex = KvSmartPtr<KvDb2dVertex>::queryFrom(it->entity().get());
      if (vertex && vertex->fetchVertexType() == KvDb::k2dSplineCtlVertex)
        points.append(polyline->vertexPosition(*vertex));
    }
    const int32_t degree = polyline->fetchPolyType() == KvDb::k2dQuadSplinePoly ? 2 : 3;
    bool closed = false;
    polyline->curveIsClosed(closed);
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    // Too few control vertices for the degree make no valid spline: the spline stays empty.
    if (points.length() > degree) {
      KvArray<double> knots;
      const int32_t inner = points.length() - degree + 1;
      for (int32_t i = 0; i < degree; ++i) knots.append(0.0);
      for (int32_t i = 0; i < inner; ++i) knots.append(double(i));
      for (int32_t i = 0; i < degree; ++i) knots.append(double(inner - 1));
      spline->setNurbsData(degree, false, closed, false, points, knots, KvArray<double>(), 1e-10,
                           1e-9);
    }
    return KvDbEntityPtr(spline.get());
  }
  if (const KvDb3dPolyline* wire = dynamic_cast<const KvDb3dPolyline*>(entity)) {
    // The record of a polyline names its vertices, which a copy of the record alone would lose:
    // the copy gets copies of them.
    const KvSmartPtr<KvDb3dPolyline> copy = KvDb3dPolyline::createInstance();
    for (KvDbObjectIteratorPtr it = wire->vertexIterator(); !it->done(); it->step()) {
      const KvRxObjectPtr vertex = it->entity()->duplicate();
      copy->appendVertex(KvSmartPtr<KvDb3dPolylineVertex>::queryFrom(vertex.get()).get());
    }
    const KvDb3dPolylineImpl* from = static_cast<const KvDb3dPolylineImpl*>(KvDbEntityImpl::of(wire));
    KvDb3dPolylineImpl* to = static_cast<KvDb3dPolylineImpl*>(KvDbEntityImpl::of(copy.get()));
    to->flags_ = from->flags_;
    to->smoothType_ = from->smoothType_;
    return KvDbEntityPtr(copy.get());
  }
  const KvRxObjectPtr copy = entity->duplicate();
  return KvDbEntityPtr::queryFrom(copy.get());
}

void kvdbNormalizeProfiles(const KvArray<KvDbEntityPtr>& entities, KvArray<KvDbEntityPtr>& out) {
  out.clear();
  for (int32_t i = 0; i < entities.length(); ++i)
    if (entities[i])
      if (KvDbEntityPtr normal = kvdbNormalizeProfile(entities[i].get())) out.append(normal);
}
