// The geometry of one character of an SHX font, as its byte code draws it, and the state that
// the drawing of one text carries from character to character.
#ifndef KV_SHX_GLYPH_H
#define KV_SHX_GLYPH_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

// An arc through three points, counter-clockwise from start to end.
struct KvShxArc {
  KvGePoint2d start;
  KvGePoint2d middle;
  KvGePoint2d end;
};

struct KvShxCircle {
  KvGePoint2d centre;
  double radius = 0.0;
};

// One interpreted character. Glyphs are shared between a font's cache and the callers that
// draw them, read only once made.
class KvShxGlyph {
 public:
  KvShxGlyph() {
    points.reserve(30);
    counts.reserve(3);
  }
  void clear();

  // The scale was (1, 1) when the shape ended and the glyph has polyline points.
  bool cacheable = false;
  // Where the pen stands when the shape ends.
  KvGePoint2d advance;
  KvGePoint2d extentsMin;
  KvGePoint2d extentsMax;
  // All polyline points (z = 0) in one array, and the number of points of each polyline.
  std::vector<KvGePoint3d> points;
  std::vector<int32_t> counts;
  std::vector<KvShxArc> arcs;
  std::vector<KvShxCircle> circles;
};

using KvShxGlyphPtr = std::shared_ptr<const KvShxGlyph>;

// What one text drawn with one SHX font carries from a character to the next: a scale that an
// unbalanced code 3 or 4 left, positions that a character pushed, and the glyph that uncached
// characters are interpreted into. Owned by the text drawing; one per font of the text.
struct KvShxTextState {
  void reset() {
    scaleX = scaleY = 1.0;
    stack.clear();
  }

  double scaleX = 1.0;
  double scaleY = 1.0;
  std::deque<KvGePoint2d> stack;
  std::shared_ptr<KvShxGlyph> held;
};

#endif  // KV_SHX_GLYPH_H
