// Model-space points recorded under their parameter points, found again under a parameter point
// within 1e-10 of the recorded one. Used to give the vertices that polygon clipping rebuilds the
// 3D points of the loop vertices they came from.
#ifndef WR_POINT_MAP_H
#define WR_POINT_MAP_H

#include <cstdint>
#include <map>

#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

// u first, then v; values within 1e-10 of each other count as equal. Keys are expected to be
// finite: the map's order is not defined for NaN.
struct wrPointMapLess {
  static constexpr double kTolerance = 1e-10;
  bool operator()(const KvGePoint2d& a, const KvGePoint2d& b) const {
    const double du = a.x - b.x;
    if (du > kTolerance || du < -kTolerance) return a.x < b.x;
    return a.y < b.y - kTolerance;
  }
};

class wrPointMap {
 public:
  // The entry equivalent to the key, made with the zero point when there is none.
  KvGePoint3d& at(const KvGePoint2d& key) { return entries_[key]; }
  // The entry equivalent to the key, or null.
  const KvGePoint3d* find(const KvGePoint2d& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  int32_t size() const { return static_cast<int32_t>(entries_.size()); }
  void clear() { entries_.clear(); }

 private:
  std::map<KvGePoint2d, KvGePoint3d, wrPointMapLess> entries_;
};

#endif  // WR_POINT_MAP_H
