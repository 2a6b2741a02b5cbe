#include "KvDbMPolygon.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbHostAppServices.h"
#include "KvDbMPolygonImpl.h"
#include "KvDbValidateNormal.h"
#include "KvReadAhead.h"
#include "KvResBuf.h"
#include "KvError.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbMPolygon";
// Arrays read from a file grow by at most this many entries ahead of the data actually read, so
// that a count that overstates the record ends in the filer's error, not a huge allocation.
constexpr int32_t kReadBatch = 4096;
// The digits that give a loop read back the very vertices written.
constexpr int kGeometryDigits = 16;
constexpr double kEqualPoint = 1e-10;
// Messages of the host's table that name an MPolygon without loops.
constexpr int32_t kMessageNoLoops = 612;
constexpr int32_t kMessageInvalid = 546;
constexpr int32_t kMessageRemoved = 565;
constexpr int32_t kMessageIgnored = 695;

bool onlyCollectsIds(KvDb::FilerKind kind) {
  return kind == KvDb::kIdTranslationFiler || kind == KvDb::kIdScanFiler ||
         kind == KvDb::kPurgeFiler;
}

bool holdsGradientDwg(KvDb::DwgVersion version) { return version > KvDb::kDwgAC1015; }
bool holdsGradientDxf(KvDb::DwgVersion version) { return version >= KvDb::kDwgAC1018Early; }

int32_t readCount(KvDbDwgFiler& filer) {
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  return count;
}

bool samePoint(const KvGePoint2d& a, const KvGePoint2d& b) {
  return std::fabs(a.x - b.x) <= kEqualPoint && std::fabs(a.y - b.y) <= kEqualPoint;
}

// The vertices a loop writes: a last vertex that repeats the first (loops of more than two
// vertices) is left out.
int32_t writtenVertexCount(const KvDbHatchLoop& loop) {
  const int32_t n = loop.vertices.length();
  if (n > 2 && samePoint(loop.vertices[0], loop.vertices[n - 1])) return n - 1;
  return n;
}

void writeLoopDwg(KvDbDwgFiler& filer, const KvDbHatchLoop& loop, bool crossing) {
  filer.writeBool((loop.flagByte & kvdbMPolygonLoopUnoriented) != 0);
  if (crossing) filer.writeBool((loop.flagByte & kvdbMPolygonLoopExtra) != 0);
  const bool bulges = loop.hasBulges();
  filer.writeBool(bulges);
  const int32_t n = writtenVertexCount(loop);
  filer.writeInt32(n);
  for (int32_t i = 0; i < n; ++i) {
    filer.writePoint2d(loop.vertices[i]);
    if (bulges) filer.writeDouble(i < loop.bulges.length() ? loop.bulges[i] : 0.0);
  }
}

KvDbHatchLoop readLoopDwg(KvDbDwgFiler& filer, bool crossing) {
  KvDbHatchLoop loop;
  loop.typeFlags = kvdbMPolygonLoopType;
  loop.closed = true;
  if (filer.readBool()) loop.flagByte |= kvdbMPolygonLoopUnoriented;
  if (crossing && filer.readBool()) loop.flagByte |= kvdbMPolygonLoopExtra;
  const bool bulges = filer.readBool();
  const int32_t n = readCount(filer);
  for (int32_t i = 0; i < n; ++i) {
    kvrxReserveReadAhead(loop.vertices, i, n, kReadBatch);
    if (bulges) kvrxReserveReadAhead(loop.bulges, i, n, kReadBatch);
    loop.vertices.pushBack(filer.readPoint2d());
    if (bulges) loop.bulges.pushBack(filer.readDouble());
  }
  kvdbDropClosingVertex(loop);
  return loop;
}

void writeLoopDxf(KvDbDxfFiler& filer, const KvDbHatchLoop& loop, bool crossing) {
  filer.writeInt32(92, loop.typeFlags);
  filer.writeInt16(73, (loop.flagByte & kvdbMPolygonLoopUnoriented) ? 1 : 0);
  if (crossing) filer.writeInt16(74, (loop.flagByte & kvdbMPolygonLoopExtra) ? 1 : 0);
  const bool bulges = loop.hasBulges();
  filer.writeInt16(72, bulges ? 1 : 0);
  const int32_t n = writtenVertexCount(loop);
  filer.writeInt32(93, n);
  for (int32_t i = 0; i < n; ++i) {
    filer.writePoint2d(10, loop.vertices[i], kGeometryDigits);
    if (bulges)
      filer.writeDouble(42, i < loop.bulges.length() ? loop.bulges[i] : 0.0, kGeometryDigits);
  }
}

// The groups of a loop come in a fixed order; a group out of place is a damaged record, refused
// rather than read as the value of the group expected there.
class DxfLoopReader {
 public:
  explicit DxfLoopReader(KvDbDxfFiler& filer) : filer_(filer) {}
  void expect(int code) {
    if (filer_.atSubclassDataEnd() || filer_.nextGroupCode() != code) throw KvError(eBadDxfSequence);
  }
  // After the 92 group's code: its value and the rest of the loop. Sets crossing when the loop
  // carries the 74 group.
  KvDbHatchLoop loop(bool& crossing) {
    KvDbHatchLoop loop;
    // Every loop of an MPolygon is a polyline loop, whatever type the file gives it.
    loop.typeFlags = filer_.readInt32() | kvdbMPolygonLoopType;
    loop.closed = true;
    expect(73);
    if (filer_.readInt16() != 0) loop.flagByte |= kvdbMPolygonLoopUnoriented;
    if (filer_.atSubclassDataEnd()) throw KvError(eBadDxfSequence);
    int code = filer_.nextGroupCode();
    crossing = code == 74;
    if (crossing) {
      if (filer_.readInt16() == 1) loop.flagByte |= kvdbMPolygonLoopExtra;
      if (filer_.atSubclassDataEnd()) throw KvError(eBadDxfSequence);
      code = filer_.nextGroupCode();
    }
    if (code != 72) throw KvError(eBadDxfSequence);
    const bool bulges = filer_.readInt16() == 1;
    expect(93);
    const int32_t n = filer_.readInt32();
    if (n < 0) throw KvError(eBadDxfSequence);
    // Every vertex is a group of its own: the count cannot outrun the groups that follow.
    for (int32_t i = 0; i < n; ++i) {
      expect(10);
      KvGePoint2d p;
      filer_.readPoint2d(p);
      loop.vertices.pushBack(p);
      if (bulges) {
        expect(42);
        loop.bulges.pushBack(filer_.readDouble());
      }
    }
    kvdbDropClosingVertex(loop);
    return loop;
  }

 private:
  KvDbDxfFiler& filer_;
};

}  // namespace

// --- implementation -----------------------------------------------------------------------------

KvDbMPolygonImpl::KvDbMPolygonImpl() : hatch(KvDbHatch::createInstance()) {
  // Marked as an MPolygon's fill so that a dense pattern over its loop gives way to a solid fill
  // at the line limit, before a standalone hatch's allowance of ten times it.
  hatchData()->isEmbeddedInMPolygon_ = true;
  hatchData()->hatchStyle_ = KvDbHatch::kStyleNormal;
  hatchData()->isAssociative_ = false;
}

KvDbMPolygonImpl::~KvDbMPolygonImpl() {
  boundaryCache.clear();
  crossingLoops.clear();
  hatch = nullptr;
}

const KvDbMPolygonImpl::Loop& KvDbMPolygonImpl::loopAt(int32_t index) const {
  const int32_t h = hatchLoopCount();
  if (index >= 0 && index < h) return hatchLoops()[size_t(index)];
  if (index >= h && index < totalLoopCount()) return crossingLoops[size_t(index - h)];
  kvrxThrowInvalidIndex();
}

KvDbMPolygonImpl::Loop& KvDbMPolygonImpl::loopAtForWrite(int32_t index) {
  return const_cast<Loop&>(loopAt(index));
}

void KvDbMPolygonImpl::discardCaches() {
  boundaryCache.clear();
  cacheDeviation = 0.0;
  // The loops are the hatch's own: its pattern pieces and fill were cut from the old ones.
  hatchData()->resetEvaluationCache();
}

void KvDbMPolygonImpl::attachHatchToDatabase() { hatchData()->database_ = database_; }

// --- audit and conversion -----------------------------------------------------------------------

void KvDbMPolygonImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  if (self->isMarkedErased()) return;
  if (!hatchLoops().empty()) {
    if (crossingLoopsRead > hatchLoopCount()) {
      info.addErrorsFound(1);
      if (info.isFixing()) {
        crossingLoopsRead = 0;
        info.addErrorsFixed(1);
      }
    }
    return;
  }
  info.addErrorsFound(1);
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  const auto message = [host](int32_t code, const KvChar* fallback) {
    const KvString text = host ? host->formatMessageText(code) : KvString();
    return text.isEmpty() ? KvString(fallback) : text;
  };
  // Crossing loops are drawn and exploded as boundaries even without a fill: an MPolygon that
  // still has them is reported and kept, where erasing it would lose what a reader sees.
  const bool keep = !crossingLoops.empty();
  const KvString problem = message(kMessageNoLoops, u"No Closed Hatch Boundary Loops");
  const KvString invalid = message(kMessageInvalid, u"Invalid");
  const KvString action =
      keep ? message(kMessageIgnored, u"Ignored") : message(kMessageRemoved, u"Removed");
  if (KvDbAuditInfo* dbInfo = dynamic_cast<KvDbAuditInfo*>(&info))
    dbInfo->printError(id_, problem, invalid, action);
  else
    info.printError(self, problem, invalid, action);
  if (keep || !info.isFixing()) return;
  self->setErased(true);
  info.addErrorsFixed(1);
}

void KvDbMPolygonImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                        KvDb::DwgVersion version) {
  if (version > KvDb::kDwgAC1009) {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    return;
  }
  kvdbReportObjectLeftOut(database_, self, u"Release 12 files have no MPolygons");
  self->setErased(true);
}

// --- DWG ----------------------------------------------------------------------------------------

void KvDbMPolygonImpl::writeDwgData(KvDbDwgFiler& filer) const {
  if (onlyCollectsIds(filer.filerKind())) return;
  const KvDbHatchImpl* h = hatchData();
  filer.writeInt16(int16_t(version));
  if (holdsGradientDwg(filer.dwgVersion())) {
    filer.writeInt32(h->hatchObjectType_ == KvDbHatch::kGradientHatch ? 1 : 0);
    filer.writeInt32(0);
    filer.writeDouble(h->patternAngle_);
    filer.writeDouble(h->gradientShift_);
    filer.writeInt32(h->gradientOneColor_ ? 1 : 0);
    filer.writeDouble(h->gradientTint_);
    const int32_t n = std::min(h->gradientColors_.length(), h->gradientValues_.length());
    filer.writeInt32(n);
    for (int32_t i = 0; i < n; ++i) {
      filer.writeDouble(h->gradientValues_[i]);
      h->gradientColors_[i].writeDwg(filer);
    }
    filer.writeString(h->gradientName_);
  }
  filer.writeDouble(h->elevation_);
  kvdbDwgWriteNormal(filer, h->normal_);
  filer.writeString(h->patternName_);
  filer.writeBool(h->isSolidFill_);
  filer.writeInt32(int32_t(h->loops_.size()));
  for (const Loop& loop : h->loops_)
    writeLoopDwg(filer, loop, false);
  filer.writeInt16(int16_t(h->patternType_));
  if (!h->isSolidFill_) {
    filer.writeDouble(h->patternAngle_);
    filer.writeDouble(h->patternScale_);
    filer.writeBool(h->isPatternDouble_);
    filer.writeInt16(int16_t(h->patternLines_.length()));
    for (const KvHatchPatternLine& line : h->patternLines_) {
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
  hatch->colorValue().writeDwg(filer);
  filer.writeVector2d(offsetVector);
  filer.writeInt32(int32_t(crossingLoops.size()));
  for (const Loop& loop : crossingLoops)
    writeLoopDwg(filer, loop, true);
}

void KvDbMPolygonImpl::readDwgData(KvDbDwgFiler& filer) {
  if (onlyCollectsIds(filer.filerKind())) return;
  KvDbHatchImpl* h = hatchData();
  version = uint16_t(filer.readInt16());
  h->gradientColors_.clear();
  h->gradientValues_.clear();
  if (holdsGradientDwg(filer.dwgVersion())) {
    h->hatchObjectType_ =
        filer.readInt32() != 0 ? KvDbHatch::kGradientHatch : KvDbHatch::kPatternHatch;
    filer.readInt32();
    h->patternAngle_ = filer.readDouble();
    h->gradientShift_ = filer.readDouble();
    h->gradientOneColor_ = filer.readInt32() != 0;
    h->gradientTint_ = filer.readDouble();
    const int32_t n = readCount(filer);
    for (int32_t i = 0; i < n; ++i) {
      kvrxReserveReadAhead(h->gradientValues_, i, n, kReadBatch);
      kvrxReserveReadAhead(h->gradientColors_, i, n, kReadBatch);
      h->gradientValues_.pushBack(filer.readDouble());
      KvCmColor color;
      color.readDwg(filer);
      h->gradientColors_.pushBack(color);
    }
    h->gradientName_ = filer.readString();
  }
  h->elevation_ = filer.readDouble();
  h->normal_ = kvdbValidateNormal(kvdbDwgReadNormal(filer), filer.auditInfo(), id_);
  h->patternName_ = filer.readString();
  h->isSolidFill_ = filer.readBool();
  // Counts are not trusted to size the lists up front: room grows in batches as items arrive,
  // so a damaged count ends in the filer's error instead of a huge allocation.
  const int32_t loops = readCount(filer);
  LoopList read;
  for (int32_t i = 0; i < loops; ++i) {
    kvrxReserveReadAhead(read, i, loops, kReadBatch);
    read.push_back(readLoopDwg(filer, false));
  }
  h->loops_ = std::move(read);
  h->patternType_ = filer.readInt16();
  h->patternLines_.clear();
  if (!h->isSolidFill_) {
    h->patternAngle_ = filer.readDouble();
    h->patternScale_ = filer.readDouble();
    h->isPatternDouble_ = filer.readBool();
    const int32_t lines = uint16_t(filer.readInt16());
    for (int32_t i = 0; i < lines; ++i) {
      KvHatchPatternLine line;
      line.angle = filer.readDouble();
      line.basePoint.x = filer.readDouble();
      line.basePoint.y = filer.readDouble();
      line.offset.x = filer.readDouble();
      line.offset.y = filer.readDouble();
      const int32_t dashes = uint16_t(filer.readInt16());
      for (int32_t d = 0; d < dashes; ++d)
        line.dashes.pushBack(filer.readDouble());
      h->patternLines_.pushBack(line);
    }
  }
  h->hatchStyle_ = KvDbHatch::kStyleNormal;
  KvCmColor fill;
  fill.readDwg(filer);
  hatch->setColorValue(fill, true);
  offsetVector = filer.readVector2d();
  const int32_t crossing = readCount(filer);
  crossingLoopsRead = crossing;
  LoopList readCrossing;
  for (int32_t i = 0; i < crossing; ++i) {
    kvrxReserveReadAhead(readCrossing, i, crossing, kReadBatch);
    readCrossing.push_back(readLoopDwg(filer, true));
  }
  crossingLoops = std::move(readCrossing);
  discardCaches();
  attachHatchToDatabase();
}

// --- DXF ----------------------------------------------------------------------------------------

void KvDbMPolygonImpl::writeDxfData(KvDbDxfFiler& filer) const {
  const KvDbHatchImpl* h = hatchData();
  const KvDb::DwgVersion fileVersion = filer.dwgVersion();
  filer.writeInt16(70, int16_t(version));
  filer.writePoint3d(10, KvGePoint3d(0.0, 0.0, h->elevation_));
  filer.writeVector3d(210, h->normal_, kGeometryDigits);
  filer.writeString(2, h->patternName_);
  filer.writeInt16(71, h->isSolidFill_ ? 1 : 0);
  filer.writeInt32(91, int32_t(h->loops_.size()));
  for (const Loop& loop : h->loops_)
    writeLoopDxf(filer, loop, false);
  filer.writeInt16(76, int16_t(h->patternType_));
  if (!h->isSolidFill_ && !h->patternLines_.isEmpty()) {
    filer.writeAngle(52, h->patternAngle_);
    filer.writeDouble(41, h->patternScale_);
    filer.writeInt16(77, h->isPatternDouble_ ? 1 : 0);
    filer.writeInt16(78, int16_t(h->patternLines_.length()));
    for (const KvHatchPatternLine& line : h->patternLines_) {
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
  // Every DXF version keeps the fill colour: its readers know the group, and without it the
  // colour of a Release 13 to 2000 file would be lost.
  filer.writeInt16(63, hatch->colorValue().indexValue());
  filer.writeVector2d(11, offsetVector, kGeometryDigits);
  filer.writeInt32(99, int32_t(crossingLoops.size()));
  for (const Loop& loop : crossingLoops)
    writeLoopDxf(filer, loop, true);
  if (!holdsGradientDxf(fileVersion)) return;
  filer.writeInt32(450, h->hatchObjectType_ == KvDbHatch::kGradientHatch ? 1 : 0);
  filer.writeInt32(451, 0);
  filer.writeDouble(460, h->patternAngle_);
  filer.writeDouble(461, h->gradientShift_);
  filer.writeInt32(452, h->gradientOneColor_ ? 1 : 0);
  filer.writeDouble(462, h->gradientTint_);
  const int32_t n = std::min(h->gradientColors_.length(), h->gradientValues_.length());
  filer.writeInt32(453, n);
  for (int32_t i = 0; i < n; ++i) {
    filer.writeDouble(463, h->gradientValues_[i]);
    h->gradientColors_[i].writeDxfGroups(filer, 1);
  }
  filer.writeString(470, h->gradientName_);
}

KvResult KvDbMPolygonImpl::readDxfData(KvDbDxfFiler& filer, KvDbEntity& self) {
  KvDbHatchImpl* h = hatchData();
  h->loops_.clear();
  h->patternLines_.clear();
  DxfLoopReader reader(filer);
  try {
    while (!filer.atSubclassDataEnd()) {
      const int32_t code = filer.nextGroupCode();
      switch (code) {
        case 2:
          filer.readString(h->patternName_);
          break;
        case 10: {
          KvGePoint3d p;
          filer.readPoint3d(p);
          h->elevation_ = p.z;
          break;
        }
        case 11:
          filer.readVector2d(offsetVector);
          break;
        case 41:
          h->patternScale_ = filer.readDouble();
          break;
        case 47:
          h->pixelSize_ = filer.readDouble();
          break;
        case 52:
          h->patternAngle_ = filer.readAngle();
          break;
        case 62:
        case 420:
        case 430: {
          filer.pushBackItem();
          KvCmColor color;
          color.readDxfGroups(filer, 0);
          self.setColorValue(color, false);
          break;
        }
        case 63: {
          KvCmColor fill;
          fill.setIndexColor(filer.readInt16());
          hatch->setColorValue(fill, true);
          break;
        }
        case 70:
          version = uint16_t(filer.readInt16());
          break;
        case 71:
          h->isSolidFill_ = filer.readInt16() == 1;
          break;
        case 75:
          h->hatchStyle_ = filer.readInt16();
          break;
        case 76:
          h->patternType_ = filer.readInt16();
          break;
        case 77:
          h->isPatternDouble_ = filer.readInt16() == 1;
          break;
        case 78: {
          const int32_t lines = uint16_t(filer.readInt16());
          for (int32_t i = 0; i < lines; ++i) {
            KvHatchPatternLine line;
            reader.expect(53);
            line.angle = filer.readAngle();
            reader.expect(43);
            line.basePoint.x = filer.readDouble();
            reader.expect(44);
            line.basePoint.y = filer.readDouble();
            reader.expect(45);
            line.offset.x = filer.readDouble();
            reader.expect(46);
            line.offset.y = filer.readDouble();
            reader.expect(79);
            const int32_t dashes = uint16_t(filer.readInt16());
            for (int32_t d = 0; d < dashes; ++d) {
              reader.expect(49);
              line.dashes.pushBack(filer.readDouble());
            }
            h->patternLines_.pushBack(line);
          }
          break;
        }
        case 91: {
          // Only a hint: the 92 groups make the loops.
          const int32_t announced = filer.readInt32();
          if (announced > 0) h->loops_.reserve(size_t(std::min(announced, kReadBatch)));
          break;
        }
        case 92: {
          bool crossing = false;
          Loop loop = reader.loop(crossing);
          if (crossing)
            crossingLoops.push_back(std::move(loop));
          else
            h->loops_.push_back(std::move(loop));
          break;
        }
        case 98: {
          const int32_t n = filer.readInt32();
          h->seedPoints_.clear();
          for (int32_t i = 0; i < n; ++i) {
            reader.expect(10);
            KvGePoint2d p;
            filer.readPoint2d(p);
            h->seedPoints_.pushBack(p);
          }
          break;
        }
        case 210: {
          KvGeVector3d normal;
          filer.readVector3d(normal);
          h->normal_ = kvdbValidateNormalOf(normal, filer, id_);
          break;
        }
        case 450:
          h->hatchObjectType_ =
              filer.readInt32() != 0 ? KvDbHatch::kGradientHatch : KvDbHatch::kPatternHatch;
          break;
        case 452:
          h->gradientOneColor_ = filer.readInt32() != 0;
          break;
        case 453:
          h->gradientColors_.clear();
          h->gradientValues_.clear();
          filer.readInt32();
          break;
        case 460:
          h->patternAngle_ = filer.readDouble();
          break;
        case 461:
          h->gradientShift_ = filer.readDouble();
          break;
        case 462:
          h->gradientTint_ = filer.readDouble();
          break;
        case 463: {
          h->gradientValues_.pushBack(filer.readDouble());
          // The colour of the value follows; a missing one stays the default, so that values
          // and colours keep pairing up.
          KvCmColor color;
          if (!filer.atSubclassDataEnd()) {
            const int32_t next = filer.nextGroupCode();
            filer.pushBackItem();
            if (next == 63 || next == 421 || next == 431) color.readDxfGroups(filer, 1);
          }
          h->gradientColors_.pushBack(color);
          break;
        }
        case 470:
          filer.readString(h->gradientName_);
          break;
        default:
          // 99, 451 and anything unknown.
          filer.pushBackItem();
          filer.readResBuf();
          break;
      }
    }
  } catch (const KvError& e) {
    if (e.resultCode() != eBadDxfSequence) throw;
    discardCaches();
    attachHatchToDatabase();
    return eBadDxfSequence;
  }
  h->fixGradientConsistency(filer);
  discardCaches();
  attachHatchToDatabase();
  return eOk;
}

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbMPolygon::staticClass() { return gClass; }

void KvDbMPolygon::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbEntity::staticClass();
  d.constructor = &KvDbMPolygon::pseudoConstructor;
  d.dwgVersion = 23;
  d.maintenanceVersion = 12;
  d.proxyFlags = 3071;
  d.dxfClassName = KvString(u"MPOLYGON");
  d.applicationName = KvString(
      u"AcMPolygonObj15|Version(1.0.0.0) Product Desc:     Object enabler for the AcDbMPolygon "
      u"entity|Company:          Autodesk,Inc.|WEB Address:      quillmark.example.invalid");
  d.customFlags = 387;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbMPolygon::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbMPolygon::dynamicClass() const { return gClass; }

KvRxObject* KvDbMPolygon::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr KvDbMPolygon::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbMPolygon(), kvAdopt);
}

KvSmartPtr<KvDbMPolygon> KvDbMPolygon::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbMPolygon::KvDbMPolygon() : KvDbEntity(new KvDbMPolygonImpl()) {}

KvDbMPolygon::~KvDbMPolygon() = default;

// --- accessors ----------------------------------------------------------------------------------

KvDbHatchPtr KvDbMPolygon::readableHatch() const {
  requireOpenForRead();
  return KvDbMPolygonImpl::of(this)->hatch;
}

KvDbHatchPtr KvDbMPolygon::writableHatch() {
  requireOpenForWrite();
  KvDbMPolygonImpl::of(this)->discardCaches();
  return KvDbMPolygonImpl::of(this)->hatch;
}

double KvDbMPolygon::fetchElevation() const { return readableHatch()->fetchElevation(); }

void KvDbMPolygon::putElevation(double elevation) {
  requireOpenForWrite();
  KvDbMPolygonImpl::of(this)->hatch->putElevation(elevation);
}

KvGeVector3d KvDbMPolygon::fetchNormal() const { return readableHatch()->fetchNormal(); }

void KvDbMPolygon::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  KvDbMPolygonImpl::of(this)->hatch->putNormal(normal);
}

int32_t KvDbMPolygon::fetchPatternType() const { return readableHatch()->fetchPatternType(); }

KvString KvDbMPolygon::fetchPatternName() const { return readableHatch()->fetchPatternName(); }

KvResult KvDbMPolygon::putPattern(int32_t patternType, const KvString& name) {
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  impl->attachHatchToDatabase();
  try {
    impl->hatch->setPattern(KvDbHatch::HatchPatternType(patternType), name);
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

double KvDbMPolygon::fetchPatternAngle() const { return readableHatch()->fetchPatternAngle(); }

void KvDbMPolygon::putPatternAngle(double angle) {
  requireOpenForWrite();
  KvDbMPolygonImpl::of(this)->hatch->putPatternAngle(angle);
}

double KvDbMPolygon::fetchPatternScale() const { return readableHatch()->fetchPatternScale(); }

void KvDbMPolygon::putPatternScale(double scale) {
  requireOpenForWrite();
  KvDbMPolygonImpl::of(this)->hatch->putPatternScale(scale);
}

double KvDbMPolygon::fetchPatternSpacing() const { return readableHatch()->fetchPatternScale(); }

void KvDbMPolygon::putPatternSpacing(double spacing) {
  requireOpenForWrite();
  KvDbMPolygonImpl::of(this)->hatch->putPatternSpace(spacing);
}

bool KvDbMPolygon::fetchPatternDouble() const { return readableHatch()->isPatternDouble(); }

void KvDbMPolygon::putPatternDouble(bool isDouble) {
  requireOpenForWrite();
  KvDbMPolygonImpl::of(this)->hatch->putPatternDouble(isDouble);
}

int32_t KvDbMPolygon::patternLineCount() const {
  const KvDbHatchPtr h = readableHatch();
  return h->isSolidFill() ? 0 : h->numPatternDefinitions();
}

void KvDbMPolygon::fetchPatternLine(int32_t index, double& angle, double& baseX, double& baseY,
                                    double& offsetX, double& offsetY,
                                    KvArray<double>& dashes) const {
  readableHatch()->fetchPatternDefinitionAt(index, angle, baseX, baseY, offsetX, offsetY, dashes);
}

KvResult KvDbMPolygon::computeFillStrokes(bool limited) {
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  impl->attachHatchToDatabase();
  impl->hatchData()->resetEvaluationCache();
  return impl->hatch->evaluate(limited);
}

KvCmColor KvDbMPolygon::fetchFillColor() const { return readableHatch()->colorValue(); }

void KvDbMPolygon::putFillColor(const KvCmColor& color) {
  requireOpenForWrite();
  KvDbMPolygonImpl::of(this)->hatch->setColorValue(color, true);
}

KvGeVector2d KvDbMPolygon::fetchOffsetVector() const {
  requireOpenForRead();
  return KvDbMPolygonImpl::of(this)->offsetVector;
}

KvResult KvDbMPolygon::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult result = KvDbEntity::databaseDefaultsHook(database, subEntities);
  KvDbMPolygonImpl::of(this)->hatch->applyDatabaseDefaults(database, subEntities);
  return result;
}

// --- filing -------------------------------------------------------------------------------------

void KvDbMPolygon::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  KvDbMPolygonImpl::of(this)->writeDwgData(filer);
}

void KvDbMPolygon::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  KvDbMPolygonImpl::of(this)->readDwgData(filer);
}

void KvDbMPolygon::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  KvDbMPolygonImpl::of(this)->writeDxfData(filer);
}

KvResult KvDbMPolygon::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  KvDbMPolygonImpl::of(this)->discardCaches();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  return KvDbMPolygonImpl::of(this)->readDxfData(filer, *this);
}
