#include "KvDbDxfHeaderTable.h"

#include <algorithm>
#include <array>
#include <string>

#include "KvString.h"

namespace {

constexpr KvDbDxfHeaderRow kRows[] = {
#define KV_DXF_HV(ID, NAME, CODE, KIND, FROM, TO, PREC, ACC) \
  {KvDbDxfHeaderVar::k##ID, NAME, CODE, KvDbDxfHeaderKind::KIND, FROM, TO, PREC},
#define KV_DXF_HV_RAW(ID, NAME, CODE, KIND, FROM, TO, PREC, FIELD) \
  {KvDbDxfHeaderVar::k##ID, NAME, CODE, KvDbDxfHeaderKind::KIND, FROM, TO, PREC},
#define KV_DXF_HV_OWN(ID, NAME, CODE, KIND, FROM, TO, PREC) \
  {KvDbDxfHeaderVar::k##ID, NAME, CODE, KvDbDxfHeaderKind::KIND, FROM, TO, PREC},
#include "KvDbDxfHeaderVariables.inc"
};

constexpr size_t kRowCount = std::size(kRows);
static_assert(kRowCount == size_t(KvDbDxfHeaderVar::kCount));

// Row indexes sorted by name, for lookups in logarithmic time; built once, never changed.
const std::array<uint16_t, kRowCount>& sortedIndex() {
  static const std::array<uint16_t, kRowCount> index = [] {
    std::array<uint16_t, kRowCount> a{};
    for (size_t i = 0; i < kRowCount; ++i)
      a[i] = uint16_t(i);
    std::sort(a.begin(), a.end(), [](uint16_t x, uint16_t y) {
      return std::string_view(kRows[x].name) < std::string_view(kRows[y].name);
    });
    return a;
  }();
  return index;
}

}  // namespace

std::span<const KvDbDxfHeaderRow> kvdbDxfHeaderRows() { return kRows; }

const KvDbDxfHeaderRow* kvdbDxfHeaderRowOf(std::string_view name) {
  const auto& index = sortedIndex();
  const auto it = std::lower_bound(
      index.begin(), index.end(), name,
      [](uint16_t i, std::string_view n) { return std::string_view(kRows[i].name) < n; });
  if (it == index.end() || std::string_view(kRows[*it].name) != name) return nullptr;
  return &kRows[*it];
}

const KvDbDxfHeaderRow* kvdbDxfHeaderRowOf(const KvString& name) {
  std::string ascii;
  ascii.reserve(size_t(name.length()));
  for (int32_t i = 0; i < name.length(); ++i) {
    const char16_t c = name[i];
    if (c >= 0x80) return nullptr;
    ascii.push_back(c >= u'a' && c <= u'z' ? char(c - u'a' + 'A') : char(c));
  }
  while (!ascii.empty() && (ascii.back() == ' ' || ascii.back() == '\t' || ascii.back() == '\r' ||
                            ascii.back() == '\n'))
    ascii.pop_back();
  return kvdbDxfHeaderRowOf(std::string_view(ascii));
}
