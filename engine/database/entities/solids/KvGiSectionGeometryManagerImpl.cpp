#include "KvGiSectionGeometryManagerImpl.h"

KV_RX_DEFINE_MEMBERS(KvGiSectionGeometryManagerImpl, KvGiSectionGeometryManager,
                     kvrxConstructPlain<KvGiSectionGeometryManagerImpl>)
