#ifndef KV_GE_KERNEL_RECORDS_H
#define KV_GE_KERNEL_RECORDS_H

// Small records that the silhouette builder and the intersection code take from the kernel,
// with the states they start in.

#include <cstdint>
#include <memory>

// A 2d and a 3d tolerance, kept side by side by the objects that carry one.
struct KvGeTolerancePair {
  double tol2d = 0.0;
  double tol3d = 0.0;
};

// A parameter range that the first value included replaces.
struct KvGeEmptyRange {
  int32_t reserved = 0;
  double minimum = 1e100;
  double maximum = -1e100;
  bool isEmpty() const { return minimum > maximum; }
};

// Two empty ranges behind a flag word, for the silhouette builder.
struct KvGeEmptyRangePair {
  int32_t flags = 0;
  KvGeEmptyRange ranges[2];
};

class KvGeCurve3d;

// What the silhouette builder hands along with a curve it probes.
struct KvGeCurveProbe {
  const KvGeCurve3d* curve = nullptr;
  KvGeTolerancePair tolerance;
  void* user = nullptr;
  int32_t words[4] = {0, 0, 0, 0};

  KvGeCurveProbe() = default;
  KvGeCurveProbe(const KvGeCurve3d* probed, const KvGeTolerancePair& tol, void* userData,
                 int32_t first, int32_t second, int32_t third, int32_t fourth)
      : curve(probed), tolerance(tol), user(userData), words{first, second, third, fourth} {}
};

// The holder the region classifier and the intersection code keep one object in: disposing of it
// disposes of the object.
template <class T>
using KvHeldObject = std::unique_ptr<T>;

#endif  // KV_GE_KERNEL_RECORDS_H
