// The controller of one DXF save: what the DXF filers need of it while they write.
#pragma once

#include <vector>

#include "KvDbFilerController.h"
#include "KvDbObjectId.h"

// The filers append every object named by an ownership reference to the writer's queue; the
// OBJECTS section writes the queue in order, including what is appended while it is written.
// The queue only grows and keeps duplicates.
class KvDbDxfWriter : public KvDbFilerController {
  KV_RX_DECLARE_MEMBERS(KvDbDxfWriter)

 public:
  static KvSmartPtr<KvDbDxfWriter> createInstance();

  // DXF objects have no addresses to load from: eNotApplicable.
  void loadObjectAt(int64_t offset) override;

  std::vector<KvDbObjectId>& objectQueue() { return objectQueue_; }
  const std::vector<KvDbObjectId>& objectQueue() const { return objectQueue_; }

 protected:
  KvDbDxfWriter() = default;

 private:
  std::vector<KvDbObjectId> objectQueue_;
};
