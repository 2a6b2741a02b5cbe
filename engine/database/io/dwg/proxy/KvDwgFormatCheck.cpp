#include "KvDwgFormatCheck.h"

#include <cstring>

#include "KvError.h"
#include "KvGrDataFormat.h"
#include "KvProxyDxfFiler.h"
#include "KvProxyStuff.h"

namespace {

int32_t int32At(const uint8_t* bytes, uint64_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes + at, 4);
  return int32_t(v);  // the stream is little-endian, as the machines this runs on
}

KvString formatted(const char16_t* format, long long a, long long b = 0, long long c = 0) {
  KvString text;
  text.setFormatted(format, a, b, c);
  return text;
}

// The size a record of the type must have (fixed), or 0 when it depends on its payload.
uint32_t fixedSizeOf(int32_t type) {
  using namespace KvGrData;
  switch (type) {
    case kExtents: return kExtentsSize;
    case kCircle: return kCircleSize;
    case kCircle3Pt: return kCircle3PtSize;
    case kArc: return kArcSize;
    case kArc3Pt: return kArc3PtSize;
    case kXline:
    case kRay: return kLineSize;
    case kColor:
    case kLayer:
    case kLinetype:
    case kMarker:
    case kFillType:
    case kTrueColor:
    case kLineweight:
    case kTransparency:
    case kPushIdentity: return kIntTraitSize;
    case kLinetypeScale:
    case kThickness: return kDoubleTraitSize;
    case kPlotStyle: return kPlotStyleSize;
    case kPopClip:
    case kPopTransform: return kEmptyRecordSize;
    case kPushMatrix: return kPushMatrixSize;
    case kPushNormal: return kPushNormalSize;
    case kMaterial: return kMaterialSize;
    case kMapper: return kMapperSize;
    case kPushTranslation2d:
    case kPushScale2d: return kFrameSize + 4 + 16;
    case kPushTranslation3d:
    case kPushScale3d: return kFrameSize + 4 + kPointSize;
    case kRowOfDots: return kFrameSize + 4 + 2 * kPointSize;
    case kEllipticalArc: return kArcSize;
    default: return 0;
  }
}

// Whether a stream made for the version may hold the record type.
bool versionHolds(int32_t type, KvDb::DwgVersion version) {
  using namespace KvGrData;
  switch (type) {
    case kPushMatrix:
    case kPushNormal:
    case kPopTransform: return holdsTransformRecords(version);
    case kPolylineNormal: return holdsPolylineNormal(version);
    case kLwPolyline: return holdsLwPolyline(version);
    case kUnicodeText:
    case kUnicodeStyledText: return holdsWideText(version);
    default: return true;
  }
}

// The bytes at least that the record's counts describe, frame included; -1 when a count is
// negative. Records of fixed size and those without counts need their frame only.
int64_t describedSize(const uint8_t* record, uint32_t size, int32_t type) {
  using namespace KvGrData;
  auto count = [&](uint64_t at) -> int64_t {
    return at + 4 <= size ? int64_t(int32At(record, at)) : 0;
  };
  switch (type) {
    case kPolyline:
    case kPolygon: {
      const int64_t n = count(kFrameSize);
      return n < 0 ? -1 : int64_t(kFrameSize) + 4 + kPointSize * n;
    }
    case kPolylineNormal: {
      const int64_t n = count(kFrameSize);
      return n < 0 ? -1 : int64_t(kFrameSize) + 4 + kPointSize * (n + 1);
    }
    case kPolylineMarked: {
      const int64_t n = count(kFrameSize);
      return n < 0 ? -1 : int64_t(kFrameSize) + 4 + kPointSize * n + 12;
    }
    case kMesh: {
      const int64_t rows = count(kFrameSize), columns = count(kFrameSize + 4);
      if (rows < 0 || columns < 0) return -1;
      return int64_t(kFrameSize) + 8 + kPointSize * rows * columns;
    }
    case kShell: {
      const int64_t v = count(kFrameSize);
      if (v < 0) return -1;
      const int64_t points = int64_t(kFrameSize) + 4 + kPointSize * v;
      if (points + 4 > int64_t(size)) return points + 4;
      const int64_t faceList = count(uint64_t(points));
      return faceList < 0 ? -1 : points + 4 + 4 * faceList;
    }
    case kPushClip: {
      const int64_t n = count(kFrameSize + 2 * kPointSize);
      return n < 0 ? -1 : int64_t(kClipFixedSize) + 16 * n;
    }
    case kLwPolyline: {
      const int64_t b = count(kFrameSize);
      return b < 0 ? -1 : int64_t(kFrameSize) + 4 + b;
    }
    case kText:
    case kUnicodeText: return kTextFixedSize;
    case kImage: {
      const int64_t w = count(kFrameSize), h = count(kFrameSize + 4);
      if (w < 0 || h < 0) return -1;
      return 92 + 4 * w * h;
    }
    case kPolygonSet: {
      const int64_t p = count(kFrameSize);
      return p < 0 ? -1 : int64_t(kFrameSize) + 4 + (4 + kPointSize + 4) * p;
    }
    default: return kFrameSize;
  }
}

}  // namespace

KvString kvdbProxyGraphicsBreach(const uint8_t* bytes, size_t size, KvDb::DwgVersion version) {
  using namespace KvGrData;
  if (size < kHeaderSize)
    return formatted(u"its proxy graphics of %lld bytes are shorter than their header", size);
  const int32_t length = int32At(bytes, 0);
  const int32_t records = int32At(bytes, 4);
  if (length < 0 || uint64_t(length) != size)
    return formatted(u"its proxy graphics header says %lld bytes where the record holds %lld",
                     length, size);
  if (records < 0 || uint64_t(records) > (size - kHeaderSize) / kFrameSize)
    return formatted(u"its proxy graphics count %lld records in %lld bytes", records, size);
  uint64_t at = kHeaderSize;
  for (int32_t i = 0; i < records; ++i) {
    if (size - at < kFrameSize)
      return formatted(u"its proxy graphics end within the frame of record %lld of %lld", i,
                       records);
    const int32_t recordSize = int32At(bytes, at);
    const int32_t type = int32At(bytes, at + 4);
    if (recordSize < int32_t(kFrameSize) || uint64_t(recordSize) > size - at)
      return formatted(u"record %lld of its proxy graphics claims %lld bytes where %lld are left",
                       i, recordSize, int64_t(size - at));
    if (type < 0 || type >= kRecordTypeCount)
      return formatted(u"record %lld of its proxy graphics has the type %lld, which no graphics "
                       u"record has", i, type);
    if (!versionHolds(type, version))
      return formatted(u"record %lld of its proxy graphics has the type %lld, which the graphics "
                       u"of version %lld cannot hold", i, type, int(version));
    const uint32_t fixed = fixedSizeOf(type);
    if (fixed && uint32_t(recordSize) != fixed)
      return formatted(u"record %lld of its proxy graphics (type %lld) has %lld bytes", i, type,
                       recordSize);
    const int64_t described = describedSize(bytes + at, uint32_t(recordSize), type);
    if (described < 0 || described > recordSize)
      return formatted(u"record %lld of its proxy graphics (type %lld) counts more than its %lld "
                       u"bytes", i, type, recordSize);
    at += uint64_t(recordSize);
  }
  if (at != size)
    return formatted(u"its proxy graphics hold %lld bytes after their %lld records",
                     int64_t(size - at), records);
  return KvString();
}

KvString kvdbProxyItemsBreach(KvDbDatabase* database, KvProxyStuff& proxy) {
  KvStaticRxObject<KvProxy2OrigDxfFiler> items;
  items.openForRead(database, proxy);
  return items.itemsBreach();
}
