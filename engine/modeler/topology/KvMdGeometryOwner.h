#ifndef KV_MD_GEOMETRY_OWNER_H
#define KV_MD_GEOMETRY_OWNER_H

// An owner of curves outside any body storage, such as the intersection graph of a boolean,
// whose curves the result body's edges and coedges come to use. The storage manipulator takes
// the contents of both lists over (leaving them empty, so the owner no longer deletes them) and
// deletes the owner itself through this interface when it rebuilds.

#include "KvArray.h"

class KvGeCurve2d;
class KvGeCurve3d;

class KvMdGeometryOwner {
 public:
  virtual ~KvMdGeometryOwner() = default;

  // The owning lists; every curve in them is deleted with the owner unless taken out.
  virtual KvArray<KvGeCurve2d*>& ownedCurves2dList() = 0;
  virtual KvArray<KvGeCurve3d*>& ownedCurves3dList() = 0;
};

#endif  // KV_MD_GEOMETRY_OWNER_H
