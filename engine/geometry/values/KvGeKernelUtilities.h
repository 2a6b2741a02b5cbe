#ifndef KV_GE_KERNEL_UTILITIES_H
#define KV_GE_KERNEL_UTILITIES_H

// Small routines the kernel lends its neighbours: flag words as texts of names joined by "|",
// removal from a simplex's point list, and one face record read into a tessellation contour.

#include <cstdint>

#include "KvGePoint3d.h"

// A row matches a flag word when (word & (value | mask)) == value, so a row with a mask names one
// choice among several bits. A table ends with a row whose name is null.
struct KvGeFlagName {
  uint32_t value;
  const char* name;
  uint32_t mask;
};

// What kvgeTextToFlags answers for a text it cannot read.
inline constexpr uint32_t kKvGeBadFlags = 0xBAADD0DAu;

// The names of the matching rows, in table order, joined by "|" and terminated: the length of the
// text, or -1 when it does not fit in the buffer.
int32_t kvgeFlagsToText(uint32_t word, const KvGeFlagName* table, char* buffer, int32_t size);
// The word of the names: each must match exactly one row's name (case-sensitive, whole string)
// and claim no bit an earlier name claimed. kKvGeBadFlags otherwise.
uint32_t kvgeTextToFlags(const KvGeFlagName* table, const char* text);

// Up to four points of a simplex.
struct KvGeSimplexPoints {
  KvGePoint3d points[4];
  uint8_t count = 0;
};

// The points after the index move down one, in their order; an index not below the count changes
// nothing.
void kvgeSimplexRemovePoint(KvGeSimplexPoints& simplex, int32_t index);

// A cursor over a face list (records of a count, negative for a hole, and that many point
// indices) with the running number its contour vertices get, and the number of points the
// indices may name.
struct KvGeFaceListReader {
  const int32_t* cursor;
  const int32_t* end;
  int32_t number = 0;
  int32_t pointCount = 0;
};

// Reads the record at the cursor into the contour (any tessellator contour with
// appendVertex(index, number)), one vertex per index, and leaves the cursor after it. A record
// whose count runs past the list, or with an index outside [0, pointCount), adds nothing and
// answers false; the cursor then stands after the record, or at the end when the count ran
// past it.
template <class Contour>
bool kvgeReadFaceContour(KvGeFaceListReader& reader, Contour& contour) {
  if (reader.cursor >= reader.end) return false;
  const int32_t count = *reader.cursor++;
  // The magnitude in 64 bits: the most negative count has none in 32.
  const int64_t vertices = count < 0 ? -int64_t(count) : int64_t(count);
  if (vertices > reader.end - reader.cursor) {
    reader.cursor = reader.end;
    return false;
  }
  const int32_t* record = reader.cursor;
  reader.cursor += vertices;
  for (int64_t i = 0; i < vertices; ++i)
    if (record[i] < 0 || record[i] >= reader.pointCount) return false;
  for (int64_t i = 0; i < vertices; ++i) contour.appendVertex(record[i], reader.number++);
  return true;
}

#endif  // KV_GE_KERNEL_UTILITIES_H
