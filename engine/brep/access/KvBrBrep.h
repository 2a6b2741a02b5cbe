// The handle over a whole body file, with the other handles it leads to.
#ifndef KV_BR_BREP_H
#define KV_BR_BREP_H

#include "KvBrEntity.h"

#endif  // KV_BR_BREP_H
