#ifndef KV_DB_HOST_APP_PROGRESS_METER_H
#define KV_DB_HOST_APP_PROGRESS_METER_H

#include <cstdint>

#include "KvString.h"

// How the engine reports the progress of long operations (loading, auditing, saving): it starts
// the meter with a text, sets the number of steps, steps it and stops it.
class KvDbHostAppProgressMeter {
 public:
  virtual ~KvDbHostAppProgressMeter() = default;
  virtual void start(const KvString& displayString) = 0;
  virtual void stop() = 0;
  virtual void meterProgress() = 0;
  // A new number of steps; the count starts again at 0.
  virtual void setLimit(int32_t max) = 0;
};

#endif  // KV_DB_HOST_APP_PROGRESS_METER_H
