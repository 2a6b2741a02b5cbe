// Records that the primitive solids and planar regions share with the build context: the plane
// record of a library plane, and the map of edges made so far between pairs of vertices.
#ifndef ACIS_BUILD_RECORDS_H
#define ACIS_BUILD_RECORDS_H

#include <cstdint>
#include <set>
#include <tuple>

#include "AcisEntity.h"

class KvGePlane;

namespace ACIS {

class File;

// A new "plane-surface" record through the plane's origin, its unit normal and its unit u axis.
TableRecord* makePlaneRecord(File& document, const KvGePlane& plane);

// Every edge made between two vertices (by their indices); the first entry of a pair stays.
class PlanarEdgeMap {
 public:
  void add(int32_t first, int32_t second, TableRecord* edge);
  // The edge between the two, in either order; null for none.
  TableRecord* find(int32_t a, int32_t b) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    int32_t first, second;
    TableRecord* edge;
    bool operator<(const Entry& other) const {
      return std::tie(first, second) < std::tie(other.first, other.second);
    }
  };
  std::set<Entry> entries_;
};

}  // namespace ACIS

#endif  // ACIS_BUILD_RECORDS_H
