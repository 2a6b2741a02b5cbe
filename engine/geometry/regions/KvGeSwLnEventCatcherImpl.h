// The region cutter's catcher, shared by its stroke mode and its fill mode; not for use outside
// the cutter.
#ifndef KV_GE_SW_LN_EVENT_CATCHER_IMPL_H
#define KV_GE_SW_LN_EVENT_CATCHER_IMPL_H

#include <map>
#include <vector>

#include "KvGeRegionCutter.h"
#include "KvGeSwLnSweep.h"

class KvGeHatchStrokes;

// A boundary segment too short along the sweep axis: a vertical piece of the fill's boundary.
struct KvGeSwLnVerticalPiece {
  double x = 0.0;
  double y0 = 0.0;
  double y1 = 0.0;
};

// The vertical pieces within t1 of one abscissa, and the fill's triangle edges that lie there.
struct KvGeSwLnColumn {
  double x = 0.0;
  std::vector<int32_t> edges;
  std::vector<std::pair<double, double>> intervals;
};

class KvGeSwLnEventCatcherImpl : public KvGeSwLnEventCatcher {
 public:
  void onEvent(const KvGePoint2d& point, const KvGeSwLnStatus& status, const KvGeSwLnEvent& event,
               const KvGeSwLnEventQueue& queue) override;

  bool firstEvent = true;
  bool fillMode = false;
  const KvArray<KvGeSwLnSegment>* sweepSegments = nullptr;
  const KvArray<int32_t>* segmentLoopOfRecord = nullptr;
  const KvArray<int32_t>* loopTypes = nullptr;
  double previousX = 0.0;
  int32_t style = 0;
  KvGeHatchStrokes* strokes = nullptr;
  std::vector<KvGeHatchSegment>* outSegments = nullptr;
  // Stroke mode: takes the pieces once outSegments holds takeAt of them.
  KvGeHatchPieceTaker* pieceTaker = nullptr;
  size_t takeAt = kvgeHatchPieceBatch;
  // Whether a piece was made, and the line of the last one: what the pieces handed over no
  // longer show.
  bool madePiece = false;
  double lastPieceX = 0.0;
  KvArray<KvGeSegmentPair>* outPairs = nullptr;
  const KvArray<int32_t>* sourceIndex = nullptr;
  KvGeHatchFillShell* shell = nullptr;
  KvGeSwLnTolerances tolerance;
  bool alongY = false;
  bool closedSlabs = false;
  // Fill mode.
  std::vector<KvGeSwLnColumn> columns;
  size_t currentColumn = 0;
  // The spans of the previous slab by lower segment, increasing, one per lower segment: a sorted
  // array, since it is refilled at every stop; a span taken out is marked gone.
  struct PreviousSpan {
    int32_t lower;
    int32_t upper;
    double x;
    bool gone = false;
  };
  std::vector<PreviousSpan> previousSpans;
  // Per sweep segment, the abscissa where the trapezoid it bounds last started (NaN: none).
  std::vector<double> openStart;
  // The spans of the slab at hand, kept to spare an allocation per event; in fill mode also the
  // hidden entries and which spans were cut at the stop.
  KvArray<KvGeSwLnSpan> spans;
  KvArray<int32_t> hidden;
  std::vector<uint8_t> cutAtStop;

 private:
  void cutSlabByStrokes(double a, double b, const KvGeSwLnStatus& status);
  void handPieces();
};

// The spans of the status under the style; nothing for an unknown style.
void kvgeStyleSpans(int32_t style, const KvGeSwLnStatus& status, KvArray<KvGeSwLnSpan>& spans,
                    KvArray<int32_t>* hiddenEdges, const KvArray<int32_t>& segmentLoopOfRecord,
                    const KvArray<int32_t>& loopTypes, bool skipFlag);

// Fill mode: the slab from previous x to x.
void kvgeFillSlab(KvGeSwLnEventCatcherImpl& catcher, const KvGeSwLnStatus& status, double x,
                  const KvGeSwLnEventQueue& queue);
// Fill mode: the vertical pieces, sorted by x, grouped into columns.
void kvgeBuildColumns(std::vector<KvGeSwLnVerticalPiece>& pieces, double t1,
                      std::vector<KvGeSwLnColumn>& columns);
// Fill mode, after the sweep: the triangle edges on vertical boundary pieces made visible.
void kvgeFillColumns(std::vector<KvGeSwLnColumn>& columns, KvGeHatchFillShell& shell);

#endif  // KV_GE_SW_LN_EVENT_CATCHER_IMPL_H
