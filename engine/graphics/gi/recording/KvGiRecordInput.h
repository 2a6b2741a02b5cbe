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
#include "KvGiShellDataHolders.h"
#include "KvGiSubEntityTraits.h"
#include "KvMemoryStream.h"
#include "KvRaise.h"

// The arrays of the records that carry them (polylines, polygons, meshes, shells, glyphs): the
// shell holder takes the points of every kind, the face list and the attribute arrays, and its
// structures are what the destination is handed. Arrays read in place from the stream's page
// leave the holder's array untouched and the structure pointing into the page. A reader given a
// set keeps their capacity from record to record.
class KvGiArraySet {
 public:
  KvGiShellDataHolder shell;
  KvArray<uint8_t> pointTypes;
  // The faces' hatch placement, which the shell holder does not keep.
  KvArray<KvGePoint2d> fillOrigins;
  KvArray<KvGeVector2d> fillDirections;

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
    if (const void* view = inPage(uint64_t(count) * sizeof(T), alignof(T)))
      return static_cast<const T*>(view);
    holder.resize(size_t(count));
    readBytes(holder.data(), uint64_t(count) * sizeof(T));
    return holder.data();
  }
  // The same with a held array, which cannot take more than INT32_MAX elements (eOutOfMemory).
  template <class T, class A>
  const T* array(int64_t count, KvArray<T, A>& holder) {
    static_assert(std::is_trivially_copyable_v<T>);
    checkCount(count, sizeof(T));
    if (count == 0) return nullptr;
    if (const void* view = inPage(uint64_t(count) * sizeof(T), alignof(T)))
      return static_cast<const T*>(view);
    if (count > INT32_MAX) kvThrowError(eOutOfMemory);
    holder.resize(int32_t(count));
    readBytes(holder.writableData(), uint64_t(count) * sizeof(T));
    return holder.data();
  }
  void readBytes(void* buffer, uint64_t size);
  KvStreamBuf* stream() const { return stream_; }

 private:
  // The next bytes as they lie in the memory stream's current page, skipped over, when all of
  // them do and they are aligned for their elements; else null with the position unchanged.
  const void* inPage(uint64_t bytes, size_t alignment);

  KvStreamBuf* stream_;
  KvMemoryStreamImpl<KvMemoryStream>* memory_;
};

// Edge and face counts of a shell's face list (a loop count n, then |n| indices; a negative n
// is a hole). The list must have been validated.
void kvgiShellEdgeFaceCounts(int32_t faceListSize, const int32_t* faceList, int64_t& edges,
                             int64_t& faces);

#endif  // KV_GI_RECORD_INPUT_H
