// The hatch's answer to the base hatch extension: the one object the entities module attaches
// to the hatch class, reading through the hatch's own accessors.
#ifndef KV_DB_BASE_HATCH_PEIMPL_H
#define KV_DB_BASE_HATCH_PEIMPL_H

#include "KvDbBaseHatchPE.h"

class KvDbBaseHatchPEImpl : public KvDbBaseHatchPE {
 public:
  int32_t loopCount(const KvDbObject* object) const override;
  int32_t loopTypeAt(const KvDbObject* object, int32_t index) const override;
  void polylineLoopAt(const KvDbObject* object, int32_t index, KvArray<KvGePoint2d>& vertices,
                      KvArray<double>& bulges) const override;
  // Lines, circular and elliptic arcs and splines; a spline edge without a valid definition
  // gives no curve.
  void edgeLoopAt(const KvDbObject* object, int32_t index,
                  std::vector<std::unique_ptr<KvGeCurve2d>>& edges) const override;
  int32_t hatchStyle(const KvDbObject* object) const override;
  bool isGradient(const KvDbObject* object) const override;
  bool isSolidFill(const KvDbObject* object) const override;
  bool isHatch(const KvDbObject* object) const override;
};

void kvdbAttachBaseHatchPE();
void kvdbDetachBaseHatchPE();

#endif  // KV_DB_BASE_HATCH_PEIMPL_H
