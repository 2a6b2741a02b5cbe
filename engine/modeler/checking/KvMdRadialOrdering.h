#ifndef KV_MD_RADIAL_ORDERING_H
#define KV_MD_RADIAL_ORDERING_H

// Faces in their angular order around an edge, and curves leaving one point in their angular
// order around an axis. The face order comes from cutting every face with the plane normal to
// the edge at one point and ordering the cut curves around that point; equal angles keep the
// given order, so an order repeats from run to run.

#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvMdEdge;
class KvMdFace;

// One face around an edge. section is valid only while the ordering runs (null afterwards);
// normal is the face's oriented normal at the point less its part along the tangent (not unit);
// direction the way the face's cut leaves the point.
struct KvMdRadialFaceEntry {
  KvMdFace* face = nullptr;
  KvGeCurve3d* section = nullptr;
  double sectionRange[2] = {1e100, -1e100};
  double angleValue = 0.0;
  KvGeVector3d normal;
  KvGeVector3d direction;
  // The caller's own number for the entry; the ordering carries it along untouched, so entries
  // of one face can be told apart.
  int32_t tag = -1;
};

// Fills the entries (their faces set) and reorders them clockwise about the unit tangent,
// starting with the first entry, whose angleValue is 0 (the others 2 pi less their angle from
// it counter-clockwise). False, the entries in their given order, when some face is not cut by
// the plane in a curve that ends within tol.equalPoint of the point, or the cut fails.
bool kvmdOrderFacesAroundEdge(const KvGeTolerance& tol, KvArray<KvMdRadialFaceEntry>& entries,
                              const KvGePoint3d& point, const KvGeVector3d& tangent);

// The given face, then the face of every coedge of the edge pair by pair, ordered around the
// edge at the middle of its domain; flag is whether the last face's cut turns with the tangent
// ((direction x normal) . tangent > 0). False, flag false, with fewer than three entries.
bool kvmdFacesAroundEdgeOrientation(KvMdFace* face, KvMdEdge* edge, const KvGeTolerance& tol,
                                    bool& flag);

// The face that follows the first of the given faces around the edge and whether it is turned
// the other way. False (next null) with fewer than three faces, when the ordering fails or no
// face qualifies.
bool kvmdNextFaceAroundEdge(KvMdEdge* edge, const KvArray<KvMdFace*>& faces, KvMdFace*& next,
                            bool& flag, const KvGeTolerance& tol);

// Reverses every curve that ends nearer the point than it starts, then sorts the curves
// clockwise about the axis from the first curve's start direction (stable); the side direction
// of the first curve of the order may move the last one to the front. eInvalidIndex for an empty
// list, eNullPtr "curve is null" (nothing changed) for a null curve.
void kvmdOrderCurvesAroundPoint(KvArray<KvGeCurve3d*>& curves,
                                const std::map<const KvGeCurve3d*, KvGeVector3d>& sideDirections,
                                const KvGePoint3d& point, const KvGeVector3d& axis,
                                double angularTol);

// The first derivative of every curve at the start of its interval; when two of those coincide,
// the unit chords from each start to a point far enough along that no two coincide, found by
// bisection. eNullPtr "curve is null" for a null curve.
KvArray<KvGeVector3d> kvmdCurveStartDirections(const KvArray<KvGeCurve3d*>& curves,
                                               const KvGeVector3d& axis, double angularTol);

// Whether two of the directions lie within angularTol of each other about the axis.
bool kvmdHasCoincidentDirections(const KvArray<KvGeVector3d>& directions, const KvGeVector3d& axis,
                                 double angularTol);

#endif  // KV_MD_RADIAL_ORDERING_H
