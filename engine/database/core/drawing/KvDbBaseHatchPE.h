// What code below the entities reads of a hatch's boundary and fill without the hatch class:
// the entities module attaches its implementation to the hatch class. Every operation takes
// the object as given: a null object answers 0, false or nothing; an object that is not a hatch
// raises NotThatKindOfClass; a loop index outside the hatch's loops raises eInvalidIndex.
#ifndef KV_DB_BASE_HATCH_PE_H
#define KV_DB_BASE_HATCH_PE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGePoint2d.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbObject;

class KvDbBaseHatchPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbBaseHatchPE)
 public:
  virtual int32_t loopCount(const KvDbObject* object) const = 0;
  // The loop's type flags (0x2 a polyline loop).
  virtual int32_t loopTypeAt(const KvDbObject* object, int32_t index) const = 0;
  // The vertices and bulges of a polyline loop (bulges empty when it has none); another loop
  // raises eNotApplicable.
  virtual void polylineLoopAt(const KvDbObject* object, int32_t index,
                              KvArray<KvGePoint2d>& vertices, KvArray<double>& bulges) const = 0;
  // The edges of an edge loop as curves of the hatch plane, in loop order, each running the way
  // the loop runs; a polyline loop raises eNotApplicable.
  virtual void edgeLoopAt(const KvDbObject* object, int32_t index,
                          std::vector<std::unique_ptr<KvGeCurve2d>>& edges) const = 0;
  // The hatch style (DXF 75).
  virtual int32_t hatchStyle(const KvDbObject* object) const = 0;
  virtual bool isGradient(const KvDbObject* object) const = 0;
  virtual bool isSolidFill(const KvDbObject* object) const = 0;
  virtual bool isHatch(const KvDbObject* object) const = 0;
};

#endif  // KV_DB_BASE_HATCH_PE_H
