// The dimension-style reference that leaders and tolerances share: the style id, its name for
// DXF, the lookup by name and the audit of the reference.
#ifndef KV_DB_DIM_STYLE_REF_H
#define KV_DB_DIM_STYLE_REF_H

#include "KvDbEntityImpl.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDatabase;
class KvDbObject;

// The name of the style record; empty for a null id or a record that does not open.
KvString kvdbDimStyleNameOf(KvDbObjectId style);
// The style of that name in the database's table; the null id when the table lacks it. Raises
// eNoDatabase for a null database.
KvDbObjectId kvdbDimStyleIdByName(KvDbDatabase* database, const KvString& name);
// A style id that does not open as a dimension style record is reported (value "DimensionStyle
// %ls" with its handle) and, when fixing, replaced by the database's first style.
void kvdbAuditDimStyleRef(KvDbObject* self, KvDbDatabase* database, KvDbObjectId& style,
                          KvAuditInfo& info);
// The object's DSTYLE override list, pair by pair, as the variables' setters would take them.
void kvdbAuditDimStyleOverrides(KvDbObject* self, KvAuditInfo& info);

template <class Base>
class DimStyleRef : public Base {
 public:
  KvDbObjectId dimensionStyleId() const { return dimStyleId_; }
  KvString dimensionStyleName() const { return kvdbDimStyleNameOf(dimStyleId_); }
  // A filer reads objects that are not resident yet: its database stands in for theirs.
  void assignDimensionStyleByName(const KvString& name, KvDbDatabase* filerDatabase = nullptr) {
    dimStyleId_ = kvdbDimStyleIdByName(this->database_ ? this->database_ : filerDatabase, name);
  }
  void audit(KvDbObject* self, KvAuditInfo& info) override {
    Base::audit(self, info);
    kvdbAuditDimStyleRef(self, this->database_, dimStyleId_, info);
    kvdbAuditDimStyleOverrides(self, info);
  }

  KvDbObjectId dimStyleId_;
};

#endif  // KV_DB_DIM_STYLE_REF_H
