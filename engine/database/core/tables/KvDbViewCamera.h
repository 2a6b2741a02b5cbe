// The link between view records and the camera module: the core keeps the cameras of named views
// in step through a service that the camera module provides while it is loaded.
#ifndef KV_DB_VIEW_CAMERA_H
#define KV_DB_VIEW_CAMERA_H

#include "KvString.h"

class KvDbViewTableRecord;

// The object step under which the camera module keeps a view record's camera in step with it
// (the record is open; the step's value is unused).
inline constexpr const KvChar* kvdbSynchronizeViewCameraStep = u"kvdbSynchronizeViewCamera";

// Hands the record to the camera module's service: a perspective model-space view gets its
// camera (created when missing) and a view that is not perspective loses it. Without the camera
// module the camera stays as it is.
void kvdbSynchronizeViewCamera(KvDbViewTableRecord* record);

#endif  // KV_DB_VIEW_CAMERA_H
