// What the context data of a block reference give its drawing and its load: the insertion
// point (in the reference's coordinate system), rotation and scale factors of the
// representation. The block reference's context data class answers it.
#ifndef KV_DB_BLOCK_REFERENCE_CONTEXT_VALUES_H
#define KV_DB_BLOCK_REFERENCE_CONTEXT_VALUES_H

#include <array>

#include "KvGePoint3d.h"

class KvDbBlockReferenceContextValues {
 public:
  virtual std::array<double, 3> contextScaleFactors() const = 0;
  virtual KvGePoint3d contextPosition() const = 0;
  virtual double contextRotation() const = 0;
  // Written by the reference's accessors while it is open for write; the values are stored as
  // given (the position in the reference's coordinate system).
  virtual void putContextPosition(const KvGePoint3d& position) = 0;
  virtual void putContextRotation(double rotation) = 0;
  virtual void putContextScaleFactors(const std::array<double, 3>& factors) = 0;

 protected:
  ~KvDbBlockReferenceContextValues() = default;
};

#endif  // KV_DB_BLOCK_REFERENCE_CONTEXT_VALUES_H
