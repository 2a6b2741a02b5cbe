#include "wrGridCrossing.h"

#include <cmath>

#include "KvError.h"
#include "wrEdgeSample.h"
#include "wrFaceTessellator.h"
#include "wrGridLineSet.h"

namespace {

constexpr double kOnLine = 1e-10;
constexpr double kCollapseTolerance = 1e-8;
// A face's grid far beyond any usable subdivision; the table alone would not fit.
constexpr int64_t kMostCrossings = int64_t(1) << 28;

double along(const KvGePoint2d& p, bool uLines) { return uLines ? p.y : p.x; }

// The value that all nodes of a line share, read from its first stroke.
double lineValue(const KvArray<stEdge*>& line, bool uLine) {
  if (line.isEmpty() || line[0] == nullptr || line[0]->start == nullptr) return std::nan("");
  return uLine ? line[0]->start->uv.x : line[0]->start->uv.y;
}

// Splits the strokes of one family where the lines of the other family cross them. uPass: the
// strokes are on u lines and are cut by v lines.
void crossFamily(KvArray<KvArray<stNode*>>& crossings, KvArray<KvArray<stEdge*>>& lines,
                 const KvArray<double>& crossValues, const KvArray<double>& ownValues, bool uPass,
                 wrEdgePool& edgePool, wrNodePool& nodePool) {
  const wrEdgeSample plainTag;
  for (int32_t i = 0; i < lines.length(); ++i) {
    KvArray<stEdge*>& line = lines.writableAt(i);
    for (int32_t s = 0; s < line.length(); ++s) {
      stEdge* stroke = line[s];
      if (stroke == nullptr || stroke->start == nullptr || stroke->end == nullptr) continue;
      stNode* lo = stroke->start;
      stNode* hi = stroke->end;
      if (along(hi->uv, uPass) < along(lo->uv, uPass)) std::swap(lo, hi);
      for (int32_t j = 0; j < crossValues.length(); ++j) {
        const double c = crossValues[j];
        const double loC = along(lo->uv, uPass);
        const double hiC = along(hi->uv, uPass);
        const int32_t row = uPass ? i : j;
        const int32_t column = uPass ? j : i;
        if (std::fabs(c - loC) <= kOnLine) {
          crossings.writableAt(row).writableAt(column) = lo;
          continue;
        }
        if (!(loC < c && c < hiC && std::fabs(hiC - c) > kOnLine)) continue;
        stNode*& cell = crossings.writableAt(row).writableAt(column);
        if (cell == nullptr) {
          const KvGePoint2d at =
              uPass ? KvGePoint2d(ownValues[i], c) : KvGePoint2d(c, ownValues[i]);
          cell = nodePool.allocateNode(at, plainTag);
        }
        stNode* x = cell;
        stroke->splitAt(x, edgePool);
        stEdge* upper = nullptr;
        if (!x->findFanEdgeTo(hi, upper) || upper == nullptr) break;
        stroke = upper;
        line.writableAt(s) = upper;
        lo = x;
      }
    }
  }
}

}  // namespace

int32_t crossGridLines(KvArray<KvArray<stNode*>>& crossings, wrGridLineSet& uLines,
                       wrGridLineSet& vLines, wrGridEndSet& ends, wrEdgePool& edgePool,
                       wrNodePool& nodePool, wrFaceTessellator& tessellator) {
  const int32_t nU = uLines.lines.length();
  const int32_t nV = vLines.lines.length();
  const int64_t cells = int64_t(nU) * int64_t(nV);
  if (cells > kMostCrossings) throw KvError(eOutOfMemory);
  nodePool.raiseNextCapacity(int32_t(cells));
  int64_t splitEdges = 0;
  if (nU > 0) splitEdges += int64_t(nV + 1) * int64_t(nU - 1);
  if (nV > 0) splitEdges += int64_t(nU + 1) * int64_t(nV - 1);
  if (splitEdges > 0)
    edgePool.raiseNextCapacity(int32_t(splitEdges > INT32_MAX ? INT32_MAX : splitEdges));

  crossings.clear();
  crossings.reserve(nU);
  for (int32_t i = 0; i < nU; ++i) {
    KvArray<stNode*> row;
    row.resize(nV, nullptr);
    crossings.pushBack(row);
  }

  KvArray<double> uValues, vValues;
  uValues.reserve(nU);
  vValues.reserve(nV);
  for (const KvArray<stEdge*>& line : uLines.lines)
    uValues.pushBack(lineValue(line, true));
  for (const KvArray<stEdge*>& line : vLines.lines)
    vValues.pushBack(lineValue(line, false));

  crossFamily(crossings, uLines.lines, vValues, uValues, true, edgePool, nodePool);
  crossFamily(crossings, vLines.lines, uValues, vValues, false, edgePool, nodePool);
  return ends.collapseEnds(tessellator.loops, kCollapseTolerance);
}
