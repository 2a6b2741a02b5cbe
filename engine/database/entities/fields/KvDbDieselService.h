// DIESEL against a drawing: system variables, drawing properties and unit settings of the
// database, and the environment variables the host allows.
#ifndef KV_DB_DIESEL_SERVICE_H
#define KV_DB_DIESEL_SERVICE_H

#include <cstdint>
#include <string>

#include "KvDieselEvaluator.h"
#include "KvRuntimeTypes.h"

class KvDbDatabase;

// Lives for one evaluation and keeps a reference to the database for that time.
class KvDbDieselServiceImpl : public KvDieselService {
 public:
  explicit KvDbDieselServiceImpl(KvDbDatabase* database);
  ~KvDbDieselServiceImpl() override;
  KvDbDieselServiceImpl(const KvDbDieselServiceImpl&) = delete;
  KvDbDieselServiceImpl& operator=(const KvDbDieselServiceImpl&) = delete;

  // Through the system-variable dictionary, the value shown as the variable's translator and
  // the units formatter make it; false without the variable or its value.
  bool getVariable(const KvString& name, KvString& value) override;
  // The drawing's header; without a database the formatter's defaults (0, 0, 2, 4, 0, 0).
  void getUnitSettings(int32_t* angularUnits, int32_t* angularPrecision, int32_t* linearUnits,
                       int32_t* linearPrecision, int32_t* zeroSuppression,
                       int32_t* unitMode) override;
  // Only variables the host names in its DIESEL allowlist are read; any other reads as unset,
  // so that a drawing cannot copy the converter's environment into its output.
  bool getEnvironment(const KvString& name, KvString& value) override;
  // "TITLE", "SUBJECT", "AUTHOR", "KEYWORDS", "COMMENTS", "LASTSAVEDBY", "REVISIONNUMBER",
  // "HYPERLINKBASE", or "%" and a custom property's key.
  bool getProperty(const KvString& name, KvString& value) override;

 private:
  KvDbDatabase* database_;
};

// Evaluates the DIESEL expression against the database (may be null) into result: 0 done, -1 a
// quote left open, positive: stopped at an error whose text ends the result. The result is
// usable whatever the answer.
int32_t kvdbEvaluateDiesel(const KvString& source, KvString& result, KvDbDatabase* database);

#endif  // KV_DB_DIESEL_SERVICE_H
