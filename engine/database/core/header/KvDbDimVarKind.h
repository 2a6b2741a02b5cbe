// The value kinds of the dimension variables and the type each is stored and passed in. Kept
// apart from the dimension-variable set so that interfaces can name the types of the 78
// variables without the set's dependencies.
#ifndef KV_DB_DIM_VAR_KIND_H
#define KV_DB_DIM_VAR_KIND_H

#include <cstdint>

class KvCmColor;
class KvDbObjectId;
class KvString;

namespace KvDbDimVarKind {
struct Real {
  using Type = double;
};
struct Int16 {
  using Type = int16_t;
};
struct Int8 {
  using Type = uint8_t;
};
// 0 or 1.
struct Flag {
  using Type = uint8_t;
};
// A standard lineweight, -1 by layer, -2 by block or -3 default.
struct LineWeight {
  using Type = int32_t;
};
struct Text {
  using Type = KvString;
};
struct Color {
  using Type = KvCmColor;
};
struct Id {
  using Type = KvDbObjectId;
};
}  // namespace KvDbDimVarKind

#endif  // KV_DB_DIM_VAR_KIND_H
