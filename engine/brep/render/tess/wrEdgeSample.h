// One sample of an edge as the face tessellation carries it: the output vertex it stands for,
// what kind of sample it is, and an index the steps after the sampling keep with it.
#ifndef WR_EDGE_SAMPLE_H
#define WR_EDGE_SAMPLE_H

#include <cstdint>

struct wrEdgeSample {
  // Sample kinds in flags.
  static constexpr int32_t kGrid = 0x2;
  static constexpr int32_t kInserted = 0x4;
  static constexpr int32_t kSeam = 0x10;
  static constexpr int32_t kOnParameterBox = 0x20;

  // Into the body's shared vertex array; -1 while the point has no output vertex.
  int32_t vertexIndex = -1;
  int32_t flags = 0;
  // The identifier of the edge the sample came from, once a face's loops hold it.
  int32_t auxIndex = 0;

  bool operator==(const wrEdgeSample&) const = default;
};

#endif  // WR_EDGE_SAMPLE_H
