#include "KvGiModelSectionImpl.h"

KvGiModelSectionImpl::KvGiModelSectionImpl()
    : toSection_(KvRxObjectImpl<KvGiXformImpl>::createObject()),
      clipper_(KvRxObjectImpl<KvGiOrthoClipperImpl>::createObject()),
      fromSection_(KvRxObjectImpl<KvGiXformImpl>::createObject()) {
  clipper_->inputSide().attachSource(toSection_->outputSide());
  fromSection_->inputSide().attachSource(clipper_->outputSide());
}

KvGiModelSectionImpl::~KvGiModelSectionImpl() {
  fromSection_->inputSide().detachSource(clipper_->outputSide());
  clipper_->inputSide().detachSource(toSection_->outputSide());
}

void KvGiModelSectionImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiModelSection>::setDrawContext(context);
  toSection_->setDrawContext(context);
  clipper_->setDrawContext(context);
  fromSection_->setDrawContext(context);
}

void KvGiModelSectionImpl::setSectionBoundary(const KvGiClipBoundary* boundary) {
  if (!boundary) {
    enableSection(false);
    return;
  }
  normal_ = boundary->normal;
  clipper_->setBoundary(boundary->points, boundary->clipBack, boundary->backClipZ,
                        boundary->clipFront, boundary->frontClipZ);
  setSectionTransform(KvGeMatrix3d());
}

void KvGiModelSectionImpl::setSectionTransform(const KvGeMatrix3d& transform) {
  KvGeMatrix3d p = transform;
  if (!normal_.equalsComponentwise(KvGeVector3d::kZAxis, 1e-10))
    p = KvGeMatrix3d::wcsToOcsMatrix(normal_) * transform;
  toSectionMatrix_ = p;
  toSection_->setTransform(p);
  fromSection_->setTransform(p.inverted());
  updateSources();
  enableSection(true);
}
