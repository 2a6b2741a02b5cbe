// The annotation scale context that an object's annotation-scale reference stands for.
#ifndef KV_DB_ANNOTATION_SCALE_FROM_REFERENCE_H
#define KV_DB_ANNOTATION_SCALE_FROM_REFERENCE_H

#include "KvDbAnnotationScale.h"
#include "KvDbObjectId.h"

// A new context, in no database, standing for the scale object of the reference the object
// keeps (kvdbAnnotationScaleReference; second, when given, receives the second id), with its
// record flag cleared; null when the object keeps none. Raises eNotInitializedYet while the
// context class is not registered. Reads only.
KvDbAnnotationScalePtr kvdbAnnotationScaleFromReference(KvDbObjectId object,
                                                        KvDbObjectId* second = nullptr);

#endif  // KV_DB_ANNOTATION_SCALE_FROM_REFERENCE_H
