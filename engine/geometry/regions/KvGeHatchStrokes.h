// Where the lines of a hatch family lie across the sweep axis, and the dashes of a whole pattern
// laid over a boundary of straight segments: every family is turned so that its lines run at
// constant x and cut in one sweep by the region cutter.
#ifndef KV_GE_HATCH_STROKES_H
#define KV_GE_HATCH_STROKES_H

#include <cstdint>
#include <span>
#include <vector>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"
#include "KvHatchPatternLine.h"
#include "KvResult.h"

#include "KvGeHatchSegment.h"
#include "KvGeLineSeg2d.h"

// Line positions of one family along the sweep axis. +infinity answers that no line follows.
class KvGeHatchStrokes {
 public:
  explicit KvGeHatchStrokes(double base) : base(base) {}
  virtual ~KvGeHatchStrokes() = default;
  // The first line position not below x.
  virtual double firstPosition(double x) = 0;
  // The line position after x.
  virtual double nextPosition(double x) = 0;

  double base;
};

// base + k * step for every integer k; step is positive.
class KvGeEqualStepHatchStrokes : public KvGeHatchStrokes {
 public:
  KvGeEqualStepHatchStrokes(double base, double step) : KvGeHatchStrokes(base), step(step) {}
  double firstPosition(double x) override;
  double nextPosition(double x) override;

  double step;
};

// Stored positions in increasing order; the cursor follows the last position answered (-1 when
// none).
class KvGeNonEqualStepHatchStrokes : public KvGeHatchStrokes {
 public:
  explicit KvGeNonEqualStepHatchStrokes(const KvArray<double>& positions)
      : KvGeHatchStrokes(positions.isEmpty() ? 0.0 : positions[0]), positions(positions) {}
  double firstPosition(double x) override;
  double nextPosition(double x) override;

  KvArray<double> positions;
  int32_t cursor = -1;
};

// Receives the dashes of a pattern in the boundary's own frame.
class KvGeHatchDashTaker {
 public:
  virtual ~KvGeHatchDashTaker() = default;
  // One dash; a dot has start equal to end. False stops the whole generation.
  virtual bool addDash(const KvGePoint2d& start, const KvGePoint2d& end) = 0;
  // Told 1 before the pieces of a family whose dash list is not empty.
  virtual void setHasDashes(int32_t) {}
  // Told once, before anything else: the shortest non-negative dash length of the pattern.
  virtual void setMinDashLength(double) {}
};

// Loop type bits the cutter reads (the hatch boundary-path flags, and two that the fill leaves
// out).
enum KvGeHatchLoopBits : int32_t {
  kvgeLoopExternal = 1,
  kvgeLoopTextBox = 8,
  kvgeLoopOutermost = 16,
  kvgeLoopSkipped32 = 32,
  kvgeLoopSkipped256 = 256,
};

// Hatch styles.
enum KvGeHatchStyle : int32_t { kvgeHatchNormal = 0, kvgeHatchOuter = 1, kvgeHatchIgnore = 2 };

// A hatch's boundary as its evaluation gathers it: segments loop after loop, per segment the
// number of its loop, per loop its type flags.
struct KvGeHatchBoundary {
  std::vector<KvGeHatchSegment> segments;
  std::vector<int32_t> loopOfSegment;
  std::vector<int32_t> loopFlags;
};
// The same boundary in the arrays the dash generator and the region cutter take.
void kvgeHatchBoundaryArrays(const KvGeHatchBoundary& boundary, KvArray<KvGeLineSeg2d>& segments,
                             KvArray<int32_t>& segmentLoop, KvArray<int32_t>& loopTypes);

// The same boundary as the points that arrays of line segments give back, for the point forms of
// the dash generator and the cutter.
void kvgeHatchBoundaryPoints(const KvGeHatchBoundary& boundary, std::vector<KvGeHatchSegment>& segments,
                             KvArray<int32_t>& segmentLoop, KvArray<int32_t>& loopTypes);

// The smallest d >= 0 over every dash list (a later value replaces the candidate only when
// smaller by more than 1e-10); 0 when there is none.
double kvgeMinDashLength(const KvArray<KvHatchPatternLine>& patternLines);

// Whether a piece after this one, with its start x within 1e-15, starts at the same point.
bool kvgeHasDuplicateStart(const KvGeLineSeg2d* first, const KvGeLineSeg2d* end,
                           const KvGeLineSeg2d* segment);
bool kvgeHasDuplicateStart(const KvGeHatchSegment* first, const KvGeHatchSegment* end,
                           const KvGeHatchSegment* segment);

// The most work one family may take, whatever limit the caller passes (spacing and dashes come
// from drawings): an estimate of more dashes, or more than four times as many steps of the dash
// walk or inside pieces of its lines, answers eHatchTooDense. The pieces are walked as the cut
// makes them, never all held at once.
inline constexpr double kvgeHatchDashCeiling = 5.0e7;

// Every family's dashes over the boundary (segments with the loop of each and the type flags of
// each loop) under the style. eOk after all families, also for an empty boundary or one whose
// extents are not finite (nothing is laid); eHatchTooDense when a family's estimate exceeds
// maxDashes and abortWhenDense is set, or its work the ceiling above whatever the flag;
// eExtendedError when the taker refused a dash; the code of an error raised by the cutter.
// keepEdgeLines keeps the lines through the boundary's extreme abscissas, as long as the first
// and last pieces of every family lie there.
KvResult kvgeGenerateHatchDashes(const KvArray<KvHatchPatternLine>& patternLines,
                                 const KvArray<KvGeLineSeg2d>& segments,
                                 const KvArray<int32_t>& segmentLoop,
                                 const KvArray<int32_t>& loopTypes, const KvGeTolerance& tolerance,
                                 int32_t style, uint32_t maxDashes, KvGeHatchDashTaker* taker,
                                 bool abortWhenDense, bool keepEdgeLines);
// The same over segments given by their points, used as they stand; the form above reads its
// segments' points and calls this one.
KvResult kvgeGenerateHatchDashes(const KvArray<KvHatchPatternLine>& patternLines,
                                 std::span<const KvGeHatchSegment> segments,
                                 std::span<const int32_t> segmentLoop,
                                 const KvArray<int32_t>& loopTypes, const KvGeTolerance& tolerance,
                                 int32_t style, uint32_t maxDashes, KvGeHatchDashTaker* taker,
                                 bool abortWhenDense, bool keepEdgeLines);

#endif  // KV_GE_HATCH_STROKES_H
