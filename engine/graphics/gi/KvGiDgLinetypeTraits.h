// The traits face a complex linetype fills while the complex linetyper sets it up: the
// components of its pattern, the pattern length and the scale the pattern is drawn at. The
// component type belongs to the complex linetype library; a drawable that fills the face
// includes it from there.
#ifndef KV_GI_DG_LINETYPE_TRAITS_H
#define KV_GI_DG_LINETYPE_TRAITS_H

#include "KvArray.h"
#include "KvGiSubEntityTraits.h"

struct KvGiDgLinetypeComponent;
// A component holds an array, so its arrays copy element by element: named with that allocator,
// the array type needs no complete component here.
using KvGiDgLinetypeComponents = KvArray<KvGiDgLinetypeComponent, KvObjectsAllocator>;

class KvGiDgLinetypeTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiDgLinetypeTraits)
 public:
  // The components of the record being set up; the buffer is shared with the caller's array
  // (copy on write) both ways.
  virtual const KvGiDgLinetypeComponents& getComponents() const = 0;
  virtual void assignComponents(const KvGiDgLinetypeComponents& components) = 0;
  virtual double getPatternLength() const = 0;
  virtual void assignPatternLength(double length) = 0;
  // The linetyper's effective linetype scale; a linetype that sets its own keeps the ratio to
  // the requested one for later set-ups of the same linetype.
  virtual double getScale() const = 0;
  virtual void assignScale(double scale) = 0;
};

#endif  // KV_GI_DG_LINETYPE_TRAITS_H
