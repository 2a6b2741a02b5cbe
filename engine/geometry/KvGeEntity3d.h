#pragma once

#include <cstdint>
#include <memory>

#include "KvGeImplHolder.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeEntity3dImpl;
class KvGeMatrix3d;
class KvGePlane;

// Base of the public 3D geometry classes: a shell over an owned implementation object and
// nothing else (no virtual table, no other field). Every derived class fills the holder in each
// of its constructors, so a public object always holds an implementation. Methods that change
// the object return it.
class KvGeEntity3d {
 public:
  ~KvGeEntity3d();

  bool isOfKind(int32_t kind) const;
  int32_t kind() const;
  // False for different kinds without asking the implementation.
  bool isEqualTo(const KvGeEntity3d& other, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool operator!=(const KvGeEntity3d& other) const { return !isEqualTo(other); }

  KvGeEntity3d& transformBy(const KvGeMatrix3d& m);
  KvGeEntity3d& moveBy(const KvGeVector3d& v);
  KvGeEntity3d& rotateAbout(double angle, const KvGeVector3d& axis,
                            const KvGePoint3d& point = KvGePoint3d::kOrigin);
  KvGeEntity3d& reflect(const KvGePlane& plane);
  KvGeEntity3d& scaleAroundPoint(double factor, const KvGePoint3d& point = KvGePoint3d::kOrigin);
  bool isOn(const KvGePoint3d& point, const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // A new object with its own copy of the implementation; null when the implementation class
  // cannot copy itself and the error handler returned.
  std::unique_ptr<KvGeEntity3d> copy() const;
  // Replaces the implementation by a copy of other's (assigning an object to itself works). When
  // the other implementation cannot be copied and the error handler returns, this object keeps
  // its own.
  KvGeEntity3d& operator=(const KvGeEntity3d& other);

 protected:
  explicit KvGeEntity3d(KvGeEntity3dImpl* adopted);
  KvGeEntity3d(const KvGeEntity3d&) = delete;

  KvGeEntity3dImpl* impl() const { return impl_.get(); }
  static KvGeEntity3dImpl* implOf(const KvGeEntity3d& entity) { return entity.impl_.get(); }
  // The implementation when it is of the given family (such as kLinearEnt3d); KvError
  // eNotThatKindOfClass otherwise, which only an assignment through the base class of an object
  // of another family can bring about.
  static KvGeEntity3dImpl* implOfFamily(const KvGeEntity3d& entity, int32_t family);

 private:
  KvGeImplHolder<KvGeEntity3dImpl> impl_;
};
