#include "KvGsCullingVolume.h"

#include "KvGsFrustumCullingVolumeImpl.h"
#include "KvGsOrthoCullingVolumeImpl.h"

KV_RX_DEFINE_MEMBERS(KvGsCullingVolume, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGsOrthoCullingVolume, KvGsCullingVolume,
                     &kvrxConstructPlain<KvGsOrthoCullingVolumeImpl>)
KV_RX_DEFINE_MEMBERS(KvGsFrustumCullingVolume, KvGsCullingVolume,
                     &kvrxConstructPlain<KvGsFrustumCullingVolumeImpl>)
