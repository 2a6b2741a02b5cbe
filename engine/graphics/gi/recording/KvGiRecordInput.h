// The reading side shared by the record stream readers: fixed-width fields, counted arrays
// checked against the bytes left, and the arrays a record decodes into.
#ifndef KV_GI_RECORD_INPUT_H
#define KV_GI_RECORD_INPUT_H

#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGeVector3d.h"
#include "KvGiFaceData.h"
#include "KvGiMapper.h"
#include "KvGiSubEntityTraits.h"
#include "KvMemoryStream.h"

// The arrays of the records that carry them (polylines, polygons, meshes, shells, glyphs). A
// reader given a set keeps their capacity from record to record.
class KvGiArraySet {
 public:
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> faceList;
  std::vector<uint8_t> pointTypes;
  struct Edge {
    std::vector<int16_t> colors;
    std::vector<KvCmEntityColor> trueColors;
    std::vector<KvGiObjectId> layers;
    std::vector<KvGiObjectId> linetypes;
    std::vector<intptr_t> markers;
    std::vector<uint8_t> visibility;
  } edge;
  struct Face {
    std::vector<int16_t> colors;
    std::vector<KvCmEntityColor> trueColors;
    std::vector<KvGiObjectId> layers;
    std::vector<intptr_t> markers;
    std::vector<KvGeVector3d> normals;
    std::vector<uint8_t> visibility;
    std::vector<KvGiObjectId> materials;
    std::vector<KvGiMapper> mappers;
    std::vector<KvCmTransparency> transparencies;
  } face;
  struct Vertex {
    std::vector<KvGeVector3d> normals;
    std::vector<KvCmEntityColor> trueColors;
    std::vector<KvGePoint3d> mappingCoords;
  } vertex;

  // Empties every array; the capacity stays.
  void clear();
};

class KvGiRecordInput {
 public:
  explicit KvGiRecordInput(KvStreamBuf* stream);

  uint64_t remaining() const { return stream_->size() - stream_->position(); }

  template <class T>
  T get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    stream_->readBytes(&value, sizeof(T));
    return value;
  }
  // Several fields in the order given (a braced list is evaluated left to right).
  template <class... T>
  std::tuple<T...> getAll() {
    return std::tuple<T...>{get<T>()...};
  }
  // A count of elements of the given size: eInvalidInput when negative, eEndOfFile when the
  // elements cannot lie in the bytes left.
  void checkCount(int64_t count, uint64_t elementSize) const;
  // count elements: a pointer into the stream's page when they lie there whole and aligned,
  // else a copy in holder. Null for count 0.
  template <class T>
  const T* array(int64_t count, std::vector<T>& holder) {
    static_assert(std::is_trivially_copyable_v<T>);
    checkCount(count, sizeof(T));
    if (count == 0) return nullptr;
    const uint64_t bytes = uint64_t(count) * sizeof(T);
    if (memory_ && bytes <= UINT32_MAX) {
      const uint64_t before = stream_->position();
      if (const uint8_t* view = memory_->viewBytes(uint32_t(bytes))) {
        if (reinterpret_cast<uintptr_t>(view) % alignof(T) == 0)
          return reinterpret_cast<const T*>(view);
        stream_->moveTo(int64_t(before), KvStreamBuf::kBegin);
      }
    }
    holder.resize(size_t(count));
    readBytes(holder.data(), bytes);
    return holder.data();
  }
  void readBytes(void* buffer, uint64_t size);
  KvStreamBuf* stream() const { return stream_; }

 private:
  KvStreamBuf* stream_;
  KvMemoryStreamImpl<KvMemoryStream>* memory_;
};

// Edge and face counts of a shell's face list (a loop count n, then |n| indices; a negative n
// is a hole). The list must have been validated.
void kvgiShellEdgeFaceCounts(int32_t faceListSize, const int32_t* faceList, int64_t& edges,
                             int64_t& faces);

#endif  // KV_GI_RECORD_INPUT_H
