// The one protocol that every general header-variable setter runs, over the kinds of value the
// header block stores. Used by the database's setters and by their undo replay only.
#ifndef KV_DB_HEADER_SETTER_H
#define KV_DB_HEADER_SETTER_H

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbObjectId.h"
#include "KvDbUndoFiler.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvString.h"
#include "KvSysvarErrors.h"

namespace KvDbHeaderSetter {

using Notification = void (KvDbDatabaseImpl::*)();

// What a setter knows of its variable: the name its notifications and errors carry, its undo
// code and its own pair of reactor notifications (null for changes announced only generically).
struct Variable {
  const char16_t* name;
  int16_t undoCode;
  Notification willChange;
  Notification changed;
};

// The unchanged test by kind. Doubles compare exactly (so -0.0 equals 0.0); points count as
// equal within the default tolerance, so a point that close leaves the stored one untouched.
inline bool sameValue(double stored, double value) { return stored == value; }
inline bool sameValue(bool stored, uint8_t value) { return uint8_t(stored) == value; }
inline bool sameValue(const KvGePoint3d& stored, const KvGePoint3d& value) {
  return stored.isEqualTo(value);
}
inline bool sameValue(const KvGePoint2d& stored, const KvGePoint2d& value) {
  return stored.isEqualTo(value);
}
inline bool sameValue(const KvString& stored, const KvString& value) {
  return stored.compareCodeUnits(value) == 0;
}
template <class Field, class Param>
bool sameValue(const Field& stored, const Param& value) {
  return stored == value;
}

inline void storeValue(bool& field, uint8_t value) { field = value != 0; }
template <class Field, class Param>
void storeValue(Field& field, const Param& value) {
  field = value;
}

// Undo operands. The in-memory recorder keeps every integer whole, so each kind is written in a
// width that holds all of its values and read back the same way.
inline void writeOperand(KvDbUndoFiler& f, double v) { f.writeDouble(v); }
inline void writeOperand(KvDbUndoFiler& f, const KvString& v) { f.writeString(v); }
inline void writeOperand(KvDbUndoFiler& f, KvDbObjectId v) { f.writeObjectId(v); }
inline void writeOperand(KvDbUndoFiler& f, const KvGePoint3d& v) {
  f.writeDouble(v.x), f.writeDouble(v.y), f.writeDouble(v.z);
}
inline void writeOperand(KvDbUndoFiler& f, const KvGeVector3d& v) {
  f.writeDouble(v.x), f.writeDouble(v.y), f.writeDouble(v.z);
}
inline void writeOperand(KvDbUndoFiler& f, const KvGePoint2d& v) {
  f.writeDouble(v.x), f.writeDouble(v.y);
}
inline void writeOperand(KvDbUndoFiler& f, const KvCmColor& v) {
  f.writeInt32(int32_t(v.packedColor()));
  f.writeString(v.colorNameValue());
  f.writeString(v.bookNameValue());
}
inline void writeOperand(KvDbUndoFiler& f, KvCmTransparency v) {
  f.writeInt32(int32_t(v.serializeOut()));
}
template <class T>
requires std::is_integral_v<T>
void writeOperand(KvDbUndoFiler& f, T v) {
  if constexpr (sizeof(T) < 2 || std::is_same_v<T, int16_t>)
    f.writeInt16(int16_t(v));
  else
    f.writeInt32(int32_t(v));
}

template <class T, class V = std::remove_cvref_t<T>>
V readOperand(KvDbUndoFiler& f) {
  if constexpr (std::is_same_v<V, double>) {
    return f.readDouble();
  } else if constexpr (std::is_same_v<V, KvString>) {
    return f.readString();
  } else if constexpr (std::is_same_v<V, KvDbObjectId>) {
    return f.readObjectId();
  } else if constexpr (std::is_same_v<V, KvGePoint3d> || std::is_same_v<V, KvGeVector3d>) {
    const double x = f.readDouble();
    const double y = f.readDouble();
    return V(x, y, f.readDouble());
  } else if constexpr (std::is_same_v<V, KvGePoint2d>) {
    const double x = f.readDouble();
    return V(x, f.readDouble());
  } else if constexpr (std::is_same_v<V, KvCmColor>) {
    KvCmColor c;
    c.setPackedColor(uint32_t(f.readInt32()));
    const KvString name = f.readString();
    c.assignNames(name, f.readString());
    return c;
  } else if constexpr (std::is_same_v<V, KvCmTransparency>) {
    return KvCmTransparency(uint32_t(f.readInt32()));
  } else {
    static_assert(std::is_integral_v<V>);
    return V(f.readInt32());
  }
}

// Steps 4 to 6 and 10 to 12: the generic notification to the database reactors, the variable's
// own one (when it has one) and the application event's. An application event object that is
// not a KvRxEventImpl raises KvError_NotThatKindOfClass after the reactors have been told.
void announceWillChange(KvDbDatabase* database, const KvString& name, Notification own);
void announceChanged(KvDbDatabase* database, const KvString& name, Notification own);

// Every step after the unchanged test: name, will-change, write check, undo record (class tag,
// code, what record writes), store, changed.
template <class Record, class Store>
void commit(KvDbDatabase* database, const Variable& v, Record&& record, Store&& store) {
  const KvString name(v.name);
  announceWillChange(database, name, v.willChange);
  database->requireOpenForWrite(false, true);
  if (KvDbUndoFiler* filer = database->undoRecorder()) {
    filer->writeClassTag(KvDbDatabase::staticClass());
    filer->writeInt16(v.undoCode);
    record(*filer);
  }
  store();
  announceChanged(database, name, v.changed);
}

// A double that is not a finite number reaches no header variable: a NaN passes every ordered
// check, an infinity every one-sided one, and either would then be written to files. The range
// checks refuse them with their own texts; this refuses them where no check did.
inline void refuseNonFinite(const char16_t* name, double value) {
  if (!std::isfinite(value)) throw kvdbInvalidSysvarValueError(name);
}

// The whole protocol of a plain setter.
template <class Field, class Param, class Check>
void assign(KvDbDatabase* database, Field& field, const Param& value, const Variable& v,
            const Check& check) {
  if (!database->isBeingUndone()) {
    check(*database, v.name, value);
    if constexpr (std::is_same_v<Param, double>) refuseNonFinite(v.name, value);
  }
  if (sameValue(field, value)) return;
  commit(
      database, v, [&](KvDbUndoFiler& f) { writeOperand(f, field); },
      [&] { storeValue(field, value); });
}

}  // namespace KvDbHeaderSetter

#endif  // KV_DB_HEADER_SETTER_H
