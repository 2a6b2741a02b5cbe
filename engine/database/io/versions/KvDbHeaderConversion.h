// The pieces of the header round trip's driver that other code sees: the database's conversion
// meter, the object eraser of the before-save conversion and the maintenance release a saved
// version carries.
#ifndef KV_DB_HEADER_CONVERSION_H
#define KV_DB_HEADER_CONVERSION_H

#include <cstdint>

#include "KvDbHostAppProgressMeter.h"
#include "KvDbObjectId.h"

class KvDbDatabase;

// Turns a version conversion's walk over the objects into steps of the host's progress meter
// without knowing in advance how many objects it will meet: the first two thirds of the bar go to
// the objects that exist when the conversion starts; when the count reaches what was expected,
// two thirds of the rest go to the objects that exist by then. Owned by the database; without a
// host meter every operation but the running flag is silent. The meter interface names its
// operations start, stop, meterProgress and setLimit: begin, end, advance and limit.
class KvDbConversionMeter : public KvDbHostAppProgressMeter {
 public:
  KvDbConversionMeter() = default;
  // The host meter belongs to the host: it is given back by stop, never here.
  ~KvDbConversionMeter() override = default;
  KvDbConversionMeter(const KvDbConversionMeter&) = delete;
  KvDbConversionMeter& operator=(const KvDbConversionMeter&) = delete;

  // The database whose host gives the meter and whose object count sets the phases.
  void attach(KvDbDatabase* database) { database_ = database; }
  // The text is not used: the host meter always shows "Database conversion : ".
  void start(const KvString& displayString) override;
  void stop() override;
  // Counts one converted object.
  void meterProgress() override;
  // The number of steps is fixed; nothing changes.
  void setLimit(int32_t) override {}

  bool isRunning() const { return running_; }
  bool hasHostMeter() const { return hostMeter_ != nullptr; }

 private:
  KvDbDatabase* database_ = nullptr;
  KvDbHostAppProgressMeter* hostMeter_ = nullptr;
  int8_t totalSteps_ = 100;
  int32_t firstShare_ = 66;
  int32_t phaseShare_ = 66;
  int32_t shown_ = 0;
  int32_t remaining_ = 34;
  int32_t counted_ = 0;
  int32_t phaseTarget_ = 0;
  int32_t phaseStart_ = 0;
  // The count at which meterProgress next has anything to do beyond counting.
  int32_t nextCheck_ = 0;
  bool running_ = false;

  // The bar steps due in the current phase at the count.
  double dueAt(int32_t count) const;
  int32_t nextCheckAfter() const;
};

// The maintenance release that files of the version carry: 9 for AC1014, 6 for AC1015, 25 for
// AC1021, 6 for AC1024, 105 for AC1027, 55 for AC1032 and 0 for every other version.
int32_t kvdbMaintenanceReleaseOf(int32_t version);

// Opens the object for write and sets it erased; a null id or an object that does not open is
// left alone.
void kvdbEraseObjectById(KvDbObjectId id);

#endif  // KV_DB_HEADER_CONVERSION_H
