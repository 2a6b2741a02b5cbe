// Which representation of an annotative object a viewport drawing shows: that of the viewport's
// annotation scale.
#ifndef KV_DB_VIEWPORT_ANNOTATION_CONTEXT_H
#define KV_DB_VIEWPORT_ANNOTATION_CONTEXT_H

#include "KvDbObjectContextData.h"

class KvDbObject;
class KvGiViewportDraw;

// Whether the object is drawn in the viewport the drawing is made for, and its representation
// (context data) for that viewport's annotation scale. The scale is the viewport object's own
// when the view names one that holds one, else the drawing's current annotation scale. An object
// with a representation for the scale is drawn with it; one without is drawn with its own
// placement (null data) only while all annotations are shown (ANNOALLVISIBLE of model space, or
// of the viewport's layout). An object that keeps no representations, or a drawing without a
// scale, is drawn as it is.
bool kvdbViewportAnnotationContext(const KvDbObject* object, const KvGiViewportDraw* draw,
                                   KvDbObjectContextDataPtr& data);

// The representation a viewport drawing shows of an annotative object, as above, and the factor
// its sizes take at that scale: the default representation's scale over the found one's. The
// default representation itself is given back as null data with factor 1, since the object's
// own values are those of its default scale; a scale that reads as 0 never divides (factor 1).
bool kvdbAnnotativeViewportSelect(const KvDbObject* object, const KvGiViewportDraw* draw,
                                  KvDbObjectContextDataPtr& data, double& heightFactor);

// The factor the sizes of a representation take against the object's default one (1 for the
// default itself, for null data, and when either scale cannot be read or is 0).
double kvdbAnnotationSizeFactor(const KvDbObject* object, const KvDbObjectContextData* data);

// Whether the object keeps representations in the annotation-scale collection (it has a default
// one there): such an object is drawn per viewport.
bool kvdbIsAnnotativeByContextData(const KvDbObject* object);

// Whether the object's "AcadAnnoPO" extended data holds 1070 1 right after the application
// name: annotative text kept facing the paper in every viewport.
bool kvdbHasAnnoPaperOrientation(const KvDbObject* object);

#endif  // KV_DB_VIEWPORT_ANNOTATION_CONTEXT_H
