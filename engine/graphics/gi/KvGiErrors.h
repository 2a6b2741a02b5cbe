#pragma once

#include "KvError.h"

// Raised when a variant is read as a type that it does not hold ("Invalid ResBuf").
class KvError_InvalidVariantType : public KvError {
 public:
  KvError_InvalidVariantType() : KvError(eInvalidResBuf) {}
};
