#include "KvGiViewportTraits.h"

#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvGiViewportTraits, KvGiDrawableTraits, nullptr)
