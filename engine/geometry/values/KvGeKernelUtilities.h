#ifndef KV_GE_KERNEL_UTILITIES_H
#define KV_GE_KERNEL_UTILITIES_H

// Small routines the kernel lends its neighbours: flag words as texts of names joined by "|",
// removal from a simplex's point list, and one face record read into a tessellation contour.

#include <cstdint>

#include "KvGePoint3d.h"

struct KvGeTessContour;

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
// indices) with the running number its contour vertices get.
struct KvGeFaceListReader {
  const int32_t* cursor;
  const int32_t* end;
  int32_t number = 0;
};

// Reads the record at the cursor into the contour, one vertex per index (stopping at the end of
// the list), and leaves the cursor after it.
void kvgeReadFaceContour(KvGeFaceListReader& reader, KvGeTessContour& contour);

#endif  // KV_GE_KERNEL_UTILITIES_H
