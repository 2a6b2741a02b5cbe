// The layout of a feature control frame's text: rows stacked downwards, each of boxes split by
// "%%v", with the text fragments placed in them, the vertical borders of every row and the half
// height of every row. Built from the frame's effective DIMTXT, DIMSCALE and DIMTXSTY.
#ifndef KV_DB_FCF_LAYOUT_H
#define KV_DB_FCF_LAYOUT_H

#include <deque>
#include <vector>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiTextStyle.h"
#include "KvString.h"

class KvDbFcf;
class KvDbFcfObjectContextData;
class KvGeMatrix3d;
class KvGiContext;

struct KvDbFcfTextFragment {
  KvGiTextStyle style;
  // World coordinates.
  KvGePoint3d position;
  KvString text;
};

struct KvDbFcfLayout {
  std::vector<KvDbFcfTextFragment> fragments;
  // Per laid-out row, the x of its vertical borders left to right, in layout coordinates (the
  // frame's location as the origin of rows, the first row centred on it).
  std::vector<std::vector<double>> rows;
  // Per row of the text, half its height; one more than the line feeds.
  std::vector<double> halfHeights;
  // The first two rows share one symbol box.
  bool mergedSymbol = false;
  // Where the layout was made for: the location, direction and normal of the frame, or of its
  // representation at an annotation scale, and the layout scale (1 over that scale's factor).
  KvGePoint3d location;
  KvGeVector3d direction{1.0, 0.0, 0.0};
  KvGeVector3d normal{0.0, 0.0, 1.0};
  double scale = 1.0;
};

// The layouts a frame has built, at most one per layout scale (scales within 1e-10 are one);
// derived from the frame, never filed. Entries keep their place while the cache lives, so a
// reference to one stays good until the next clear.
class KvDbFcfLayoutCache {
 public:
  // The entry of the scale, appended empty (no rows) when there is none.
  KvDbFcfLayout& entryForScale(double scale);
  void clear() { entries_.clear(); }
  // The entries of the scale lose their layout and stay, empty.
  void invalidateScale(double scale);
  size_t size() const { return entries_.size(); }

 private:
  std::deque<KvDbFcfLayout> entries_;
};

// The layout of the frame's text, measured through the drawing context, for the representation
// given (its location and direction; the frame's own without one) and the layout scale, which
// replaces DIMSCALE where it is not 1. An empty text gives no rows (nothing to draw, no
// extents).
void kvdbLayOutFcf(const KvDbFcf& frame, KvGiContext& context, KvDbFcfLayout& layout,
                   const KvDbFcfObjectContextData* representation = nullptr, double scale = 1.0);
// The layout in a drawing context of the frame's own database.
void kvdbLayOutFcf(const KvDbFcf& frame, KvDbFcfLayout& layout,
                   const KvDbFcfObjectContextData* representation = nullptr, double scale = 1.0);
// From layout coordinates to the world: about the location, the frame's axes as columns.
KvGeMatrix3d kvdbFcfTransform(const KvDbFcfLayout& layout);
// The outline from the top-left corner down the right side (a step wherever rows differ in
// width) to the bottom-left corner, not closed; empty without rows.
std::vector<KvGePoint3d> kvdbFcfOutlinePoints(const KvDbFcfLayout& layout);
// Top-left, top-right, bottom-right and bottom-left; empty without rows.
std::vector<KvGePoint3d> kvdbFcfBoundingPoints(const KvDbFcfLayout& layout);

#endif  // KV_DB_FCF_LAYOUT_H
