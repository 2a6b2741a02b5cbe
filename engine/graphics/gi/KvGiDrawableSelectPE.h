// The operations of the selection protocol extension of a drawable class whose point sets are
// selected by the drawable itself (points too many or too special for the selection node to test
// one by one), and the face of the selection node that such an extension reports its hits to.
// The runtime registers the extension's class, KvGiDrawableSelectPE; an extension put on a
// drawable class under it derives from KvGiDrawableSelectProtocol.
#ifndef KV_GI_DRAWABLE_SELECT_PE_H
#define KV_GI_DRAWABLE_SELECT_PE_H

#include <cstdint>

#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"
#include "KvRuntimeInterfaces.h"

class KvGiPathNode;
class KvGiViewport;

class KvGiDrawablePESelectionReactor {
 public:
  static constexpr uint32_t kNotImplemented = 0x80000000u;

  virtual ~KvGiDrawablePESelectionReactor() = default;
  // A hit on the sub-entity with the marker. Default: not implemented.
  virtual uint32_t selected(const KvGiPathNode& path, const KvGiViewport& viewport,
                            intptr_t marker);
  // A hit on the drawable being drawn: in a window selection a point outside the window, in every
  // other selection a point that meets it. Default: not implemented.
  virtual uint32_t selected();
  // Whether the selection is a window one (a drawable is selected when all of it lies inside).
  virtual bool windowSelection() const { return false; }
};

class KvGiDrawableSelectProtocol : public KvGiDrawableSelectPE {
 public:
  // Whether the extension selects the points of the drawable at the path; output is the
  // extension's own word.
  virtual bool handlesSelection(const KvGiPathNode& path, uint32_t& output) const = 0;
  // Tests the drawable's points against the selection polygon (or fence) in the selection's
  // plane, reached from world space by worldToSelection, and reports hits to the reactor.
  virtual void selectPoints(const KvGiPathNode& path, const KvGePoint2d* selection, int32_t count,
                            const KvGeTolerance& tolerance, const KvGeMatrix3d& worldToSelection,
                            bool depthOrdered, KvGiDrawablePESelectionReactor& reactor) const = 0;
};

#endif  // KV_GI_DRAWABLE_SELECT_PE_H
