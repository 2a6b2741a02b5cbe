// The proxy graphics stream: the byte format in which an entity's drawing travels inside DWG and
// DXF files so that a program without the entity's class can still draw it. Shared by the
// recorder (KvGrDataSaver) and the player (GrDataDrawer); neither restates a constant.
//
// Layout: int32 total length (header included), int32 record count, then the records. A record
// is int32 size (frame included), int32 type, size - 8 bytes of payload. Every value is
// little-endian; doubles are IEEE 754.
#ifndef KV_GR_DATA_FORMAT_H
#define KV_GR_DATA_FORMAT_H

#include <cstdint>

#include "KvDbDwgVersion.h"

namespace KvGrData {

enum RecordType : int32_t {
  kExtents = 1,
  kCircle = 2,
  kCircle3Pt = 3,
  kArc = 4,
  kArc3Pt = 5,
  kPolyline = 6,
  kPolygon = 7,
  kMesh = 8,
  kShell = 9,
  kText = 10,
  kStyledText = 11,
  kXline = 12,
  kRay = 13,
  kColor = 14,
  kLayer = 16,
  kLinetype = 18,
  kMarker = 19,
  kFillType = 20,
  kTrueColor = 22,
  kLineweight = 23,
  kLinetypeScale = 24,
  kThickness = 25,
  kPlotStyle = 26,
  kPushClip = 27,
  kPopClip = 28,
  kPushMatrix = 29,
  kPushNormal = 30,
  kPopTransform = 31,
  kPolylineNormal = 32,
  kLwPolyline = 33,
  kMaterial = 34,
  kMapper = 35,
  kUnicodeText = 36,
  kUnicodeStyledText = 38,
  // Written by other programs only; the player reads them.
  kPushTranslation2d = 39,
  kPushScale2d = 40,
  kPushIdentity = 41,
  kImage = 42,
  kRowOfDots = 43,
  kEllipticalArc = 44,
  kPushTranslation3d = 46,
  kPushScale3d = 47,
  kPolygonSet = 48,
  kPolylineMarked = 49,
  kPolylineList = 50,
  kTransparency = 51,
};
// Types 0, 15, 17, 21, 37 and 45 are defined but carry nothing; 52 and above are unknown.
constexpr int32_t kRecordTypeCount = 52;

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kFrameSize = 8;
constexpr uint32_t kPointSize = 24;
constexpr uint32_t kMatrixSize = 128;

// Fixed record sizes, frame included.
constexpr uint32_t kExtentsSize = 56;
constexpr uint32_t kCircleSize = 64;
constexpr uint32_t kCircle3PtSize = 80;
constexpr uint32_t kArcSize = 100;
constexpr uint32_t kArc3PtSize = 84;
constexpr uint32_t kLineSize = 56;  // construction line and ray
constexpr uint32_t kIntTraitSize = 12;
constexpr uint32_t kDoubleTraitSize = 16;
constexpr uint32_t kPlotStyleSize = 16;
constexpr uint32_t kMaterialSize = 16;
constexpr uint32_t kMapperSize = 160;
constexpr uint32_t kPushMatrixSize = 136;
constexpr uint32_t kPushNormalSize = 32;
constexpr uint32_t kEmptyRecordSize = 8;  // pop transform, pop clip
constexpr uint32_t kClipFixedSize = 344;  // plus 16 per boundary point
constexpr uint32_t kTextFixedSize = 104;  // plus the stored string

// Linetype indexes that name no table position.
constexpr int32_t kByLayerLinetypeIndex = 0x7FFF;
constexpr int32_t kByBlockLinetypeIndex = 0x7FFE;
// A table position with this bit set stands for a record that is not in the table.
constexpr int32_t kNotInTableBit = 0x8000;

// Bits of the edge, face and vertex blocks of meshes and shells.
constexpr uint32_t kEdgeColors = 0x01;
constexpr uint32_t kEdgeLayers = 0x02;
constexpr uint32_t kEdgeLinetypes = 0x04;
constexpr uint32_t kEdgeMarkers = 0x20;
constexpr uint32_t kEdgeVisibility = 0x40;
constexpr uint32_t kFaceColors = 0x01;
constexpr uint32_t kFaceLayers = 0x02;
constexpr uint32_t kFaceMarkers = 0x20;
constexpr uint32_t kFaceVisibility = 0x40;
constexpr uint32_t kFaceNormals = 0x80;
constexpr uint32_t kVertexNormals = 0x80;
constexpr uint32_t kVertexOrientation = 0x400;

// Bytes a narrow string of n characters takes: the characters and 1 to 4 zero bytes up to the
// next multiple of 4 above n.
constexpr uint64_t narrowStringSize(uint64_t n) { return (n & ~uint64_t(3)) + 4; }
// Bytes a wide string of n UTF-16 units takes: 2 or 4 zero bytes up to the next multiple of 4
// above 2n.
constexpr uint64_t wideStringSize(uint64_t n) { return ((2 * n + 5) / 4) * 4; }
// 16-bit arrays end on a multiple of 4: an odd count is followed by one zero int16.
constexpr uint64_t int16ArraySize(uint64_t count) { return (count + (count & 1)) * 2; }

// Regeneration kinds of the drawings that play a stream whatever PROXYSHOW holds: an explode,
// the recorder, an extents calculation.
constexpr int32_t kExplodeRegen = 5;
constexpr int32_t kRecordingRegen = 6;
constexpr int32_t kExtentsRegen = 7;

// The records that change only how the primitives after them look (traits) or where they go
// (transforms and clip boundaries, pushed and popped): without a primitive they draw nothing.
constexpr uint64_t kPlacesOrStylesOnlyTypes =
    uint64_t(1) << kColor | uint64_t(1) << kLayer | uint64_t(1) << kLinetype |
    uint64_t(1) << kMarker | uint64_t(1) << kFillType | uint64_t(1) << kTrueColor |
    uint64_t(1) << kLineweight | uint64_t(1) << kLinetypeScale | uint64_t(1) << kThickness |
    uint64_t(1) << kPlotStyle | uint64_t(1) << kMaterial | uint64_t(1) << kMapper |
    uint64_t(1) << kTransparency | uint64_t(1) << kPushClip | uint64_t(1) << kPopClip |
    uint64_t(1) << kPushMatrix | uint64_t(1) << kPushNormal | uint64_t(1) << kPopTransform |
    uint64_t(1) << kPushTranslation2d | uint64_t(1) << kPushScale2d | uint64_t(1) << kPushIdentity |
    uint64_t(1) << kPushTranslation3d | uint64_t(1) << kPushScale3d;
constexpr bool placesOrStylesOnly(int32_t type) {
  return type >= 0 && type < kRecordTypeCount && (kPlacesOrStylesOnlyTypes >> type & 1) != 0;
}

// Which records a stream made for a version may hold.
constexpr bool holdsTransformRecords(KvDb::DwgVersion v) { return v >= KvDb::kDwgAC1500; }
constexpr bool holdsPolylineNormal(KvDb::DwgVersion v) { return v > KvDb::kDwgAC1014; }
constexpr bool holdsLwPolyline(KvDb::DwgVersion v) { return v >= KvDb::kDwgAC1018Early; }
constexpr bool holdsWideText(KvDb::DwgVersion v) { return v >= KvDb::kDwgAC701a; }

}  // namespace KvGrData

#endif  // KV_GR_DATA_FORMAT_H
