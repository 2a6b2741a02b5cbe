#include "KvDbAnnotationScaleFromReference.h"

#include "KvDbAnnotationScaleReference.h"

KvDbAnnotationScalePtr kvdbAnnotationScaleFromReference(KvDbObjectId object, KvDbObjectId* second) {
  const KvDbObjectId reference = kvdbAnnotationScaleReference(object, second);
  if (reference.isNull()) return nullptr;
  const KvDbAnnotationScalePtr scale = KvDbAnnotationScale::createInstance();
  scale->data().scaleId = reference;
  scale->data().recordFlag = false;
  return scale;
}
