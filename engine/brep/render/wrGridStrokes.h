// The two orders of a direction's grid strokes: along the family (the line's value at the
// stroke's start) and, within one line, across it (the stroke's lower end). Both compare stroke
// indices, so that the segments themselves move once, when the cleaned arrays are built.
#ifndef WR_GRID_STROKES_H
#define WR_GRID_STROKES_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeLineSeg2d.h"

// Strokes on lines of constant u: by the start's u, then by the smaller v of the two ends.
struct wrStrokeLessU {
  const KvArray<KvGeLineSeg2d>* strokes;
  bool operator()(int32_t a, int32_t b) const;
};

// Strokes on lines of constant v: by the start's v, then by the smaller u of the two ends.
struct wrStrokeLessV {
  const KvArray<KvGeLineSeg2d>* strokes;
  bool operator()(int32_t a, int32_t b) const;
};

#endif  // WR_GRID_STROKES_H
