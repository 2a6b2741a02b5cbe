// Steps of reading and writing a drawing that belong to subsystems the I/O module does not link:
// a module that provides one stores a step object in the runtime's service dictionary under the
// step's name when it loads and removes it when it unloads. The I/O module runs the step when it
// is there and goes on without it otherwise.
#ifndef KV_DB_LOAD_STEPS_H
#define KV_DB_LOAD_STEPS_H

#include <cstdint>

#include "KvRxClass.h"
#include "KvRxObject.h"

class KvDbDatabase;
class KvDbObject;

class KvDbLoadStep : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbLoadStep)
 public:
  // version and flags are the step's own arguments, listed with its name below.
  virtual void run(KvDbDatabase* database, int32_t version, int32_t flags) = 0;
};

// After a DWG load of Release 13 and later: repairs the layouts (version and flags unused).
inline constexpr const KvChar* kvdbFixLayoutsAfterLoadStep = u"kvdbFixLayoutsAfterLoad";
// After every load: makes sure the scale list dictionary exists and checks it (unused args).
inline constexpr const KvChar* kvdbCheckScaleListAfterLoadStep = u"kvdbCheckScaleListAfterLoad";
// After the default objects of a new drawing are made and after a full read: gives the database
// the layout updater, which keeps the layouts in step with the header (unused args).
inline constexpr const KvChar* kvdbAddLayoutUpdaterStep = u"kvdbAddLayoutUpdater";
// Before an R13 or R14 DXF save that keeps round-trip data (version: the target; flags: the
// save's file type): every layout leaves "ACAD_LAYOUT", and the blocks of the layouts other than
// the model and paper space are erased, since those files know one paper space only.
inline constexpr const KvChar* kvdbDetachLayoutsForSaveStep = u"kvdbDetachLayoutsForSave";
// Before a DWG save of Release 2000 or older (version: the target; flags: the save's file type):
// the VX table made again from the viewports of the paper-space layout.
inline constexpr const KvChar* kvdbRebuildVXTableStep = u"kvdbRebuildVXTable";
// After every load, when the dimension-block recompute module is loaded: every dimension whose
// block is missing or empty gets its block built, and every one without a measurement (a
// negative one) is measured (version and flags unused).
inline constexpr const KvChar* kvdbRecomputeDimBlocksAfterLoadStep =
    u"kvdbRecomputeDimBlocksAfterLoad";
// At the end of a full read, when the host's PLINECACHE is on: the 2D and 3D polylines the read
// converted put their vertices into their caches (version and flags unused). Built any earlier,
// the steps after the conversion would rebuild every vertex they open.
inline constexpr const KvChar* kvdbBuildVertexCachesAfterLoadStep =
    u"kvdbBuildVertexCachesAfterLoad";

// Runs the step stored under the name; false when there is none. The step's errors pass out.
bool kvdbRunLoadStep(const KvChar* name, KvDbDatabase* database, int32_t version, int32_t flags);
// Stores the step under the name (replacing one stored before) and takes it out again; for the
// modules that provide steps. Both need the runtime's service dictionary (eNotInitializedYet).
void kvdbProvideLoadStep(const KvChar* name, KvDbLoadStep* step);
void kvdbWithdrawLoadStep(const KvChar* name);

// A step that acts on one object of the drawing, provided and run like the steps above.
class KvDbObjectStep : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbObjectStep)
 public:
  virtual void run(KvDbObject* object, int32_t value) = 0;
};

// Switches the paper-space viewport given (open for write) on for value 1 and off for value 0;
// the VX records hand their viewports' state over through it after a DWG load.
inline constexpr const KvChar* kvdbSwitchViewportStep = u"kvdbSwitchViewport";
// Given a VX table record (value unused): the record's viewport records the record as its own
// VX record. A Release 12 load links its viewports so after it has made the records.
inline constexpr const KvChar* kvdbLinkViewportToVXRecordStep = u"kvdbLinkViewportToVXRecord";

// Runs the object step stored under the name; false when there is none.
bool kvdbRunObjectStep(const KvChar* name, KvDbObject* object, int32_t value);
using KvDbObjectStepFunction = void (*)(KvDbObject* object, int32_t value);
void kvdbProvideObjectStepFunction(const KvChar* name, KvDbObjectStepFunction function);

// A plain function as a step, for modules whose step needs no state of its own.
using KvDbLoadStepFunction = void (*)(KvDbDatabase* database, int32_t version, int32_t flags);
void kvdbProvideLoadStepFunction(const KvChar* name, KvDbLoadStepFunction function);

#endif  // KV_DB_LOAD_STEPS_H
