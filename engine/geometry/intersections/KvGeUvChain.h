#ifndef KV_GE_UV_CHAIN_H
#define KV_GE_UV_CHAIN_H

// A cyclic chain of parameter-space samples on one surface (three uv points an entry, such as
// the start, middle and end of one edge of a face loop), made continuous across the seams of a
// periodic surface by whole-period shifts.

#include <cstdint>
#include <vector>

#include "KvGePoint2d.h"
#include "KvGeSurfacePoleFinder.h"

class KvGeSurface;
struct KvGeTolerance;

class KvGeUvChain {
 public:
  struct Entry {
    KvGePoint2d points[3];
  };
  // Net number of periods added to an entry in u and in v.
  struct Shift {
    int32_t u = 0;
    int32_t v = 0;
  };
  enum SeamBits : int32_t {
    kSeamULower = 1,
    kSeamUUpper = 2,
    kSeamVLower = 4,
    kSeamVUpper = 8,
  };

  KvGeUvChain() = default;
  KvGeUvChain(const KvGeUvChain&) = delete;
  KvGeUvChain& operator=(const KvGeUvChain&) = delete;

  // Ranges, periodicity and the pole finder from the surface, which must outlive the chain's
  // use; a null surface changes nothing.
  void attachSurface(const KvGeSurface* surface, const KvGeTolerance& tolerance);

  void append(const KvGePoint2d& first, const KvGePoint2d& middle, const KvGePoint2d& last);
  int32_t count() const { return int32_t(entries_.size()); }
  // Indices are cyclic: one count is added to a negative index or taken from one past the end.
  Entry& entry(int32_t k) { return entries_[size_t(wrap(k))]; }
  const Shift& shift(int32_t k) const { return shifts_[size_t(wrap(k))]; }
  std::vector<int32_t>& extra() { return extra_; }

  // Shifts entry k + 1 by whole periods so that it continues entry k.
  void alignWithPrevious(int32_t k);
  // Moves entries start .. end - 1 into the base range; the seam lines the run lies along as
  // SeamBits, -1 for an empty run (nothing then changes).
  int32_t normalizeRun(int32_t start, int32_t end);

  bool isPeriodic(int32_t direction) const { return periodic_[direction]; }
  double period(int32_t direction) const { return period_[direction]; }
  KvGeSurfacePoleFinder& poleFinder() { return poleFinder_; }

 private:
  int32_t wrap(int32_t k) const;
  void shiftEntry(int32_t k, int32_t direction, int32_t periods);

  double range_[2][2] = {{1e100, -1e100}, {1e100, -1e100}};
  bool periodic_[2] = {false, false};
  double period_[2] = {0.0, 0.0};
  KvGeSurfacePoles poles_[2];
  KvGeSurfacePoleFinder poleFinder_;
  std::vector<Entry> entries_;
  std::vector<Shift> shifts_;
  std::vector<int32_t> extra_;
};

#endif  // KV_GE_UV_CHAIN_H
