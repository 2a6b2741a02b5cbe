// The base of the graphics system's vectorizing devices. Its class carries the transient
// manager's protocol extension while the graphics-system module is loaded.
#ifndef KV_GS_BASE_VECTORIZE_DEVICE_H
#define KV_GS_BASE_VECTORIZE_DEVICE_H

#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvRxClass.h"

class KvGsBaseVectorizeDevice : public KvGsDeviceWrapperMinimalImpl {
  KV_RX_DECLARE_MEMBERS(KvGsBaseVectorizeDevice)

 protected:
  KvGsBaseVectorizeDevice() : KvGsDeviceWrapperMinimalImpl(nullptr) {}
};

#endif  // KV_GS_BASE_VECTORIZE_DEVICE_H
