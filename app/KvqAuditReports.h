#ifndef KVQ_AUDIT_REPORTS_H
#define KVQ_AUDIT_REPORTS_H

// What an audit reported, error by error, so that the converter can name the errors an audit with
// fixing on left in the drawing.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"

// Errors grouped by the class of the object each names and its reason, with their number and the
// order in which each group was first met.
class KvqAuditGroups {
 public:
  // name, value: as an audit gives them to printErrorText. The class is the object description's
  // ("AcDbHatch(66EB)", "AcDbHatch 66EB") or, for a name that describes no object (".dwg file"),
  // that of an object the value describes ("Object AcDbHatch(66A5) has invalid data"), else the
  // name itself. Handles in parentheses are left out of the reason (with a space beside each), so
  // that one fault of many objects is one group.
  void add(const std::string& name, const std::string& value);
  void addAll(const KvqAuditGroups& other);
  bool empty() const { return groups_.empty(); }
  int64_t count() const { return count_; }
  // "16 AcDbHatchViewContextData (Object AcDbHatchViewContextData has invalid data), 4 AcDbHatch
  // (X offset - 1e+100)": the largest groups first, then in the order met; past kNamedGroups,
  // "and N more".
  static constexpr size_t kNamedGroups = 8;
  std::string summary() const;

 private:
  struct Group {
    int64_t count = 0;
    size_t first = 0;
  };
  std::map<std::pair<std::string, std::string>, Group> groups_;
  int64_t count_ = 0;
  size_t met_ = 0;
};

// An audit information that keeps every error reported to it. When it serves a recovery, the
// errors reported while the file was read (before the information line that opens the recovery's
// audit) are kept apart from those of the audit, and only those the read left unfixed: the audits
// count fixes apart from the errors they report, and a repair of the read is counted after its
// report, so a growth of the fixes goes to the latest reports before it.
class KvqAuditReports : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override;
  void printInfo(const KvString& text) override;

  // The errors reported and left unfixed before the last information line given before any
  // object was audited.
  const KvqAuditGroups& readReports() const { return read_; }
  // Every error reported after it, fixed or not.
  KvqAuditGroups auditReports() const;
  // The errors reported and left unfixed, those of the read and those of the audit alike.
  KvqAuditGroups unfixedReports() const;

 private:
  struct Report {
    std::string name;
    std::string value;
    int32_t fixesBefore = 0;
  };
  // The reports since the last information line that no growth of the fixes after them serves.
  void addUnfixed(KvqAuditGroups& groups) const;
  std::vector<Report> since_;
  KvqAuditGroups read_;
};

#endif  // KVQ_AUDIT_REPORTS_H
