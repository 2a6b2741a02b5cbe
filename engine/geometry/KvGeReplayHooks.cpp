#include "KvGeReplayHooks.h"

bool kvReplayShouldRecord(const char* /*family*/, const char* /*qualifier*/) { return false; }
