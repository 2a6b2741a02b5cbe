// The pattern lines and the fill of a hatch over a boundary of straight segments grouped in
// loops: which parts of the plane are inside follows the loops' type flags and the island style,
// the way a hatch entity keeps them.
#ifndef KV_GE_HATCH_LINES_H
#define KV_GE_HATCH_LINES_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvHatchPatternLine.h"
#include "KvResult.h"

class KvGeHatchDashTaker;

struct KvGeHatchSegment {
  KvGePoint2d start;
  KvGePoint2d end;
};

// The boundary: segments loop after loop; per segment the number of its loop, an index into
// the loop flags (bit 1 external, 8 text box, 16 outermost).
struct KvGeHatchBoundary {
  std::vector<KvGeHatchSegment> segments;
  std::vector<int32_t> loopOfSegment;
  std::vector<int32_t> loopFlags;
};

// Island styles: 0 every loop bounds (even-odd), 1 only external and outermost loops, 2 only
// external ones. Text boxes of the loops that take part are always left out.
enum KvGeHatchIslandStyle : int32_t { kvgeHatchNormal = 0, kvgeHatchOuter = 1, kvgeHatchIgnore = 2 };

// Whether a loop with these flags bounds the area under the style, and whether as a text box.
bool kvgeHatchLoopTakesPart(int32_t flags, int32_t style);
bool kvgeHatchLoopIsTextBox(int32_t flags);

// One family's cost over the boundary: lines across its extents and dash pieces per line.
struct KvGeHatchFamilyEstimate {
  int64_t lines = 0;
  int64_t piecesPerLine = 1;
};
// Zero lines for a family whose spacing is 0 or for an empty boundary.
KvGeHatchFamilyEstimate kvgeEstimateHatchFamily(const KvHatchPatternLine& line,
                                                const KvGeHatchBoundary& boundary);

// Lays every family over the area and hands each drawn piece to the taker (a dot has equal
// ends). The taker first learns the shortest dash of the whole pattern, then per family whether
// it has dashes. eHatchTooDense before anything of a family is laid when its lines × pieces / 2
// exceed maxLines and checkDensity is set, or, whatever the flag, when its lines alone exceed
// ten times maxLines (work that no taker would accept) or 50 million, or the dash walk exceeds
// its own bound of steps; eExtendedError as soon as the taker refuses a piece; eOk otherwise.
KvResult kvgeGenerateHatchLines(const KvArray<KvHatchPatternLine>& lines,
                                const KvGeHatchBoundary& boundary, int32_t islandStyle,
                                uint32_t maxLines, KvGeHatchDashTaker& taker, bool checkDensity);

// The area as triangles: vertices, per face a count (3) and three vertex indices, one
// visibility byte per face edge (1 on the boundary, 0 inside).
struct KvGeHatchFill {
  std::vector<KvGePoint2d> vertices;
  std::vector<int32_t> faces;
  std::vector<uint8_t> edgeVisibility;
};

// Each filled loop (even depth among the loops that take part) with its holes (the loops one
// deeper inside it, and the text boxes in its filled part) triangulated together. False when
// some part could not be triangulated cleanly (what could be made is kept).
bool kvgeGenerateHatchFill(const KvGeHatchBoundary& boundary, int32_t islandStyle,
                           KvGeHatchFill& fill);

// Closed point loops (the last point not repeating the first) triangulated as one area with
// holes under an island style: every loop bounds under the normal style, loops of nesting depth
// 0 and 1 under the outer style, only depth 0 under the ignore style. Points closer than the
// tolerance to their predecessor are merged. 0 on success with the vertices and, per face, a
// count (3) and three vertex indices; nonzero (nothing made) when no loop of three points is
// left or the area could not be triangulated cleanly.
int32_t kvgeTriangulatePolygonsWithHoles(const std::vector<std::vector<KvGePoint2d>>& loops,
                                         int16_t islandStyle, std::vector<KvGePoint2d>& vertices,
                                         std::vector<int32_t>& faces, double tolerance);

#endif  // KV_GE_HATCH_LINES_H
