#ifndef KV_GE_EXTERNAL_CURVE3D_H
#define KV_GE_EXTERNAL_CURVE3D_H

#include <cstddef>
#include <cstdint>

#include "KvGeCurve3d.h"

class KvIGeExternalCurve3d;

// External kinds of a curve: what the held object of an external curve is. A curve held with any
// other kind is only stored: no query reaches it.
enum KvGeExternalCurveKind : int32_t {
  kExternalCurveInterface = 0,     // a KvIGeExternalCurve3d
  kExternalCurveGeCurve = 1,       // a KvGeCurve3d of this library
  kExternalCurveNone = 3,          // nothing
  kExternalCurveTransformable = 5  // a KvIGeExternalCurve3d that also takes transformations
};

// A curve of another system (or of this library) standing as an ordinary 3D curve. With makeCopy
// the curve owns a copy of the object (through KvIGeExternalCurve3d::copy, or copyCurve for kind
// 1); otherwise it borrows the object, which must outlive the curve and the copies that share it.
// Queries the held kind cannot answer fall back on the generic curve algorithms or report
// eNotImplementedYet.
class KvGeExternalCurve3d : public KvGeCurve3d {
 public:
  // Kind 3, nothing held.
  KvGeExternalCurve3d();
  KvGeExternalCurve3d(KvIGeExternalCurve3d* curve, int32_t externalKind, bool makeCopy);
  KvGeExternalCurve3d(KvGeCurve3d* curve, bool makeCopy);
  KvGeExternalCurve3d(void* curve, int32_t externalKind, bool makeCopy);
  KvGeExternalCurve3d(std::nullptr_t, int32_t externalKind, bool makeCopy);
  // Owns a copy of an owned object, shares a borrowed one.
  KvGeExternalCurve3d(const KvGeExternalCurve3d& other);
  KvGeExternalCurve3d& operator=(const KvGeExternalCurve3d& other);

  bool externalTest1() const;
  bool externalTest2() const;
  bool externalTest3() const;
  bool externalTest4() const;
  bool externalTest5() const;
  bool externalTest6() const;
  bool isDefined() const;
  // Kind 1: a new copy of the held curve, owned by the caller; interface kinds: the object's own
  // answer; false otherwise.
  bool getNativeCurve(KvGeCurve3d*& curve) const;
  void getExternalCurve(void*& curve) const;
  int32_t externalCurveKind() const;
  // Releases what the curve owns (never the object being set), then holds the new one. A copy of
  // an object of a kind other than 0, 1 and 5 throws KvError eInvalidInput and leaves the curve
  // as it was.
  KvGeExternalCurve3d& set(void* curve, int32_t externalKind, bool makeCopy);
  bool isOwnerOfCurve() const;
  // A borrowed object is replaced by an owned copy.
  KvGeExternalCurve3d& setToOwnCurve();
};

#endif  // KV_GE_EXTERNAL_CURVE3D_H
