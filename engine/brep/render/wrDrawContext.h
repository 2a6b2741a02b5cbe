// The renderer's tessellation settings: one plain record, copied whole between the modeller, the
// renderer, its drivers and the render cache, and compared field by field to tell whether a cache
// still fits what is asked.
#ifndef WR_DRAW_CONTEXT_H
#define WR_DRAW_CONTEXT_H

#include <cstdint>

struct wrDrawContext {
  // Carried with the record and compared with it; the renderer reads it nowhere else.
  int32_t countLimit = 10000;
  // Longest facet edge in model units; 0 for no limit.
  double maxEdgeLength = 0.0;
  // Largest angle one facet spans on a curved surface, in degrees; 360 for no limit.
  double maxAngle = 15.0;
  // Largest chord deviation: 0 derives it from the body, below 0 it is that share of the body's
  // diagonal.
  double deviation = 0.0;
  // Carried with the record and compared with it.
  double reservedValue = 0.0;
  // Outside the view-dependent mode, NURBS adapters divide their step measure by this + 1.
  uint16_t splineSubdivisions = 2;
  // Samples of an edge no face limits; 0 for the curve's own sampling.
  int32_t edgeSegmentCount = 0;
  // The drawing's facet resolution governs the deviation.
  uint8_t useFacetRes = 0;
  // Points on NURBS surfaces are inverted exactly.
  uint8_t exactParams = 0;
  // The deviation follows each view; the renderer keeps its own copy of the record.
  uint8_t viewDependent = 0;

  // The record the modeller installs in each renderer it constructs.
  static constexpr wrDrawContext modelerDefaults() {
    wrDrawContext context;
    context.maxEdgeLength = 100000.0;
    context.maxAngle = 360.0;
    context.splineSubdivisions = 0;
    context.useFacetRes = 1;
    context.viewDependent = 1;
    return context;
  }

  bool operator==(const wrDrawContext&) const = default;
};

#endif  // WR_DRAW_CONTEXT_H
