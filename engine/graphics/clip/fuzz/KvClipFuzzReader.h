// The clip fuzz targets' reading of their input: bytes, and coordinates that are mostly small
// grid values, so that edges, vertices and crossings coincide, now and then a raw double, a NaN,
// an extreme or a value within a tolerance of its neighbours. Past the end every byte reads 0.
#ifndef KV_CLIP_FUZZ_READER_H
#define KV_CLIP_FUZZ_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

class KvClipFuzzReader {
 public:
  // What a target mixes in besides the grid: the two extremes tag bit 3 picks between, and the
  // step of the near-coincident values (0: none, those tags read as grid values).
  struct Mix {
    double large = 1e300;
    double other = -1e17;
    double nearStep = 0.0;
  };

  KvClipFuzzReader(const uint8_t* data, size_t size, Mix mix) : d_(data), n_(size), mix_(mix) {}

  uint8_t byte() { return p_ < n_ ? d_[p_++] : 0; }
  bool more() const { return p_ < n_; }
  bool done() const { return p_ >= n_; }

  double coordinate() {
    const uint8_t tag = byte();
    switch (tag & 7) {
      case 0: {
        uint8_t bytes[8];
        for (uint8_t& b : bytes)
          b = byte();
        double v = 0;
        std::memcpy(&v, bytes, sizeof v);
        return v;
      }
      case 1:
        return std::numeric_limits<double>::quiet_NaN();
      case 2:
        return (tag & 8) ? mix_.large : mix_.other;
      case 3:
        if (mix_.nearStep != 0.0) return (tag >> 3) * mix_.nearStep;
        [[fallthrough]];
      default:
        return static_cast<double>(tag >> 3) - 8.0;
    }
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t p_ = 0;
  Mix mix_;
};

#endif  // KV_CLIP_FUZZ_READER_H
