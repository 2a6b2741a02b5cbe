#include "KvDbDieselService.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbHostAppServices.h"
#include "KvDbUnitsFormatter.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvSysVarInfo.h"

namespace {

// A string result buffer's type code.
constexpr int32_t kStringType = 5005;

}  // namespace

KvDbDieselServiceImpl::KvDbDieselServiceImpl(KvDbDatabase* database) : database_(database) {
  if (database_) database_->addReference();
}

KvDbDieselServiceImpl::~KvDbDieselServiceImpl() {
  if (database_) database_->release();
}

bool KvDbDieselServiceImpl::getVariable(const KvString& name, KvString& value) {
  const KvSysVarInfoPtr info = kvdbLookupSysVar(name);
  if (!info || !info->getter) return false;
  const KvResBufPtr buffer = info->getter(database_);
  if (!buffer) return false;
  // An application may register its own text form of a variable under the same name.
  KvSysVarFormatterFn formatter = nullptr;
  if (const KvRxDictionaryPtr formatters = kvdbSetVarDict())
    if (const KvSysVarInfoPtr entry = KvSysVarInfo::cast(formatters->lookup(name).get()))
      formatter = entry->formatter;
  if (info->translator) info->translator(database_, buffer.get(), kSysVarToShown);
  if (buffer->groupCode() == kStringType)
    value = buffer->stringValue();
  else
    value = formatter ? formatter(database_, *buffer) : kvdbFormatSysVarValue(database_, *buffer);
  return true;
}

void KvDbDieselServiceImpl::getUnitSettings(int32_t* angularUnits, int32_t* angularPrecision,
                                            int32_t* linearUnits, int32_t* linearPrecision,
                                            int32_t* zeroSuppression, int32_t* unitMode) {
  KvDbDatabase* db = database_;
  if (angularUnits) *angularUnits = db ? db->fetchAUNITS() : 0;
  if (angularPrecision) *angularPrecision = db ? db->fetchAUPREC() : 0;
  if (linearUnits) *linearUnits = db ? db->fetchLUNITS() : 2;
  if (linearPrecision) *linearPrecision = db ? db->fetchLUPREC() : 4;
  if (zeroSuppression) *zeroSuppression = db ? (db->fetchDIMZIN() & 0xFF) : 0;
  if (unitMode) *unitMode = db ? db->fetchUNITMODE() : 0;
}

bool KvDbDieselServiceImpl::getEnvironment(const KvString& name, KvString& value) {
  value.clear();
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  if (!host || name.isEmpty()) return false;
  const KvString allowlist = host->dieselEnvironmentAllowlist();
  bool allowed = false;
  for (int32_t start = 0; start <= allowlist.length() && !allowed;) {
    int32_t end = allowlist.indexOf(u';', start);
    if (end < 0) end = allowlist.length();
    KvString entry = allowlist.substring(start, end - start);
    allowed = !entry.isEmpty() && entry.compareIgnoringCase(name) == 0;
    start = end + 1;
  }
  if (!allowed) return false;
  if (host->getEnvVar(name, value) != eOk) {
    value.clear();
    return false;
  }
  return true;
}

bool KvDbDieselServiceImpl::getProperty(const KvString& name, KvString& value) {
  if (!database_) return false;
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database_);
  if (!info) return false;
  if (name.length() > 0 && name[0] == u'%') return info->customInfo(name.substring(1), value);
  using Getter = KvString (KvDbDatabaseSummaryInfo::*)() const;
  static constexpr struct {
    const KvChar* name;
    Getter get;
  } kProperties[] = {
      {u"TITLE", &KvDbDatabaseSummaryInfo::title},
      {u"SUBJECT", &KvDbDatabaseSummaryInfo::subject},
      {u"AUTHOR", &KvDbDatabaseSummaryInfo::author},
      {u"KEYWORDS", &KvDbDatabaseSummaryInfo::keywords},
      {u"COMMENTS", &KvDbDatabaseSummaryInfo::comments},
      {u"LASTSAVEDBY", &KvDbDatabaseSummaryInfo::lastSavedBy},
      {u"REVISIONNUMBER", &KvDbDatabaseSummaryInfo::revisionNumber},
      {u"HYPERLINKBASE", &KvDbDatabaseSummaryInfo::hyperlinkBase},
  };
  for (const auto& property : kProperties)
    if (name == property.name) {
      value = ((*info).*property.get)();
      return true;
    }
  return false;
}

int32_t kvdbEvaluateDiesel(const KvString& source, KvString& result, KvDbDatabase* database) {
  KvDbDieselServiceImpl service(database);
  KvDieselEvaluator evaluator(&service);
  std::u16string out;
  const int32_t status = evaluator.evaluate(source.view(), out);
  if (int32_t(out.size()) >= KvDieselEvaluator::kBufferSize)
    out.resize(size_t(KvDieselEvaluator::kBufferSize - 1));
  result = KvString(std::u16string_view(out));
  return status;
}
