// DWG and DXF fields of the hatch.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbSplineKnotRepair.h"
#include "KvDbValidateNormal.h"
#include "KvError.h"
#include "KvReadAhead.h"
#include "KvResBuf.h"

namespace {

// Entries of the message table.
constexpr int32_t kMsgGradientNotSolid = 609;
constexpr int32_t kMsgFixed = 610;

const KvChar kSubclass[] = u"AcDbHatch";
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Reals of the boundary, the pattern and the seeds are written with this many digits, so that
// a boundary read back closes exactly where it closed before.
constexpr int kGeometryDigits = 16;
// Arrays read from a file grow by at most this many entries ahead of the data actually read, so
// that a count that overstates the record ends in the filer's error, not a huge allocation.
constexpr int32_t kReadBatch = 4096;
constexpr uint8_t kUnknownEdge = 255;

bool holdsGradient(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1015; }
bool holdsSplineFitData(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1021; }

int32_t readCount(KvDbDwgFiler& filer) {
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  return count;
}

// A file's per-scale data leaves the chain of a loop that is not annotative to the hatch; a copy
// in memory keeps it, or the copy would lose the loop.
bool holdsChain(const KvDbDwgFiler& filer, const KvDbHatchLoop& loop, KvDbHatchLoopForm form) {
  return form != KvDbHatchLoopForm::kScaleData || (loop.typeFlags & KvDbHatchLoop::kAnnotative) ||
         filer.filerKind() != KvDb::kFileFiler;
}

bool onlyCollectsIds(KvDb::FilerKind kind) {
  return kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler ||
         kind == KvDb::kPurgeFiler;
}

// The edge errors after which the rest of the loop can still be read.
bool dropsOnlyTheEdge(const KvError& e) {
  const KvResult code = e.resultCode();
  return code == eInvalidInput || code == eGeneralModelingFailure || code == eDegenerateGeometry;
}

// The geometric angle of an ellipse parameter and back, in the same turn as the input.
double sameTurn(double value, double reference) {
  return value + kTwoPi * std::round((reference - value) / kTwoPi);
}

double ellipseParamToAngle(double param, double ratio) {
  return sameTurn(std::atan2(ratio * std::sin(param), std::cos(param)), param);
}

double ellipseAngleToParam(double angle, double ratio) {
  if (std::fabs(ratio) < 1e-300) return angle;
  return sameTurn(std::atan2(std::sin(angle) / ratio, std::cos(angle)), angle);
}

// Knots of a spline edge read from a file get the repair every spline read gets.
void repairKnots(KvDbHatchEdge& e) {
  KvArray<KvGePoint3d> points;
  points.reserve(e.controlPoints.length());
  for (const KvGePoint2d& p : e.controlPoints)
    points.pushBack(KvGePoint3d(p.x, p.y, 0.0));
  KvGeKnotSequence knots(e.knots, 1e-10);
  kvdbRepairSplineKnots(e.degree, points, knots, e.rational ? e.weights : KvArray<double>());
  e.knots = knots.asArray();
}

void writeSourceIdsDwg(KvDbDwgFiler& filer, const KvDbHatchLoop& loop) {
  // A file keeps only the boundary objects that still exist.
  KvArray<KvDbObjectId> ids;
  for (const KvDbObjectId& id : loop.sourceIds)
    if (filer.filerKind() != KvDb::kFileFiler || !id.isErasedOrOwnerErased()) ids.pushBack(id);
  filer.writeInt32(ids.length());
  for (const KvDbObjectId& id : ids)
    filer.writeSoftPointerRef(id);
}

void readSourceIdsDwg(KvDbDwgFiler& filer, KvDbHatchLoop& loop) {
  const int32_t count = readCount(filer);
  loop.sourceIds.clear();
  for (int32_t i = 0; i < count; ++i) {
    KvDbObjectId id;
    filer.readSoftPointerRef(id);
    if (id.isNull()) continue;
    kvrxReserveReadAhead(loop.sourceIds, loop.sourceIds.length(), count, kReadBatch);
    loop.sourceIds.pushBack(id);
  }
}

}  // namespace

// --- DWG loops and edges ------------------------------------------------------------------------

void kvdbWriteHatchChainDwg(KvDbDwgFiler& filer, const KvDbHatchLoop& loop) {
  const bool bulges = loop.hasBulges();
  filer.writeBool(bulges);
  filer.writeBool(loop.closed);
  filer.writeInt32(loop.vertices.length());
  for (int32_t i = 0; i < loop.vertices.length(); ++i) {
    filer.writePoint2d(loop.vertices[i]);
    if (bulges) filer.writeDouble(loop.bulges[i]);
  }
}

void kvdbReadHatchChainDwg(KvDbDwgFiler& filer, KvDbHatchLoop& loop) {
  const bool bulges = filer.readBool();
  loop.closed = filer.readBool();
  const int32_t count = readCount(filer);
  loop.vertices.clear();
  loop.bulges.clear();
  for (int32_t i = 0; i < count; ++i) {
    kvrxReserveReadAhead(loop.vertices, i, count, kReadBatch);
    loop.vertices.pushBack(filer.readPoint2d());
    if (!bulges) continue;
    kvrxReserveReadAhead(loop.bulges, i, count, kReadBatch);
    loop.bulges.pushBack(filer.readDouble());
  }
  kvdbDropClosingVertex(loop);
}

void kvdbWriteHatchEdgeDwg(KvDbDwgFiler& filer, const KvDbHatchEdge& e, bool xdataForm) {
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      filer.writePoint2d(e.start);
      filer.writePoint2d(e.end);
      break;
    case KvDbHatchEdge::kCircArc:
      filer.writePoint2d(e.center);
      filer.writeDouble(e.radius);
      filer.writeDouble(e.startAngle);
      filer.writeDouble(e.endAngle);
      filer.writeBool(e.counterClockwise);
      break;
    case KvDbHatchEdge::kEllipArc:
      filer.writePoint2d(e.center);
      filer.writePoint2d(KvGePoint2d(e.majorAxis.x, e.majorAxis.y));
      filer.writeDouble(e.ratio);
      filer.writeDouble(e.startAngle);
      filer.writeDouble(e.endAngle);
      filer.writeBool(e.counterClockwise);
      break;
    case KvDbHatchEdge::kSpline: {
      if (xdataForm)
        filer.writeInt16(int16_t(e.degree));
      else
        filer.writeInt32(e.degree);
      filer.writeBool(e.rational);
      filer.writeBool(e.periodic);
      filer.writeInt32(e.knots.length());
      filer.writeInt32(e.controlPoints.length());
      for (double k : e.knots)
        filer.writeDouble(k);
      for (int32_t i = 0; i < e.controlPoints.length(); ++i) {
        filer.writePoint2d(e.controlPoints[i]);
        if (e.rational) filer.writeDouble(i < e.weights.length() ? e.weights[i] : 1.0);
      }
      if (xdataForm || !holdsSplineFitData(filer.dwgVersion())) break;
      filer.writeInt32(e.fitPoints.length());
      for (const KvGePoint2d& p : e.fitPoints)
        filer.writePoint2d(p);
      if (!e.fitPoints.isEmpty()) {
        filer.writeVector2d(e.startTangent);
        filer.writeVector2d(e.endTangent);
      }
      break;
    }
  }
}

void kvdbReadHatchEdgeDwg(KvDbDwgFiler& filer, KvDbHatchEdge& e, bool xdataForm) {
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      e.start = filer.readPoint2d();
      e.end = filer.readPoint2d();
      break;
    case KvDbHatchEdge::kCircArc:
      e.center = filer.readPoint2d();
      e.radius = filer.readDouble();
      e.startAngle = filer.readDouble();
      e.endAngle = filer.readDouble();
      e.counterClockwise = filer.readBool();
      break;
    case KvDbHatchEdge::kEllipArc: {
      e.center = filer.readPoint2d();
      const KvGePoint2d axis = filer.readPoint2d();
      e.majorAxis = KvGeVector2d(axis.x, axis.y);
      e.ratio = filer.readDouble();
      e.startAngle = filer.readDouble();
      e.endAngle = filer.readDouble();
      e.counterClockwise = filer.readBool();
      break;
    }
    case KvDbHatchEdge::kSpline: {
      e.degree = xdataForm ? filer.readInt16() : filer.readInt32();
      e.rational = filer.readBool();
      e.periodic = filer.readBool();
      const int32_t knots = readCount(filer);
      const int32_t points = readCount(filer);
      e.knots.clear();
      e.controlPoints.clear();
      e.weights.clear();
      e.fitPoints.clear();
      for (int32_t i = 0; i < knots; ++i) {
        kvrxReserveReadAhead(e.knots, i, knots, kReadBatch);
        e.knots.pushBack(filer.readDouble());
      }
      for (int32_t i = 0; i < points; ++i) {
        kvrxReserveReadAhead(e.controlPoints, i, points, kReadBatch);
        e.controlPoints.pushBack(filer.readPoint2d());
        if (e.rational) e.weights.pushBack(filer.readDouble());
      }
      if (!xdataForm && holdsSplineFitData(filer.dwgVersion())) {
        const int32_t fits = readCount(filer);
        for (int32_t i = 0; i < fits; ++i) {
          kvrxReserveReadAhead(e.fitPoints, i, fits, kReadBatch);
          e.fitPoints.pushBack(filer.readPoint2d());
        }
        if (fits != 0) {
          e.startTangent = filer.readVector2d();
          e.endTangent = filer.readVector2d();
        }
      }
      if (e.controlPoints.isEmpty() && e.fitPoints.isEmpty()) throw KvError(eInvalidInput);
      if (filer.filerKind() == KvDb::kFileFiler) repairKnots(e);
      break;
    }
  }
}

void kvdbWriteHatchLoopDwg(KvDbDwgFiler& filer, const KvDbHatchLoop& loop,
                           KvDbHatchLoopForm form) {
  const bool xdataForm = form == KvDbHatchLoopForm::kXData;
  filer.writeInt32(loop.typeFlags);
  if (form == KvDbHatchLoopForm::kScaleData) {
    const bool empty = loop.isEmptyAtScale();
    filer.writeBool(empty);
    if (empty) return;
  }
  if (loop.isPolyline()) {
    if (holdsChain(filer, loop, form)) kvdbWriteHatchChainDwg(filer, loop);
    return;
  }
  filer.writeInt32(int32_t(loop.edges.size()));
  for (const KvDbHatchEdge& e : loop.edges) {
    const bool known = e.kind >= KvDbHatchEdge::kLine && e.kind <= KvDbHatchEdge::kSpline;
    const uint8_t kind = known ? uint8_t(e.kind) : kUnknownEdge;
    if (xdataForm)
      filer.writeInt16(int16_t(kind));
    else
      filer.writeUInt8(kind);
    kvdbWriteHatchEdgeDwg(filer, e, xdataForm);
  }
}

void kvdbReadHatchLoopDwg(KvDbDwgFiler& filer, KvDbHatchLoop& loop, KvDbHatchLoopForm form) {
  const bool xdataForm = form == KvDbHatchLoopForm::kXData;
  loop.typeFlags = filer.readInt32();
  loop.vertices.clear();
  loop.bulges.clear();
  loop.edges.clear();
  loop.emptyAtScale = form == KvDbHatchLoopForm::kScaleData && filer.readBool();
  if (loop.emptyAtScale) return;
  if (loop.isPolyline()) {
    if (holdsChain(filer, loop, form)) kvdbReadHatchChainDwg(filer, loop);
    return;
  }
  const int32_t count = readCount(filer);
  for (int32_t i = 0; i < count; ++i) {
    kvrxReserveReadAhead(loop.edges, i, count, kReadBatch);
    const uint8_t kind = xdataForm ? uint8_t(filer.readInt16()) : filer.readUInt8();
    // An edge of an unknown kind has no data: the entry is dropped and the next one read.
    if (kind < KvDbHatchEdge::kLine || kind > KvDbHatchEdge::kSpline) continue;
    KvDbHatchEdge e;
    e.kind = KvDbHatchEdge::Kind(kind);
    try {
      kvdbReadHatchEdgeDwg(filer, e, xdataForm);
    } catch (const KvError& error) {
      if (!dropsOnlyTheEdge(error)) throw;
      continue;
    }
    loop.edges.push_back(std::move(e));
  }
}

// --- the DWG record -----------------------------------------------------------------------------

void KvDbHatchImpl::writeDwgData(KvDbDwgFiler& filer) const {
  if (onlyCollectsIds(filer.filerKind())) {
    for (const Loop& loop : loops_)
      writeSourceIdsDwg(filer, loop);
    return;
  }
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (holdsGradient(version)) {
    filer.writeInt32(hatchObjectType_ != 0 ? 1 : 0);
    filer.writeInt32(0);
    filer.writeDouble(patternAngle_);
    filer.writeDouble(gradientShift_);
    filer.writeInt32(gradientOneColor_ ? 1 : 0);
    filer.writeDouble(gradientTint_);
    const int32_t n = std::min(gradientColors_.length(), gradientValues_.length());
    filer.writeInt32(n);
    for (int32_t i = 0; i < n; ++i) {
      filer.writeDouble(gradientValues_[i]);
      gradientColors_[i].writeDwg(filer);
    }
    filer.writeString(gradientName_);
  }
  filer.writeDouble(elevation_);
  kvdbDwgWriteNormal(filer, normal_);
  filer.writeString(patternName_);
  filer.writeBool(isSolidFill_);
  filer.writeBool(isAssociative_);
  filer.writeInt32(int32_t(loops_.size()));
  for (const Loop& loop : loops_) {
    kvdbWriteHatchLoopDwg(filer, loop, KvDbHatchLoopForm::kHatch);
    writeSourceIdsDwg(filer, loop);
  }
  filer.writeInt16(int16_t(hatchStyle_));
  filer.writeInt16(int16_t(patternType_));
  if (!isSolidFill_) {
    filer.writeDouble(patternAngle_);
    filer.writeDouble(patternScale_);
    filer.writeBool(isPatternDouble_);
    kvdbWriteHatchPatternDwg(filer, patternLines_);
  }
  if (hasDerivedLoop()) filer.writeDouble(pixelSize_);
  filer.writeInt32(seedPoints_.length());
  for (const KvGePoint2d& seed : seedPoints_)
    filer.writePoint2d(seed);
}

void KvDbHatchImpl::readDwgData(KvDbDwgFiler& filer) {
  if (onlyCollectsIds(filer.filerKind())) {
    for (Loop& loop : loops_)
      readSourceIdsDwg(filer, loop);
    return;
  }
  resetEvaluationCache();
  const KvDb::DwgVersion version = filer.dwgVersion();
  gradientColors_.clear();
  gradientValues_.clear();
  if (holdsGradient(version)) {
    hatchObjectType_ = uint8_t(filer.readInt32());
    filer.readInt32();
    patternAngle_ = filer.readDouble();
    gradientShift_ = filer.readDouble();
    gradientOneColor_ = filer.readInt32() != 0;
    gradientTint_ = filer.readDouble();
    const int32_t n = readCount(filer);
    for (int32_t i = 0; i < n; ++i) {
      kvrxReserveReadAhead(gradientValues_, i, n, kReadBatch);
      kvrxReserveReadAhead(gradientColors_, i, n, kReadBatch);
      gradientValues_.pushBack(filer.readDouble());
      KvCmColor color;
      color.readDwg(filer);
      gradientColors_.pushBack(color);
    }
    gradientName_ = filer.readString();
  }
  elevation_ = filer.readDouble();
  normal_ = kvdbValidateNormal(kvdbDwgReadNormal(filer), filer.auditInfo(), id_);
  patternName_ = filer.readString();
  isSolidFill_ = filer.readBool();
  isAssociative_ = filer.readBool();
  const int32_t loopCount = readCount(filer);
  loops_.clear();
  for (int32_t i = 0; i < loopCount; ++i) {
    kvrxReserveReadAhead(loops_, i, loopCount, kReadBatch);
    Loop loop;
    kvdbReadHatchLoopDwg(filer, loop, KvDbHatchLoopForm::kHatch);
    readSourceIdsDwg(filer, loop);
    loops_.push_back(std::move(loop));
  }
  hatchStyle_ = filer.readInt16();
  patternType_ = filer.readInt16();
  patternLines_.clear();
  if (!isSolidFill_) {
    patternAngle_ = filer.readDouble();
    patternScale_ = filer.readDouble();
    isPatternDouble_ = filer.readBool();
    kvdbReadHatchPatternDwg(filer, patternLines_);
  }
  pixelSize_ = hasDerivedLoop() ? filer.readDouble() : 0.0;
  const int32_t seeds = readCount(filer);
  seedPoints_.clear();
  for (int32_t i = 0; i < seeds; ++i) {
    kvrxReserveReadAhead(seedPoints_, i, seeds, kReadBatch);
    seedPoints_.pushBack(filer.readPoint2d());
  }
  if (isAssociative_ && seedPoints_.isEmpty()) seedPoints_.pushBack(KvGePoint2d());
  fixGradientConsistency(filer);
}

void KvDbHatchImpl::fixGradientConsistency(KvDbFiler& filer) {
  if (hatchObjectType_ != KvDbHatch::kGradientHatch) return;
  if (isSolidFill_ && patternType_ == KvDbHatch::kPreDefined) return;
  isSolidFill_ = true;
  patternType_ = KvDbHatch::kPreDefined;
  KvDbDatabase* database = filer.database() ? filer.database() : database_;
  if (KvDbAuditInfo* audit = filer.auditInfo()) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    const KvString fixed = kvdbDatabaseMessageText(database, kMsgFixed);
    audit->printError(id_, kvdbDatabaseMessageText(database, kMsgGradientNotSolid), fixed, fixed);
    return;
  }
  if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
    host->reportObjectWarning(eHatchHasInconsistentPatParams, id_);
}

void KvDbHatch::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDbHatchImpl::of(this)->writeDwgData(filer);
}

void KvDbHatch::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbHatchImpl::of(this)->readDwgData(filer);
}

// --- DXF ----------------------------------------------------------------------------------------

namespace {

void writeDxfEdge(KvDbDxfFiler& filer, const KvDbHatchEdge& e) {
  filer.writeInt16(72, int16_t(e.kind));
  switch (e.kind) {
    case KvDbHatchEdge::kLine:
      filer.writePoint2d(10, e.start, kGeometryDigits);
      filer.writePoint2d(11, e.end, kGeometryDigits);
      break;
    case KvDbHatchEdge::kCircArc:
      filer.writePoint2d(10, e.center, kGeometryDigits);
      filer.writeDouble(40, e.radius, kGeometryDigits);
      filer.writeAngle(50, e.startAngle, kGeometryDigits);
      filer.writeAngle(51, e.endAngle, kGeometryDigits);
      filer.writeInt16(73, e.counterClockwise ? 1 : 0);
      break;
    case KvDbHatchEdge::kEllipArc:
      filer.writePoint2d(10, e.center, kGeometryDigits);
      filer.writePoint2d(11, KvGePoint2d(e.majorAxis.x, e.majorAxis.y), kGeometryDigits);
      filer.writeDouble(40, e.ratio, kGeometryDigits);
      filer.writeAngle(50, ellipseParamToAngle(e.startAngle, e.ratio), kGeometryDigits);
      filer.writeAngle(51, ellipseParamToAngle(e.endAngle, e.ratio), kGeometryDigits);
      filer.writeInt16(73, e.counterClockwise ? 1 : 0);
      break;
    case KvDbHatchEdge::kSpline:
      filer.writeInt32(94, e.degree);
      filer.writeInt16(73, e.rational ? 1 : 0);
      filer.writeInt16(74, e.periodic ? 1 : 0);
      filer.writeInt32(95, e.knots.length());
      filer.writeInt32(96, e.controlPoints.length());
      for (double k : e.knots)
        filer.writeDouble(40, k, kGeometryDigits);
      for (int32_t i = 0; i < e.controlPoints.length(); ++i) {
        filer.writePoint2d(10, e.controlPoints[i], kGeometryDigits);
        if (e.rational)
          filer.writeDouble(42, i < e.weights.length() ? e.weights[i] : 1.0, kGeometryDigits);
      }
      if (!holdsSplineFitData(filer.dwgVersion())) break;
      filer.writeInt32(97, e.fitPoints.length());
      for (const KvGePoint2d& p : e.fitPoints)
        filer.writePoint2d(11, p, kGeometryDigits);
      if (!e.fitPoints.isEmpty()) {
        filer.writeVector2d(12, e.startTangent, kGeometryDigits);
        filer.writeVector2d(13, e.endTangent, kGeometryDigits);
      }
      break;
  }
}

void writeDxfLoop(KvDbDxfFiler& filer, const KvDbHatchLoop& loop) {
  filer.writeInt32(92, loop.typeFlags);
  if (loop.isPolyline()) {
    const bool bulges = loop.hasBulges();
    filer.writeInt16(72, bulges ? 1 : 0);
    filer.writeInt16(73, loop.closed ? 1 : 0);
    filer.writeInt32(93, loop.vertices.length());
    for (int32_t i = 0; i < loop.vertices.length(); ++i) {
      filer.writePoint2d(10, loop.vertices[i], kGeometryDigits);
      if (bulges) filer.writeDouble(42, loop.bulges[i], kGeometryDigits);
    }
  } else {
    filer.writeInt32(93, int32_t(loop.edges.size()));
    for (const KvDbHatchEdge& e : loop.edges)
      writeDxfEdge(filer, e);
  }
  filer.writeInt32(97, loop.sourceIds.length());
  for (const KvDbObjectId& id : loop.sourceIds)
    filer.writeObjectId(330, id);
}

// The loop and edge records are read in their fixed order; a group out of place ends the read
// with eInvalidGroupCode instead of taking the next record's groups for this one's.
class LoopReader {
 public:
  explicit LoopReader(KvDbDxfFiler& filer) : filer_(filer) {}

  void expect(int code) {
    if (filer_.atEndOfObject() || filer_.nextGroupCode() != code) throw KvError(eInvalidGroupCode);
  }
  // Whether the next group has the code; it stays unread when it has not.
  bool nextIs(int code) {
    if (filer_.atEndOfObject()) return false;
    if (filer_.nextGroupCode() == code) return true;
    filer_.pushBackItem();
    return false;
  }
  int16_t int16(int code) {
    expect(code);
    return filer_.readInt16();
  }
  int32_t count(int code) {
    expect(code);
    const int32_t n = filer_.readInt32();
    if (n < 0) throw KvError(eInvalidGroupCode);
    return n;
  }
  double real(int code) {
    expect(code);
    return filer_.readDouble();
  }
  double angle(int code) {
    expect(code);
    return filer_.readAngle();
  }
  KvGePoint2d point(int code) {
    expect(code);
    KvGePoint2d p;
    filer_.readPoint2d(p);
    return p;
  }
  KvGeVector2d vector(int code) {
    expect(code);
    KvGeVector2d v;
    filer_.readVector2d(v);
    return v;
  }

  void edge(KvDbHatchEdge& e) {
    switch (e.kind) {
      case KvDbHatchEdge::kLine:
        e.start = point(10);
        e.end = point(11);
        break;
      case KvDbHatchEdge::kCircArc:
        e.center = point(10);
        e.radius = real(40);
        e.startAngle = angle(50);
        e.endAngle = angle(51);
        e.counterClockwise = int16(73) != 0;
        break;
      case KvDbHatchEdge::kEllipArc: {
        e.center = point(10);
        const KvGePoint2d axis = point(11);
        e.majorAxis = KvGeVector2d(axis.x, axis.y);
        e.ratio = real(40);
        const double start = angle(50);
        const double end = angle(51);
        e.counterClockwise = int16(73) != 0;
        e.startAngle = ellipseAngleToParam(start, e.ratio);
        e.endAngle = ellipseAngleToParam(end, e.ratio);
        break;
      }
      case KvDbHatchEdge::kSpline: {
        expect(94);
        e.degree = filer_.readInt32();
        e.rational = int16(73) != 0;
        e.periodic = int16(74) != 0;
        const int32_t knots = count(95);
        const int32_t points = count(96);
        for (int32_t i = 0; i < knots; ++i)
          e.knots.pushBack(real(40));
        for (int32_t i = 0; i < points; ++i) {
          e.controlPoints.pushBack(point(10));
          if (nextIs(42)) e.weights.pushBack(filer_.readDouble());
        }
        // Writers that put every weight after the control points.
        while (e.weights.length() < points && nextIs(42))
          e.weights.pushBack(filer_.readDouble());
        if (!e.weights.isEmpty()) e.weights.resize(points, 1.0);
        // Before 2010 a 97 here is the loop's count of boundary objects, not fit data.
        if (holdsSplineFitData(filer_.dwgVersion()) && nextIs(97)) {
          const int32_t fits = filer_.readInt32();
          for (int32_t i = 0; i < fits; ++i)
            e.fitPoints.pushBack(point(11));
          if (nextIs(12)) {
            filer_.readVector2d(e.startTangent);
            e.endTangent = vector(13);
          }
        }
        if (e.controlPoints.isEmpty() && e.fitPoints.isEmpty()) throw KvError(eInvalidInput);
        if (filer_.filerKind() == KvDb::kFileFiler) repairKnots(e);
        break;
      }
    }
  }

  // Called with group 92 current.
  KvDbHatchLoop loop() {
    KvDbHatchLoop loop;
    loop.typeFlags = filer_.readInt32();
    if (loop.isPolyline()) {
      const bool bulges = int16(72) != 0;
      loop.closed = int16(73) != 0;
      const int32_t n = count(93);
      for (int32_t i = 0; i < n; ++i) {
        loop.vertices.pushBack(point(10));
        if (bulges || nextIs(42)) {
          loop.bulges.resize(i, 0.0);
          loop.bulges.pushBack(bulges ? real(42) : filer_.readDouble());
        }
      }
      if (!loop.bulges.isEmpty()) loop.bulges.resize(n, 0.0);
      kvdbDropClosingVertex(loop);
    } else {
      const int32_t n = count(93);
      for (int32_t i = 0; i < n; ++i) {
        const int16_t kind = int16(72);
        if (kind == 0) continue;
        if (kind < KvDbHatchEdge::kLine || kind > KvDbHatchEdge::kSpline)
          throw KvError(eInvalidGroupCode);
        KvDbHatchEdge e;
        e.kind = KvDbHatchEdge::Kind(kind);
        try {
          edge(e);
        } catch (const KvError& error) {
          if (!dropsOnlyTheEdge(error)) throw;
          continue;
        }
        loop.edges.push_back(std::move(e));
      }
    }
    if (nextIs(97)) {
      const int32_t ids = filer_.readInt32();
      for (int32_t i = 0; i < ids; ++i) {
        expect(330);
        KvDbObjectId id;
        filer_.readObjectId(id);
        if (!id.isNull()) loop.sourceIds.pushBack(id);
      }
    }
    return loop;
  }

  void patternLines(KvArray<KvHatchPatternLine>& lines) {
    const int32_t n = uint16_t(filer_.readInt16());
    lines.clear();
    for (int32_t i = 0; i < n; ++i) {
      KvHatchPatternLine line;
      line.angle = angle(53);
      line.basePoint.x = real(43);
      line.basePoint.y = real(44);
      line.offset.x = real(45);
      line.offset.y = real(46);
      const int32_t dashes = uint16_t(int16(79));
      for (int32_t d = 0; d < dashes; ++d)
        line.dashes.pushBack(real(49));
      lines.pushBack(line);
    }
  }

 private:
  KvDbDxfFiler& filer_;
};

}  // namespace

void KvDbHatchImpl::writeDxfData(KvDbDxfFiler& filer,
                                 const KvDbHatchScaleContextDataImpl* target) const {
  filer.writePoint3d(10, KvGePoint3d(0.0, 0.0, elevation_));
  filer.writeVector3d(210, normal_);
  filer.writeString(2, isSolidFill_ ? KvString(u"SOLID") : patternName_);
  filer.writeInt16(70, isSolidFill_ ? 1 : 0);
  filer.writeInt16(71, isAssociative_ ? 1 : 0);
  if (target) {
    filer.writeInt32(91, int32_t(target->loops.size()));
    for (size_t i = 0; i < target->loops.size(); ++i) {
      if (!target->loops[i].hasGeometry() && i >= loops_.size()) throw KvError(eInvalidIndex);
      writeDxfLoop(filer, target->loops[i].hasGeometry() ? target->loops[i] : loops_[i]);
    }
  } else {
    filer.writeInt32(91, int32_t(loops_.size()));
    for (const Loop& loop : loops_)
      writeDxfLoop(filer, loop);
  }
  filer.writeInt16(75, int16_t(hatchStyle_));
  filer.writeInt16(76, int16_t(patternType_));
  if (!isSolidFill_) {
    filer.writeAngle(52, patternAngle_);
    filer.writeDouble(41, patternScale_);
    filer.writeInt16(77, isPatternDouble_ ? 1 : 0);
    kvdbWriteHatchPatternDxf(
        filer, target && !target->patternLines.isEmpty() ? target->patternLines : patternLines_);
  }
  if (hasDerivedLoop()) filer.writeDouble(47, pixelSize_);
  filer.writeInt32(98, seedPoints_.length());
  for (const KvGePoint2d& seed : seedPoints_)
    filer.writePoint2d(10, seed, kGeometryDigits);
  if (!holdsGradient(filer.dwgVersion()) || !isSolidFill_ || gradientColors_.isEmpty()) return;
  filer.writeInt32(450, hatchObjectType_);
  filer.writeInt32(451, 0);
  filer.writeDouble(460, patternAngle_);
  filer.writeDouble(461, gradientShift_);
  filer.writeInt32(452, gradientOneColor_ ? 1 : 0);
  filer.writeDouble(462, gradientTint_);
  const int32_t n = std::min(gradientColors_.length(), gradientValues_.length());
  filer.writeInt32(453, n);
  for (int32_t i = 0; i < n; ++i) {
    filer.writeDouble(463, gradientValues_[i]);
    gradientColors_[i].writeDxfGroups(filer, 1);
  }
  filer.writeString(470, gradientName_);
}

KvResult KvDbHatchImpl::readDxfData(KvDbDxfFiler& filer, KvDbEntity& self,
                                    KvDbHatchScaleContextDataImpl* target) {
  resetEvaluationCache();
  std::vector<Loop>& loops = target ? target->loops : loops_;
  KvArray<KvHatchPatternLine>& patternLines = target ? target->patternLines : patternLines_;
  loops.clear();
  seedPoints_.clear();
  patternLines.clear();
  if (target) target->strokesValid = false;
  LoopReader reader(filer);
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 2:
        filer.readString(patternName_);
        break;
      case 10: {
        KvGePoint3d p;
        filer.readPoint3d(p);
        elevation_ = p.z;
        break;
      }
      case 11:
      case 63:
      case 73:
      case 99:
      case 451:
        filer.pushBackItem();
        filer.readResBuf();
        break;
      case 41:
        patternScale_ = filer.readDouble();
        break;
      case 47:
        pixelSize_ = filer.readDouble();
        break;
      case 52:
        patternAngle_ = filer.readAngle();
        break;
      case 70:
        isSolidFill_ = filer.readInt16() == 1;
        break;
      case 71:
        isAssociative_ = filer.readInt16() == 1;
        break;
      case 75:
        hatchStyle_ = filer.readInt16();
        break;
      case 76:
        patternType_ = filer.readInt16();
        break;
      case 77:
        isPatternDouble_ = filer.readInt16() == 1;
        break;
      case 78:
        reader.patternLines(patternLines);
        break;
      case 91: {
        // Only a hint: the 92 groups make the loops.
        const int32_t announced = filer.readInt32();
        if (announced > 0) loops.reserve(size_t(std::min(announced, kReadBatch)));
        break;
      }
      case 92:
        loops.push_back(reader.loop());
        break;
      case 98: {
        const int32_t n = filer.readInt32();
        for (int32_t i = 0; i < n; ++i)
          seedPoints_.pushBack(reader.point(10));
        break;
      }
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        normal_ = kvdbValidateNormalOf(normal, filer, id_);
        break;
      }
      case 450:
        hatchObjectType_ = filer.readInt32() != 0 ? KvDbHatch::kGradientHatch
                                                  : KvDbHatch::kPatternHatch;
        break;
      case 452:
        gradientOneColor_ = filer.readInt32() != 0;
        break;
      case 453:
        gradientColors_.clear();
        gradientValues_.clear();
        filer.readInt32();
        break;
      case 460:
        patternAngle_ = filer.readDouble();
        break;
      case 461:
        gradientShift_ = filer.readDouble();
        break;
      case 462:
        gradientTint_ = filer.readDouble();
        break;
      case 463: {
        gradientValues_.pushBack(filer.readDouble());
        // The colour of the value follows; a colour missing from it stays the default, so that
        // values and colours keep pairing up (and a following group is not lost).
        KvCmColor color;
        if (!filer.atSubclassDataEnd()) {
          const int32_t next = filer.nextGroupCode();
          filer.pushBackItem();
          if (next == 63 || next == 421 || next == 431) color.readDxfGroups(filer, 1);
        }
        gradientColors_.pushBack(color);
        break;
      }
      case 470:
        filer.readString(gradientName_);
        break;
      default:
        readDxfCommonGroup(filer, self, code);
        break;
    }
  }
  if (isAssociative_ && seedPoints_.isEmpty()) seedPoints_.pushBack(KvGePoint2d());
  fixGradientConsistency(filer);
  if (filer.filerKind() == KvDb::kBagFiler && !target && !patternName_.isEmpty() &&
      patternType_ == KvDbHatch::kPreDefined && !isSolidFill_)
    rebuildReadPattern();
  return eOk;
}

void KvDbHatchImpl::rebuildReadPattern() {
  // The lines read are already scaled, turned and placed: building from them again would do
  // all that twice, so they only come back when the pattern files know no such name.
  KvArray<KvHatchPatternLine> read = patternLines_;
  patternLines_ = KvArray<KvHatchPatternLine>();
  try {
    buildPatternDefinition(true);
  } catch (const KvError&) {
    patternLines_ = KvArray<KvHatchPatternLine>();
  }
  if (patternLines_.isEmpty()) patternLines_ = read;
}

void KvDbHatch::writeDxf(KvDbDxfFiler& filer) const {
  if (filer.dwgVersion() <= KvDb::kDwgAC1009) return;
  KvDbEntity::writeDxf(filer);
}

void KvDbHatch::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclass));
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  impl->writeDxfData(filer, impl->bagFilerTarget(filer));
}

KvResult KvDbHatch::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbHatchImpl* impl = KvDbHatchImpl::of(this);
  impl->resetEvaluationCache();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclass))) return eOk;
  return impl->readDxfData(filer, *this, impl->bagFilerTarget(filer));
}

KvDbHatchScaleContextDataImpl* KvDbHatchImpl::bagFilerTarget(const KvDbDxfFiler& filer) {
  if (filer.filerKind() != KvDb::kBagFiler) return nullptr;
  const KvDbObjectContextDataPtr current = currentContextData();
  if (!current) return nullptr;
  const KvDbHatchScaleContextDataPtr data = KvDbHatchScaleContextData::cast(current.get());
  return data->isDefaultRepresentation() ? nullptr : data->hatchDataImpl();
}

// --- the records the per-scale hatch data shares with the hatch ----------------------------------

void kvdbWriteHatchPatternDwg(KvDbDwgFiler& filer, const KvArray<KvHatchPatternLine>& lines) {
  filer.writeInt16(int16_t(lines.length()));
  for (const KvHatchPatternLine& line : lines) {
    filer.writeDouble(line.angle);
    filer.writeDouble(line.basePoint.x);
    filer.writeDouble(line.basePoint.y);
    filer.writeDouble(line.offset.x);
    filer.writeDouble(line.offset.y);
    filer.writeInt16(int16_t(line.dashes.length()));
    for (double d : line.dashes)
      filer.writeDouble(d);
  }
}

void kvdbReadHatchPatternDwg(KvDbDwgFiler& filer, KvArray<KvHatchPatternLine>& lines) {
  // Counts come from the file: lines are appended one by one as they are read.
  KvArray<KvHatchPatternLine> read;
  const int32_t count = uint16_t(filer.readInt16());
  for (int32_t i = 0; i < count; ++i) {
    KvHatchPatternLine line;
    line.angle = filer.readDouble();
    line.basePoint.x = filer.readDouble();
    line.basePoint.y = filer.readDouble();
    line.offset.x = filer.readDouble();
    line.offset.y = filer.readDouble();
    const int32_t dashes = uint16_t(filer.readInt16());
    for (int32_t d = 0; d < dashes; ++d)
      line.dashes.pushBack(filer.readDouble());
    read.pushBack(line);
  }
  lines = read;
}

void kvdbWriteHatchPatternDxf(KvDbDxfFiler& filer, const KvArray<KvHatchPatternLine>& lines) {
  filer.writeInt16(78, int16_t(lines.length()));
  for (const KvHatchPatternLine& line : lines) {
    filer.writeAngle(53, line.angle, kGeometryDigits);
    filer.writeDouble(43, line.basePoint.x, kGeometryDigits);
    filer.writeDouble(44, line.basePoint.y, kGeometryDigits);
    filer.writeDouble(45, line.offset.x, kGeometryDigits);
    filer.writeDouble(46, line.offset.y, kGeometryDigits);
    filer.writeInt16(79, int16_t(line.dashes.length()));
    for (double d : line.dashes)
      filer.writeDouble(49, d, kGeometryDigits);
  }
}

void kvdbReadHatchPatternDxf(KvDbDxfFiler& filer, KvArray<KvHatchPatternLine>& lines) {
  LoopReader(filer).patternLines(lines);
}

void kvdbWriteHatchEdgeDxf(KvDbDxfFiler& filer, const KvDbHatchEdge& edge) {
  writeDxfEdge(filer, edge);
}

void kvdbReadHatchEdgeDxf(KvDbDxfFiler& filer, KvDbHatchEdge& edge) { LoopReader(filer).edge(edge); }

void kvdbWriteHatchPolylineDxf(KvDbDxfFiler& filer, const KvDbHatchLoop& loop) {
  const bool bulges = loop.hasBulges();
  filer.writeInt16(72, bulges ? 1 : 0);
  filer.writeInt16(73, loop.closed ? 1 : 0);
  filer.writeInt32(93, loop.vertices.length());
  for (int32_t i = 0; i < loop.vertices.length(); ++i) {
    filer.writePoint2d(10, loop.vertices[i], kGeometryDigits);
    if (bulges) filer.writeDouble(42, loop.bulges[i], kGeometryDigits);
  }
}

void kvdbReadHatchPolylineDxf(KvDbDxfFiler& filer, KvDbHatchLoop& loop) {
  LoopReader reader(filer);
  const bool bulges = reader.int16(72) != 0;
  loop.closed = reader.int16(73) != 0;
  const int32_t n = reader.count(93);
  loop.vertices.clear();
  loop.bulges.clear();
  for (int32_t i = 0; i < n; ++i) {
    loop.vertices.pushBack(reader.point(10));
    if (bulges) loop.bulges.pushBack(reader.real(42));
  }
  // Writers that repeat the first vertex of a closed loop at its end mean no extra vertex.
  kvdbDropClosingVertex(loop);
}
