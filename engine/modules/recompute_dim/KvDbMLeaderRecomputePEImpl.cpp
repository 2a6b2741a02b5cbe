#include "KvDbMLeaderRecomputePEImpl.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "KvDbBreakData.h"
#include "KvDbLine.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderStyle.h"
#include "KvDimBreaker.h"
#include "KvError.h"

namespace {

struct Segment {
  KvGePoint3d from, to;
};

// The pieces the break worker leaves of the straight segment from a to b.
KvDbEntityArray piecesOf(KvDimBreaker& breaker, const KvDbBreakData& data, const KvGePoint3d& a,
                         const KvGePoint3d& b, const KvDbObjectId& self) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(a);
  line->putEndPoint(b);
  KvDbEntityArray entities{KvSmartPtr<KvDbEntity>(line.get())};
  breaker.setUp(entities, KvGeMatrix3d());
  breaker.applyBreaks(data, self);
  KvDbEntityArray pieces = std::move(breaker.result);
  breaker.result.clear();
  return pieces;
}

// The gaps between the pieces of the segment a-b, appended to starts and ends. A gap that opens
// the segment (the first piece beginning after a) runs from a; a segment the gaps swallow whole
// is one gap from a to b. False when the segment is not broken.
bool gapsBetweenPieces(const KvDbEntityArray& pieces, const KvGePoint3d& a, const KvGePoint3d& b,
                       KvArray<KvGePoint3d>& starts, KvArray<KvGePoint3d>& ends) {
  if (pieces.empty()) {
    starts.pushBack(a);
    ends.pushBack(b);
    return true;
  }
  bool broken = false;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const auto piece = KvDbLine::cast(pieces[k].get());
    const KvGePoint3d p = piece->fetchStartPoint(), q = piece->fetchEndPoint();
    if (k == 0) {
      // The first piece never closes a gap of the segment before: the doglegs of one leader
      // share one pair of arrays, and that gap ends at its own segment's end.
      if (p.isEqualTo(a) && q.isEqualTo(b)) return false;
      broken = true;
      if (!p.isEqualTo(a)) {
        starts.pushBack(a);
        ends.pushBack(p);
      }
    } else if (!starts.isEmpty()) {
      // The previous gap ends where this piece begins.
      ends.lastWritable() = p;
    }
    if (!q.isEqualTo(b)) {
      starts.pushBack(q);
      ends.pushBack(b);
    }
  }
  return broken;
}

}  // namespace

KvResult KvDbMLeaderRecomputePEImpl::recomputeMLeader(KvDbMLeader* mleader) {
  if (!mleader) return eNotApplicable;
  const KvDbBreakDataPtr data = kvdbBreakDataOf(mleader);
  if (!data) return eNotApplicable;
  const KvDbObjectPtr opened = mleader->mleaderStyleId().open();
  if (!opened) throw KvError(eNotOpenForRead);
  const KvSmartPtr<KvDbMLeaderStyle> style = KvDbMLeaderStyle::cast(opened.get());
  KvDimBreaker breaker(style->fetchBreakSize());
  const KvDbObjectId self = mleader->id();

  KvArray<int32_t> roots;
  mleader->leaderRootIndexes(roots);
  for (const int32_t r : roots) {
    std::vector<Segment> doglegs;
    KvArray<int32_t> lines;
    mleader->leaderLineIndexesOf(r, lines);
    for (const int32_t l : lines) {
      int32_t n = 0;
      if (const KvResult found = mleader->leaderLineVertexCount(l, n); found != eOk) return found;
      std::vector<KvGePoint3d> vertices(size_t(std::max(n, 0)));
      for (int32_t i = 0; i < n; ++i)
        mleader->leaderLineVertexAt(l, i, vertices[size_t(i)]);
      if (n > 0) {
        // The dogleg this line meets; lines of one leader meeting at one point share it.
        const KvGePoint3d& end = vertices.back();
        KvGeVector3d direction;
        mleader->rootDoglegDirection(r, direction);
        KvGePoint3d content;
        if (mleader->contentPointFacing(-direction, content) == eOk && !content.isEqualTo(end)) {
          const bool repeated =
              !doglegs.empty() && doglegs.back().from == end && doglegs.back().to == content;
          if (!repeated) doglegs.push_back({end, content});
        }
      }
      KvArray<KvMLeaderSegmentBreaks> records;
      for (int32_t i = 0; i + 1 < n; ++i) {
        const KvGePoint3d& a = vertices[size_t(i)];
        const KvGePoint3d& b = vertices[size_t(i) + 1];
        KvMLeaderSegmentBreaks record;
        record.segmentIndex = i;
        if (gapsBetweenPieces(piecesOf(breaker, *data, a, b, self), a, b, record.gapStarts,
                              record.gapEnds))
          records.pushBack(record);
      }
      if (const KvResult stored = mleader->storeLeaderLineBreaks(l, records); stored != eOk)
        return stored;
    }
    if (doglegs.empty()) continue;
    KvArray<KvGePoint3d> starts, ends;
    for (const Segment& s : doglegs)
      gapsBetweenPieces(piecesOf(breaker, *data, s.from, s.to, self), s.from, s.to, starts, ends);
    if (const KvResult stored = mleader->storeDoglegBreaks(r, starts, ends); stored != eOk)
      return stored;
  }
  return eOk;
}
