#ifndef KV_GI_ERRORS_H
#define KV_GI_ERRORS_H

// The graphics variants raise the runtime variant's type error.
#include "KvVariant.h"

#endif  // KV_GI_ERRORS_H
