// Local views of the universal times a drawing keeps.
#pragma once

#include "KvTimeStamp.h"

// The universal time converted by convert (KvTimeStamp::universalToLocal when null). A conversion
// that fails with eOutOfRange gives the universal value itself, never a partly converted one;
// any other failure passes on.
KvTimeStamp kvdbUniversalToLocal(const KvTimeStamp& universal,
                                 void (*convert)(KvTimeStamp&) = nullptr);
