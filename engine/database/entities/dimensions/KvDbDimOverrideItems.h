// The "ACAD" extended data of an object as a list of items, for the override list's writers and
// its audit. Not for use outside this folder.
#ifndef KV_DB_DIM_OVERRIDE_ITEMS_H
#define KV_DB_DIM_OVERRIDE_ITEMS_H

#include <cstddef>
#include <vector>

#include "KvResBuf.h"

class KvDbObject;

namespace KvDbDimOverrideItems {

inline constexpr int32_t kString = 1000;
inline constexpr int32_t kControl = 1002;
inline constexpr int32_t kHandle = 1005;
inline constexpr int32_t kReal = 1040;
inline constexpr int32_t kInt16 = 1070;

bool isControl(const KvResBuf* item, const char16_t* text);
// The 1001 "ACAD" item and the items behind it; empty without any.
std::vector<KvResBufPtr> acadItems(const KvDbObject& object);
// The position of the list's "{", directly behind 1000 "DSTYLE"; 0 without a list.
size_t listStart(const std::vector<KvResBufPtr>& items);
// The position of the first "}" behind the "{" at start; the last position without one.
size_t listEnd(const std::vector<KvResBufPtr>& items, size_t start);
// Links the items in order and makes them the object's "ACAD" data; a lone 1001 item removes it.
void storeItems(KvDbObject& object, std::vector<KvResBufPtr>& items);

}  // namespace KvDbDimOverrideItems

#endif  // KV_DB_DIM_OVERRIDE_ITEMS_H
