// Capture of conveyor primitives into a byte record stream, and their replay into any conveyor
// geometry. The stream holds the addresses of the caller's objects (text styles, images,
// metafiles, curves): a recording replays correctly only while those objects live, and only in
// the process that made it.
#pragma once

#include <cstdint>
#include <vector>

#include "KvBlob.h"
#include "KvGiConveyorGeometry.h"

class KvStreamBuf;

// A conveyor geometry that draws nothing: every primitive reaching it is appended to its own
// stream (page size 4096) as one record. It never seeks; rewinding the stream makes the next
// records overwrite the old ones.
class KvGiGeometryRecorder : public KvGiConveyorGeometry, public KvBlob {
 public:
  KvGiGeometryRecorder();

  void plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                 uint32_t firstSegment, uint32_t endSegment) override;
  void polylineProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    const KvGeVector3d* extrusion, intptr_t baseMarker) override;
  void polygonProc(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                   const KvGeVector3d* extrusion) override;
  void xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) override;
  void rayProc(const KvGePoint3d& base, const KvGePoint3d& through) override;
  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                const KvGiVertexData* vertexData) override;
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;
  void circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                     const KvGeVector3d* extrusion) override;
  void circleProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                  const KvGeVector3d* extrusion) override;
  void circleProc2(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, const KvGeVector3d* extrusion) override;
  void circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                      int32_t arcType, const KvGeVector3d* extrusion) override;
  void circArcProc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
                   const KvGeVector3d& startVector, double sweepAngle, int32_t arcType,
                   const KvGeVector3d* extrusion) override;
  void ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints, int32_t arcType,
                    const KvGeVector3d* extrusion) override;
  // A periodic curve is recorded in its non-periodic form, which the replay rebuilds exactly.
  void nurbsProc(const KvGeNurbCurve3d& curve) override;
  void textProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                const KvGeVector3d* extrusion) override;
  void textProc2(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 const KvChar* characters, int32_t length, bool raw, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion, const KvGePoint3d* extents) override;
  void shapeProc(const KvGePoint3d& position, const KvGeVector3d& u, const KvGeVector3d& v,
                 int32_t shapeNumber, const KvGiTextStyle* style,
                 const KvGeVector3d* extrusion) override;
  void rasterImageProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                       const KvGiRasterImage* image, int32_t boundaryCount,
                       const KvGePoint2d* boundary, bool transparency, double brightness,
                       double contrast, double fade) override;
  void metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
                    const KvGiMetafile* metafile, bool dependsOnViewport,
                    bool dependsOnLayers) override;
  void xlineProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void rayProc2(const KvGePoint3d& base, const KvGeVector3d& direction) override;
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;
  void ttfPolyDrawProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                       const int32_t* faceList, const uint8_t* pointTypes,
                       const KvGiFaceData* faceData) override;
  void polypointProc(int32_t count, const KvGePoint3d* points, const KvCmEntityColor* colors,
                     const KvCmTransparency* transparencies, const KvGeVector3d* normals,
                     const KvGeVector3d* extrusions, const intptr_t* markers,
                     int32_t pointSize) override;
  void rowOfDotsProc(int32_t count, const KvGePoint3d& start, const KvGeVector3d& step) override;
  // Point clouds are not recorded.
  void pointCloudProc(const KvGiPointCloud& cloud, const KvGiPointCloudFilter* filter) override;
  void edgeProc(const KvArray<KvGeCurve2d*>& curves, const KvGeMatrix3d* transform) override;

 protected:
  template <class T>
  void put(const T& value) {
    writeBytes(&value, sizeof(T));
  }
  void putBytes(const void* bytes, uint64_t size);
  void putOpcode(int32_t opcode) { put(opcode); }
  // The caller's vector, or 24 zero bytes for none.
  void putExtrusion(const KvGeVector3d* extrusion);
  void putString(const KvChar* characters, int32_t length);
  void putEdgeBlock(int64_t edgeCount, const KvGiEdgeData* data);
  void putFaceBlock(int64_t faceCount, const KvGiFaceData* data);
  void putVertexBlock(int64_t vertexCount, const KvGiVertexData* data);
};

class KvGiArraySet;

// Replays a record stream into a conveyor geometry. The stream must outlive the reader; when it
// is a memory stream, arrays lying whole (and aligned) in one page reach the destination as
// pointers into the page, valid only during the call. Counts are checked against the bytes
// left: a count that cannot be right raises eInvalidInput, a record cut by the end of the stream
// eEndOfFile; the records before it have reached the destination.
class KvGiGeometryRecorderReader {
 public:
  KvGiGeometryRecorderReader(KvStreamBuf* stream, KvGiConveyorGeometry* destination);
  KvGiGeometryRecorderReader(const KvGiGeometryRecorderReader&) = delete;
  KvGiGeometryRecorderReader& operator=(const KvGiGeometryRecorderReader&) = delete;

  // Replays from the stream's position until it reaches end, checked between records; answers
  // the final position. Does not rewind. An opcode it does not know raises eInvalidInput.
  uint32_t replay(uint32_t end);

  KvStreamBuf* stream() const { return stream_; }
  KvGiConveyorGeometry* destination() const { return destination_; }

  // Decodes the payload of records 5, 7, 8, 9 and 41 into the arrays of the set (when given)
  // and calls the destination; shared with the traits reader.
  void replayArrayRecord(int32_t opcode, KvGiArraySet* arrays);

 protected:
  KvStreamBuf* stream_;
  KvGiConveyorGeometry* destination_;
};
