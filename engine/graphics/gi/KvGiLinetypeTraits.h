#ifndef KV_GI_LINETYPE_TRAITS_H
#define KV_GI_LINETYPE_TRAITS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGiLinetypeElement.h"
#include "KvGiSubEntityTraits.h"

// The traits a linetype record fills when the graphics system asks for them: the dash pattern of
// the primitives that follow and the scale it is drawn at.
class KvGiLinetypeTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiLinetypeTraits)
 public:
  // Bits of the attribute flags a linetype record answers with its traits. The three special
  // linetypes fill no traits; a linetype aligned to scale ('S') sets kScaledToFit.
  static constexpr uint32_t kByBlock = 0x20000;
  static constexpr uint32_t kByLayer = 0x40000;
  static constexpr uint32_t kContinuous = 0x80000;
  static constexpr uint32_t kScaledToFit = 0x100000;

  // The elements are shared with the caller's array (copy on write).
  virtual void assignDashes(const KvArray<KvGiLinetypeElement>& dashes) = 0;
  virtual void assignPatternLength(double length) = 0;
  virtual void assignScale(double scale) = 0;

  virtual const KvArray<KvGiLinetypeElement>& getDashes() const = 0;
  virtual double getPatternLength() const = 0;
  virtual double getScale() const = 0;
};

#endif  // KV_GI_LINETYPE_TRAITS_H
