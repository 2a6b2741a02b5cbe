// A plane region (loops of straight segments with type flags per loop, under a hatch style) cut
// by a family of parallel lines in one sweep: the inside pieces of every line, or in fill mode
// the region itself as a shell of triangles.
#ifndef KV_GE_REGION_CUTTER_H
#define KV_GE_REGION_CUTTER_H

#include <cstdint>
#include <span>
#include <vector>

#include "KvArray.h"
#include "KvGeHatchSegment.h"
#include "KvGeLineSeg2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeHatchStrokes;
class KvGeSwLnStatus;

// The fill shell: per triangle 3 and three vertex indices in faces (triangle t at 4t..4t+3), and
// one byte per triangle edge at 3t + e (edge e from vertex e to vertex e + 1), 1 on the region's
// boundary. z is 0.
struct KvGeHatchFillShell {
  KvArray<KvGePoint3d> vertices;
  KvArray<int32_t> faces;
  KvArray<uint8_t> edgeVisible;
};

// The boundary segments a piece lies between (pair output).
struct KvGeSegmentPair {
  int32_t lower = -1;
  int32_t upper = -1;
  bool operator==(const KvGeSegmentPair&) const = default;
};

// A span of the status: the sweep segments between which the region is inside.
struct KvGeSwLnSpan {
  int32_t lower = -1;
  int32_t upper = -1;
};

// Stroke mode (fillMode false) clears outSegments and fills it with one piece per inside part of
// a line, slab by slab in sweep order, within a slab span by span, within a span by position;
// outPairs, when given, gets the two boundary segments of each piece. Fill mode writes shell.
// alongY: lines of constant y (else x). closedSlabs: a line on a slab's right end belongs to it.
// Errors are raised as KvError.
void kvgeCutRegionByLines(const KvArray<KvGeLineSeg2d>& segments,
                          const KvArray<int32_t>& segmentLoop, const KvArray<int32_t>& loopTypes,
                          KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                          KvArray<KvGeLineSeg2d>* outSegments, const KvGeTolerance& tolerance,
                          KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell,
                          bool alongY, bool closedSlabs);
// The same over segments given by their points, used as they stand, with the pieces as points
// (outPieces replaces outSegments). The curve forms above read their segments' points and call
// this one.
void kvgeCutRegionByLines(std::span<const KvGeHatchSegment> segments,
                          std::span<const int32_t> segmentLoop, const KvArray<int32_t>& loopTypes,
                          KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                          std::vector<KvGeHatchSegment>* outPieces, const KvGeTolerance& tolerance,
                          KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell,
                          bool alongY, bool closedSlabs);
void kvgeCutRegionByLinesX(std::span<const KvGeHatchSegment> segments,
                           std::span<const int32_t> segmentLoop, const KvArray<int32_t>& loopTypes,
                           KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                           std::vector<KvGeHatchSegment>* outPieces, const KvGeTolerance& tolerance,
                           KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell,
                           bool closedExtra);
void kvgeCutRegionByLinesX(const KvArray<KvGeLineSeg2d>& segments,
                           const KvArray<int32_t>& segmentLoop, const KvArray<int32_t>& loopTypes,
                           KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                           KvArray<KvGeLineSeg2d>* outSegments, const KvGeTolerance& tolerance,
                           KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell,
                           bool closedExtra);
void kvgeCutRegionByLinesY(const KvArray<KvGeLineSeg2d>& segments,
                           const KvArray<int32_t>& segmentLoop, const KvArray<int32_t>& loopTypes,
                           KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                           KvArray<KvGeLineSeg2d>* outSegments, const KvGeTolerance& tolerance,
                           KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell);

// The inside spans of the status, bottom to top, for one style. hiddenEdges (may be null) gets
// the entries met while a text box is open; skipFlag leaves out the loops the fill does not take.
void kvgeSpansNormal(const KvGeSwLnStatus& status, KvArray<KvGeSwLnSpan>& spans,
                     KvArray<int32_t>* hiddenEdges, const KvArray<int32_t>& segmentLoopOfRecord,
                     const KvArray<int32_t>& loopTypes, bool skipFlag);
void kvgeSpansOuter(const KvGeSwLnStatus& status, KvArray<KvGeSwLnSpan>& spans,
                    KvArray<int32_t>* hiddenEdges, const KvArray<int32_t>& segmentLoopOfRecord,
                    const KvArray<int32_t>& loopTypes, bool skipFlag);
void kvgeSpansIgnore(const KvGeSwLnStatus& status, KvArray<KvGeSwLnSpan>& spans,
                     KvArray<int32_t>* hiddenEdges, const KvArray<int32_t>& segmentLoopOfRecord,
                     const KvArray<int32_t>& loopTypes, bool skipFlag);

#endif  // KV_GE_REGION_CUTTER_H
