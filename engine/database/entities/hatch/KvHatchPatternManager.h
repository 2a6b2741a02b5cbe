// The process-wide source of named hatch patterns. The host services own one manager, made on
// their first request from the runtime class "KvHatchPatternManager", which the entities module
// registers; kvdbHatchPatternManagerOf reaches it from a database.
//
// Predefined patterns (type 1) come from "acad.pat" (measurement 0, imperial) or "acadiso.pat"
// (any other measurement, metric), each read whole at most once between clears, or from the
// built-in tables when the host's file search does not find the file. Custom patterns (type 2)
// come from a file named after the pattern, read once per name not yet cached. Every pattern
// read stays cached under its name and "_eng" or "_iso" (predefined) or under its bare name
// (custom); names are compared without regard to case, by the runtime's own case folding.
// Every public operation holds the manager's lock for its whole run, file reading included.
#ifndef KV_HATCH_PATTERN_MANAGER_H
#define KV_HATCH_PATTERN_MANAGER_H

#include <cstdint>

#include "KvArray.h"
#include "KvHatchPatternLine.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;
class KvDbHostAppServices;

class KvHatchPatternManager : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvHatchPatternManager)

 public:
  // The services whose file search finds the pattern files; not counted, so they must outlive
  // the manager (the host that owns it does). Without services no file is searched for: the
  // built-in tables serve the predefined patterns and custom ones are not found.
  virtual void setServices(KvDbHostAppServices* services) = 0;
  // The lines of a pattern as the source defines them (angles in radians, unscaled), sharing
  // the cached array. eInvalidInput for any type but 1 and 2; eHatchInvalidPatternName for a
  // name no source defines; eFileNotFound when a custom pattern's file cannot be found. A
  // custom name that is not a plain file name (empty, or holding "/", "\" or "..") is never
  // looked for: eInvalidInput. Measurement 0 is imperial, any other value metric.
  virtual KvResult loadPattern(int32_t patternType, const KvString& name, int32_t measurement,
                               KvArray<KvHatchPatternLine>& lines) = 0;
  // Adds a pattern to the cache; an entry of that key keeps its lines. KvError eInvalidInput
  // for type 0.
  virtual void appendPattern(int32_t patternType, const KvString& name,
                             const KvArray<KvHatchPatternLine>& lines, int32_t measurement) = 0;
  // The cached names of a type in cache order. Predefined names of a measurement are listed
  // only once its standard file has been read whole (an empty list before that); custom names
  // are the keys without a predefined suffix. eInvalidInput for type 0.
  virtual KvResult patternNames(int32_t patternType, int32_t measurement,
                                KvArray<KvString>& names) = 0;
  // Empties the cache; the standard files are read again on the next request.
  virtual void clear() = 0;
  virtual KvDbHostAppServices* services() const = 0;
};

using KvHatchPatternManagerPtr = KvSmartPtr<KvHatchPatternManager>;

// The manager of the database's host services, handed those services when it has none; null
// when the database has no host or the host has no manager.
KvHatchPatternManagerPtr kvdbHatchPatternManagerOf(const KvDbDatabase* database);

#endif  // KV_HATCH_PATTERN_MANAGER_H
