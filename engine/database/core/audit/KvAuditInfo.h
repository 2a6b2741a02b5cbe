#ifndef KV_AUDIT_INFO_H
#define KV_AUDIT_INFO_H

#include <cstdint>
#include <memory>

#include "KvDbObjectId.h"
#include "KvString.h"

class KvRxObject;

// What an audit last looked at: the item's name, its value, the text of the check it failed and
// the value it should have had.
struct KvAuditLastInfo {
  KvString name;
  KvString value;
  KvString validation;
  KvString defaultValue;
  bool flag = false;
};

// The settings and tallies of one audit (after reading, and while recovering a damaged drawing).
// Not a runtime object: its owner creates and deletes it. A new one has fixing off, every count
// at 0 and print level 3.
class KvAuditInfo {
 public:
  KvAuditInfo();
  virtual ~KvAuditInfo();
  KvAuditInfo(const KvAuditInfo&) = delete;
  KvAuditInfo& operator=(const KvAuditInfo&) = delete;

  // Reports an error of an object through printErrorText with the object's class name (empty
  // for null or an object without a registered class).
  virtual void printError(const KvRxObject* object, const KvString& value,
                          const KvString& validation, const KvString& defaultValue);
  // Does nothing: a host that wants to see audit errors overrides it.
  virtual void printErrorText(const KvString& name, const KvString& value,
                              const KvString& validation, const KvString& defaultValue);
  // Does nothing: a host that wants to see the audit's summary overrides it.
  virtual void printInfo(const KvString& text);
  virtual KvAuditLastInfo& lastInfo();
  virtual void setLastInfo(const KvAuditLastInfo& info);

  // When fixing, the audit repairs what it finds.
  void setFixErrors(bool fix);
  bool isFixing() const;
  void addErrorsFound(int32_t n);
  void addErrorsFixed(int32_t n);
  // Errors found and tallied that do not count in numErrors.
  void addErrorsNotCounted(int32_t n);
  // Errors found minus errors not counted.
  int32_t numErrors() const;
  // The same count under the name the object audits use: an audit that leaves it unchanged
  // found nothing.
  int32_t countedErrors() const { return numErrors(); }
  int32_t numFixes() const;
  void incrementAudited();
  int32_t numAudited() const;
  // Set when an audit repaired a record in place.
  void markRepaired();
  bool isRepaired() const;
  int32_t printLevel() const;
  void setPrintLevel(int32_t level);

 private:
  struct Record;
  std::unique_ptr<Record> record_;
};

// The kind of audit information the drawing database audits with.
class KvDbAuditInfo : public KvAuditInfo {
 public:
  using KvAuditInfo::printError;
  // Reports an error of the object the id names through printErrorText with its description
  // (class name and handle, as in "AcDbLine(1F)"); "Null" for a null id or an object that cannot
  // be opened for reading.
  virtual void printError(KvDbObjectId id, const KvString& value, const KvString& validation,
                          const KvString& defaultValue);
};

// Called with every audit information as its destruction begins (its counts still readable);
// null (the default) calls nothing. Installed once before audits run, not while they run.
using KvAuditInfoDestructionHook = void (*)(KvAuditInfo* info);
void kvdbSetAuditInfoDestructionHook(KvAuditInfoDestructionHook hook);

#endif  // KV_AUDIT_INFO_H
