#ifndef KV_GE_ENTITY2D_H
#define KV_GE_ENTITY2D_H

#include <cstdint>
#include <memory>

#include "KvGeImplHolder.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"

class KvGeEntity2dImpl;
class KvGeMatrix2d;
class KvGeLine2d;

// Base of the public 2D geometry classes: a shell over an owned implementation object and
// nothing else (no virtual table, no other field). Every derived class fills the holder in each
// of its constructors, so a public object always holds an implementation. Methods that change
// the object return it.
class KvGeEntity2d {
 public:
  ~KvGeEntity2d();

  bool isOfKind(int32_t kind) const;
  int32_t kind() const;
  // False for different kinds without asking the implementation.
  bool isEqualTo(const KvGeEntity2d& other, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool operator!=(const KvGeEntity2d& other) const { return !isEqualTo(other); }

  KvGeEntity2d& transformBy(const KvGeMatrix2d& m);
  KvGeEntity2d& moveBy(const KvGeVector2d& v);
  KvGeEntity2d& rotateAroundPoint(double angle, const KvGePoint2d& point = KvGePoint2d::kOrigin);
  KvGeEntity2d& reflect(const KvGeLine2d& line);
  KvGeEntity2d& scaleAroundPoint(double factor, const KvGePoint2d& point = KvGePoint2d::kOrigin);
  bool isOn(const KvGePoint2d& point, const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // The implementation when it is exactly of that kind, null otherwise (as KvGeEntity3d's).
  template <class Impl>
  const Impl* implOfKind(int32_t wanted) const {
    return kind() == wanted ? static_cast<const Impl*>(impl_.get()) : nullptr;
  }

  // A new plain object holding from's implementation, leaving from empty so that it may only be
  // destroyed: lets an owner take over an object whose class it does not know, which the class
  // that does know then deletes (the base classes have no virtual destructor).
  static std::unique_ptr<KvGeEntity2d> takeImplementation(KvGeEntity2d& from);

  // A new object with its own copy of the implementation; null when the implementation class
  // cannot copy itself and the error handler returned.
  std::unique_ptr<KvGeEntity2d> copy() const;
  // Replaces the implementation by a copy of other's (assigning an object to itself works). When
  // the other implementation cannot be copied and the error handler returns, this object keeps
  // its own.
  KvGeEntity2d& operator=(const KvGeEntity2d& other);

 protected:
  explicit KvGeEntity2d(KvGeEntity2dImpl* adopted);
  KvGeEntity2d(const KvGeEntity2d&) = delete;

  KvGeEntity2dImpl* impl() const { return impl_.get(); }
  // Gives up the implementation without deleting it (see KvGeBorrowedOwner).
  KvGeEntity2dImpl* releaseImpl() noexcept { return impl_.release(); }
  static KvGeEntity2dImpl* implOf(const KvGeEntity2d& entity) { return entity.impl_.get(); }
  // The implementation when it is of the given family (such as kLinearEnt2d); KvError
  // eNotThatKindOfClass otherwise, which only an assignment through the base class of an object
  // of another family can bring about.
  static KvGeEntity2dImpl* implOfFamily(const KvGeEntity2d& entity, int32_t family);
  // implOfFamily as the implementation class that family's classes share.
  template <class Impl>
  static Impl& implAs(const KvGeEntity2d& entity, int32_t family) {
    return *static_cast<Impl*>(implOfFamily(entity, family));
  }

  // Kind-matched assignment: when both implementations are of that kind, Impl's own assignment
  // copies other's data into the object already held (no allocation); otherwise the generic
  // assignment replaces it by a copy of other's.
  template <class Impl>
  void assignSameKind(const KvGeEntity2d& other, int32_t kind) {
    if (bothOfKind(other, kind))
      *static_cast<Impl*>(impl()) = *static_cast<const Impl*>(implOf(other));
    else
      KvGeEntity2d::operator=(other);
  }
  bool bothOfKind(const KvGeEntity2d& other, int32_t kind) const;

 private:
  KvGeImplHolder<KvGeEntity2dImpl> impl_;
};

#endif  // KV_GE_ENTITY2D_H
