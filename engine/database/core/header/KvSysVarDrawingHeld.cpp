#include "KvSysVarDrawingHeld.h"

#include <string_view>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvDbCurrentAnnotationScale.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbDimVarSysVars.h"
#include "KvDbHeaderSysVars.h"
#include "KvDbObjectContext.h"
#include "KvDbRoundTripValues.h"
#include "KvDbSysVarValues.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvResBuf.h"
#include "KvString.h"
#include "KvSysVarEvents.h"
#include "KvSysVarTranslators.h"
#include "KvSysvarErrors.h"
#include "KvTimeStamp.h"

namespace {

// How a getter stores the value it reads from the database.
struct Real {
  static KvResBufPtr stored(double v) { return KvResBuf::createWithReal(KvResBufCode::kReal, v); }
};
struct Angle {  // an orientation angle
  static KvResBufPtr stored(double v) { return KvResBuf::createWithReal(5008, v); }
};
struct Switch {  // a bool shown as a 16-bit 0 or 1
  static KvResBufPtr stored(bool v) { return KvResBuf::createWithInt16(KvResBufCode::kInt16, v); }
};
struct Bool290 {
  static KvResBufPtr stored(bool v) { return KvResBuf::createWithBool(290, v); }
};
struct Int16 {
  static KvResBufPtr stored(int16_t v) {
    return KvResBuf::createWithInt16(KvResBufCode::kInt16, v);
  }
};
struct Wide16 {  // a 32-bit value shown by its low 16 bits
  static KvResBufPtr stored(int32_t v) {
    return KvResBuf::createWithInt16(KvResBufCode::kInt16, int16_t(uint16_t(uint32_t(v))));
  }
};
struct Byte280 {
  static KvResBufPtr stored(int8_t v) { return KvResBuf::createWithInt8(280, v); }
};
struct Text {
  static KvResBufPtr stored(const KvString& v) {
    return KvResBuf::createWithString(KvResBufCode::kString, v);
  }
};
struct Color {
  static KvResBufPtr stored(const KvCmColor& v) {
    KvResBufPtr b = KvResBuf::create(KvResBufCode::kColor);
    b->storeColor(v);
    return b;
  }
};
struct Id {
  static KvResBufPtr stored(KvDbObjectId v) { return KvResBuf::createWithObjectId(330, v); }
};
struct Point2d {  // held as a 3D point whose z is 0
  static KvResBufPtr stored(const KvGePoint2d& v) {
    return KvResBuf::createWithPoint3d(KvResBufCode::kPoint, KvGePoint3d(v.x, v.y, 0.0));
  }
};
struct Transparency {
  static KvResBufPtr stored(KvCmTransparency v) {
    KvResBufPtr b = KvResBuf::create(KvResBufCode::kString);
    kvdbSysVarTransparencyText(v, b.get());
    return b;
  }
};
struct Time {  // the day and the milliseconds as a day fraction, both unsigned
  static KvResBufPtr stored(const KvTimeStamp& v) { return Real::stored(v.julianFraction()); }
};
struct Int64 {
  static KvResBufPtr stored(uint64_t v) { return KvResBuf::createWithInt64(160, int64_t(v)); }
};

const KvResBuf& present(const KvResBuf* value) {
  if (!value) throw KvError_InvalidResBuf();
  return *value;
}

KvString& usersValue(KvDbDatabase* database, int index) {
  return database->databaseImpl()->usersValues_[index];
}

void setUsers(KvDbDatabase* database, KvResBuf* value, int index) {
  if (!database) return;
  KvString name;
  name.setFormatted(u"*USERS%d", index + 1);
  if (KvDbUndoFiler* filer =
          kvdbOpenDatabaseUndoRecord(database, int16_t(KvDbDatabaseUndoCode::kUsers1 + index)))
    filer->writeString(usersValue(database, index));
  kvdbFireSysVarWillChange(database, name);
  usersValue(database, index) = present(value).stringValue();
  kvdbFireSysVarChanged(database, name);
}

}  // namespace

#define KV_DRAWING_SYSVAR_Own(NAME)
#define KV_DRAWING_SYSVAR_Real(NAME) KV_DRAWING_GETTER(NAME, Real)
#define KV_DRAWING_SYSVAR_Angle(NAME) KV_DRAWING_GETTER(NAME, Angle)
#define KV_DRAWING_SYSVAR_Switch(NAME) KV_DRAWING_GETTER(NAME, Switch)
#define KV_DRAWING_SYSVAR_Bool290(NAME) KV_DRAWING_GETTER(NAME, Bool290)
#define KV_DRAWING_SYSVAR_Int16(NAME) KV_DRAWING_GETTER(NAME, Int16)
#define KV_DRAWING_SYSVAR_Wide16(NAME) KV_DRAWING_GETTER(NAME, Wide16)
#define KV_DRAWING_SYSVAR_Byte280(NAME) KV_DRAWING_GETTER(NAME, Byte280)
#define KV_DRAWING_SYSVAR_Text(NAME) KV_DRAWING_GETTER(NAME, Text)
#define KV_DRAWING_SYSVAR_Color(NAME) KV_DRAWING_GETTER(NAME, Color)
#define KV_DRAWING_SYSVAR_Id(NAME) KV_DRAWING_GETTER(NAME, Id)
#define KV_DRAWING_SYSVAR_Point2d(NAME) KV_DRAWING_GETTER(NAME, Point2d)
#define KV_DRAWING_SYSVAR_Transparency(NAME) KV_DRAWING_GETTER(NAME, Transparency)
#define KV_DRAWING_SYSVAR_Time(NAME) KV_DRAWING_GETTER(NAME, Time)
#define KV_DRAWING_SYSVAR_Int64(NAME) KV_DRAWING_GETTER(NAME, Int64)
#define KV_DRAWING_GETTER(NAME, KIND)                       \
  KvResBufPtr kvdbSysVarGet##NAME(KvDbDatabase* database) { \
    if (!database) return nullptr;                          \
    return KIND::stored(database->fetch##NAME());           \
  }
#define KV_DRAWING_SYSVAR(NAME, KIND, SETTER, TRANSLATOR) KV_DRAWING_SYSVAR_##KIND(NAME)
#define KV_DRAWING_SYSVAR_LATE(NAME, KIND, SETTER, TRANSLATOR) KV_DRAWING_SYSVAR_##KIND(NAME)
#include "KvSysVarDrawingHeldList.inc"

KvResBufPtr kvdbSysVarGetCANNOSCALE(KvDbDatabase* database) {
  if (!database) return nullptr;
  const KvDbObjectContextPtr scale = database->currentAnnotationScale();
  return Text::stored(scale ? scale->fetchName() : KvString());
}

KvResBufPtr kvdbSysVarGetTDCREATE(KvDbDatabase* database) {
  return database ? Time::stored(database->localCreationTime()) : nullptr;
}

KvResBufPtr kvdbSysVarGetTDUPDATE(KvDbDatabase* database) {
  return database ? Time::stored(database->localUpdateTime()) : nullptr;
}

KvResBufPtr kvdbSysVarGetUNDOMARKS(KvDbDatabase* database) {
  return database ? KvResBuf::newWithInt32(KvResBufCode::kInt32, database->undoMarkCount())
                  : nullptr;
}

#define KV_USERS_GETTER(N)                                                       \
  KvResBufPtr kvdbSysVarGetUSERS##N(KvDbDatabase* database) {                    \
    return database ? Text::stored(usersValue(database, N - 1)) : KvResBufPtr(); \
  }                                                                              \
  void kvdbSysVarSetUSERS##N(KvDbDatabase* database, KvResBuf* value) {          \
    setUsers(database, value, N - 1);                                            \
  }
KV_USERS_GETTER(1)
KV_USERS_GETTER(2)
KV_USERS_GETTER(3)
KV_USERS_GETTER(4)
KV_USERS_GETTER(5)
#undef KV_USERS_GETTER

KvResBufPtr kvdbSysVarGetBINDTYPE(KvDbDatabase* database) {
  return database ? Int16::stored(database->databaseImpl()->bindType_) : nullptr;
}

void kvdbSysVarSetBINDTYPE(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const int16_t bindType = present(value).int16Value();
  if (bindType < 0 || bindType > 1)
    throw kvdbInvalidSysvarIntRangeError(KvString(u"BINDTYPE"), 0, 1);
  int16_t& held = database->databaseImpl()->bindType_;
  if (KvDbUndoFiler* filer = kvdbOpenDatabaseUndoRecord(database, KvDbDatabaseUndoCode::kBindType))
    filer->writeInt16(held);
  const KvString name(u"BINDTYPE");
  kvdbFireSysVarWillChange(database, name);
  held = bindType;
  kvdbFireSysVarChanged(database, name);
}

bool kvdbReplayUserValueUndo(KvDbDatabase& database, int16_t code, KvDbUndoFiler& filer) {
  using namespace KvDbDatabaseUndoCode;
  // Both replays record the value they replace, so that a redo gives it back: recording nothing
  // would leave the redo of the change with nothing to replay. Still no notification.
  if (code >= kUsers1 && code < kUsers1 + 5) {
    KvString& held = usersValue(&database, code - kUsers1);
    const KvString recorded = filer.readString();
    if (KvDbUndoFiler* redo = kvdbOpenDatabaseUndoRecord(&database, code)) redo->writeString(held);
    held = recorded;
    return true;
  }
  if (code == kBindType) {
    int16_t& held = database.databaseImpl()->bindType_;
    const int16_t recorded = filer.readInt16();
    if (KvDbUndoFiler* redo = kvdbOpenDatabaseUndoRecord(&database, code)) redo->writeInt16(held);
    held = recorded;
    return true;
  }
  return false;
}

void kvdbSysVarSetTILEMODE(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  database->assignTILEMODE(KvDbSysVarValue::flag(value) != 0);
}

void kvdbSysVarSetHPTRANSPARENCY(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  database->assignHPTRANSPARENCY(kvdbTransparencyFromResBuf(value, database));
}

void kvdbSysVarSetCETRANSPARENCY(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  database->assignCETRANSPARENCY(kvdbTransparencyFromResBuf(value, database));
}

#define KV_DRAWING_ID_SYSVAR(NAME)                                    \
  void kvdbSysVarSet##NAME(KvDbDatabase* database, KvResBuf* value) { \
    if (!database) return;                                            \
    database->assign##NAME(present(value).objectIdValue(database));   \
  }
#include "KvSysVarDrawingIdList.inc"

// The dimension variables. Their getters store by the variable's kind; DIMJOGANG, a real in the
// header, is shown as an angle. The id-valued ones take the id, or a handle resolved in the
// drawing, straight from the buffer: names are the translators' business.
namespace {
constexpr bool isAngle(std::u16string_view name) { return name == u"DIMJOGANG"; }

constexpr KvSysVarTranslatorFn dimTranslator(std::u16string_view name,
                                             KvSysVarTranslatorFn byKind) {
  if (name == u"DIMDSEP") return kvdbSysVarDecimalSeparatorTranslator;
  if (name == u"DIMBLK" || name == u"DIMBLK1" || name == u"DIMBLK2" || name == u"DIMLDRBLK")
    return kvdbSysVarArrowBlockTranslator;
  if (name == u"DIMTXSTY") return kvdbSysVarTextStyleTranslator;
  if (name == u"DIMLTYPE" || name == u"DIMLTEX1" || name == u"DIMLTEX2")
    return kvdbSysVarLinetypeTranslator;
  return byKind;
}

// DIMADEC's entry takes -1 for the current DIMDEC, which its header setter refuses.
constexpr KvSysVarSetterFn dimSetter(std::u16string_view name, KvSysVarSetterFn plain) {
  return name == u"DIMADEC" ? kvdbSysVarSetDIMADECChecked : plain;
}
}  // namespace
#define KV_DIM_GETTER(NAME, KIND) KV_DRAWING_GETTER(NAME, KIND)
#define KV_DIM_KIND_Int16(NAME) KV_DIM_GETTER(NAME, Int16)
#define KV_DIM_KIND_Flag(NAME) KV_DIM_GETTER(NAME, Bool290)
#define KV_DIM_KIND_Int8(NAME) KV_DIM_GETTER(NAME, Byte280)
#define KV_DIM_KIND_Text(NAME) KV_DIM_GETTER(NAME, Text)
#define KV_DIM_KIND_Color(NAME) KV_DIM_GETTER(NAME, Color)
#define KV_DIM_KIND_LineWeight(NAME) KV_DIM_GETTER(NAME, Wide16)
#define KV_DIM_KIND_Real(NAME)                                         \
  KvResBufPtr kvdbSysVarGet##NAME(KvDbDatabase* database) {            \
    if (!database) return nullptr;                                     \
    return isAngle(u"" #NAME) ? Angle::stored(database->fetch##NAME()) \
                              : Real::stored(database->fetch##NAME()); \
  }
#define KV_DIM_KIND_Id(NAME)                                          \
  KV_DIM_GETTER(NAME, Id)                                             \
  void kvdbSysVarSet##NAME(KvDbDatabase* database, KvResBuf* value) { \
    if (!database) return;                                            \
    database->assign##NAME(present(value).objectIdValue(database));   \
  }
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) KV_DIM_KIND_##kind(NAME)
#include "KvDbDimVarList.inc"
#undef KV_DIM_KIND_Int16
#undef KV_DIM_KIND_Flag
#undef KV_DIM_KIND_Int8
#undef KV_DIM_KIND_Text
#undef KV_DIM_KIND_Color
#undef KV_DIM_KIND_LineWeight
#undef KV_DIM_KIND_Real
#undef KV_DIM_KIND_Id
#undef KV_DIM_GETTER

std::span<const KvSysVarRow> kvdbDimensionSysVarRows() {
  static constexpr KvSysVarTranslatorFn kBool = kvdbSysVarBoolTranslator;
  static constexpr KvSysVarTranslatorFn kInt8 = kvdbSysVarInt8Translator;
  static constexpr KvSysVarTranslatorFn kColor = kvdbSysVarColorTranslator;
  static constexpr KvSysVarRow kRows[] = {
#define KV_DIM_ROW(NAME, TRANSLATOR)                                          \
  {u"" #NAME, kvdbSysVarGet##NAME, dimSetter(u"" #NAME, kvdbSysVarSet##NAME), \
   dimTranslator(u"" #NAME, TRANSLATOR)},
#define KV_DIM_KIND_Int16(NAME) KV_DIM_ROW(NAME, nullptr)
#define KV_DIM_KIND_Flag(NAME) KV_DIM_ROW(NAME, kBool)
#define KV_DIM_KIND_Int8(NAME) KV_DIM_ROW(NAME, kInt8)
#define KV_DIM_KIND_Text(NAME) KV_DIM_ROW(NAME, nullptr)
#define KV_DIM_KIND_Color(NAME) KV_DIM_ROW(NAME, kColor)
#define KV_DIM_KIND_LineWeight(NAME) KV_DIM_ROW(NAME, nullptr)
#define KV_DIM_KIND_Real(NAME) KV_DIM_ROW(NAME, nullptr)
#define KV_DIM_KIND_Id(NAME) KV_DIM_ROW(NAME, nullptr)
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) KV_DIM_KIND_##kind(NAME)
#include "KvDbDimVarList.inc"
#undef KV_DIM_ROW
#undef KV_DIM_KIND_Int16
#undef KV_DIM_KIND_Flag
#undef KV_DIM_KIND_Int8
#undef KV_DIM_KIND_Text
#undef KV_DIM_KIND_Color
#undef KV_DIM_KIND_LineWeight
#undef KV_DIM_KIND_Real
#undef KV_DIM_KIND_Id
  };
  return kRows;
}

std::span<const KvSysVarRow> kvdbDrawingHeldRows() {
  static constexpr KvSysVarRow kRows[] = {
#define KV_DRAWING_SYSVAR(NAME, KIND, SETTER, TRANSLATOR) \
  {u"" #NAME, kvdbSysVarGet##NAME, SETTER, TRANSLATOR},
#define KV_DRAWING_SYSVAR_LATE(NAME, KIND, SETTER, TRANSLATOR)
#include "KvSysVarDrawingHeldList.inc"
  };
  return kRows;
}

std::span<const KvSysVarRow> kvdbDrawingHeldLateRows() {
  static constexpr KvSysVarRow kRows[] = {
#define KV_DRAWING_SYSVAR(NAME, KIND, SETTER, TRANSLATOR)
#define KV_DRAWING_SYSVAR_LATE(NAME, KIND, SETTER, TRANSLATOR) \
  {u"" #NAME, kvdbSysVarGet##NAME, SETTER, TRANSLATOR},
#include "KvSysVarDrawingHeldList.inc"
  };
  return kRows;
}
