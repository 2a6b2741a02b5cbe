#ifndef KV_GI_LINETYPE_TRAITS_DATA_H
#define KV_GI_LINETYPE_TRAITS_DATA_H

#include "KvGiLinetype.h"
#include "KvGiLinetypeTraits.h"

// The plain value form of the linetype traits, for graphics systems that keep what a linetype
// set.
class KvGiLinetypeTraitsData : public KvGiLinetypeTraits {
 public:
  void assignDashes(const KvArray<KvGiLinetypeElement>& dashes) override { dashes_ = dashes; }
  void assignPatternLength(double length) override { patternLength_ = length; }
  void assignScale(double scale) override { scale_ = scale; }

  const KvArray<KvGiLinetypeElement>& getDashes() const override { return dashes_; }
  double getPatternLength() const override { return patternLength_; }
  double getScale() const override { return scale_; }

 private:
  KvArray<KvGiLinetypeElement> dashes_;
  double patternLength_ = 0.0;
  double scale_ = 1.0;
};

#endif  // KV_GI_LINETYPE_TRAITS_DATA_H
