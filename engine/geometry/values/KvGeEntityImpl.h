#ifndef KV_GE_ENTITY_IMPL_H
#define KV_GE_ENTITY_IMPL_H

#include "KvGeEntityKind.h"
#include "KvGeTolerance.h"

class KvGeEntity2d;
class KvGeEntity3d;
class KvGeLine2d;
class KvGeMatrix2d;
class KvGeMatrix3d;
class KvGePlane;
class KvGePoint2d;
class KvGePoint3d;
class KvGeVector2d;
class KvGeVector3d;

// The root of the 3D implementation classes. The order of the first eleven virtual operations is
// fixed. An operation a class does not support reports eNotImplementedYet (see
// kvgeRaiseNotImplemented) and returns a neutral value: null, false or the unchanged object.
class KvGeEntity3dImpl {
 public:
  virtual ~KvGeEntity3dImpl() = default;
  // The class's own kind and the kinds of its bases.
  virtual bool isOfKind(int32_t kind) const { return kind == kEntity3d; }
  virtual int32_t kind() const { return kEntity3d; }
  virtual KvGeEntity3dImpl* copy() const;
  virtual bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const;
  virtual KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m);
  virtual KvGeEntity3dImpl& moveBy(const KvGeVector3d& v);
  virtual KvGeEntity3dImpl& rotateAbout(double angle, const KvGeVector3d& axis,
                                        const KvGePoint3d& point);
  virtual KvGeEntity3dImpl& reflectIn(const KvGePlane& plane);
  virtual KvGeEntity3dImpl& scaleAbout(double factor, const KvGePoint3d& point);
  // The public owner comes first: some classes answer from the owner's other members.
  virtual bool isOn(const KvGeEntity3d& owner, const KvGePoint3d& point,
                    const KvGeTolerance& tol) const;

 protected:
  KvGeEntity3dImpl() = default;
  KvGeEntity3dImpl(const KvGeEntity3dImpl&) = default;
  KvGeEntity3dImpl& operator=(const KvGeEntity3dImpl&) = default;
};

// The root of the 2D implementation classes; as KvGeEntity3dImpl.
class KvGeEntity2dImpl {
 public:
  virtual ~KvGeEntity2dImpl() = default;
  virtual bool isOfKind(int32_t kind) const { return kind == kEntity2d; }
  virtual int32_t kind() const { return kEntity2d; }
  virtual KvGeEntity2dImpl* copy() const;
  virtual bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const;
  virtual KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m);
  virtual KvGeEntity2dImpl& moveBy(const KvGeVector2d& v);
  virtual KvGeEntity2dImpl& rotateAbout(double angle, const KvGePoint2d& point);
  virtual KvGeEntity2dImpl& reflectIn(const KvGeLine2d& line);
  virtual KvGeEntity2dImpl& scaleAbout(double factor, const KvGePoint2d& point);
  virtual bool isOn(const KvGeEntity2d& owner, const KvGePoint2d& point,
                    const KvGeTolerance& tol) const;

 protected:
  KvGeEntity2dImpl() = default;
  KvGeEntity2dImpl(const KvGeEntity2dImpl&) = default;
  KvGeEntity2dImpl& operator=(const KvGeEntity2dImpl&) = default;
};

#endif  // KV_GE_ENTITY_IMPL_H
