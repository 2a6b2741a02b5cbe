#ifndef KV_GE_UV_BOX_H
#define KV_GE_UV_BOX_H

#include "KvGeParamInterval.h"

// A box of surface parameters: a u range and a v range.
struct KvGeUvBox {
  KvGeParamInterval u;
  KvGeParamInterval v;
};

#endif  // KV_GE_UV_BOX_H
