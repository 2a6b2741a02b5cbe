// The linetypers: conveyor nodes that break the primitives passing them into the dashes of the
// current linetype. The standard linetyper applies plain dash patterns; the symbol linetyper
// also applies complex symbol linetypes. The linetype redirector is one node holding both and
// routing every primitive through the one that fits the current linetype. Implementations of
// the two linetypers come from the linetype libraries, which install their pseudo-constructors
// on these class objects.
#ifndef KV_GI_LINETYPER_H
#define KV_GI_LINETYPER_H

#include <cstdint>

#include "KvArray.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiSubEntityTraits.h"

class KvGiConveyorContext;
class KvGiDeviation;
class KvGiDgLinetypeTraits;
class KvGiLinetype;
struct KvGiDgLinetypeModifiers;

class KvGiLinetyper : public KvGiConveyorNode {
  KV_RX_DECLARE_MEMBERS(KvGiLinetyper)
 public:
  // Set in the answer of setLinetype when the linetype needs the symbol linetyper.
  static constexpr uint32_t kNeedsSymbolLinetyper = 0x400000;

  virtual void setDrawContext(KvGiConveyorContext* context) = 0;
  virtual void setDeviation(const KvGiDeviation* deviation) = 0;
  virtual void setDeviationValues(const KvArray<double>& values) = 0;
  // The linetype to apply from now on: its pattern comes from the linetype's drawable, opened
  // through the draw context. The scale, the shortest scaled pattern still dashed (shorter ones
  // are drawn continuous) and a number only the symbol linetyper may use; answers the flag word
  // of the drawable (the KvGiLinetypeTraits bits, kNeedsSymbolLinetyper among them).
  virtual uint32_t setLinetype(KvGiObjectId linetypeId, double scale, double minPatternLength,
                               double third) = 0;
  // The linetype being applied; null when none. The traits face that drawables fill is handed
  // to them inside setLinetype, so no caller needs it from here.
  virtual const KvGiLinetype* linetypeData() const = 0;
  virtual void enable() = 0;
  virtual bool isEnabled() const = 0;
  virtual void disable() = 0;
  // The first option dashes circles and circular arcs as arcs, the second elliptical arcs and
  // NURBS curves as curves; off, both are tessellated first and dashed as polylines. (These are
  // the circles- and curves-dashed-exactly switches, named as the redirector forwards them.)
  virtual void assignFirstOption(uint8_t option) = 0;
  virtual uint8_t firstOption() const = 0;
  virtual void assignSecondOption(uint8_t option) = 0;
  virtual uint8_t secondOption() const = 0;
  // The linetyper's own processing geometry while it applies a linetype; null otherwise, when
  // primitives should pass it by.
  virtual KvGiConveyorGeometry* activeGeometry() = 0;
  virtual void enableCache() = 0;
  virtual void disableCache() = 0;
  virtual bool isCacheEnabled() const = 0;
  virtual void clearCache() = 0;
};

class KvGiDgLinetyper : public KvGiLinetyper {
  KV_RX_DECLARE_MEMBERS(KvGiDgLinetyper)
 public:
  // The line style modifiers of the complex linetype being applied.
  virtual void setLinetypeModifiers(const KvGiDgLinetypeModifiers& modifiers) = 0;
  // The face the drawable of a complex linetype fills while this node sets it up; null from a
  // node that has none.
  virtual KvGiDgLinetypeTraits* dgLinetypeTraits() = 0;
};

// To the conveyor a single linetyper. The standard linetyper is made with it; the symbol
// linetyper only when a linetype first asks for it, and it then stays and receives every
// setting given to both.
class KvGiLinetypeRedir : public KvGiDgLinetyper {
  KV_RX_DECLARE_MEMBERS(KvGiLinetypeRedir)
 public:
  enum Mode : int32_t { kStandard = 0, kSymbol = 1 };
  // KvError eInvalidInput for another mode; creating the symbol linetyper may raise
  // eNotInitializedYet (class not registered) or the not-that-kind-of-class error.
  virtual void switchMode(int32_t mode) = 0;
  virtual int32_t mode() const = 0;
  virtual KvGiLinetyper& activeLinetyper() = 0;
  virtual const KvGiLinetyper& activeLinetyper() const = 0;
};

#endif  // KV_GI_LINETYPER_H
