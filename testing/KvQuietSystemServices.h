#ifndef KV_QUIET_SYSTEM_SERVICES_H
#define KV_QUIET_SYSTEM_SERVICES_H

// System services for fuzz targets and benchmarks: the runtime's defaults plus answers for what
// they leave abstract. Unlike the tests' fake services they keep nothing, so a long fuzzing or
// benchmark run does not grow.

#include "KvRxSystemServices.h"

class KvQuietSystemServices : public KvStaticRxObject<KvRxSystemServices> {
 public:
  int64_t fileCreationTime(const KvString&) override { return -1; }
  int64_t fileModificationTime(const KvString&) override { return -1; }
  int64_t fileSize(const KvString&) override { return -1; }
  KvString formatMessageV(uint32_t, va_list*) override { return KvString(); }
  KvResult getEnvVar(const KvString&, KvString&) override { return eKeyNotFound; }
  KvResult setEnvVar(const KvString&, const KvString&) override { return eOk; }
};

#endif  // KV_QUIET_SYSTEM_SERVICES_H
