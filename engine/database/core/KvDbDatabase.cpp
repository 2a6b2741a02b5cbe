#include "KvDbDatabase.h"

// Databases are created by the host's newDatabase, not by the class.
KV_RX_DEFINE_MEMBERS(KvDbDatabase, KvRxObject, nullptr)
