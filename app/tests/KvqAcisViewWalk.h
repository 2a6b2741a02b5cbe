// What the tests over the solids of real drawings share for walking a solid-model document's
// views: the table record behind a view, and the elements a view's step meets.
#ifndef KVQ_ACIS_VIEW_WALK_H
#define KVQ_ACIS_VIEW_WALK_H

#include <cstdint>
#include <vector>

#include "AcisFile.h"

namespace kvq_acis {

inline ACIS::TableRecord* table(ACIS::ENTITY* e) { return dynamic_cast<ACIS::TableRecord*>(e); }

// Every element a view's step meets, from a null start until the step gives back the first (or
// null); bounded by the document's record count, so that a walk that never comes round ends.
template <class View, class Step>
std::vector<View*> walk(Step step, int32_t bound) {
  std::vector<View*> out;
  View* cursor = nullptr;
  View* first = step(nullptr, cursor);
  for (View* at = first; at && int32_t(out.size()) <= bound;) {
    out.push_back(at);
    at = step(first, cursor);
    if (at == first) break;
  }
  return out;
}

}  // namespace kvq_acis

#endif  // KVQ_ACIS_VIEW_WALK_H
