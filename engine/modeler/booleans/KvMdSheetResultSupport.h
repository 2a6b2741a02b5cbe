#ifndef KV_MD_SHEET_RESULT_SUPPORT_H
#define KV_MD_SHEET_RESULT_SUPPORT_H

// Small pieces shared by the results in which a sheet takes part: rebuilt topology in body 0's
// storage needs bounded intervals and, for what comes from body 1, geometry of its own.

#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGeSurface.h"
#include "KvMdPtrContainers.h"

namespace kvmdsheetresult {

// An unbounded side becomes -1e100 or 1e100: coedges on a parameter curve need bounded domains.
inline KvGeParamInterval boundedInterval(const KvGeParamInterval& interval) {
  return KvGeParamInterval(interval.boundedBelow ? interval.lowerBound : -1e100,
                           interval.boundedAbove ? interval.upperBound : 1e100, interval.tolerance);
}

// Body 1's storage deletes its own curves and surfaces, so an element rebuilt from body 1 in
// body 0's storage must not hand body 0 the same object: each object of body 1 is copied once
// and the copy is what body 0 owns. Geometry of body 0 itself is passed on unchanged (its storage
// deletes an object named twice only once).
class ForeignGeometry {
 public:
  explicit ForeignGeometry(int32_t room) : copies_(room < 1 ? 1 : room) {}

  template <class G>
  G* own(G* geometry, bool foreign) {
    if (!geometry || !foreign) return geometry;
    if (void* known = copies_.lookup(geometry)) return static_cast<G*>(known);
    auto copy = geometry->copy();
    if (!copy) throw KvError(eGeneralModelingFailure, "geometry could not be copied");
    G* owned = static_cast<G*>(copy.release());
    copies_.insert(geometry) = owned;
    return owned;
  }

 private:
  KvMdPtrHashMap copies_;
};

}  // namespace kvmdsheetresult

#endif  // KV_MD_SHEET_RESULT_SUPPORT_H
