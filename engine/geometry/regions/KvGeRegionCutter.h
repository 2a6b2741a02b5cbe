// A plane region (loops of straight segments with type flags per loop, under a hatch style) cut
// by a family of parallel lines in one sweep: the inside pieces of every line, or in fill mode
// the region itself as a shell of triangles.
#ifndef KV_GE_REGION_CUTTER_H
#define KV_GE_REGION_CUTTER_H

#include <cstddef>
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

// Takes a stroke-mode cut's pieces while the sweep runs, so that they are never all held at once:
// whenever kvgeHatchPieceBatch more pieces have come since it last returned, take() is handed
// every piece not yet dealt with, in the cutter's order, and erases from the front those it has
// dealt with. What it leaves stays in the array when the cutter returns. A KvError it raises ends
// the cut.
class KvGeHatchPieceTaker {
 public:
  virtual ~KvGeHatchPieceTaker() = default;
  virtual void take(std::vector<KvGeHatchSegment>& pieces) = 0;
};
// 64 KB of pieces: a batch stays in the cache, and below the block size from which the heap maps
// every block afresh (page faults for each call of a dash generation, which allocates one).
inline constexpr size_t kvgeHatchPieceBatch = size_t(1) << 11;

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
// this one. A piece taker, when given, takes the pieces as they come.
void kvgeCutRegionByLines(std::span<const KvGeHatchSegment> segments,
                          std::span<const int32_t> segmentLoop, const KvArray<int32_t>& loopTypes,
                          KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                          std::vector<KvGeHatchSegment>* outPieces, const KvGeTolerance& tolerance,
                          KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell,
                          bool alongY, bool closedSlabs, KvGeHatchPieceTaker* pieceTaker = nullptr);
void kvgeCutRegionByLinesX(std::span<const KvGeHatchSegment> segments,
                           std::span<const int32_t> segmentLoop, const KvArray<int32_t>& loopTypes,
                           KvGeHatchStrokes& strokes, int32_t style, bool fillMode,
                           std::vector<KvGeHatchSegment>* outPieces, const KvGeTolerance& tolerance,
                           KvArray<KvGeSegmentPair>* outPairs, KvGeHatchFillShell* shell,
                           bool closedExtra);
// Stroke mode along lines of constant x, the pieces handed to pieceTaker as they come; those it
// leaves are in pieces when the cut returns.
void kvgeCutRegionByLinesX(std::span<const KvGeHatchSegment> segments,
                           std::span<const int32_t> segmentLoop, const KvArray<int32_t>& loopTypes,
                           KvGeHatchStrokes& strokes, int32_t style,
                           std::vector<KvGeHatchSegment>& pieces, KvGeHatchPieceTaker& pieceTaker,
                           const KvGeTolerance& tolerance, bool closedExtra);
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
