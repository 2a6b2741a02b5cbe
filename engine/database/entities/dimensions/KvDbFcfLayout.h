// The layout of a feature control frame's text: rows stacked downwards, each of boxes split by
// "%%v", with the text fragments placed in them, the vertical borders of every row and the half
// height of every row. Built from the frame's effective DIMTXT, DIMSCALE and DIMTXSTY.
#pragma once

#include <vector>

#include "KvGePoint3d.h"
#include "KvGiTextStyle.h"
#include "KvString.h"

class KvDbFcf;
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
};

// The layout of the frame's text, measured through the drawing context. An empty text gives no
// rows (nothing to draw, no extents).
void kvdbLayOutFcf(const KvDbFcf& frame, KvGiContext& context, KvDbFcfLayout& layout);
// The layout in a drawing context of the frame's own database.
void kvdbLayOutFcf(const KvDbFcf& frame, KvDbFcfLayout& layout);
// From layout coordinates to the world: about the location, the frame's axes as columns.
KvGeMatrix3d kvdbFcfTransform(const KvDbFcf& frame);
// The outline from the top-left corner down the right side (a step wherever rows differ in
// width) to the bottom-left corner, not closed; empty without rows.
std::vector<KvGePoint3d> kvdbFcfOutlinePoints(const KvDbFcf& frame, const KvDbFcfLayout& layout);
// Top-left, top-right, bottom-right and bottom-left; empty without rows.
std::vector<KvGePoint3d> kvdbFcfBoundingPoints(const KvDbFcf& frame, const KvDbFcfLayout& layout);
