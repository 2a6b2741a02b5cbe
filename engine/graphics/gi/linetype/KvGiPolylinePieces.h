// A polyline by the cumulative lengths of its vertices, the parameters of a polyline curve: the
// pieces the linetype applier reports in those parameters become point runs again.
#ifndef KV_GI_POLYLINE_PIECES_H
#define KV_GI_POLYLINE_PIECES_H

#include <cstdint>
#include <vector>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGiPolylinePieces {
 public:
  void assign(int32_t count, const KvGePoint3d* points);
  bool isEmpty() const { return points_.empty(); }
  // The point at the parameter, clamped to the polyline.
  KvGePoint3d pointAt(double param) const;
  // The unit direction of the segment the parameter lies on, from its vertex to the next one
  // that differs; zero for a polyline of one point.
  KvGeVector3d directionAt(double param) const;
  // The points at both parameters with every vertex strictly between them.
  void piece(double from, double to, std::vector<KvGePoint3d>& out) const;
  // The same with the parameter of every point.
  void piece(double from, double to, std::vector<KvGePoint3d>& out,
             std::vector<double>& params) const;

 private:
  std::vector<KvGePoint3d> points_;
  std::vector<double> params_;
};

#endif  // KV_GI_POLYLINE_PIECES_H
