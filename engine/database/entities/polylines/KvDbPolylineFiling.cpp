// DWG and DXF fields of the lightweight polyline.
#include <algorithm>
#include <cmath>

#include "KvDbDwgCompactFields.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineImpl.h"
#include "KvDbValidateNormal.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvReadAhead.h"

namespace {

namespace Flag {
constexpr uint16_t kNormal = 0x1;
constexpr uint16_t kThickness = 0x2;
constexpr uint16_t kConstantWidth = 0x4;
constexpr uint16_t kElevation = 0x8;
constexpr uint16_t kBulges = 0x10;
constexpr uint16_t kWidths = 0x20;
constexpr uint16_t kPlinegen = 0x100;
constexpr uint16_t kClosed = 0x200;
constexpr uint16_t kVertexIds = 0x400;
}  // namespace Flag

constexpr int16_t kDxfClosed = 1;
constexpr int16_t kDxfPlinegen = 128;
// Bulges this large stand for no arc a drawing can hold; readers drop them.
constexpr double kBulgeLimit = 1e16;
// Arrays read from a file run at most this many entries, or half as many as they hold, ahead of
// the data actually read, so that a count that overstates the record ends in the filer's error,
// not a huge allocation.
constexpr int32_t kReadBatch = 4096;

bool holdsVertexIds(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1021; }

// The compressed vertex form needs the DD encoding of the DWG bit stream.
KvDbDwgCompactFields* compressedStream(KvDbDwgFiler& filer, bool compressed) {
  if (!compressed || filer.dwgVersion() < KvDb::DwgVersion(22)) return nullptr;
  return filer.compactFields();
}

int32_t readCount(KvDbDwgFiler& filer) {
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  return count;
}

template <typename T, typename ReadOne>
void readArray(KvArray<T>& array, int32_t count, ReadOne readOne) {
  array.clear();
  for (int32_t i = 0; i < count; ++i) {
    kvrxReserveReadAhead(array, i, count, kReadBatch);
    array.pushBack(readOne());
  }
}

}  // namespace

// --- DWG ----------------------------------------------------------------------------------------

void KvDbPolylineImpl::writeDwgData(KvDbDwgFiler& filer, bool compressed) const {
  const int32_t count = vertexCount();
  const bool ids = holdsVertexIds(filer.dwgVersion()) && hasVertexIds();
  const int32_t bulgeCount = hasBulges() ? count : 0;
  const int32_t widthCount = hasWidths() ? count : 0;
  const int32_t idCount = ids ? count : 0;

  uint16_t flags = 0;
  if (!kvdbIsWorldNormal(normal_)) flags |= Flag::kNormal;
  if (std::fabs(thickness_) >= 1e-10) flags |= Flag::kThickness;
  if (widthCount == 0 && constantWidth_ >= 1e-10) flags |= Flag::kConstantWidth;
  if (std::fabs(elevation_) >= 1e-10) flags |= Flag::kElevation;
  if (bulgeCount) flags |= Flag::kBulges;
  if (widthCount) flags |= Flag::kWidths;
  if (plinegen_) flags |= Flag::kPlinegen;
  if (closed_) flags |= Flag::kClosed;
  if (ids) flags |= Flag::kVertexIds;

  filer.writeInt16(int16_t(flags));
  if (flags & Flag::kConstantWidth) filer.writeDouble(constantWidth_);
  if (flags & Flag::kElevation) filer.writeDouble(elevation_);
  if (flags & Flag::kThickness) filer.writeDouble(thickness_);
  if (flags & Flag::kNormal) kvdbDwgWriteNormal(filer, normal_);
  filer.writeInt32(count);
  if (flags & Flag::kBulges) filer.writeInt32(bulgeCount);
  if (flags & Flag::kVertexIds) filer.writeInt32(idCount);
  if (flags & Flag::kWidths) filer.writeInt32(widthCount);

  if (KvDbDwgCompactFields* stream = compressedStream(filer, compressed)) {
    for (int32_t i = 0; i < count; ++i) {
      const KvGePoint2d& p = points_[i];
      if (i == 0) {
        stream->writeRawDouble(p.x);
        stream->writeRawDouble(p.y);
      } else {
        stream->writeDoubleWithDefault(points_[i - 1].x, p.x);
        stream->writeDoubleWithDefault(points_[i - 1].y, p.y);
      }
    }
  } else {
    for (int32_t i = 0; i < count; ++i)
      filer.writePoint2d(points_[i]);
  }
  for (int32_t i = 0; i < bulgeCount; ++i)
    filer.writeDouble(bulgeAt(i));
  for (int32_t i = 0; i < idCount; ++i)
    filer.writeInt32(vertexIdAt(i));
  for (int32_t i = 0; i < widthCount; ++i) {
    double start = 0.0, end = 0.0;
    fetchWidthsAt(i, start, end);
    filer.writeDouble(start);
    filer.writeDouble(end);
  }
}

void KvDbPolylineImpl::readDwgData(KvDbDwgFiler& filer, bool compressed) {
  const uint16_t flags = uint16_t(filer.readInt16());
  closed_ = (flags & Flag::kClosed) != 0;
  plinegen_ = (flags & Flag::kPlinegen) != 0;
  constantWidth_ = (flags & Flag::kConstantWidth) ? filer.readDouble() : 0.0;
  elevation_ = (flags & Flag::kElevation) ? filer.readDouble() : 0.0;
  thickness_ = (flags & Flag::kThickness) ? filer.readDouble() : 0.0;
  normal_ = (flags & Flag::kNormal)
                ? kvdbValidateNormal(kvdbDwgReadNormal(filer), filer.auditInfo(), id_)
                : KvGeVector3d(0.0, 0.0, 1.0);
  const int32_t count = readCount(filer);
  const int32_t bulgeCount = (flags & Flag::kBulges) ? readCount(filer) : 0;
  const int32_t idCount =
      (holdsVertexIds(filer.dwgVersion()) && (flags & Flag::kVertexIds)) ? readCount(filer) : 0;
  const int32_t widthCount = (flags & Flag::kWidths) ? readCount(filer) : 0;

  if (KvDbDwgCompactFields* stream = compressedStream(filer, compressed)) {
    KvGePoint2d previous;
    bool first = true;
    readArray(points_, count, [&] {
      KvGePoint2d p;
      if (first) {
        p.x = stream->readRawDouble();
        p.y = stream->readRawDouble();
        first = false;
      } else {
        p.x = stream->readDoubleWithDefault(previous.x);
        p.y = stream->readDoubleWithDefault(previous.y);
      }
      previous = p;
      return p;
    });
  } else {
    readArray(points_, count, [&] { return filer.readPoint2d(); });
  }
  readArray(bulges_, bulgeCount, [&] {
    const double b = filer.readDouble();
    return std::fabs(b) < kBulgeLimit ? b : 0.0;
  });
  readArray(ids_, idCount, [&] { return filer.readInt32(); });
  readArray(widths_, widthCount, [&] {
    KvDbPolylineWidths w;
    w.start = filer.readDouble();
    w.end = filer.readDouble();
    return w;
  });
  if (filer.filerKind() == KvDb::kFileFiler) ensureTwoVertices();
}

void KvDbPolyline::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbEntity::writeDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler || kind == KvDb::kPurgeFiler)
    return;
  KvDbPolylineImpl::of(this)->writeDwgBody(filer);
}

void KvDbPolyline::readDwgFields(KvDbDwgFiler& filer) {
  KvDbEntity::readDwgFields(filer);
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler || kind == KvDb::kPurgeFiler)
    return;
  KvDbPolylineImpl::of(this)->readDwgBody(filer);
}

// --- DXF ----------------------------------------------------------------------------------------

namespace {

// Group 43 stands for the widths of every vertex when no pair is stored, or when the stored
// pairs are all one uniform width that either covers every vertex or equals the constant width.
bool writesConstantWidth(const KvDbPolylineImpl& impl, double& width) {
  width = impl.constantWidth_;
  if (!impl.hasWidths()) return true;
  const KvDbPolylineWidths& first = impl.widths_[0];
  if (std::fabs(first.start - first.end) > 1e-10) return false;
  const KvGePoint2d firstPair(first.start, first.end);
  for (const KvDbPolylineWidths& w : impl.widths_)
    if (!KvGePoint2d(w.start, w.end).isEqualTo(firstPair)) return false;
  if (impl.widths_.length() != impl.points_.length() &&
      std::fabs(first.start - impl.constantWidth_) > 1e-10)
    return false;
  width = first.start;
  return true;
}

}  // namespace

void KvDbPolylineImpl::writeDxfData(KvDbDxfFiler& filer) const {
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  const bool ids = holdsVertexIds(filer.dwgVersion());
  const int32_t count = vertexCount();
  filer.writeInt32(90, count);
  int16_t flags = 0;
  if (closed_) flags |= kDxfClosed;
  if (plinegen_) flags |= kDxfPlinegen;
  filer.writeInt16(70, flags);
  double uniform = 0.0;
  const bool constant = writesConstantWidth(*this, uniform);
  if (constant) filer.writeDouble(43, uniform);
  // A bag filer hands every value on; a file filer leaves defaults out unless it keeps them.
  auto writeReal = [&](int code, double value) {
    if (bag)
      filer.writeDouble(code, value);
    else
      filer.writeDoubleIfNotDefault(code, value, 0.0);
  };
  writeReal(38, elevation_);
  writeReal(39, thickness_);
  for (int32_t i = 0; i < count; ++i) {
    filer.writePoint2d(10, points_[i]);
    if (!constant || bag) {
      double start = 0.0, end = 0.0;
      fetchWidthsAt(i, start, end);
      filer.writeDouble(40, start);
      filer.writeDouble(41, end);
    }
    writeReal(42, bulgeAt(i));
    if (ids) {
      if (bag)
        filer.writeInt32(91, vertexIdAt(i));
      else
        filer.writeInt32IfNotDefault(91, vertexIdAt(i), 0);
    }
  }
  if (bag)
    filer.writeVector3d(210, normal_, 16);
  else
    filer.writeVector3dIfNotDefault(210, normal_, KvGeVector3d(0.0, 0.0, 1.0), 16);
}

void KvDbPolylineImpl::readDxfData(KvDbDxfFiler& filer, KvDbEntity& self) {
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  points_.clear();
  bulges_.clear();
  ids_.clear();
  widths_.clear();
  bool constantSeen = false;
  bool startSeen = false, endSeen = false;
  double start = 0.0, end = 0.0;
  auto closeVertex = [&] {
    if (points_.isEmpty() || !startSeen || !endSeen) return;
    if (bag && constantSeen) return;
    if (std::fabs(start - constantWidth_) > 1e-10 || std::fabs(end - constantWidth_) > 1e-10)
      putWidthsAt(points_.length() - 1, start, end);
  };
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 10: {
        closeVertex();
        KvGePoint2d p;
        filer.readPoint2d(p);
        points_.pushBack(p);
        startSeen = endSeen = false;
        break;
      }
      case 38:
        elevation_ = filer.readDouble();
        break;
      case 39:
        putThickness(filer.readDouble());
        break;
      case 40:
        start = filer.readDouble();
        startSeen = true;
        break;
      case 41:
        end = filer.readDouble();
        endSeen = true;
        break;
      case 42: {
        const double bulge = filer.readDouble();
        if (!points_.isEmpty() && std::fabs(bulge) < kBulgeLimit)
          putBulgeAt(points_.length() - 1, bulge);
        break;
      }
      case 43:
        constantWidth_ = filer.readDouble();
        constantSeen = true;
        break;
      case 70: {
        const int16_t flags = filer.readInt16();
        closed_ = (flags & kDxfClosed) != 0;
        plinegen_ = (flags & kDxfPlinegen) != 0;
        break;
      }
      case 90: {
        // Only a hint: the 10 groups decide the vertices. A hint beyond what a record of this
        // size could hold is not trusted with an allocation.
        const int32_t announced = filer.readInt32();
        if (announced > 0) points_.reserve(std::min(announced, kReadBatch));
        break;
      }
      case 91: {
        const int32_t vertexId = filer.readInt32();
        if (!points_.isEmpty()) putVertexIdAt(points_.length() - 1, vertexId);
        break;
      }
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        normal_ = kvdbValidateNormalOf(normal, filer, id_);
        break;
      }
      default:
        readDxfCommonGroup(filer, self, code);
        break;
    }
  }
  closeVertex();
  if (filer.filerKind() == KvDb::kFileFiler) ensureTwoVertices();
}

void KvDbPolyline::writeDxf(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() < KvDb::kDwgAC1014) return;
  KvDbCurve::writeDxf(filer);
}

void KvDbPolyline::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(u"AcDbPolyline"));
  KvDbPolylineImpl::of(this)->writeDxfData(filer);
}

KvResult KvDbPolyline::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbPolyline"))) return eOk;
  KvDbPolylineImpl::of(this)->readDxfData(filer, *this);
  return eOk;
}

KvResult KvDbPolyline::readR12DxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbPolylineImpl* impl = KvDbPolylineImpl::of(this);
  if (!impl->database_ && filer.database()) impl->database_ = filer.database();
  impl->readDxfData(filer, *this);
  return eOk;
}
