// The parent-to-child transforms of compound ids: a block reference shows its block under its
// insertion transform, a viewport shows model space on paper. The entities module attaches them
// to the two classes.
#ifndef KV_DB_PARENT_TRANSFORM_OF_CHILD_H
#define KV_DB_PARENT_TRANSFORM_OF_CHILD_H

#include "KvDbCompoundObjectId.h"

class KvDbParentTransformOfChildPEForBlkRef : public KvDbParentTransformOfChildPE {
 public:
  // The reference's insertion transform; eWrongObjectType for a parent that is not one.
  KvResult parentTransformOfChild(const KvDbObject* parent, KvDbObjectId child,
                                  KvGeMatrix3d& matrix) const override;
};

class KvDbParentTransformOfChildPEForViewport : public KvDbParentTransformOfChildPE {
 public:
  // Model space to paper space as the viewport shows it; eWrongObjectType for another parent.
  KvResult parentTransformOfChild(const KvDbObject* parent, KvDbObjectId child,
                                  KvGeMatrix3d& matrix) const override;
};

void kvdbAttachParentTransformPEs();
void kvdbDetachParentTransformPEs();

#endif  // KV_DB_PARENT_TRANSFORM_OF_CHILD_H
