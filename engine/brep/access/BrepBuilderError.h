// One fault a builder's validator or build step found.
#ifndef BREP_BUILDER_ERROR_H
#define BREP_BUILDER_ERROR_H

#include <cstdint>

#include "KvResult.h"
#include "KvString.h"

// The result code, the elements the fault names (-1 when not given) and a readable message.
struct BrepBuilderError {
  KvResult code = eOk;
  int32_t complex = -1;
  int32_t shell = -1;
  int32_t face = -1;
  int32_t loop = -1;
  int32_t edge = -1;
  int32_t coedge = -1;
  KvString message;
};

#endif  // BREP_BUILDER_ERROR_H
