// What an object records of the annotation scale it was made for, and of the annotative object
// an older version decomposed it from.
#ifndef KV_DB_ANNOTATION_SCALE_REFERENCE_H
#define KV_DB_ANNOTATION_SCALE_REFERENCE_H

#include "KvDbObjectId.h"
#include "KvResBuf.h"

class KvDbObject;

// The object id held by the first reference item of the xrecord "ASDK_XREC_ANNO_SCALE_INFO" in
// the object's extension dictionary, and in second (when given) the id of the reference item
// after it (for a per-scale layer: the scale, then the layer the entity was on); items of other
// group codes are passed over. The null id when the object has no such xrecord or the item holds
// none. Only reads: the object, erased
// or not, is left exactly as it was. An entry of another class than an xrecord raises
// KvError_NotThatKindOfClass.
KvDbObjectId kvdbAnnotationScaleReference(KvDbObjectId object, KvDbObjectId* second = nullptr);

// The extended data of "AcadAnnotativeDecomposition", else "AcadAnnotativeMTextDecomposition",
// else "AcadNonAnnoHatchDecomposition" that the object (open) carries; null when none.
KvResBufPtr kvdbFindDecompositionXData(const KvDbObject* object);

#endif  // KV_DB_ANNOTATION_SCALE_REFERENCE_H
