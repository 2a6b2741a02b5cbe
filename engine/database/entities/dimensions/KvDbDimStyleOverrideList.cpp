#include "KvDbDimStyleOverrideList.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvError.h"

namespace {

constexpr int32_t kAppName = 1001;
constexpr int32_t kText = 1000;
constexpr int32_t kControl = 1002;
constexpr int32_t kInt16 = 1070;
const KvChar kAcad[] = u"ACAD";
const KvChar kDstyle[] = u"DSTYLE";

bool isControl(const KvResBuf* item, const KvChar* text) {
  return item && item->groupCode() == kControl &&
         item->stringValue().compareCodeUnits(KvString(text)) == 0;
}

bool differs(double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; }
bool differs(int16_t a, int16_t b) { return a != b; }
bool differs(uint8_t a, uint8_t b) { return a != b; }
bool differs(int32_t a, int32_t b) { return a != b; }
bool differs(const KvString& a, const KvString& b) { return a.compareCodeUnits(b) != 0; }
bool differs(const KvCmColor& a, const KvCmColor& b) { return a != b; }
bool differs(const KvDbObjectId& a, const KvDbObjectId& b) { return a != b; }

KvDbDimStyleTableRecordPtr openStyle(const KvDbObjectId& style) {
  const KvSmartPtr<KvDbObject> object = style.openOrThrow();
  KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::query(object.get());
  if (!record)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDimStyleTableRecord::staticClass());
  return record;
}

// Links the items of a vector into a chain.
KvResBufPtr chainOf(const std::vector<KvResBufPtr>& items) {
  for (size_t i = 0; i + 1 < items.size(); ++i) items[i]->linkNext(items[i + 1].get());
  if (!items.empty()) items.back()->linkNext(nullptr);
  return items.empty() ? KvResBufPtr() : items.front();
}

}  // namespace

bool kvdbFindXDataAppEntry(const KvResBuf* first, KvResBufPtr& found, KvResBufPtr& previous,
                           int32_t code, const KvString& name) {
  previous = nullptr;
  for (KvResBufPtr item(const_cast<KvResBuf*>(first)); item; item = item->nextInChain()) {
    if (item->groupCode() == code && item->stringValue().compareCodeUnits(name) == 0) {
      found = item;
      return true;
    }
    previous = item;
  }
  return false;
}

KvResBufPtr kvdbFindOverrideListStart(KvResBufPtr& out, const KvResBuf* first) {
  out = nullptr;
  bool marked = false;
  KvResBufPtr firstBrace;
  for (KvResBufPtr item(const_cast<KvResBuf*>(first)); item; item = item->nextInChain()) {
    if (item->groupCode() == kText && item->stringValue().compareCodeUnits(KvString(kDstyle)) == 0) {
      marked = true;
    } else if (isControl(item.get(), u"{")) {
      if (marked) {
        out = item;
        break;
      }
      if (!firstBrace) firstBrace = item;
    }
  }
  // The brace after "DSTYLE" first, not merely the first brace: a brace group of other "ACAD"
  // data ahead of the list would otherwise be read as overrides. The same rule as the single
  // overrides: without a marked list the first brace group.
  if (!out) out = firstBrace;
  return out;
}

void kvdbWriteDimStyleOverrides(const KvDbObjectId& style, KvDbObject& object,
                                const KvDbDimStyleTableRecord& source) {
  source.requireOpenForRead();
  const KvDbDimStyleTableRecordPtr styleRecord = openStyle(style);
  const KvDbDimVarSet& wanted = source.storedDimVars();
  const KvDbDimVarSet& given = styleRecord->storedDimVars();

  // The "ACAD" items without the old list ("DSTYLE" through its "}", or to the end without one).
  std::vector<KvResBufPtr> items;
  for (KvResBufPtr item = object.xDataFor(KvString(kAcad)); item; item = item->nextInChain())
    items.push_back(item);
  bool removed = false;
  for (size_t i = 1; i < items.size(); ++i) {
    if (items[i]->groupCode() != kText || items[i]->stringValue().compareCodeUnits(KvString(kDstyle)) != 0)
      continue;
    size_t end = i + 1;
    while (end < items.size() && !isControl(items[end].get(), u"}")) ++end;
    items.erase(items.begin() + i, items.begin() + std::min(end + 1, items.size()));
    removed = true;
    break;
  }
  // A list without its marker is the first brace group; the new list replaces it too.
  for (size_t i = 1; !removed && i < items.size(); ++i) {
    if (!isControl(items[i].get(), u"{")) continue;
    size_t end = i + 1;
    while (end < items.size() && !isControl(items[end].get(), u"}")) ++end;
    items.erase(items.begin() + i, items.begin() + std::min(end + 1, items.size()));
    removed = true;
  }

  std::vector<KvResBufPtr> list{KvResBuf::createWithString(kText, kDstyle),
                                KvResBuf::createWithString(kControl, u"{")};
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric)                 \
  if (differs(wanted.field, given.field)) {                                    \
    list.push_back(KvResBuf::createWithInt16(kInt16, int16_t(code)));          \
    list.push_back(wanted.valueByGroupCode(code));                             \
  }
#include "KvDbDimVarList.inc"

  const bool hadData = !items.empty();
  if (list.size() > 2) {
    list.push_back(KvResBuf::createWithString(kControl, u"}"));
    if (items.empty()) items.push_back(KvResBuf::createWithString(kAppName, kAcad));
    items.insert(items.begin() + 1, list.begin(), list.end());
  } else if (!hadData) {
    return;
  }
  if (KvDbDatabase* database = object.owningDatabase()) database->ensureRegApp(KvString(kAcad));
  object.setXData(chainOf(items).get());
}

KvResult kvdbReadDimStyleOverrides(const KvDbObjectId& style, const KvDbObject& object,
                                   KvDbDimStyleTableRecord& target) {
  target.requireOpenForWrite();
  KvResult result = eOk;
  KvDbObjectId styleId = style;
  KvDbDatabase* database = style.isNull() ? object.owningDatabase() : style.database();
  if (styleId.isNull() && database) styleId = kvdbFirstDimStyleId(database);

  KvDbDimVarSet vars = target.storedDimVars();
  if (!styleId.isNull()) {
    const KvSmartPtr<KvDbObject> opened = styleId.open();
    if (opened) {
      const KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::query(opened.get());
      if (!record)
        throw KvError_NotThatKindOfClass(opened->dynamicClass(),
                                         KvDbDimStyleTableRecord::staticClass());
      vars = record->storedDimVars();
    }
  }

  const KvResBufPtr data = object.xDataFor(KvString(kAcad));
  KvResBufPtr open;
  if (kvdbFindOverrideListStart(open, data.get())) {
    for (KvResBufPtr item = open->nextInChain(); item && item->groupCode() == kInt16;) {
      const int32_t code = item->int16Value();
      item = item->nextInChain();
      try {
        vars.setByGroupCode(code, item.get(), database);
      } catch (const KvError& e) {
        if (e.resultCode() != eInvalidResBuf) throw;
        result = eInvalidDimStyleResBufData;
      }
      if (!item) break;
      item = item->nextInChain();
    }
  }
  target.storeDimVars(vars);
  return result;
}

void kvdbApplyDimStyleOverrides(const KvDbObjectId& style, const KvDbObject& object,
                                KvDbDimStyleTableRecord& target) {
  const KvResult r = kvdbReadDimStyleOverrides(style, object, target);
  if (r == eOk) return;
  KvDbDatabase* database = style.isNull() ? object.owningDatabase() : style.database();
  if (database && database->hostServices())
    database->hostServices()->reportObjectWarning(r, object.id());
}
