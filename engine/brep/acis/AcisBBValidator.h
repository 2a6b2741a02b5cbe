// The input validator of the ACIS builder: the base's empty-loop and interval checks, and the
// checks that matter once the input becomes a solid-model document (edge and vertex tolerances
// against the size of the model).
#ifndef ACIS_BBVALIDATOR_H
#define ACIS_BBVALIDATOR_H

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "BrepBuilderValidator.h"
#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvString.h"

class AcisTolerantData;
class KvGeCurve3d;
class KvGeSurface;

class AcisBBValidator : public BrepBuilderValidator {
 public:
  AcisBBValidator(const KvGeTolerance& acisTolerance, const KvGeTolerance& baseTolerance,
                  const KvBrepBuilderBase* builder);

  // Unlike the base, keeps the records of earlier validations in front of the new ones.
  void validate() override;

  bool checkEdgeTolerances(double tol);
  // Parameter curves that run against their edge's curve.
  bool checkCurveDirections(double tol);
  // Plane faces whose loops enclose no area; their positions in the shell's face list go to the
  // list.
  bool checkZeroAreaFaces(KvArray<int32_t>& list, double tol);
  // NURBS edges on NURBS faces whose ends miss their parameter curve.
  bool checkNurbsEdgeEnds(double tol);
  bool checkSurfaceRadiusRatio(const KvGeSurface* surface, int32_t face, double tol);
  bool checkEdgeEllipse(const KvGeCurve3d* curve, double tol, int32_t face, int32_t loop,
                        int32_t edge, int32_t coedge);
  // A surface pole strictly inside the edge is refused.
  bool checkPoles(const KvArray<KvGePoint3d>& poles, const KvGeCurve3d* curve, double tol,
                  int32_t face, int32_t loop, int32_t edge);
  bool isZeroAreaFace(uint32_t face, double tol) const;

  // The moved list of one loop's snapping, with the points not yet moved kept by cells of twice
  // the snapping distance: a snap looks at the cells around its anchor only, so snapping a loop
  // stays linear in its point count where a scan of every point per snap grew with its square.
  class MovedPoints {
   public:
    MovedPoints(const KvArray<KvGePoint3d>& points, double tol);
    double tol() const { return tol_; }
    // The indices, in increasing order, of the points not yet moved whose distance from the
    // anchor is not above the distance; they are not marked.
    void collectNear(const KvArray<KvGePoint3d>& points, const KvGePoint3d& anchor,
                     std::vector<int32_t>& near);
    void markMoved(int32_t i) { moved_[size_t(i)] = true; }

   private:
    struct Cell {
      int64_t x, y, z;
      bool operator==(const Cell&) const = default;
    };
    struct CellHash {
      size_t operator()(const Cell& c) const;
    };
    bool cellOf(const KvGePoint3d& p, Cell& cell) const;
    // Drops the moved points from a cell's list and takes its near ones.
    void collectFrom(std::vector<int32_t>& list, const KvArray<KvGePoint3d>& points,
                     const KvGePoint3d& anchor, std::vector<int32_t>& near);

    double tol_;
    double cellSide_;
    bool indexed_;
    std::vector<bool> moved_;
    std::unordered_map<Cell, std::vector<int32_t>, CellHash> cells_;
    // Points no cell can hold (coordinates not finite or too far out for the cell size): every
    // snap looks at them.
    std::vector<int32_t> loose_;
  };
  static void snapNearPoints(KvArray<KvGePoint3d>& points, int32_t at, MovedPoints& moved);

  // A record of code, all indices -1, whose message starts with the headers that are due.
  void addError(KvResult code, const KvString& title, const KvString& detail, int32_t face,
                int32_t loop);

  const KvGeTolerance& acisTolerance() const { return acisTolerance_; }
  // Set by the builder before validation; not owned.
  void setTolerantData(const AcisTolerantData* data) { tolerantData_ = data; }
  const AcisTolerantData* tolerantData() const { return tolerantData_; }
  // Builder face indices of the faces the build leaves out.
  const KvArray<int32_t>& skipFaces() const { return skipFaces_; }

 private:
  [[noreturn]] void raiseFirst() const;
  void writeSectionHeaders(KvString& message, const KvString& title, int32_t face, int32_t loop);

  KvGeTolerance acisTolerance_;
  bool complexPending_ = true;
  bool shellPending_ = true;
  bool facePending_ = true;
  bool loopPending_ = true;
  const AcisTolerantData* tolerantData_ = nullptr;
  KvArray<int32_t> skipFaces_;
};

#endif  // ACIS_BBVALIDATOR_H
