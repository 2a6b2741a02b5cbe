#include "KvDbFilteredBlockIterator.h"

#include "KvRxClass.h"

KV_RX_DEFINE_MEMBERS(KvDbBlockIterator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbFilteredBlockIterator, KvDbBlockIterator, nullptr)
