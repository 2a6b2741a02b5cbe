#ifndef KV_GE_TESS_CONTOUR_H
#define KV_GE_TESS_CONTOUR_H

// A contour of the tessellator: its vertices in a circular doubly linked list, in the order they
// were appended. Each vertex names a point of the face list's point array and carries the running
// number the reader gave it.

#include <cstdint>

struct KvGeTessContour;

struct KvGeContourVertex {
  KvGeTessContour* owner;
  KvGeContourVertex* next;
  KvGeContourVertex* prev;
  int32_t index;
  int32_t number;
};

struct KvGeTessContour {
  KvGeContourVertex* first = nullptr;
  int32_t count = 0;

  KvGeTessContour() = default;
  ~KvGeTessContour();
  KvGeTessContour(const KvGeTessContour&) = delete;
  KvGeTessContour& operator=(const KvGeTessContour&) = delete;
};

// Appends a vertex after the last one; the first vertex of an empty contour links to itself.
KvGeContourVertex* kvgeAppendContourVertex(KvGeTessContour& contour, int32_t index, int32_t number);

#endif  // KV_GE_TESS_CONTOUR_H
