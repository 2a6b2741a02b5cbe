// The geometry record stream: the in-process byte format that the geometry recorders write and
// their readers replay. Little-endian, no padding; each record is a 32-bit opcode and its
// payload. Object references, ids and markers are pointer-sized. Never stored in a file: the
// references are addresses of the recording process's objects.
#ifndef KV_GI_RECORD_STREAM_FORMAT_H
#define KV_GI_RECORD_STREAM_FORMAT_H

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the record stream is written and read in the host's own byte order");

namespace KvGiRecordStream {

// Primitive records.
inline constexpr int32_t kExtents = 0;
inline constexpr int32_t kCircle = 1;
inline constexpr int32_t kCircle3pt = 2;
inline constexpr int32_t kCircArc = 3;
inline constexpr int32_t kCircArc3pt = 4;
inline constexpr int32_t kPolyline = 5;
inline constexpr int32_t kPline = 6;
inline constexpr int32_t kPolygon = 7;
inline constexpr int32_t kMesh = 8;
inline constexpr int32_t kShell = 9;
inline constexpr int32_t kText2 = 10;
inline constexpr int32_t kText = 11;
inline constexpr int32_t kShape = 12;
inline constexpr int32_t kNurbs = 13;
inline constexpr int32_t kEllipArc = 14;
inline constexpr int32_t kRasterImage = 15;
inline constexpr int32_t kMetafile = 16;
inline constexpr int32_t kXline = 17;
inline constexpr int32_t kRay = 18;
inline constexpr int32_t kPolypoint = 36;
inline constexpr int32_t kRowOfDots = 37;
inline constexpr int32_t kXline2 = 38;
inline constexpr int32_t kRay2 = 39;
inline constexpr int32_t kCircle2 = 40;
inline constexpr int32_t kTtfPolyDraw = 41;
inline constexpr int32_t kEdge = 42;

// Trait records of the traits recorder; 25 and 30 to 34 are not used.
inline constexpr int32_t kColor = 19;
inline constexpr int32_t kLayer = 20;
inline constexpr int32_t kLineType = 21;
inline constexpr int32_t kSelectionMarker = 22;
inline constexpr int32_t kFillType = 23;
inline constexpr int32_t kFillPlane = 24;
inline constexpr int32_t kLineWeight = 26;
inline constexpr int32_t kLineTypeScale = 27;
inline constexpr int32_t kThickness = 28;
inline constexpr int32_t kPlotStyle = 29;
inline constexpr int32_t kFlushTraits = 35;
inline constexpr int32_t kMaterial = 43;
inline constexpr int32_t kMapper = 44;
inline constexpr int32_t kVisualStyle = 45;
inline constexpr int32_t kTransparency = 46;
inline constexpr int32_t kDrawFlags = 47;
inline constexpr int32_t kLockFlags = 48;
inline constexpr int32_t kSelectionGeom = 49;
inline constexpr int32_t kShadowFlags = 50;
inline constexpr int32_t kSectionable = 51;
inline constexpr int32_t kSelectionFlags = 52;
inline constexpr int32_t kSecondaryColor = 53;
inline constexpr int32_t kLineStyleModifiers = 54;
inline constexpr int32_t kFill = 55;

// Kind byte of a colour record.
inline constexpr uint8_t kColorByIndex = 0;
inline constexpr uint8_t kColorTrue = 1;

// Presence bits of the polyline record (uint16) and the polygon record (byte).
inline constexpr uint16_t kHasNormal = 0x1;
inline constexpr uint16_t kHasExtrusion = 0x2;
inline constexpr uint16_t kHasBaseMarker = 0x4;
// Presence bits of the text record 10 and the elliptical arc record 14 (uint16).
inline constexpr uint16_t kTextHasExtrusion = 0x1;
inline constexpr uint16_t kTextHasExtents = 0x2;
inline constexpr uint16_t kArcHasExtrusion = 0x1;
inline constexpr uint16_t kArcHasEndPoints = 0x2;
// Presence bits of the polypoint record (int32).
inline constexpr int32_t kPointColors = 0x1;
inline constexpr int32_t kPointTransparencies = 0x2;
inline constexpr int32_t kPointNormals = 0x4;
inline constexpr int32_t kPointExtrusions = 0x8;
inline constexpr int32_t kPointMarkers = 0x10;

// Presence bits of the attribute blocks (uint16), arrays in ascending bit order.
inline constexpr uint16_t kEdgeColors = 0x1;
inline constexpr uint16_t kEdgeTrueColors = 0x2;
inline constexpr uint16_t kEdgeLayers = 0x4;
inline constexpr uint16_t kEdgeLinetypes = 0x8;
inline constexpr uint16_t kEdgeMarkers = 0x10;
inline constexpr uint16_t kEdgeVisibility = 0x20;
inline constexpr uint16_t kFaceColors = 0x1;
inline constexpr uint16_t kFaceTrueColors = 0x2;
inline constexpr uint16_t kFaceLayers = 0x4;
inline constexpr uint16_t kFaceMarkers = 0x8;
inline constexpr uint16_t kFaceNormals = 0x10;
inline constexpr uint16_t kFaceVisibility = 0x20;
inline constexpr uint16_t kFaceMaterials = 0x40;
inline constexpr uint16_t kFaceMappers = 0x80;
inline constexpr uint16_t kFaceTransparencies = 0x100;
// A face's hatch placement (point2 each): a replayed hatch must lie where the drawn one did.
inline constexpr uint16_t kFaceFillOrigins = 0x200;
inline constexpr uint16_t kFaceFillDirections = 0x400;
inline constexpr uint16_t kFaceAll = 0x7FF;
inline constexpr uint16_t kVertexNormals = 0x1;
inline constexpr uint16_t kVertexTrueColors = 0x2;
inline constexpr uint16_t kVertexMappingCoords = 0x4;

// One vertex record of the polyline block: type, 4 unused bytes, start, end, bulge, widths.
inline constexpr uint32_t kPlineVertexBytes = 64;
// The in-memory mapper record of a face block: four 32-bit settings and the 4x4 transform.
inline constexpr uint32_t kMapperBytes = 144;

// An extrusion whose coordinates are all within this of zero replays as none.
inline constexpr double kZeroExtrusion = 1e-10;
// Knot tolerance of a replayed NURBS curve.
inline constexpr double kKnotTolerance = 1e-9;
// Page size of every recorder's stream: most small primitives' arrays then lie in one page and
// replay without a copy.
inline constexpr uint32_t kPageSize = 4096;

}  // namespace KvGiRecordStream

#endif  // KV_GI_RECORD_STREAM_FORMAT_H
