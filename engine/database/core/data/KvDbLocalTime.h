// Local views of the universal times a drawing keeps.
#ifndef KV_DB_LOCAL_TIME_H
#define KV_DB_LOCAL_TIME_H

#include "KvTimeStamp.h"

// The universal time converted by convert (KvTimeStamp::universalToLocal when null). A conversion
// that fails with eOutOfRange gives the universal value itself, never a partly converted one;
// any other failure passes on.
KvTimeStamp kvdbUniversalToLocal(const KvTimeStamp& universal,
                                 void (*convert)(KvTimeStamp&) = nullptr);

#endif  // KV_DB_LOCAL_TIME_H
