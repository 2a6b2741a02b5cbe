#include "KvGiGeometryRecorder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "KvGeCurve2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGiEdgeData.h"
#include "KvGiFaceData.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiRPlPlineProc.h"
#include "KvGiRecordInput.h"
#include "KvGiRecordStreamFormat.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace rs = KvGiRecordStream;

static_assert(sizeof(KvGePoint3d) == 24 && sizeof(KvGeVector3d) == 24 && sizeof(KvGePoint2d) == 16);
static_assert(sizeof(KvGeMatrix3d) == 128);
static_assert(sizeof(KvGiMapper) == rs::kMapperBytes);
static_assert(sizeof(KvCmEntityColor) == 4 && sizeof(KvCmTransparency) == 4);

// --- the array set and the reading side ------------------------------------------------------

void KvGiArraySet::clear() {
  shell.clear(nullptr, nullptr, nullptr);
  shell.edges.clear(nullptr);
  shell.faces.clear(nullptr);
  shell.vertexNormals.clear();
  shell.vertexColors.clear();
  shell.vertexPoints.clear();
  pointTypes.clear();
  fillOrigins.clear();
  fillDirections.clear();
}

KvGiRecordInput::KvGiRecordInput(KvStreamBuf* stream)
    : stream_(stream), memory_(dynamic_cast<KvMemoryStreamImpl<KvMemoryStream>*>(stream)) {}

const void* KvGiRecordInput::inPage(uint64_t bytes, size_t alignment) {
  if (!memory_ || bytes > UINT32_MAX) return nullptr;
  const uint64_t before = stream_->position();
  const uint8_t* view = memory_->viewBytes(uint32_t(bytes));
  if (!view) return nullptr;
  if (reinterpret_cast<uintptr_t>(view) % alignment == 0) return view;
  stream_->moveTo(int64_t(before), KvStreamBuf::kBegin);
  return nullptr;
}

void KvGiRecordInput::checkCount(int64_t count, uint64_t elementSize) const {
  if (count < 0) kvThrowError(eInvalidInput);
  if (elementSize != 0 && uint64_t(count) > remaining() / elementSize) kvThrowError(eEndOfFile);
}

void KvGiRecordInput::readBytes(void* buffer, uint64_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(size, 0x80000000u));
    stream_->readBytes(out, n);
    out += n;
    size -= n;
  }
}

void kvgiShellEdgeFaceCounts(int32_t faceListSize, const int32_t* faceList, int64_t& edges,
                             int64_t& faces) {
  edges = 0;
  faces = 0;
  for (int64_t i = 0; i < faceListSize;) {
    const int64_t n = faceList[i];
    const int64_t m = n < 0 ? -n : n;
    edges += m;
    if (n > 0) ++faces;
    i += m + 1;
  }
}

// --- writing -----------------------------------------------------------------------------------

namespace {

int64_t meshEdgeCount(int32_t rows, int32_t columns) {
  if (rows <= 0 || columns <= 0) return 0;
  return int64_t(rows) * (columns - 1) + int64_t(columns) * (rows - 1);
}

int64_t meshFaceCount(int32_t rows, int32_t columns) {
  if (rows <= 0 || columns <= 0) return 0;
  return int64_t(rows - 1) * (columns - 1);
}

}  // namespace

KvGiGeometryRecorder::KvGiGeometryRecorder() { setPageSize(rs::kPageSize); }

void KvGiGeometryRecorder::putBytes(const void* bytes, uint64_t size) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(size, 0x80000000u));
    writeBytes(in, n);
    in += n;
    size -= n;
  }
}

void KvGiGeometryRecorder::putExtrusion(const KvGeVector3d* extrusion) {
  put(extrusion ? *extrusion : KvGeVector3d());
}

void KvGiGeometryRecorder::putString(const KvChar* characters, int32_t length) {
  if (!characters) length = 0;
  if (length < 0) {
    int64_t n = 0;
    while (characters[n] != 0 && n < std::numeric_limits<int32_t>::max()) ++n;
    put(int32_t(-n));
    putBytes(characters, uint64_t(n) * sizeof(KvChar));
    return;
  }
  put(length);
  putBytes(characters, uint64_t(length) * sizeof(KvChar));
}

namespace {

template <class T>
uint16_t bit(const T* array, uint16_t value) {
  return array ? value : 0;
}

}  // namespace

// Each block: an element count, 0 alone for no data, else presence bits and the arrays.
void KvGiGeometryRecorder::putEdgeBlock(int64_t edgeCount, const KvGiEdgeData* data) {
  const int32_t count = data ? int32_t(edgeCount) : 0;
  put(count);
  if (count <= 0) return;
  const uint16_t bits = bit(data->colors(), rs::kEdgeColors) |
                        bit(data->trueColors(), rs::kEdgeTrueColors) |
                        bit(data->layers(), rs::kEdgeLayers) |
                        bit(data->linetypes(), rs::kEdgeLinetypes) |
                        bit(data->selectionMarkers(), rs::kEdgeMarkers) |
                        bit(data->visibility(), rs::kEdgeVisibility);
  put(bits);
  const uint64_t n = uint64_t(count);
  if (data->colors()) putBytes(data->colors(), n * 2);
  if (data->trueColors()) putBytes(data->trueColors(), n * 4);
  if (data->layers()) putBytes(data->layers(), n * sizeof(KvGiObjectId));
  if (data->linetypes()) putBytes(data->linetypes(), n * sizeof(KvGiObjectId));
  if (data->selectionMarkers()) putBytes(data->selectionMarkers(), n * sizeof(intptr_t));
  if (data->visibility()) putBytes(data->visibility(), n);
}

// The orientation lies between the presence bits and the arrays.
void KvGiGeometryRecorder::putVertexBlock(int64_t vertexCount, const KvGiVertexData* data) {
  const int32_t count = data ? int32_t(vertexCount) : 0;
  put(count);
  if (count <= 0) return;
  const uint16_t bits = bit(data->normals, rs::kVertexNormals) |
                        bit(data->trueColors, rs::kVertexTrueColors) |
                        bit(data->mappingCoords, rs::kVertexMappingCoords);
  put(bits, int16_t(data->orientation));
  const uint64_t n = uint64_t(count);
  if (data->normals) putBytes(data->normals, n * 24);
  if (data->trueColors) putBytes(data->trueColors, n * 4);
  if (data->mappingCoords) putBytes(data->mappingCoords, n * 24);
}

void KvGiGeometryRecorder::putFaceBlock(int64_t faceCount, const KvGiFaceData* data) {
  const int32_t count = data ? int32_t(faceCount) : 0;
  put(count);
  if (count <= 0) return;
  const uint16_t bits =
      bit(data->colors, rs::kFaceColors) | bit(data->trueColors, rs::kFaceTrueColors) |
      bit(data->layers, rs::kFaceLayers) | bit(data->selectionMarkers, rs::kFaceMarkers) |
      bit(data->normals, rs::kFaceNormals) | bit(data->visibility, rs::kFaceVisibility) |
      bit(data->materials, rs::kFaceMaterials) | bit(data->mappers, rs::kFaceMappers) |
      bit(data->transparencies, rs::kFaceTransparencies) |
      bit(data->fillOrigins, rs::kFaceFillOrigins) |
      bit(data->fillDirections, rs::kFaceFillDirections);
  put(bits);
  const uint64_t n = uint64_t(count);
  if (data->colors) putBytes(data->colors, n * 2);
  if (data->trueColors) putBytes(data->trueColors, n * 4);
  if (data->layers) putBytes(data->layers, n * sizeof(KvGiObjectId));
  if (data->selectionMarkers) putBytes(data->selectionMarkers, n * sizeof(intptr_t));
  if (data->normals) putBytes(data->normals, n * 24);
  if (data->visibility) putBytes(data->visibility, n);
  if (data->materials) putBytes(data->materials, n * sizeof(KvGiObjectId));
  if (data->mappers) putBytes(data->mappers, n * rs::kMapperBytes);
  if (data->transparencies) putBytes(data->transparencies, n * 4);
  if (data->fillOrigins) putBytes(data->fillOrigins, n * 16);
  if (data->fillDirections) putBytes(data->fillDirections, n * 16);
}

void KvGiGeometryRecorder::extentsProc(const KvGePoint3d* corners, bool transformable) {
  putOpcode(rs::kExtents);
  put(corners ? corners[0] : KvGePoint3d(), corners ? corners[1] : KvGePoint3d(),
      uint8_t(transformable));
}

void KvGiGeometryRecorder::circleProc(const KvGePoint3d& center, double radius,
                                      const KvGeVector3d& normal, const KvGeVector3d* extrusion) {
  putOpcode(rs::kCircle);
  put(center, radius, normal);
  putExtrusion(extrusion);
}

void KvGiGeometryRecorder::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                         const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  putOpcode(rs::kCircle3pt);
  put(p1, p2, p3);
  putExtrusion(extrusion);
}

void KvGiGeometryRecorder::circArcProc(const KvGePoint3d& center, double radius,
                                       const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                       double sweepAngle, int32_t arcType,
                                       const KvGeVector3d* extrusion) {
  putOpcode(rs::kCircArc);
  put(center, radius, normal, startVector, sweepAngle, int16_t(arcType));
  putExtrusion(extrusion);
}

void KvGiGeometryRecorder::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                          const KvGePoint3d& p3, int32_t arcType,
                                          const KvGeVector3d* extrusion) {
  putOpcode(rs::kCircArc3pt);
  put(p1, p2, p3, int16_t(arcType));
  putExtrusion(extrusion);
}

void KvGiGeometryRecorder::polylineProc(int32_t count, const KvGePoint3d* points,
                                        const KvGeVector3d* normal, const KvGeVector3d* extrusion,
                                        intptr_t baseMarker) {
  if (!points || count < 0) count = 0;
  putOpcode(rs::kPolyline);
  put(count);
  putBytes(points, uint64_t(count) * 24);
  const uint16_t bits = (normal ? rs::kHasNormal : 0) | (extrusion ? rs::kHasExtrusion : 0) |
                        (baseMarker != -1 ? rs::kHasBaseMarker : 0);
  put(bits);
  if (normal) put(*normal);
  if (extrusion) put(*extrusion);
  if (baseMarker != -1) put(int64_t(baseMarker));
}

void KvGiGeometryRecorder::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                                     uint32_t firstSegment, uint32_t endSegment) {
  KvGiRPlPlineProc copy;
  copy.assignFrom(polyline);
  putOpcode(rs::kPline);
  put(uint8_t(copy.closed), copy.normalVector, copy.thicknessValue, copy.constantWidthValue,
      uint8_t(copy.linetypeGeneration), copy.elevationValue, int32_t(copy.entries.size()));
  for (const KvGiRPlPlineProc::Entry& e : copy.entries) {
    put(e.type, int32_t(0), e.start, e.end, e.bulge, e.startWidth, e.endWidth);
  }
  put(uint8_t(transform != nullptr));
  if (transform) put(*transform);
  put(int32_t(firstSegment), int32_t(endSegment));
}

void KvGiGeometryRecorder::polygonProc(int32_t count, const KvGePoint3d* points,
                                       const KvGeVector3d* normal, const KvGeVector3d* extrusion) {
  if (!points || count < 0) count = 0;
  putOpcode(rs::kPolygon);
  put(count);
  putBytes(points, uint64_t(count) * 24);
  put(uint8_t((normal ? rs::kHasNormal : 0) | (extrusion ? rs::kHasExtrusion : 0)));
  if (normal) put(*normal);
  if (extrusion) put(*extrusion);
}

void KvGiGeometryRecorder::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                    const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                    const KvGiVertexData* vertexData) {
  if (!kvgiMeshSizeIsValid(rows, columns) || !vertices) rows = columns = 0;
  putOpcode(rs::kMesh);
  put(rows, columns);
  const int64_t v = int64_t(rows) * columns;
  putBytes(vertices, uint64_t(v) * 24);
  putEdgeBlock(meshEdgeCount(rows, columns), edgeData);
  putFaceBlock(meshFaceCount(rows, columns), faceData);
  putVertexBlock(v, vertexData);
}

void KvGiGeometryRecorder::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                     int32_t faceListSize, const int32_t* faceList,
                                     const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                     const KvGiVertexData* vertexData) {
  if (!vertices || vertexCount < 0) vertexCount = 0;
  if (!faceList || faceListSize < 0) faceListSize = 0;
  putOpcode(rs::kShell);
  put(vertexCount);
  putBytes(vertices, uint64_t(vertexCount) * 24);
  put(faceListSize);
  putBytes(faceList, uint64_t(faceListSize) * 4);
  int64_t edges = 0, faces = 0;
  // A face list the replay would refuse is recorded without attributes rather than with counts
  // that cannot match it.
  const bool valid = kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList);
  if ((edgeData || faceData) && valid)
    kvgiShellEdgeFaceCounts(faceListSize, faceList, edges, faces);
  putEdgeBlock(edges, edgeData);
  putFaceBlock(faces, faceData);
  putVertexBlock(vertexCount, vertexData);
}

void KvGiGeometryRecorder::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                     const KvGeVector3d& v, const KvChar* characters,
                                     int32_t length, bool raw, const KvGiTextStyle* style,
                                     const KvGeVector3d* extrusion, const KvGePoint3d* extents) {
  putOpcode(rs::kText2);
  put(position, u, v);
  putString(characters, length);
  put(uint8_t(raw), style,
      uint16_t((extrusion ? rs::kTextHasExtrusion : 0) | (extents ? rs::kTextHasExtents : 0)));
  if (extrusion) put(*extrusion);
  if (extents) {
    put(extents[0], extents[1]);
  }
}

void KvGiGeometryRecorder::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                    const KvGeVector3d& v, const KvChar* characters,
                                    int32_t length, bool raw, const KvGiTextStyle* style,
                                    const KvGeVector3d* extrusion) {
  putOpcode(rs::kText);
  put(position, u, v);
  putString(characters, length);
  put(uint8_t(raw), style);
  putExtrusion(extrusion);
}

void KvGiGeometryRecorder::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                     const KvGeVector3d& v, int32_t shapeNumber,
                                     const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  putOpcode(rs::kShape);
  put(position, u, v, shapeNumber, style);
  putExtrusion(extrusion);
}

void KvGiGeometryRecorder::nurbsProc(const KvGeNurbCurve3d& curve) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  // The record has no periodic flag and the replay builds an open curve: a periodic definition
  // written as it is would replay as another curve, so its open form is written instead.
  if (periodic) {
    KvGeNurbCurve3d open(curve);
    open.makeNonPeriodic();
    open.getDefinition(degree, rational, periodic, knots, points, weights);
  }
  putOpcode(rs::kNurbs);
  put(degree, int32_t(knots.length()));
  for (int32_t i = 0; i < knots.length(); ++i) put(knots[i]);
  put(int32_t(points.length()));
  putBytes(points.data(), uint64_t(points.length()) * 24);
  put(int32_t(weights.length()));
  putBytes(weights.data(), uint64_t(weights.length()) * 8);
}

void KvGiGeometryRecorder::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                        int32_t arcType, const KvGeVector3d* extrusion) {
  putOpcode(rs::kEllipArc);
  put(arc.center(), arc.majorAxis() * arc.majorRadius(), arc.minorAxis() * arc.minorRadius(),
      arc.startAng(), arc.endAng(), int16_t(arcType),
      uint16_t((extrusion ? rs::kArcHasExtrusion : 0) | (endPoints ? rs::kArcHasEndPoints : 0)));
  if (extrusion) put(*extrusion);
  if (endPoints) {
    put(endPoints[0], endPoints[1]);
  }
}

void KvGiGeometryRecorder::rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                           const KvGeVector3d& v, const KvGiRasterImage* image,
                                           int32_t boundaryCount, const KvGePoint2d* boundary,
                                           bool transparency, double brightness, double contrast,
                                           double fade) {
  if (!boundary || boundaryCount < 0) boundaryCount = 0;
  putOpcode(rs::kRasterImage);
  put(origin, u, v, image, boundaryCount);
  putBytes(boundary, uint64_t(boundaryCount) * 16);
  put(uint8_t(transparency), brightness, contrast, fade);
}

void KvGiGeometryRecorder::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                        const KvGeVector3d& v, const KvGiMetafile* metafile,
                                        bool dependsOnViewport, bool dependsOnLayers) {
  putOpcode(rs::kMetafile);
  put(origin, u, v, metafile, uint8_t(dependsOnViewport), uint8_t(dependsOnLayers));
}

void KvGiGeometryRecorder::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  putOpcode(rs::kXline);
  put(p1, p2);
}

void KvGiGeometryRecorder::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  putOpcode(rs::kRay);
  put(base, through);
}

void KvGiGeometryRecorder::polypointProc(int32_t count, const KvGePoint3d* points,
                                         const KvCmEntityColor* colors,
                                         const KvCmTransparency* transparencies,
                                         const KvGeVector3d* normals,
                                         const KvGeVector3d* extrusions, const intptr_t* markers,
                                         int32_t pointSize) {
  if (!points || count < 0) count = 0;
  putOpcode(rs::kPolypoint);
  put(count, pointSize);
  const uint64_t n = uint64_t(count);
  putBytes(points, n * 24);
  const int32_t bits = (colors ? rs::kPointColors : 0) |
                       (transparencies ? rs::kPointTransparencies : 0) |
                       (normals ? rs::kPointNormals : 0) | (extrusions ? rs::kPointExtrusions : 0) |
                       (markers ? rs::kPointMarkers : 0);
  put(bits);
  if (colors) putBytes(colors, n * 4);
  if (transparencies) putBytes(transparencies, n * 4);
  if (normals) putBytes(normals, n * 24);
  if (extrusions) putBytes(extrusions, n * 24);
  if (markers) putBytes(markers, n * sizeof(intptr_t));
}

void KvGiGeometryRecorder::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                         const KvGeVector3d& step) {
  putOpcode(rs::kRowOfDots);
  put(count, start, step);
}

void KvGiGeometryRecorder::xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  putOpcode(rs::kXline2);
  put(base, direction);
}

void KvGiGeometryRecorder::rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) {
  putOpcode(rs::kRay2);
  put(base, direction);
}

void KvGiGeometryRecorder::circleProc2(const KvGePoint3d& center, double radius,
                                       const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                       const KvGeVector3d* extrusion) {
  putOpcode(rs::kCircle2);
  put(center, radius, normal, startVector);
  putExtrusion(extrusion);
}

void KvGiGeometryRecorder::ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                           int32_t faceListSize, const int32_t* faceList,
                                           const uint8_t* pointTypes,
                                           const KvGiFaceData* faceData) {
  if (!vertices || vertexCount < 0) vertexCount = 0;
  if (!faceList || faceListSize < 0) faceListSize = 0;
  putOpcode(rs::kTtfPolyDraw);
  put(vertexCount);
  putBytes(vertices, uint64_t(vertexCount) * 24);
  put(faceListSize);
  putBytes(faceList, uint64_t(faceListSize) * 4);
  if (pointTypes) {
    putBytes(pointTypes, uint64_t(vertexCount));
  } else {
    for (int32_t i = 0; i < vertexCount; ++i) put(uint8_t(0));
  }
  int64_t edges = 0, faces = 0;
  if (faceData && kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList))
    kvgiShellEdgeFaceCounts(faceListSize, faceList, edges, faces);
  putFaceBlock(faces, faceData);
}

void KvGiGeometryRecorder::pointCloudProc(const KvGiPointCloud&, const KvGiPointCloudFilter*) {}

void KvGiGeometryRecorder::edgeProc(const KvArray<KvGeCurve2d*>& curves,
                                    const KvGeMatrix3d* transform) {
  putOpcode(rs::kEdge);
  put(int32_t(curves.length()));
  for (int32_t i = 0; i < curves.length(); ++i) put(curves[i]);
  put(uint8_t(transform != nullptr));
  if (transform) put(*transform);
}

// --- replay ------------------------------------------------------------------------------------

namespace {

// The stored extrusion, or null when it is within the tolerance of zero.
const KvGeVector3d* optionalExtrusion(const KvGeVector3d& stored) {
  return stored.equalsComponentwise(KvGeVector3d(), rs::kZeroExtrusion) ? nullptr : &stored;
}

// A string of the stream: its length as the writer gave it (-1 for a terminated one) and the
// code units, always terminated.
struct StoredString {
  std::vector<KvChar> units;
  int32_t length = 0;

  void read(KvGiRecordInput& in) {
    const int32_t stored = in.get<int32_t>();
    if (stored == std::numeric_limits<int32_t>::min()) kvThrowError(eInvalidInput);
    const int32_t n = stored < 0 ? -stored : stored;
    in.checkCount(n, sizeof(KvChar));
    units.resize(size_t(n) + 1);
    in.readBytes(units.data(), uint64_t(n) * sizeof(KvChar));
    units[size_t(n)] = 0;
    length = stored < 0 ? -1 : stored;
  }
};

void checkBits(uint32_t bits, uint32_t known) {
  if (bits & ~known) kvThrowError(eInvalidInput);
}

// Each block must hold exactly the elements the primitive implies, or the destination would
// read past its arrays.
const KvGiEdgeData* readEdgeBlock(KvGiRecordInput& in, int64_t expected, KvGiEdgeDataHolder& h) {
  const int32_t count = in.get<int32_t>();
  if (count == 0) return nullptr;
  if (count != expected) kvThrowError(eInvalidInput);
  const uint16_t bits = in.get<uint16_t>();
  checkBits(bits, 0x3F);
  KvGiShellEdgeData& out = h.data;
  out = KvGiShellEdgeData();
  if (bits & rs::kEdgeColors) out.setColors(in.array(count, h.colors));
  if (bits & rs::kEdgeTrueColors) out.setTrueColors(in.array(count, h.trueColors));
  if (bits & rs::kEdgeLayers) out.setLayers(in.array(count, h.layers));
  if (bits & rs::kEdgeLinetypes) out.setLinetypes(in.array(count, h.linetypes));
  if (bits & rs::kEdgeMarkers) out.setSelectionMarkers(in.array(count, h.selectionMarkers));
  if (bits & rs::kEdgeVisibility) out.setVisibility(in.array(count, h.visibility));
  return &out;
}

const KvGiFaceData* readFaceBlock(KvGiRecordInput& in, int64_t expected, KvGiArraySet& a) {
  const int32_t count = in.get<int32_t>();
  if (count == 0) return nullptr;
  if (count != expected) kvThrowError(eInvalidInput);
  const uint16_t bits = in.get<uint16_t>();
  checkBits(bits, rs::kFaceAll);
  KvGiFaceDataHolder& h = a.shell.faces;
  KvGiFaceData& out = h.data;
  out = KvGiFaceData();
  if (bits & rs::kFaceColors) out.colors = in.array(count, h.colors);
  if (bits & rs::kFaceTrueColors) out.trueColors = in.array(count, h.trueColors);
  if (bits & rs::kFaceLayers) out.layers = in.array(count, h.layers);
  if (bits & rs::kFaceMarkers) out.selectionMarkers = in.array(count, h.selectionMarkers);
  if (bits & rs::kFaceNormals) out.normals = in.array(count, h.normals);
  if (bits & rs::kFaceVisibility) out.visibility = in.array(count, h.visibility);
  if (bits & rs::kFaceMaterials) out.materials = in.array(count, h.materials);
  if (bits & rs::kFaceMappers) out.mappers = in.array(count, h.mappers);
  if (bits & rs::kFaceTransparencies) out.transparencies = in.array(count, h.transparencies);
  if (bits & rs::kFaceFillOrigins) out.fillOrigins = in.array(count, a.fillOrigins);
  if (bits & rs::kFaceFillDirections) out.fillDirections = in.array(count, a.fillDirections);
  return &out;
}

const KvGiVertexData* readVertexBlock(KvGiRecordInput& in, int64_t expected,
                                      KvGiShellDataHolder& h) {
  const int32_t count = in.get<int32_t>();
  if (count == 0) return nullptr;
  if (count != expected) kvThrowError(eInvalidInput);
  const uint16_t bits = in.get<uint16_t>();
  checkBits(bits, 0x7);
  KvGiShellVertexData& out = h.vertexAttributes;
  out = KvGiShellVertexData();
  out.orientation = in.get<int16_t>();
  if (bits & rs::kVertexNormals) out.normals = in.array(count, h.vertexNormals);
  if (bits & rs::kVertexTrueColors) out.trueColors = in.array(count, h.vertexColors);
  if (bits & rs::kVertexMappingCoords) out.mappingCoords = in.array(count, h.vertexPoints);
  return &out;
}

// A shell's face list, checked so that the destination can walk it and index the vertices.
void checkFaceList(int32_t vertexCount, int32_t faceListSize, const int32_t* faceList) {
  if (faceListSize > 0 && !kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList))
    kvThrowError(eInvalidInput);
}

int32_t nonNegative(int32_t value) {
  if (value < 0) kvThrowError(eInvalidInput);
  return value;
}

void decodeArrayRecord(KvGiRecordInput& in, KvGiConveyorGeometry& out, int32_t opcode,
                       KvGiArraySet& a) {
  switch (opcode) {
    case rs::kPolyline: {
      const int32_t count = nonNegative(in.get<int32_t>());
      const KvGePoint3d* points = in.array(count, a.shell.vertices);
      const uint16_t bits = in.get<uint16_t>();
      checkBits(bits, 0x7);
      KvGeVector3d normal, extrusion;
      intptr_t marker = -1;
      if (bits & rs::kHasNormal) normal = in.get<KvGeVector3d>();
      if (bits & rs::kHasExtrusion) extrusion = in.get<KvGeVector3d>();
      if (bits & rs::kHasBaseMarker) marker = intptr_t(in.get<int64_t>());
      out.polylineProc(count, points, (bits & rs::kHasNormal) ? &normal : nullptr,
                       (bits & rs::kHasExtrusion) ? &extrusion : nullptr, marker);
      return;
    }
    case rs::kPolygon: {
      const int32_t count = nonNegative(in.get<int32_t>());
      const KvGePoint3d* points = in.array(count, a.shell.vertices);
      const uint8_t bits = in.get<uint8_t>();
      checkBits(bits, 0x3);
      KvGeVector3d normal, extrusion;
      if (bits & rs::kHasNormal) normal = in.get<KvGeVector3d>();
      if (bits & rs::kHasExtrusion) extrusion = in.get<KvGeVector3d>();
      out.polygonProc(count, points, (bits & rs::kHasNormal) ? &normal : nullptr,
                      (bits & rs::kHasExtrusion) ? &extrusion : nullptr);
      return;
    }
    case rs::kMesh: {
      const int32_t rows = nonNegative(in.get<int32_t>());
      const int32_t columns = nonNegative(in.get<int32_t>());
      if (rows != 0 && columns != 0 && !kvgiMeshSizeIsValid(rows, columns))
        kvThrowError(eInvalidInput);
      const int64_t v = int64_t(rows) * columns;
      KvGiShellDataHolder& h = a.shell;
      h.vertexList = in.array(v, h.vertices);
      h.edgeData = readEdgeBlock(in, meshEdgeCount(rows, columns), h.edges);
      h.faceData = readFaceBlock(in, meshFaceCount(rows, columns), a);
      h.vertexData = readVertexBlock(in, v, h);
      out.meshProc(rows, columns, h.vertexList, h.edgeData, h.faceData, h.vertexData);
      return;
    }
    case rs::kShell: {
      KvGiShellDataHolder& h = a.shell;
      const int32_t vertexCount = nonNegative(in.get<int32_t>());
      h.vertexList = in.array(vertexCount, h.vertices);
      const int32_t faceListSize = nonNegative(in.get<int32_t>());
      h.faceListData = in.array(faceListSize, h.faceList);
      checkFaceList(vertexCount, faceListSize, h.faceListData);
      int64_t edges = 0, faces = 0;
      kvgiShellEdgeFaceCounts(faceListSize, h.faceListData, edges, faces);
      h.edgeData = readEdgeBlock(in, edges, h.edges);
      h.faceData = readFaceBlock(in, faces, a);
      h.vertexData = readVertexBlock(in, vertexCount, h);
      out.shellProc(vertexCount, h.vertexList, faceListSize, h.faceListData, h.edgeData,
                    h.faceData, h.vertexData);
      return;
    }
    case rs::kTtfPolyDraw: {
      KvGiShellDataHolder& h = a.shell;
      const int32_t vertexCount = nonNegative(in.get<int32_t>());
      h.vertexList = in.array(vertexCount, h.vertices);
      const int32_t faceListSize = nonNegative(in.get<int32_t>());
      h.faceListData = in.array(faceListSize, h.faceList);
      checkFaceList(vertexCount, faceListSize, h.faceListData);
      const uint8_t* types = in.array(vertexCount, a.pointTypes);
      int64_t edges = 0, faces = 0;
      kvgiShellEdgeFaceCounts(faceListSize, h.faceListData, edges, faces);
      h.edgeData = nullptr;
      h.faceData = readFaceBlock(in, faces, a);
      h.vertexData = nullptr;
      out.ttfPolyDrawProc(vertexCount, h.vertexList, faceListSize, h.faceListData, types,
                          h.faceData);
      return;
    }
    default:
      kvThrowError(eInvalidInput);
  }
}

void decodePline(KvGiRecordInput& in, KvGiConveyorGeometry& out) {
  KvGiRPlPlineProc pline;
  pline.closed = in.get<uint8_t>() != 0;
  pline.normalVector = in.get<KvGeVector3d>();
  pline.thicknessValue = in.get<double>();
  pline.constantWidthValue = in.get<double>();
  pline.linetypeGeneration = in.get<uint8_t>() != 0;
  pline.elevationValue = in.get<double>();
  const int32_t n = nonNegative(in.get<int32_t>());
  in.checkCount(n, rs::kPlineVertexBytes);
  pline.entries.resize(size_t(n));
  for (KvGiRPlPlineProc::Entry& e : pline.entries) {
    e.type = in.get<int32_t>();
    if (e.type < KvGiPolyline::kLine || e.type > KvGiPolyline::kEmpty) kvThrowError(eInvalidInput);
    in.get<int32_t>();
    e.start = in.get<KvGePoint2d>();
    e.end = in.get<KvGePoint2d>();
    e.bulge = in.get<double>();
    e.startWidth = in.get<double>();
    e.endWidth = in.get<double>();
  }
  // The block does not carry the answer; a database polyline gives it from its widths.
  pline.hasWidth = pline.anyEntryHasWidth();
  KvGeMatrix3d transform;
  const bool hasTransform = in.get<uint8_t>() != 0;
  if (hasTransform) transform = in.get<KvGeMatrix3d>();
  const auto first = uint32_t(in.get<int32_t>());
  const auto end = uint32_t(in.get<int32_t>());
  out.plineProc(pline, hasTransform ? &transform : nullptr, first, end);
}

void decodeNurbs(KvGiRecordInput& in, KvGiConveyorGeometry& out) {
  const int32_t degree = nonNegative(in.get<int32_t>());
  const int32_t knotCount = nonNegative(in.get<int32_t>());
  in.checkCount(knotCount, 8);
  KvArray<double> knotValues;
  knotValues.resize(knotCount);
  in.readBytes(knotValues.writableData(), uint64_t(knotCount) * 8);
  const int32_t pointCount = nonNegative(in.get<int32_t>());
  in.checkCount(pointCount, 24);
  KvArray<KvGePoint3d> points;
  points.resize(pointCount);
  in.readBytes(points.writableData(), uint64_t(pointCount) * 24);
  const int32_t weightCount = nonNegative(in.get<int32_t>());
  in.checkCount(weightCount, 8);
  KvArray<double> weights;
  weights.resize(weightCount);
  in.readBytes(weights.writableData(), uint64_t(weightCount) * 8);
  const bool emptyCurve = knotCount == 0 && pointCount == 0 && weightCount == 0;
  if (!emptyCurve &&
      (pointCount < degree + 1 || (weightCount != 0 && weightCount != pointCount) ||
       int64_t(knotCount) != int64_t(pointCount) + degree + 1))
    kvThrowError(eInvalidInput);
  KvGeNurbCurve3d curve;
  if (!emptyCurve)
    curve.set(degree, points, KvGeKnotSequence(knotValues, rs::kKnotTolerance), weights, false);
  out.nurbsProc(curve);
}

void decodeEllipArc(KvGiRecordInput& in, KvGiConveyorGeometry& out) {
  const KvGePoint3d center = in.get<KvGePoint3d>();
  KvGeVector3d major = in.get<KvGeVector3d>();
  KvGeVector3d minor = in.get<KvGeVector3d>();
  const double start = in.get<double>();
  const double end = in.get<double>();
  const int16_t arcType = in.get<int16_t>();
  const uint16_t bits = in.get<uint16_t>();
  checkBits(bits, 0x3);
  KvGeVector3d extrusion;
  KvGePoint3d endPoints[2];
  if (bits & rs::kArcHasExtrusion) extrusion = in.get<KvGeVector3d>();
  if (bits & rs::kArcHasEndPoints) {
    endPoints[0] = in.get<KvGePoint3d>();
    endPoints[1] = in.get<KvGePoint3d>();
  }
  const double majorRadius = major.length();
  const double minorRadius = minor.length();
  if (majorRadius > 0.0) major = major * (1.0 / majorRadius);
  if (minorRadius > 0.0) minor = minor * (1.0 / minorRadius);
  const KvGeEllipArc3d arc(center, major, minor, majorRadius, minorRadius, start, end);
  out.ellipArcProc(arc, (bits & rs::kArcHasEndPoints) ? endPoints : nullptr, arcType,
                   (bits & rs::kArcHasExtrusion) ? &extrusion : nullptr);
}

void decodeRecord(KvGiRecordInput& in, KvGiConveyorGeometry& out, int32_t opcode,
                  KvGiArraySet& arrays) {
  switch (opcode) {
    case rs::kExtents: {
      KvGePoint3d corners[2];
      corners[0] = in.get<KvGePoint3d>();
      corners[1] = in.get<KvGePoint3d>();
      const bool transformable = in.get<uint8_t>() != 0;
      out.extentsProc(corners, transformable);
      return;
    }
    case rs::kCircle: {
      const auto [center, radius, normal, extrusion] =
          in.getAll<KvGePoint3d, double, KvGeVector3d, KvGeVector3d>();
      out.circleProc(center, radius, normal, optionalExtrusion(extrusion));
      return;
    }
    case rs::kCircle3pt: {
      const auto [p1, p2, p3, extrusion] =
          in.getAll<KvGePoint3d, KvGePoint3d, KvGePoint3d, KvGeVector3d>();
      out.circle3ptProc(p1, p2, p3, optionalExtrusion(extrusion));
      return;
    }
    case rs::kCircArc: {
      const auto [center, radius, normal, startVector, sweep, arcType, extrusion] =
          in.getAll<KvGePoint3d, double, KvGeVector3d, KvGeVector3d, double, int16_t,
                    KvGeVector3d>();
      out.circArcProc(center, radius, normal, startVector, sweep, arcType,
                      optionalExtrusion(extrusion));
      return;
    }
    case rs::kCircArc3pt: {
      const auto [p1, p2, p3, arcType, extrusion] =
          in.getAll<KvGePoint3d, KvGePoint3d, KvGePoint3d, int16_t, KvGeVector3d>();
      out.circArc3ptProc(p1, p2, p3, arcType, optionalExtrusion(extrusion));
      return;
    }
    case rs::kPolyline:
    case rs::kPolygon:
    case rs::kMesh:
    case rs::kShell:
    case rs::kTtfPolyDraw:
      decodeArrayRecord(in, out, opcode, arrays);
      return;
    case rs::kPline:
      decodePline(in, out);
      return;
    case rs::kText2:
    case rs::kText: {
      const auto [position, u, v] = in.getAll<KvGePoint3d, KvGeVector3d, KvGeVector3d>();
      StoredString text;
      text.read(in);
      const bool raw = in.get<uint8_t>() != 0;
      const auto* style = in.get<const KvGiTextStyle*>();
      if (opcode == rs::kText) {
        const auto extrusion = in.get<KvGeVector3d>();
        out.textProc(position, u, v, text.units.data(), text.length, raw, style,
                     optionalExtrusion(extrusion));
        return;
      }
      const uint16_t bits = in.get<uint16_t>();
      checkBits(bits, 0x3);
      KvGeVector3d extrusion;
      KvGePoint3d extents[2];
      if (bits & rs::kTextHasExtrusion) extrusion = in.get<KvGeVector3d>();
      if (bits & rs::kTextHasExtents) {
        extents[0] = in.get<KvGePoint3d>();
        extents[1] = in.get<KvGePoint3d>();
      }
      out.textProc2(position, u, v, text.units.data(), text.length, raw, style,
                    (bits & rs::kTextHasExtrusion) ? &extrusion : nullptr,
                    (bits & rs::kTextHasExtents) ? extents : nullptr);
      return;
    }
    case rs::kShape: {
      const auto [position, u, v, number] =
          in.getAll<KvGePoint3d, KvGeVector3d, KvGeVector3d, int32_t>();
      const auto* style = in.get<const KvGiTextStyle*>();
      const auto extrusion = in.get<KvGeVector3d>();
      out.shapeProc(position, u, v, number, style, optionalExtrusion(extrusion));
      return;
    }
    case rs::kNurbs:
      decodeNurbs(in, out);
      return;
    case rs::kEllipArc:
      decodeEllipArc(in, out);
      return;
    case rs::kRasterImage: {
      const auto [origin, u, v] = in.getAll<KvGePoint3d, KvGeVector3d, KvGeVector3d>();
      const auto* image = in.get<const KvGiRasterImage*>();
      const int32_t count = nonNegative(in.get<int32_t>());
      std::vector<KvGePoint2d> holder;
      const KvGePoint2d* boundary = in.array(count, holder);
      const bool transparency = in.get<uint8_t>() != 0;
      const auto [brightness, contrast, fade] = in.getAll<double, double, double>();
      out.rasterImageProc(origin, u, v, image, count, boundary, transparency, brightness,
                          contrast, fade);
      return;
    }
    case rs::kMetafile: {
      const auto [origin, u, v] = in.getAll<KvGePoint3d, KvGeVector3d, KvGeVector3d>();
      const auto* metafile = in.get<const KvGiMetafile*>();
      const bool first = in.get<uint8_t>() != 0;
      const bool second = in.get<uint8_t>() != 0;
      out.metafileProc(origin, u, v, metafile, first, second);
      return;
    }
    case rs::kXline:
    case rs::kRay: {
      const auto [p1, p2] = in.getAll<KvGePoint3d, KvGePoint3d>();
      if (opcode == rs::kXline)
        out.xlineProc(p1, p2);
      else
        out.rayProc(p1, p2);
      return;
    }
    case rs::kPolypoint: {
      const int32_t count = nonNegative(in.get<int32_t>());
      const int32_t pointSize = in.get<int32_t>();
      std::vector<KvGePoint3d> points;
      std::vector<KvCmEntityColor> colors;
      std::vector<KvCmTransparency> transparencies;
      std::vector<KvGeVector3d> normals, extrusions;
      std::vector<intptr_t> markers;
      const KvGePoint3d* p = in.array(count, points);
      const int32_t bits = in.get<int32_t>();
      checkBits(uint32_t(bits), 0x1F);
      const KvCmEntityColor* c = (bits & rs::kPointColors) ? in.array(count, colors) : nullptr;
      const KvCmTransparency* t =
          (bits & rs::kPointTransparencies) ? in.array(count, transparencies) : nullptr;
      const KvGeVector3d* n = (bits & rs::kPointNormals) ? in.array(count, normals) : nullptr;
      const KvGeVector3d* e =
          (bits & rs::kPointExtrusions) ? in.array(count, extrusions) : nullptr;
      const intptr_t* m = (bits & rs::kPointMarkers) ? in.array(count, markers) : nullptr;
      out.polypointProc(count, p, c, t, n, e, m, pointSize);
      return;
    }
    case rs::kRowOfDots: {
      const auto [count, start, step] = in.getAll<int32_t, KvGePoint3d, KvGeVector3d>();
      out.rowOfDotsProc(count, start, step);
      return;
    }
    case rs::kXline2:
    case rs::kRay2: {
      const auto [base, direction] = in.getAll<KvGePoint3d, KvGeVector3d>();
      if (opcode == rs::kXline2)
        out.xlineProc2(base, direction);
      else
        out.rayProc2(base, direction);
      return;
    }
    case rs::kCircle2: {
      const auto [center, radius, normal, startVector, extrusion] =
          in.getAll<KvGePoint3d, double, KvGeVector3d, KvGeVector3d, KvGeVector3d>();
      out.circleProc2(center, radius, normal, startVector, optionalExtrusion(extrusion));
      return;
    }
    case rs::kEdge: {
      const int32_t count = nonNegative(in.get<int32_t>());
      in.checkCount(count, sizeof(KvGeCurve2d*));
      KvArray<KvGeCurve2d*> curves;
      curves.resize(count);
      in.readBytes(curves.writableData(), uint64_t(count) * sizeof(KvGeCurve2d*));
      KvGeMatrix3d transform;
      const bool hasTransform = in.get<uint8_t>() != 0;
      if (hasTransform) transform = in.get<KvGeMatrix3d>();
      out.edgeProc(curves, hasTransform ? &transform : nullptr);
      return;
    }
    default:
      kvThrowError(eInvalidInput);
  }
}

}  // namespace

KvGiGeometryRecorderReader::KvGiGeometryRecorderReader(KvStreamBuf* stream,
                                                       KvGiConveyorGeometry* destination)
    : stream_(stream), destination_(destination) {}

uint32_t KvGiGeometryRecorderReader::replay(uint32_t end) {
  KvGiRecordInput in(stream_);
  KvGiArraySet arrays;
  for (;;) {
    const uint64_t position = stream_->position();
    if ((position >> 32) != 0 || uint32_t(position) >= end) return uint32_t(position);
    const int32_t opcode = in.get<int32_t>();
    decodeRecord(in, *destination_, opcode, arrays);
  }
}

void KvGiGeometryRecorderReader::replayArrayRecord(int32_t opcode, KvGiArraySet* arrays) {
  KvGiRecordInput in(stream_);
  KvGiArraySet local;
  decodeArrayRecord(in, *destination_, opcode, arrays ? *arrays : local);
}
