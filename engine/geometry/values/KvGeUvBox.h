#ifndef KV_GE_UV_BOX_H
#define KV_GE_UV_BOX_H

#include "KvGeParamInterval.h"

// A box of surface parameters: a u range and a v range.
struct KvGeUvBox {
  KvGeParamInterval u;
  KvGeParamInterval v;

  bool isBounded() const { return u.isBounded() && v.isBounded(); }

  static KvGeUvBox& fillUnbounded(KvGeUvBox& box, const KvGeUvBox& source, double uLower,
                                  double uUpper, double vLower, double vUpper) {
    KvGeParamInterval::fillUnbounded(box.u, source.u, uLower, uUpper);
    KvGeParamInterval::fillUnbounded(box.v, source.v, vLower, vUpper);
    return box;
  }
  static void clampInto(KvGeUvBox& out, const KvGeUvBox& box, const KvGeUvBox& limit) {
    KvGeParamInterval::clampInto(out.u, box.u, limit.u);
    KvGeParamInterval::clampInto(out.v, box.v, limit.v);
  }
  // Per range ensureMinLength when the box is bounded; otherwise a copy.
  static void ensureMinSize(KvGeUvBox& out, const KvGeUvBox& box, const KvGeUvBox& limit,
                            double uLength, double vLength) {
    if (!box.isBounded()) {
      out = box;
      return;
    }
    KvGeParamInterval::ensureMinLength(out.u, box.u, limit.u, uLength);
    KvGeParamInterval::ensureMinLength(out.v, box.v, limit.v, vLength);
  }
};

#endif  // KV_GE_UV_BOX_H
