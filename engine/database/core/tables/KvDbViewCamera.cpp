#include "KvDbViewCamera.h"

#include "KvDbLoadSteps.h"
#include "KvDbViewTableRecord.h"

void kvdbSynchronizeViewCamera(KvDbViewTableRecord* record) {
  if (record) kvdbRunObjectStep(kvdbSynchronizeViewCameraStep, record, 0);
}
