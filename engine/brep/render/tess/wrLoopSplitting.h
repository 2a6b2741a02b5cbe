// Splitting of a self-intersecting parameter-space loop into simple closed loops: the crossings of
// its segments are found (pair by pair for small loops, through a spatial index of segment boxes
// for large ones) and the loop is walked, turning at every crossing and queueing the branch not
// taken as the start of a further loop.
#ifndef WR_LOOP_SPLITTING_H
#define WR_LOOP_SPLITTING_H

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "KvArray.h"
#include "KvGeParamInterval.h"
#include "KvSiSpatialIndex.h"
#include "wrLoopVertex.h"

struct wrParamDomain;

// One crossing as seen from one of the two segments that cross.
struct wrSegIntersection {
  // Where the crossing lies on this segment: 0 at its start, 1 at its end.
  double param = 0.0;
  double u = 0.0;
  double v = 0.0;
  // The vertex count plus the running number of the crossing; both records of a crossing share it.
  int32_t newId = 0;
  int32_t otherSegment = -1;
  mutable bool visited = false;
};

struct wrSegIntersectionLess {
  bool operator()(const wrSegIntersection& a, const wrSegIntersection& b) const {
    return a.param < b.param;
  }
};

// Per segment its crossings by ascending param; a record whose param equals one already held
// is not inserted.
using wrSegIntersectionSet = std::set<wrSegIntersection, wrSegIntersectionLess>;
using wrCrossingTable = std::map<int32_t, wrSegIntersectionSet>;

// Where the two records of one crossing sit: in the set of segment[0] and, unless its param there
// repeated one already held, in the set of segment[1]. Indexed by newId - vertex count.
struct wrCrossingRecords {
  int32_t segment[2] = {-1, -1};
  wrSegIntersectionSet::iterator at[2];
  bool held[2] = {false, false};
};

class KvGeLineSeg2d;

namespace SrfTess {

// Records the crossings of the queried segment with the segments the index reports. The loop and
// the table are only referred to, during the queries.
class SegIntersectionFinder : public KvSiVisitor {
 public:
  void acceptEntity(KvSiEntity* entity, bool completelyInside) override;

  int32_t current = -1;
  uint32_t vertexCount = 0;
  const wrLoopVertices* loop = nullptr;
  int32_t crossingCount = 0;
  wrCrossingTable* table = nullptr;
  // The loop's segments as 2D lines, one per vertex, and where each crossing's records went.
  const KvGeLineSeg2d* lines = nullptr;
  std::vector<wrCrossingRecords>* records = nullptr;
  // Hostile loops: pair tests and crossings are counted, and past either limit, or at a crossing
  // whose position overflowed, nothing more is tested and exhausted is set.
  int64_t pairTests = 0;
  bool exhausted = false;
};

// Bounds of one split; a loop that needs more is reported as not split.
inline constexpr int32_t kSplitMaxCrossings = 65000;
inline constexpr int64_t kSplitMaxPairTests = 4000000;

// True when the loop crosses itself; outLoops then holds the simple loops it splits into (the
// loop's own vertices keep their full records, crossing vertices carry only u and v and the
// vertex index -1). False, outLoops untouched, for fewer than 4 vertices, a loop that jumps across
// the seam of a closed direction, a loop without crossings, and a loop with a coordinate that is
// not finite or one too tangled to split within the bounds above. uRange and vRange are not read.
bool splitSelfIntersectingLoop(const wrLoopVertices& loop, wrLoopVertexLoops& outLoops,
                               const KvGeParamInterval& uRange, const KvGeParamInterval& vRange,
                               const wrParamDomain& domain);

}  // namespace SrfTess

#endif  // WR_LOOP_SPLITTING_H
