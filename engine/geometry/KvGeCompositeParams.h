#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The parameterisation of a composite curve: its components follow each other, component i
// covering [starts[i], starts[i] + span_i] of the global parameter, where span_i is the length of
// the component's own interval starting at its lower bound. A component that is not bounded on
// both sides contributes no span (it cannot be walked along).
class KvGeCompositeParams {
 public:
  void clear() {
    starts_.clear();
    lowers_.clear();
    total_ = 0.0;
  }
  void append(bool bounded, double lower, double upper) {
    starts_.push_back(total_);
    lowers_.push_back(bounded ? lower : 0.0);
    if (bounded) total_ += upper - lower;
  }
  int32_t count() const { return int32_t(starts_.size()); }
  double total() const { return total_; }

  // The component holding the global parameter (the first one for a parameter before it, the
  // last one after) and the parameter on it; index -1 and 0 without components.
  double localOf(double global, int32_t& index) const {
    if (starts_.empty()) {
      index = -1;
      return 0.0;
    }
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), global);
    index = after == starts_.begin() ? 0 : int32_t(after - starts_.begin()) - 1;
    return lowers_[size_t(index)] + (global - starts_[size_t(index)]);
  }
  // False for an index outside the components.
  bool globalOf(double local, int32_t index, double& global) const {
    if (index < 0 || index >= count()) return false;
    global = starts_[size_t(index)] + (local - lowers_[size_t(index)]);
    return true;
  }

 private:
  std::vector<double> starts_;
  std::vector<double> lowers_;
  double total_ = 0.0;
};
