#include "KvGeKernelUtilities.h"

#include <cstring>
#include <string_view>


int32_t kvgeFlagsToText(uint32_t word, const KvGeFlagName* table, char* buffer, int32_t size) {
  if (size <= 0) return -1;
  size_t length = 0;
  for (const KvGeFlagName* row = table; row->name != nullptr; ++row) {
    if ((word & (row->value | row->mask)) != row->value) continue;
    const size_t separator = length == 0 ? 0 : 1;
    const size_t name = std::strlen(row->name);
    // Room for the terminator stays.
    if (length + separator + name >= size_t(size)) return -1;
    if (separator != 0) buffer[length++] = '|';
    std::memcpy(buffer + length, row->name, name);
    length += name;
  }
  buffer[length] = '\0';
  return int32_t(length);
}

uint32_t kvgeTextToFlags(const KvGeFlagName* table, const char* text) {
  if (text == nullptr) return kKvGeBadFlags;
  uint32_t word = 0;
  std::string_view rest(text);
  for (;;) {
    const size_t bar = rest.find('|');
    const std::string_view name = rest.substr(0, bar);
    const KvGeFlagName* match = nullptr;
    for (const KvGeFlagName* row = table; row->name != nullptr; ++row) {
      if (name != row->name) continue;
      if (match != nullptr) return kKvGeBadFlags;  // two rows of one name
      match = row;
    }
    if (match == nullptr || (word & (match->value | match->mask)) != 0) return kKvGeBadFlags;
    word |= match->value;
    if (bar == std::string_view::npos) return word;
    rest.remove_prefix(bar + 1);
  }
}

void kvgeSimplexRemovePoint(KvGeSimplexPoints& simplex, int32_t index) {
  const int32_t count = simplex.count > 4 ? 4 : simplex.count;
  if (index < 0 || index >= count) return;
  for (int32_t i = index; i + 1 < count; ++i)
    simplex.points[i] = simplex.points[i + 1];
  simplex.count = uint8_t(count - 1);
}
