#include "KvDbDimVarSet.h"

#include <type_traits>

#include "KvCmEntityColor.h"
#include "KvDbArrowheads.h"
#include "KvDbResBufValues.h"
#include "KvError.h"
#include "KvResult.h"

using namespace KvDbDimVarKind;

namespace {

template <class K>
typename K::Type defaultOf(double value) {
  if constexpr (std::is_same_v<K, Text> || std::is_same_v<K, Id>) {
    return typename K::Type();
  } else if constexpr (std::is_same_v<K, Color>) {
    return KvCmColor(KvCmEntityColor::kByBlock);
  } else {
    return typename K::Type(value);
  }
}

template <class K>
void storeValue(const typename K::Type& value, KvResBuf& buffer, const KvDbValueKindCodes& codes) {
  if constexpr (std::is_same_v<K, Real>) {
    kvdbStoreDoubleValue(value, buffer, codes);
  } else if constexpr (std::is_same_v<K, Int16>) {
    kvdbStoreInt16Value(value, buffer, codes);
  } else if constexpr (std::is_same_v<K, Int8>) {
    kvdbStoreInt8Value(value, buffer, codes);
  } else if constexpr (std::is_same_v<K, Flag>) {
    kvdbStoreFlagValue(value, buffer, codes);
  } else if constexpr (std::is_same_v<K, LineWeight>) {
    kvdbStoreInt16Value(int16_t(value), buffer, codes);
  } else if constexpr (std::is_same_v<K, Text>) {
    buffer.changeTypeCode(codes.stringCode);
    buffer.storeString(value);
  } else if constexpr (std::is_same_v<K, Color>) {
    kvdbStoreColorValue(value, buffer, codes);
  } else {
    kvdbStoreObjectIdValue(value, buffer, codes);
  }
}

template <class K>
typename K::Type convertValue(const KvResBuf& item, KvDbDatabase* database) {
  if constexpr (std::is_same_v<K, Real>) {
    return item.doubleValue();
  } else if constexpr (std::is_same_v<K, Int16>) {
    return item.int16Value();
  } else if constexpr (std::is_same_v<K, Int8>) {
    return item.int8Value();
  } else if constexpr (std::is_same_v<K, Flag>) {
    return item.boolValue() ? 1 : 0;
  } else if constexpr (std::is_same_v<K, LineWeight>) {
    return int32_t(item.int16Value());
  } else if constexpr (std::is_same_v<K, Text>) {
    return kvdbStringOfResBuf(&item);
  } else if constexpr (std::is_same_v<K, Color>) {
    return kvdbColorOfResBuf(&item);
  } else {
    return item.objectIdValue(database);
  }
}

// Runs the reader's conversion; a refused kind gives false and leaves the out value alone.
template <class T, class Convert>
bool readInto(T& out, const KvResBuf* item, Convert&& convert) {
  if (!item) return false;
  try {
    out = convert(*item);
  } catch (const KvError& e) {
    if (e.resultCode() != eInvalidResBuf) throw;
    return false;
  }
  return true;
}

}  // namespace

// --- the set ------------------------------------------------------------------------------------

KvDbDimVarSet::KvDbDimVarSet() { setDefaults(0); }

void KvDbDimVarSet::setDefaults(int32_t metric) {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metricValue) \
  field = defaultOf<kind>(metric != 0 ? double(metricValue) : double(imperial));
#include "KvDbDimVarList.inc"
}

const KvDbDimVarSet& kvdbDefaultDimVarSet() {
  static const KvDbDimVarSet defaults;
  return defaults;
}

// --- obsolete variables -------------------------------------------------------------------------

int32_t kvdbDimfitFromAtfitTmove(int32_t atfit, int32_t tmove) {
  if (uint32_t(atfit) > 3 || uint32_t(tmove) > 2) return 3;
  if (tmove == 0) return atfit;
  return tmove == 1 ? 4 : 5;
}

int32_t kvdbAtfitFromDimfit(int32_t dimfit) { return uint32_t(dimfit) <= 2 ? dimfit : 3; }

int32_t kvdbTmoveFromDimfit(int32_t dimfit) {
  if (dimfit == 4) return 1;
  return dimfit == 5 ? 2 : 0;
}

int32_t kvdbDimunitFromLunitFrac(int32_t lunit, int32_t frac) {
  if (uint32_t(lunit - 1) > 5 || uint32_t(frac) > 2) return 2;
  if (lunit == 6) return 8;
  if (frac == 2 && (lunit == 4 || lunit == 5)) return lunit + 2;
  return lunit;
}

int32_t kvdbLunitFromDimunit(int32_t dimunit) {
  constexpr int32_t kLunit[] = {1, 2, 3, 4, 5, 4, 5, 6};
  return uint32_t(dimunit - 1) < 8 ? kLunit[dimunit - 1] : 2;
}

int32_t kvdbFracFromDimunit(int32_t dimunit) {
  if (uint32_t(dimunit - 1) >= 8) return 2;
  return dimunit == 6 || dimunit == 7 ? 2 : 0;
}

int32_t KvDbDimVarSet::dimfit() const { return kvdbDimfitFromAtfitTmove(dimatfit, dimtmove); }

int32_t KvDbDimVarSet::dimunit() const { return kvdbDimunitFromLunitFrac(dimlunit, dimfrac); }

void KvDbDimVarSet::setDimfit(int32_t value) {
  dimtmove = int16_t(kvdbTmoveFromDimfit(value));
  dimatfit = int16_t(kvdbAtfitFromDimfit(value));
}

void KvDbDimVarSet::setDimunit(int32_t value) {
  dimfrac = int16_t(kvdbFracFromDimunit(value));
  dimlunit = int16_t(kvdbLunitFromDimunit(value));
}

// --- group codes --------------------------------------------------------------------------------

const KvDbValueKindCodes& KvDbDimVarSet::xdataValueKinds() {
  static constexpr KvDbValueKindCodes kCodes{1000, 1005, 1040, 1070, 1090};
  return kCodes;
}

const KvDbValueKindCodes& KvDbDimVarSet::plainValueKinds() {
  static constexpr KvDbValueKindCodes kCodes{1, 340, 40, 70, 90};
  return kCodes;
}

KvResBufPtr KvDbDimVarSet::valueByGroupCode(int32_t code) const {
  KvResBufPtr buffer;
  switch (code) {
#define KV_DB_DIMVAR(NAME, field, kind, dimCode, imperial, metric) \
  case dimCode:                                                    \
    buffer = KvResBuf::create(dimCode);                            \
    storeValue<kind>(field, *buffer, xdataValueKinds());           \
    break;
#include "KvDbDimVarList.inc"
    default:
      break;
  }
  return buffer;
}

void KvDbDimVarSet::setByGroupCode(int32_t code, const KvResBuf* value, KvDbDatabase* database) {
  if (!value) throw KvError_InvalidResBuf();
  switch (code) {
#define KV_DB_DIMVAR(NAME, field, kind, dimCode, imperial, metric) \
  case dimCode:                                                    \
    field = convertValue<kind>(*value, database);                  \
    break;
#include "KvDbDimVarList.inc"
    case 5:
      dimblk = kvdbArrowBlockId(kvdbStringOfResBuf(value), database);
      break;
    case 6:
      dimblk1 = kvdbArrowBlockId(kvdbStringOfResBuf(value), database);
      break;
    case 7:
      dimblk2 = kvdbArrowBlockId(kvdbStringOfResBuf(value), database);
      break;
    default:
      break;
  }
}

// --- value writers ------------------------------------------------------------------------------

void kvdbStoreFlagValue(uint8_t value, KvResBuf& buffer, const KvDbValueKindCodes& codes) {
  buffer.changeTypeCode(codes.int16Code);
  buffer.storeInt16(value != 0 ? 1 : 0);
}

void kvdbStoreInt8Value(uint8_t value, KvResBuf& buffer, const KvDbValueKindCodes& codes) {
  buffer.changeTypeCode(codes.int16Code);
  buffer.storeInt16(int16_t(value));
}

void kvdbStoreInt16Value(int16_t value, KvResBuf& buffer, const KvDbValueKindCodes& codes) {
  buffer.changeTypeCode(codes.int16Code);
  buffer.storeInt16(value);
}

void kvdbStoreDoubleValue(double value, KvResBuf& buffer, const KvDbValueKindCodes& codes) {
  buffer.changeTypeCode(codes.realCode);
  buffer.storeDouble(value);
}

void kvdbStoreObjectIdValue(KvDbObjectId value, KvResBuf& buffer, const KvDbValueKindCodes& codes) {
  buffer.changeTypeCode(codes.objectIdCode);
  buffer.storeHandle(value.isNull() ? KvDbHandle() : value.handle());
}

void kvdbStoreColorValue(const KvCmColor& value, KvResBuf& buffer,
                         const KvDbValueKindCodes& codes) {
  buffer.changeTypeCode(codes.int16Code);
  buffer.storeInt16(value.indexValue());
}

// --- typed readers ------------------------------------------------------------------------------

bool kvdbReadBoolValue(uint8_t& out, const KvResBuf* item) {
  return readInto(out, item, [](const KvResBuf& b) { return uint8_t(b.boolValue() ? 1 : 0); });
}

bool kvdbReadDoubleValue(double& out, const KvResBuf* item) {
  return readInto(out, item, [](const KvResBuf& b) { return b.doubleValue(); });
}

bool kvdbReadInt8Value(uint8_t& out, const KvResBuf* item) {
  return readInto(out, item, [](const KvResBuf& b) { return b.int8Value(); });
}

bool kvdbReadStringValue(KvString& out, const KvResBuf* item) {
  return readInto(out, item, [](const KvResBuf& b) { return kvdbStringOfResBuf(&b); });
}

bool kvdbReadColorValue(KvCmColor& out, const KvResBuf* item) {
  return readInto(out, item, [](const KvResBuf& b) { return kvdbColorOfResBuf(&b); });
}

bool kvdbReadObjectIdValue(KvDbObjectId& out, const KvResBuf* item, KvDbDatabase* database) {
  return readInto(out, item, [&](const KvResBuf& b) { return b.objectIdValue(database); });
}

bool kvdbReadInt16Value(int32_t& out, const KvResBuf* item) {
  return readInto(out, item, [](const KvResBuf& b) { return int32_t(b.int16Value()); });
}
