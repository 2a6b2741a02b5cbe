#ifndef KV_GE_ENTITY3D_H
#define KV_GE_ENTITY3D_H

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

  // The implementation when it is exactly of that kind, null otherwise. A public object need not
  // be of the class its implementation belongs to (copy() and wrapped results are plain base
  // objects), so code that reads kind-specific data asks for the implementation instead of
  // casting the object.
  template <class Impl>
  const Impl* implOfKind(int32_t wanted) const {
    return kind() == wanted ? static_cast<const Impl*>(impl_.get()) : nullptr;
  }

  // A new plain object holding from's implementation, leaving from empty so that it may only be
  // destroyed: lets an owner take over an object whose class it does not know, which the class
  // that does know then deletes (the base classes have no virtual destructor).
  static std::unique_ptr<KvGeEntity3d> takeImplementation(KvGeEntity3d& from);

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
  // Gives up the implementation without deleting it (see KvGeBorrowedOwner).
  KvGeEntity3dImpl* releaseImpl() noexcept { return impl_.release(); }
  static KvGeEntity3dImpl* implOf(const KvGeEntity3d& entity) { return entity.impl_.get(); }
  // The implementation when it is of the given family (such as kLinearEnt3d); KvError
  // eNotThatKindOfClass otherwise, which only an assignment through the base class of an object
  // of another family can bring about.
  static KvGeEntity3dImpl* implOfFamily(const KvGeEntity3d& entity, int32_t family);
  // implOfFamily as the implementation class that family's classes share.
  template <class Impl>
  static Impl& implAs(const KvGeEntity3d& entity, int32_t family) {
    return *static_cast<Impl*>(implOfFamily(entity, family));
  }

  // Kind-matched assignment: when both implementations are of that kind, Impl's own assignment
  // copies other's data into the object already held (no allocation); otherwise the generic
  // assignment replaces it by a copy of other's.
  template <class Impl>
  void assignSameKind(const KvGeEntity3d& other, int32_t kind) {
    if (bothOfKind(other, kind))
      *static_cast<Impl*>(impl()) = *static_cast<const Impl*>(implOf(other));
    else
      KvGeEntity3d::operator=(other);
  }
  bool bothOfKind(const KvGeEntity3d& other, int32_t kind) const;

 private:
  KvGeImplHolder<KvGeEntity3dImpl> impl_;
};

#endif  // KV_GE_ENTITY3D_H
