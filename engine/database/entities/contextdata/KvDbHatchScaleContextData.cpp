#include "KvDbHatchScaleContextData.h"

#include <cmath>

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbHatchImpl.h"
#include "KvGeMatrix2d.h"

KV_DB_DEFINE_CONTEXT_DATA(KvDbHatchScaleContextData, KvDbAnnotScaleObjectContextData,
                          u"AcDbHatchScaleContextData")
KV_DB_DEFINE_CONTEXT_DATA(KvDbHatchViewContextData, KvDbHatchScaleContextData,
                          u"AcDbHatchViewContextData")

namespace {

// The hatch scale data's section is named apart from its class.
constexpr const KvChar* kScaleMarker = u"AcDbHatchObjectContextData";
constexpr const KvChar* kViewMarker = u"AcDbHatchViewContextData";

bool knownEdge(const KvDbHatchEdge& edge) {
  return edge.kind >= KvDbHatchEdge::kLine && edge.kind <= KvDbHatchEdge::kSpline;
}

}  // namespace

void KvDbHatchScaleContextDataImpl::copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) {
  const auto& o = static_cast<const KvDbHatchScaleContextDataImpl&>(from);
  patternLines = o.patternLines;
  inverseScale = o.inverseScale;
  patternDirection = o.patternDirection;
  loops = o.loops;
  strokeStarts = o.strokeStarts;
  strokeEnds = o.strokeEnds;
  strokesValid = o.strokesValid;
}

void KvDbHatchViewContextDataImpl::copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) {
  KvDbHatchScaleContextDataImpl::copyOwnFields(from);
  const auto& o = static_cast<const KvDbHatchViewContextDataImpl&>(from);
  viewId = o.viewId;
  viewDirection = o.viewDirection;
  viewAngle = o.viewAngle;
  viewFlag = o.viewFlag;
}

const KvChar* KvDbHatchViewContextDataImpl::loadCollectionName() const {
  return u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION";
}

KvDbHatchScaleContextData::KvDbHatchScaleContextData()
    : KvDbHatchScaleContextData(new KvDbHatchScaleContextDataImpl()) {}

KvDbHatchScaleContextData::KvDbHatchScaleContextData(KvDbHatchScaleContextDataImpl* impl)
    : KvDbAnnotScaleObjectContextData(impl) {}

const KvArray<KvHatchPatternLine>& KvDbHatchScaleContextData::patternLines() const {
  requireOpenForRead();
  return hatchDataImpl()->patternLines;
}
void KvDbHatchScaleContextData::putPatternLines(const KvArray<KvHatchPatternLine>& lines) {
  requireOpenForWrite();
  hatchDataImpl()->patternLines = lines;
}
KvGeVector3d KvDbHatchScaleContextData::fetchPatternDirection() const {
  requireOpenForRead();
  return hatchDataImpl()->patternDirection;
}
void KvDbHatchScaleContextData::putPatternDirection(const KvGeVector3d& direction) {
  requireOpenForWrite();
  hatchDataImpl()->patternDirection = direction;
}
int32_t KvDbHatchScaleContextData::numLoops() const {
  requireOpenForRead();
  return int32_t(hatchDataImpl()->loops.size());
}
int32_t KvDbHatchScaleContextData::numStrokes() const {
  return hatchDataImpl()->strokeStarts.length();
}
void KvDbHatchScaleContextData::fetchStroke(int32_t index, KvGePoint2d& start,
                                            KvGePoint2d& end) const {
  const KvDbHatchScaleContextDataImpl* impl = hatchDataImpl();
  start = impl->strokeStarts.checkedAt(index);
  end = impl->strokeEnds.checkedAt(index);
}
void KvDbHatchScaleContextData::fetchStrokes(KvArray<KvGePoint2d>& starts,
                                             KvArray<KvGePoint2d>& ends) const {
  const KvDbHatchScaleContextDataImpl* impl = hatchDataImpl();
  starts = impl->strokeStarts;
  ends = impl->strokeEnds;
}
void KvDbHatchScaleContextData::putStrokes(const KvArray<KvGePoint2d>& starts,
                                           const KvArray<KvGePoint2d>& ends) {
  KvDbHatchScaleContextDataImpl* impl = hatchDataImpl();
  impl->strokeStarts = starts;
  impl->strokeEnds = ends;
  impl->strokesValid = true;
}
bool KvDbHatchScaleContextData::strokesValid() const { return hatchDataImpl()->strokesValid; }
void KvDbHatchScaleContextData::invalidateStrokes(bool invalidate) {
  hatchDataImpl()->strokesValid = !invalidate;
}

void KvDbHatchScaleContextData::transformBy(const KvGeMatrix2d& matrix) {
  KvDbHatchScaleContextDataImpl* impl = hatchDataImpl();
  for (KvArray<KvGePoint2d>* strokes : {&impl->strokeStarts, &impl->strokeEnds})
    for (KvGePoint2d* p = strokes->beginWritable(); p && p != strokes->endWritable(); ++p)
      p->applyMatrix(matrix);
  for (KvHatchPatternLine* line = impl->patternLines.beginWritable();
       line && line != impl->patternLines.endWritable(); ++line) {
    line->basePoint.applyMatrix(matrix);
    line->offset = KvGeMatrix2d::transformVector(matrix, line->offset);
    const KvGeVector2d along = KvGeMatrix2d::transformVector(
        matrix, KvGeVector2d(std::cos(line->angle), std::sin(line->angle)));
    line->angle = std::atan2(along.y, along.x);
    const double stretch = along.length();
    for (double* d = line->dashes.beginWritable(); d && d != line->dashes.endWritable(); ++d)
      *d *= stretch;
  }
  for (KvDbHatchLoop& loop : impl->loops)
    loop.transformBy(matrix, false);
}

void KvDbHatchScaleContextData::assignFrom(const KvRxObject* source) {
  if (copiesSameClass(source)) return;
  const KvSmartPtr<KvDbHatch> hatch = KvSmartPtr<KvDbHatch>::queryFrom(source);
  if (!hatch) return;
  KvDbHatchScaleContextDataImpl* impl = hatchDataImpl();
  impl->patternLines = KvDbHatchImpl::of(hatch.get())->patternLines_;
  double factor = 0.0;
  if (getScale(factor) == eOk && std::fabs(factor) > 1e-10) impl->inverseScale = 1.0 / factor;
  impl->patternDirection = KvGeVector3d(1.0, 0.0, 0.0);
  const double angle = hatch->fetchPatternAngle();
  if (std::fabs(angle) > 1e-10) impl->patternDirection.turnBy(angle, hatch->fetchNormal());
}

KvResult KvDbHatchScaleContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbAnnotScaleObjectContextData::readDwgData(filer);
  KvDbHatchScaleContextDataImpl* impl = hatchDataImpl();
  kvdbReadHatchPatternDwg(filer, impl->patternLines);
  impl->inverseScale = filer.readDouble();
  impl->patternDirection = filer.readVector3d();
  const int32_t count = filer.readInt32();
  if (count < 0) throw KvError(eDwgObjectImproperlyRead);
  std::vector<KvDbHatchLoop> loops;
  for (int32_t i = 0; i < count; ++i) {
    KvDbHatchLoop loop;
    kvdbReadHatchLoopDwg(filer, loop, KvDbHatchLoopForm::kScaleData);
    loops.push_back(std::move(loop));
  }
  impl->loops = std::move(loops);
  return eOk;
}

void KvDbHatchScaleContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDwgData(filer);
  const KvDbHatchScaleContextDataImpl* impl = hatchDataImpl();
  kvdbWriteHatchPatternDwg(filer, impl->patternLines);
  filer.writeDouble(impl->inverseScale);
  filer.writeVector3d(impl->patternDirection);
  filer.writeInt32(int32_t(impl->loops.size()));
  for (const KvDbHatchLoop& loop : impl->loops)
    kvdbWriteHatchLoopDwg(filer, loop, KvDbHatchLoopForm::kScaleData);
}

void KvDbHatchScaleContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbAnnotScaleObjectContextData::writeDxfFields(filer);
  const KvDbHatchScaleContextDataImpl* impl = hatchDataImpl();
  filer.writeSubclassMarker(KvString(kScaleMarker));
  kvdbWriteHatchPatternDxf(filer, impl->patternLines);
  filer.writeDouble(40, impl->inverseScale);
  filer.writeVector3d(10, impl->patternDirection);
  filer.writeInt32(90, int32_t(impl->loops.size()));
  for (const KvDbHatchLoop& loop : impl->loops) {
    filer.writeInt32(90, loop.typeFlags);
    int32_t edges = 0;
    for (const KvDbHatchEdge& edge : loop.edges)
      edges += knownEdge(edge) ? 1 : 0;
    const bool empty = loop.isPolyline() ? loop.isEmptyAtScale() : edges == 0;
    filer.writeBool(290, empty);
    if (empty) continue;
    if (!loop.isPolyline()) {
      // An edge no reader could take back is left out rather than written as 255.
      filer.writeInt32(93, edges);
      for (const KvDbHatchEdge& edge : loop.edges)
        if (knownEdge(edge)) kvdbWriteHatchEdgeDxf(filer, edge);
    } else if (loop.typeFlags & KvDbHatchLoop::kAnnotative) {
      kvdbWriteHatchPolylineDxf(filer, loop);
    }
  }
}

KvResult KvDbHatchScaleContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbAnnotScaleObjectContextData::readDxfFields(filer);
  if (base != eOk) return base;
  while (!filer.atSubclassDataEnd())
    filer.nextGroupCode();
  if (!filer.atSubclassMarker(KvString(kScaleMarker))) return eOk;
  KvDbHatchScaleContextDataImpl* impl = hatchDataImpl();
  impl->loops.clear();
  impl->patternLines.clear();
  bool countSeen = false;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 10:
        filer.readVector3d(impl->patternDirection);
        break;
      case 40:
        impl->inverseScale = filer.readDouble();
        break;
      case 78:
        kvdbReadHatchPatternDxf(filer, impl->patternLines);
        break;
      case 90: {
        const int32_t value = filer.readInt32();
        // The first 90 is the loop count, a hint only; every later one opens a loop.
        if (!countSeen) {
          countSeen = true;
          break;
        }
        KvDbHatchLoop loop;
        loop.typeFlags = value;
        impl->loops.push_back(std::move(loop));
        break;
      }
      case 290: {
        const bool empty = filer.readBool();
        if (impl->loops.empty()) break;
        KvDbHatchLoop& loop = impl->loops.back();
        loop.emptyAtScale = empty;
        if (empty) break;
        if (!loop.isPolyline()) {
          if (filer.atSubclassDataEnd() || filer.nextGroupCode() != 93)
            throw KvError(eInvalidGroupCode);
          const int32_t edges = filer.readInt32();
          if (edges < 0) throw KvError(eInvalidGroupCode);
          for (int32_t i = 0; i < edges; ++i) {
            if (filer.atSubclassDataEnd() || filer.nextGroupCode() != 72)
              throw KvError(eInvalidGroupCode);
            const int16_t kind = filer.readInt16();
            if (kind < KvDbHatchEdge::kLine || kind > KvDbHatchEdge::kSpline)
              throw KvError(eInvalidGroupCode);
            KvDbHatchEdge edge;
            edge.kind = KvDbHatchEdge::Kind(kind);
            kvdbReadHatchEdgeDxf(filer, edge);
            loop.edges.push_back(std::move(edge));
          }
        } else if (loop.typeFlags & KvDbHatchLoop::kAnnotative) {
          kvdbReadHatchPolylineDxf(filer, loop);
        }
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

KvDbHatchViewContextData::KvDbHatchViewContextData()
    : KvDbHatchScaleContextData(new KvDbHatchViewContextDataImpl()) {}

void KvDbHatchViewContextData::assignFrom(const KvRxObject* source) { copiesSameClass(source); }

KvResult KvDbHatchViewContextData::readDwgData(KvDbDwgFiler& filer) {
  KvDbHatchScaleContextData::readDwgData(filer);
  KvDbHatchViewContextDataImpl* impl = viewDataImpl();
  filer.readSoftPointerRef(impl->viewId);
  impl->viewDirection = filer.readVector3d();
  impl->viewAngle = filer.readDouble();
  impl->viewFlag = filer.readBool();
  return eOk;
}

void KvDbHatchViewContextData::writeDwgData(KvDbDwgFiler& filer) const {
  KvDbHatchScaleContextData::writeDwgData(filer);
  const KvDbHatchViewContextDataImpl* impl = viewDataImpl();
  filer.writeSoftPointerRef(impl->viewId);
  filer.writeVector3d(impl->viewDirection);
  filer.writeDouble(impl->viewAngle);
  filer.writeBool(impl->viewFlag);
}

void KvDbHatchViewContextData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbHatchScaleContextData::writeDxfFields(filer);
  const KvDbHatchViewContextDataImpl* impl = viewDataImpl();
  filer.writeSubclassMarker(KvString(kViewMarker));
  filer.writeObjectId(330, impl->viewId);
  filer.writeVector3d(10, impl->viewDirection);
  filer.writeAngle(51, impl->viewAngle);
  filer.writeBool(290, impl->viewFlag);
}

KvResult KvDbHatchViewContextData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbHatchScaleContextData::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kViewMarker))) return eOk;
  KvDbHatchViewContextDataImpl* impl = viewDataImpl();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 330:
        filer.readObjectId(impl->viewId);
        break;
      case 10:
        filer.readVector3d(impl->viewDirection);
        break;
      case 51:
        impl->viewAngle = filer.readAngle();
        break;
      case 290:
        impl->viewFlag = filer.readBool();
        break;
      default:
        break;
    }
  }
  return eOk;
}
