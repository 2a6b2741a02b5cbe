// Which representation of an annotative object a viewport drawing shows: that of the viewport's
// annotation scale.
#pragma once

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

// Whether the object's "AcadAnnoPO" extended data holds 1070 1 right after the application name:
// the annotative object turns to face the paper.
bool kvdbHasAnnoPaperOrientation(const KvDbObject* object);
