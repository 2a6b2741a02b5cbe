#include "KvDbLineWeight.h"

namespace {
// Indexes 24 to 28 are unused slots that hold 0; the first 0 (index 0) is the one a search finds.
constexpr int32_t kLineWeights[32] = {0,   5,   9,  13, 15, 18, 20,  25,  30,  35,  40,
                                      50,  53,  60, 70, 80, 90, 100, 106, 120, 140, 158,
                                      200, 211, 0,  0,  0,  0,  0,   -1,  -2,  -3};
}  // namespace

int32_t kvdbLineWeightIndex(int32_t lineWeight) {
  for (int32_t i = 0; i < 32; ++i)
    if (kLineWeights[i] == lineWeight) return i;
  return -1;
}

int32_t kvdbLineWeightFromIndex(int32_t index) {
  if (index < 0 || index > 31 || index == 28) return -1;
  return kLineWeights[index];
}
