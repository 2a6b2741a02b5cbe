#include "KvGiKeptRoutines.h"

#include <algorithm>

bool KvGsSharedRefKey::operator<(const KvGsSharedRefKey& other) const {
  const size_t m = std::min(values.size(), other.values.size());
  for (size_t i = 0; i < m; ++i) {
    if (values[i] < other.values[i]) return true;
    if (values[i] > other.values[i]) return false;
  }
  if (values.size() != other.values.size()) return values.size() < other.values.size();
  return number < other.number;
}
