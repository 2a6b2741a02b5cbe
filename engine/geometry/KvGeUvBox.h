#pragma once

#include "KvGeParamInterval.h"

// A box of surface parameters: a u range and a v range.
struct KvGeUvBox {
  KvGeParamInterval u;
  KvGeParamInterval v;
};
