// The audit of an object's DSTYLE override list: each pair by the rules the setters enforce.
#include <type_traits>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDimOverrideItems.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimVarSetters.h"
#include "KvDbMessageText.h"
#include "KvDbObject.h"
#include "KvDbResBufValues.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvSysvarErrors.h"

namespace Items = KvDbDimOverrideItems;
namespace Kind = KvDbDimVarKind;

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToDefault = 563;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgOverrideValue = 696;
constexpr int32_t kMsgOverrides = 697;

#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  constexpr int32_t kCode##NAME = code;
#include "KvDbDimVarList.inc"

enum DimVarPosition : int32_t {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) k##NAME,
#include "KvDbDimVarList.inc"
};

// A handle that names no object of the drawing is refused like a value out of range: the
// reference it stands for is gone, and the default (no record) is what the object shows anyway.
KvDbObjectId idOfItem(const KvResBuf& item, const char16_t* name, KvDbDatabase* database) {
  const bool handleItem = item.groupCode() == Items::kHandle;
  if (handleItem && item.handleValue().isNull()) return KvDbObjectId();
  if (handleItem && !database) throw kvdbInvalidSysvarValueError(KvString(name));
  const KvDbObjectId id = item.objectIdValue(database);
  if (id.isNull() && handleItem) throw kvdbInvalidSysvarValueError(KvString(name));
  return id;
}

// Reads the item as the variable's kind (a kind it does not take raises eInvalidResBuf) and
// applies the setter's check, which raises KvError_InvalidSysvarValue.
template <class K>
void checkItem(DimVarPosition position, const char16_t* name, const KvResBuf& item,
               KvDbDatabase* database) {
  if constexpr (std::is_same_v<K, Kind::Real>) {
    kvdbCheckDimVarValue(position, name, item.doubleValue(), database);
  } else if constexpr (std::is_same_v<K, Kind::Int16> || std::is_same_v<K, Kind::LineWeight>) {
    kvdbCheckDimVarValue(position, name, int32_t(item.int16Value()), database);
  } else if constexpr (std::is_same_v<K, Kind::Int8>) {
    kvdbCheckDimVarValue(position, name, int32_t(item.int8Value()), database);
  } else if constexpr (std::is_same_v<K, Kind::Flag>) {
    kvdbCheckDimVarValue(position, name, item.boolValue() ? 1 : 0, database);
  } else if constexpr (std::is_same_v<K, Kind::Text>) {
    kvdbStringOfResBuf(&item);
  } else if constexpr (std::is_same_v<K, Kind::Color>) {
    kvdbColorOfResBuf(&item);
  } else {
    kvdbCheckDimVarValue(position, name, idOfItem(item, name, database), database);
  }
}

// Codes of no variable (the legacy pairs among them) pass unread.
void checkPair(int32_t code, const KvResBuf& item, KvDbDatabase* database) {
  switch (code) {
#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind)       \
  case kCode##NAME:                                              \
    checkItem<Kind::kind>(k##NAME, u"" #Suffix, item, database); \
    return;
#include "KvDbDimStyleAccessorList.inc"
    default:
      return;
  }
}

}  // namespace

void KvDbDimOverrides::audit(KvAuditInfo& info, KvDbObjectId id) {
  const KvSmartPtr<KvDbObject> object = id.openOrThrow();
  audit(info, *object);
}

void KvDbDimOverrides::audit(KvAuditInfo& info, KvDbObject& object) {
  std::vector<KvResBufPtr> items = Items::acadItems(object);
  const size_t start = Items::listStart(items);
  if (start == 0) return;
  KvDbDatabase* database = object.owningDatabase();
  const bool fixing = info.isFixing();
  KvDbDimVarSet defaults;
  defaults.setDefaults(database && database->fetchMEASUREMENT() != 0 ? 1 : 0);

  int32_t errors = 0;
  bool unreadable = false;
  auto reportUnreadable = [&] {
    ++errors;
    unreadable = true;
    info.printError(&object, kvdbMessageText(&object, kMsgOverrides),
                    kvdbMessageText(&object, kMsgInvalid), kvdbMessageText(&object, kMsgRemoved));
  };

  size_t at = start + 1;
  // The list ends at its "}" and nowhere else; a code item behind which the "}" or the end of
  // the data stands has lost its value. An item that is no code, or a list without its "}", is
  // reported as unreadable rather than taken as the end: removing a pair raises eBadDxfSequence
  // on the first, and the second takes every later "ACAD" item for a pair.
  while (!(unreadable && fixing)) {
    if (at >= items.size()) {
      reportUnreadable();
      break;
    }
    if (Items::isControl(items[at].get(), u"}")) break;
    if (items[at]->groupCode() != Items::kInt16 || at + 1 >= items.size() ||
        Items::isControl(items[at + 1].get(), u"}")) {
      reportUnreadable();
      break;
    }
    const int32_t code = items[at]->int16Value();
    try {
      checkPair(code, *items[at + 1], database);
    } catch (const KvError& e) {
      if (!KvDbDimOverrides::isRefusedValue(e)) {
        reportUnreadable();
      } else {
        ++errors;
        info.printError(&object, kvdbMessageText(&object, kMsgOverrideValue, int(code)),
                        e.fullText(), kvdbMessageText(&object, kMsgSetToDefault));
        if (fixing) items[at + 1] = defaults.valueByGroupCode(code);
      }
    }
    at += 2;
  }
  if (errors == 0) return;
  info.addErrorsFound(errors);
  if (!fixing) return;
  if (unreadable) {
    // Only the list goes: the marker through its "}" (or the end of the data without one).
    const size_t end = Items::listEnd(items, start);
    items.erase(items.begin() + std::ptrdiff_t(start) - 1, items.begin() + std::ptrdiff_t(end) + 1);
  }
  Items::storeItems(object, items);
  info.addErrorsFixed(errors);
}

bool KvDbDimOverrides::isRefusedValue(const KvError& error) {
  return kvdbIsInvalidSysvarValueError(error);
}
