// Small parameter-space tests shared by the loop preparation and the cell-tree tessellation.
#ifndef WR_PARAM_TESTS_H
#define WR_PARAM_TESTS_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "wrDeviationSource.h"
#include "wrLoopVertex.h"

class KvGeParamInterval;
class KvGeSurface;
class KvGiCommonDraw;
struct wrDrawContext;

// Whether the point lies inside the polygon (closed back to its first vertex) by the parity of
// the crossings of a ray to its right; a point within the tolerance of an edge lies on the
// boundary, which counts as inside and is reported through onBoundary (when given).
bool wrPointInPolygon(const KvArray<KvGePoint2d>& polygon, const KvGePoint2d& point,
                      double tolerance, bool* onBoundary);

// An axis-aligned box of the parameter plane, u across and v up.
struct wrCellBox {
  double uMin = 1e20;
  double vMin = 1e20;
  double uMax = -1e20;
  double vMax = -1e20;
};

// Point-in-face over several loops: every loop holding the point adds 1 when its area is not
// negative, else takes 1 away unless the point lies on that loop's boundary; inside when the sum
// is positive. areas runs parallel to loops; a loop without an area counts as a positive one.
bool wrPointInLoopSet(const KvArray<KvArray<KvGePoint2d>>& loops, const KvGePoint2d& point,
                      double tolerance, const KvArray<double>& areas);

// The answers of wrPointInLoopSet over the same loops for many points. A point meets only the
// edges that reach its v within the tolerance, the only ones that can count a crossing or hold it
// on the boundary, in their order along their loop. The loops and areas must outlive it and not
// change.
class wrLoopSetClassifier {
 public:
  wrLoopSetClassifier(const KvArray<KvArray<KvGePoint2d>>& loops, double tolerance,
                      const KvArray<double>& areas);
  bool contains(const KvGePoint2d& point) const;

 private:
  // A loop's edges by bands of equal height across its v range; band k holds the edges
  // first[k] to first[k + 1] of edges.
  struct LoopBands {
    bool indexed = false;  // false for a loop with a coordinate that is no number, or no edges
    int32_t count = 1;
    double low = 0.0;
    double height = 0.0;
    std::vector<int32_t> first;
    std::vector<int32_t> edges;
    // Never decreases as v grows, so an edge filed by the ends of its range is in the band of
    // every v between them.
    int32_t bandOf(double v) const;
  };
  const KvArray<KvArray<KvGePoint2d>>& loops_;
  const KvArray<double>& areas_;
  double tolerance_;
  // One per loop; empty when the tolerance leaves every edge to be tried.
  std::vector<LoopBands> bands_;
};

// Signed area, positive for a counter-clockwise loop; the loop closes back to its first vertex.
double wrLoopVertexArea(const KvArray<wrLoopVertex>& loop);

// The vertex's own 3D point when it has one, else the surface at its parameters (the vertex's
// point, zero, without a surface).
KvGePoint3d wrLoopVertexPoint3d(const wrLoopVertex& vertex, const KvGeSurface* surface);

inline bool wrInUSpan(double u, double tolerance, const wrCellBox& box) {
  return box.uMin - tolerance <= u && u <= box.uMax + tolerance;
}
inline bool wrInVSpan(double v, double tolerance, const wrCellBox& box) {
  return box.vMin - tolerance <= v && v <= box.vMax + tolerance;
}

// Sides of a box a point lies on, each within 1e-10: 1 uMin, else 2 uMax; plus 4 vMin, else 8
// vMax. Corners are 5, 9, 10 and 6; 0 off the boundary.
int32_t wrBoxSideCode(const wrCellBox& box, double u, double v);

// How a cell of the parameter domain is to be split for the chord deviation and the edge length
// limit of the context: -1 fine enough, 0 at the middle of the u range, 1 of the v range. The
// deviation is 1 on a plane, else the render's for the draw when a render is given, else the
// context's. The ranges must be bounded.
int32_t wrCellSplitDirection(const KvGeSurface* surface, const KvGeParamInterval& uRange,
                             const KvGeParamInterval& vRange, const wrDrawContext* drawContext,
                             wrDeviationSource* renderer, const KvGiCommonDraw* worldDraw);

// The odd number of equal pieces, at most kMostOddPieces, a face's parameter box is cut into
// along dir (0 u, 1 v) before its cells are halved: the one that, times a power of two, comes
// nearest above the pieces the surface's bend along that direction needs for the deviation
// (half of it where the other direction bends too). Every cut of the tree then falls on a
// multiple of one step, so neighbour cells stay aligned. 1 on a plane and where nothing bends.
// Where the other direction runs straight (a cylinder, a cone) the face stays one row of cells
// across its lines, and the count is the least that holds the deviation, odd or not, up to
// kMostExactPieces.
constexpr int32_t kMostOddPieces = 15;
constexpr int32_t kMostExactPieces = 127;
int32_t wrOddPieceFactor(const KvGeSurface* surface, const KvGeParamInterval& uRange,
                         const KvGeParamInterval& vRange, int32_t dir, double deviation);

// The largest distance from a sphere of the given radius of the two triangles of a cell between
// the latitudes low and high (radians, within the poles) spanning the longitude angle: the four
// corners lie on one plane, so the triangles make one trapezoid whichever diagonal cuts it, and
// its point nearest the centre is the foot of the centre on its plane when that falls inside it,
// else the middle of the side nearer the foot.
double wrSphereCellSag(double radius, double low, double high, double longitude);

// For a sphere, the counts of equal pieces that the spans (the whole u range, or the quarter of
// the pre-split) are first cut into in latitude (u) and longitude (v), and for each band of the
// latitude cut, from the lower u up, how many times its pieces are then halved along the
// longitude: of all such cuts whose every cell keeps its triangles within the deviation by the
// sphere's own distance, and that halve no more than levelsLeft levels in all, the one of fewest
// triangles, where a cell takes one more for each point of a finer neighbour's split lines on its
// sides. Each band's pieces are the fewest of the cut's count times a power of two that hold the
// deviation. A sphere whose reference axis leans off the plane across its north axis is an
// ellipsoid, and its bands are held to the deviation by a bound on the ellipsoid's distance. False,
// leaving everything alone, for any other surface, and when no cut holds it.
bool wrSphereFirstCut(const KvGeSurface* surface, const KvGeParamInterval& uSpan,
                      const KvGeParamInterval& vSpan, double deviation, int32_t levelsLeft,
                      int32_t counts[2], std::vector<int32_t>& bandHalvings);

// The largest distance from a ring torus of the given radii of the two triangles of a cell between
// the tube angles low and high spanning the major angle: the four corners lie on one plane, as on
// a sphere, and the triangles make one trapezoid whichever diagonal cuts it; it lies outside the
// tube where the major circle's chords draw it towards the axis.
double wrTorusCellSag(double majorRadius, double minorRadius, double low, double high,
                      double longitude);

// For a ring torus, the cut of wrSphereFirstCut with the tube angle (u) for the latitude: each
// span of uSpans (the quarters of the pre-split, or the whole u range), in order of u, is cut into
// counts[0] bands, the major angle's span vSpan into counts[1] pieces, and bandHalvings has one
// entry per band, through the spans in order. False for any other surface, a torus whose tube
// reaches its axis or whose reference axis leans off the plane across its axis, and when no cut
// holds the deviation.
bool wrTorusFirstCut(const KvGeSurface* surface, const std::vector<KvGeParamInterval>& uSpans,
                     const KvGeParamInterval& vSpan, double deviation, int32_t levelsLeft,
                     int32_t counts[2], std::vector<int32_t>& bandHalvings);

// How a cell is to be split for the edge length limit of the context alone: -1 when it has none
// or the cell's sides keep to it, else 0 (u) or 1 (v), as wrCellSplitDirection would answer
// once the deviation holds.
int32_t wrCellEdgeSplitDirection(const KvGeSurface* surface, const KvGeParamInterval& uRange,
                                 const KvGeParamInterval& vRange, const wrDrawContext* drawContext);

// What the test of a cell evaluates that the test of one of its halves meets again: the halves
// share the cell's corners, its side middles and the chords along its sides and middle lines,
// at the same parameters to the last bit.
struct wrCellSamples {
  enum Side { kBottom, kTop, kLeft, kRight };  // v lower, v upper, u lower, u upper
  // At (uA, vA), (uB, vA), (uA, vB), (uB, vB).
  KvGePoint3d corners[4];
  // At the middle of each side.
  KvGePoint3d middles[4];
  // The chord deviation along each side.
  double sides[4] = {0.0, 0.0, 0.0, 0.0};
  // Along the middle line at the middle v, then along the one at the middle u.
  double middleLines[2] = {0.0, 0.0};
  // Bits 0-3 corners, 4-7 middles, 8-11 sides, 12-13 middle lines.
  uint32_t known = 0;

  // What the lower (half 0) or upper half of a cell split at its middle u (dir 0) or v takes
  // over from the cell's samples.
  static wrCellSamples ofHalf(const wrCellSamples& cell, int32_t dir, int32_t half);
};

// The same answer as above, from the samples already known where they are known; the samples
// evaluated on the way are added to them. They must be empty, or come from a test of the same
// cell of the same surface, or be a half's share (ofHalf) of its parent's.
int32_t wrCellSplitDirection(const KvGeSurface* surface, const KvGeParamInterval& uRange,
                             const KvGeParamInterval& vRange, const wrDrawContext* drawContext,
                             wrDeviationSource* renderer, const KvGiCommonDraw* worldDraw,
                             wrCellSamples& samples);

#endif  // WR_PARAM_TESTS_H
