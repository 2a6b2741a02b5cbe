#include <cmath>
#include <limits>
#include <vector>

#include "wrParamGrid.h"

namespace {

bool sameCellPoint(const wrLoopVertex& a, const wrLoopVertex& b) {
  return std::hypot(a.u - b.u, a.v - b.v) <= kvgeDefaultTolerance.equalPoint;
}

// The side a boundary point continues on when the walk leaves it, and the side a piece's start
// is looked for on: a corner counts on the side the clockwise walk leaves it by, a start at a
// corner on the side that ends there.
int32_t sideLeaving(int32_t code) {
  switch (code) {
    case 5:
      return 1;
    case 9:
      return 8;
    case 10:
      return 2;
    case 6:
      return 4;
    default:
      return code;
  }
}

int32_t sideArriving(int32_t code) {
  switch (code) {
    case 5:
      return 4;
    case 9:
      return 1;
    case 10:
      return 8;
    case 6:
      return 2;
    default:
      return code;
  }
}

}  // namespace

bool wrGridCell::closePolygons(KvArray<KvArray<wrLoopVertex>>& outPolygons,
                               bool* singleLoopFlag) const {
  outPolygons.clear();
  if (singleLoopFlag) *singleLoopFlag = false;
  const int32_t count = segments.length();
  if (count == 0) return false;
  const wrCellBox outline = box();
  std::vector<bool> taken(size_t(count), false);

  int32_t firstStart = -1;
  for (int32_t i = 0; i < count && firstStart < 0; ++i)
    if (segments[i].loopFlag == 0) firstStart = i;
  int32_t firstLoop = firstStart >= 0 ? segments[firstStart].loopIndex : segments[0].loopIndex;
  bool firstPolygon = true;
  bool anyAppended = false;
  bool reachedBoundary = false;
  // Pieces are only ever taken, so the first free one in array order never moves back.
  int32_t cursor = 0;

  const auto cornerVertex = [&](int32_t corner) {
    wrLoopVertex vertex;
    switch (corner) {
      case 0:
        vertex.u = uMin, vertex.v = vMin, vertex.vertexIndex = corner0;
        break;
      case 1:
        vertex.u = uMin, vertex.v = vMax, vertex.vertexIndex = corner1;
        break;
      case 2:
        vertex.u = uMax, vertex.v = vMax, vertex.vertexIndex = corner2;
        break;
      default:
        vertex.u = uMax, vertex.v = vMin, vertex.vertexIndex = corner3;
        break;
    }
    vertex.sourceId = 0;
    return vertex;
  };

  for (;;) {
    int32_t piece = -1;
    if (firstPolygon && firstStart >= 0) {
      piece = firstStart;
    } else {
      while (cursor < count && taken[size_t(cursor)])
        ++cursor;
      if (cursor < count) piece = cursor;
    }
    if (piece < 0) break;
    if (firstPolygon && firstStart < 0) firstLoop = segments[piece].loopIndex;
    firstPolygon = false;

    KvArray<wrLoopVertex> polygon;
    const int32_t firstVertex = segments[piece].startVertex;
    wrLoopVertex start = vertices.checkedAt(firstVertex);
    start.sourceId = segments[piece].sourceId;
    polygon.append(start);
    bool singleLoop = true;
    bool closed = false;
    bool dropped = false;

    // Every turn of this loop takes one more piece, or ends the polygon.
    while (!closed && !dropped) {
      if (taken[size_t(piece)]) return false;
      taken[size_t(piece)] = true;
      const wrCellSegment& current = segments[piece];
      if (current.loopIndex != firstLoop) singleLoop = false;
      const wrLoopVertex& end = vertices.checkedAt(current.endVertex);
      if (sameCellPoint(end, polygon[0])) {
        closed = true;
        break;
      }
      polygon.append(end);
      int32_t next = starts.checkedAt(current.endVertex);
      if (next >= 0 && taken[size_t(next)]) {
        next = -1;
        for (int32_t j = 0; j < count; ++j)
          if (!taken[size_t(j)] && segments[j].startVertex == current.endVertex) {
            next = j;
            break;
          }
      }
      if (next >= 0) {
        polygon.lastWritable().sourceId = segments[next].sourceId;
        piece = next;
        continue;
      }

      // The chain ends: follow the outline clockwise to the next piece starting on it.
      reachedBoundary = true;
      const wrLoopVertex from = polygon.last();
      const int32_t code = wrBoxSideCode(outline, from.u, from.v);
      if (code == 0) {
        dropped = true;
        break;
      }
      int32_t side = sideLeaving(code);
      double position = side == 1 || side == 2 ? from.v : from.u;
      int32_t turns = 0;
      for (;;) {
        if (side != 1 && side != 2 && side != 4 && side != 8) return false;
        int32_t best = -1;
        double bestAhead = std::numeric_limits<double>::infinity();
        for (int32_t j = 0; j < count; ++j) {
          const wrCellSegment& candidate = segments[j];
          if (taken[size_t(j)] && candidate.startVertex != firstVertex) continue;
          const wrLoopVertex& r = vertices[candidate.startVertex];
          if (sideArriving(wrBoxSideCode(outline, r.u, r.v)) != side) continue;
          double ahead;
          switch (side) {
            case 1:
              ahead = r.v - position;
              break;
            case 2:
              ahead = position - r.v;
              break;
            case 4:
              ahead = position - r.u;
              break;
            default:
              ahead = r.u - position;
              break;
          }
          if (ahead >= 0.0 && ahead < bestAhead) {
            bestAhead = ahead;
            best = j;
          }
        }
        if (best >= 0) {
          wrLoopVertex r = vertices[segments[best].startVertex];
          if (sameCellPoint(r, polygon[0])) {
            closed = true;
            break;
          }
          r.sourceId = segments[best].sourceId;
          if (sameCellPoint(r, polygon.last()))
            polygon.lastWritable() = r;
          else
            polygon.append(r);
          piece = best;
          break;
        }
        if (++turns > 4) {
          dropped = true;
          break;
        }
        int32_t corner;
        switch (side) {
          case 1:
            corner = 1, side = 8, position = uMin;
            break;
          case 8:
            corner = 2, side = 2, position = vMax;
            break;
          case 2:
            corner = 3, side = 4, position = uMax;
            break;
          default:
            corner = 0, side = 1, position = vMin;
            break;
        }
        const wrLoopVertex k = cornerVertex(corner);
        const bool isLast = sameCellPoint(k, polygon.last());
        if (sameCellPoint(k, polygon[0]) && !isLast) {
          closed = true;
          break;
        }
        if (!isLast) polygon.append(k);
      }
    }
    if (dropped || !closed || polygon.length() <= 2) continue;
    outPolygons.append(polygon);
    if (!anyAppended && singleLoopFlag && singleLoop) *singleLoopFlag = true;
    anyAppended = true;
  }

  bool allHoles = true;
  for (int32_t i = 0; i < count && allHoles; ++i)
    allHoles = segments[i].loopFlag == 1;
  if (allHoles && !reachedBoundary) {
    KvArray<wrLoopVertex> outline4;
    for (int32_t corner = 0; corner < 4; ++corner)
      outline4.append(cornerVertex(corner));
    outPolygons.insertAtIndex(0, outline4);
  }
  return true;
}
