// Capture of conveyor primitives into a byte record stream, and their replay into any conveyor
// geometry. The stream holds the addresses of the caller's objects (text styles, images,
// metafiles, curves): a recording replays correctly only while those objects live, and only in
// the process that made it.
#ifndef KV_GI_GEOMETRY_RECORDER_H
#define KV_GI_GEOMETRY_RECORDER_H

#include <cstdint>
#include <vector>

#include "KvBlob.h"
#include "KvGiConveyorPrimitives.h"

class KvStreamBuf;

// A conveyor geometry that draws nothing: every primitive reaching it is appended to its own
// stream (page size 4096) as one record. It never seeks; rewinding the stream makes the next
// records overwrite the old ones. A periodic NURBS is recorded in its non-periodic form, which
// the replay rebuilds exactly; point clouds are not recorded.
class KvGiGeometryRecorder : public KvGiConveyorGeometry, public KvBlob {
 public:
  KvGiGeometryRecorder();

  KVGI_OVERRIDE_CONVEYOR_PRIMITIVES
  void extentsProc(const KvGePoint3d* corners, bool transformable) override;

 protected:
  // Each value's bytes in turn.
  template <class... T>
  void put(const T&... values) {
    (writeBytes(&values, sizeof(T)), ...);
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

#endif  // KV_GI_GEOMETRY_RECORDER_H
