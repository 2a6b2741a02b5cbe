// How the system-variable setter callbacks read the new value out of a result buffer, shared by
// the header-variable and the dimension-variable callbacks. Each raises KvError eInvalidResBuf
// for a null buffer and passes on the buffer's own error for a code that does not carry the kind
// asked for (eInvalidResBuf, or eInvalidGroupCode for points).
#ifndef KV_DB_SYS_VAR_VALUES_H
#define KV_DB_SYS_VAR_VALUES_H

#include <cstdint>

class KvCmColor;
class KvGePoint3d;
class KvResBuf;
class KvString;

namespace KvDbSysVarValue {
double real(const KvResBuf* buffer);
int16_t int16(const KvResBuf* buffer);
// The byte as stored; callers that widen it take it as signed.
uint8_t int8(const KvResBuf* buffer);
// 0 or 1.
uint8_t flag(const KvResBuf* buffer);
// The byte a bool buffer holds, which may be other than 0 or 1 when the buffer was retyped from
// an integer; any other kind gives 1 for a value other than 0, as flag does.
uint8_t boolByte(const KvResBuf* buffer);
KvString text(const KvResBuf* buffer);
// Point codes only; the buffer refuses any other kind with eInvalidGroupCode.
KvGePoint3d point(const KvResBuf* buffer);
// A whole colour from code 5011, or an index from a 16-bit or 32-bit item; an index outside 0 to
// 257 raises KvError_InvalidSysvarValue with that range.
KvCmColor color(const KvResBuf* buffer);
}  // namespace KvDbSysVarValue

#endif  // KV_DB_SYS_VAR_VALUES_H
