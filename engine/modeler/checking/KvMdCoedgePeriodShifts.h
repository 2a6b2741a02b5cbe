#ifndef KV_MD_COEDGE_PERIOD_SHIFTS_H
#define KV_MD_COEDGE_PERIOD_SHIFTS_H

// Whole-period shifts of a face's coedge parameter curves, chosen so that each loop closes in
// the parameter plane of a periodic surface.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "KvGePoint2d.h"

class KvGeSurface;
class KvMdFace;
class KvMdLoop;

// Working arrays for one face: loops of up to ten coedges use the inline store, longer ones the
// heap. Created and destroyed around each assembly.
class KvMdPeriodShiftSolver {
 public:
  // Shifts of every coedge of the loop in the directions whose period is positive; each coedge
  // starts where the one before it ends, and in each direction the shift most coedges share
  // becomes none (on a tie, the one met first along the loop). A loop that goes from pole to
  // pole and back over the same edges is a seam: its way back lies a period from its way out.
  // A loop whose coedges lack a parameter curve or a bounded domain cannot be chained and keeps
  // its shifts.
  void solveLoop(KvMdLoop& loop, const double periods[2]);

 private:
  struct CurveEnds {
    KvGePoint2d start;
    KvGePoint2d end;
    int32_t shift[2] = {0, 0};
  };
  CurveEnds* ends(int32_t count);
  void openRetracedSeam(KvMdLoop& loop, const KvGeSurface& surface, const double periods[2],
                        CurveEnds* at, int32_t count);

  std::array<CurveEnds, 10> inline_{};
  std::vector<CurveEnds> heap_;
  // Each distinct shift of one direction with the number of coedges that have it.
  std::vector<std::pair<int32_t, int32_t>> tally_;
};

// Whether the parameter line through uv along the direction (0 u, 1 v) of that period collapses
// into one point within tol (a sphere's pole, a cone's apex): every value of the direction gives
// the same point there, so a loop passing it may jump in that direction.
bool kvmdCollapsesAlong(const KvGeSurface& surface, const KvGePoint2d& uv, int32_t direction,
                        double period, double tol);

// On a surface periodic in u or v every loop of more than one coedge gets its shifts (a loop of
// one coedge keeps its own); on a surface periodic in neither every coedge's shifts become zero.
// A face whose loops then lie wholly outside the surface's envelope in a periodic direction has
// all its coedges moved by the same whole periods into it.
// KvError eNullPtr "face is null", "surface of face is null" or "loop pointer is null".
void kvmdUpdateCoedgePeriodShifts(KvMdFace* face, KvMdPeriodShiftSolver& solver);

#endif  // KV_MD_COEDGE_PERIOD_SHIFTS_H
