// Temporary: removed when the real operations are merged
#include "KvDbHeaderRoundTrip.h"

void kvdbReadDwgPropsXrecord(KvDbDatabase*) {}
