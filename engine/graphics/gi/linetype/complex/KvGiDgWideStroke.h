#ifndef KV_GI_DG_WIDE_STROKE_H
#define KV_GI_DG_WIDE_STROKE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
struct KvGiDgLinetypeModifierState;
struct KvGiDgLinetypeStroke;

// What the outline of a wide stroke takes from the node drawing it.
struct KvGiDgStrokeFrame {
  KvGeVector3d normal{0.0, 0.0, 1.0};
  // Widths in pattern units are multiplied by it, world widths are not.
  double linetypeScale = 1.0;
  // Null counts as no active modifiers.
  const KvGiDgLinetypeModifierState* modifiers = nullptr;
  // The simplifier's deviation, for round caps sampled by it (cap kind 30).
  double deviation = 0.0;
  // The kind of the curve the dash lies on: a polyline's parameters already are chord lengths.
  int32_t curveKind = 0;
};

// Replaces the dash's points by the closed outline of the wide dash: the right side forward, the
// end cap, the left side back and the start cap. Points equal to their predecessor are dropped
// with their parameters first; fewer than two points are left alone.
void kvgiDgBuildWideStroke(const KvGiDgStrokeFrame& frame, KvArray<KvGePoint3d>& points,
                           KvArray<double>& params, const KvGiDgLinetypeStroke& stroke,
                           double startWidth, double endWidth, bool worldWidths, bool closed);

// Appends the cap of one end of a wide dash: near is the dash's end point there, far its
// neighbour inside the dash, perpendicular the left-side direction at that end.
void kvgiDgAddStrokeCap(const KvGiDgStrokeFrame& frame, KvArray<KvGePoint3d>& outline,
                        const KvGiDgLinetypeStroke& stroke, const KvGePoint3d& near,
                        const KvGePoint3d& far, double halfWidth, const KvGeVector3d& perpendicular,
                        bool rightOn, bool leftOn, bool bothSides, bool atEnd);

// A stroke of length zero drawn at its modifier width: the short line across the width along the
// curve at param (ends[0] behind, ends[1] ahead). False when no width modifier gives it a width;
// the stroke is then a dot.
bool kvgiDgZeroLengthStroke(const KvGiDgStrokeFrame& frame, const KvGeCurve3d& curve, double param,
                            KvGePoint3d ends[2]);

// The normal complex strokes are laid out in: (0, 0, 1) without one of the node's own, and never
// pointing down.
KvGeVector3d kvgiDgOrientNormal(const KvGeVector3d* nodeNormal);

#endif  // KV_GI_DG_WIDE_STROKE_H
