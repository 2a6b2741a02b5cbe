#ifndef KV_GE_TESS2_STORE_H
#define KV_GE_TESS2_STORE_H

// The tessellation core's storage for contours from a memory holder (KvGeTess2). Private to the
// regions folder and its tests.

#include "KvGeTess2.h"
#include "KvGeTessCore.h"

namespace kvgetess {

struct HolderStore {
  using Contour = KvGeTess2::Contour;
  using Vertex = KvGeTess2::Vertex;
  using Hit = KvGeTess2::RayHit;
  static Vertex* newVertex(Contour& c) { return c.holder->newVertex(); }
  static void freeVertex(Contour& c, Vertex* v) { c.holder->releaseVertex(v); }
  static Contour* newContourAfter(Contour& c) {
    Contour* piece = c.holder->newContour();
    piece->points = c.points;
    piece->flags = c.flags & kvgetess::kPoints2d;
    piece->next = c.next;
    c.next = piece;
    return piece;
  }
  // A contour's node stays in the holder for the holder's life.
  using Kept = Contour*;
  static Kept keep(Contour& c) { return &c; }
  static Contour* next(const Contour& c) { return c.next; }
  static void linkAfter(Contour& c, Contour* other) {
    other->next = c.next;
    c.next = other;
  }
  // The dropped contour's node stays in the holder.
  static void unlinkNext(Contour& c) {
    if (c.next) c.next = c.next->next;
  }
};

}  // namespace kvgetess

#endif  // KV_GE_TESS2_STORE_H
