#include "KvGsBaseVectorizeDevice.h"

KV_RX_DEFINE_MEMBERS(KvGsBaseVectorizeDevice, KvGsDevice, nullptr)
