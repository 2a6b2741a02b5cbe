#include "KvDbDxfValueKind.h"

#include <array>
#include <cstddef>

namespace {

using namespace KvDb;

struct KindRange {
  int first;
  int last;
  DxfValueKind kind;
};

// Codes without a range below carry no value (kNone).
constexpr KindRange kLowRanges[] = {
    {-4, -4, kString},
    {-2, -2, kHardPointerRef},
    {-1, -1, kSoftPointerRef},
    {0, 4, kString},
    {5, 5, kHandleText},
    {6, 8, kSymbolName},
    {9, 9, kString},
    {10, 19, kPoint},
    {20, 49, kReal},
    {50, 59, kAngle},
    {60, 79, kInt16},
    {90, 99, kInt32},
    {100, 102, kString},
    {105, 105, kHandleText},
    {110, 119, kPoint},
    {120, 149, kReal},
    {160, 169, kInt64},
    {170, 179, kInt16},
    {210, 219, kPoint},
    {220, 220, kReal},
    {221, 223, kPoint},
    {230, 230, kReal},
    {231, 233, kPoint},
    {270, 279, kInt16},
    {280, 289, kInt8},
    {290, 299, kBool},
    {300, 309, kString},
    {310, 319, kBinaryChunk},
    {320, 329, kObjectRef},
    {330, 339, kSoftPointerRef},
    {340, 349, kHardPointerRef},
    {350, 359, kSoftOwnerRef},
    {360, 369, kHardOwnerRef},
    {370, 389, kInt16},
    {390, 399, kObjectRef},
    {400, 409, kInt16},
    {410, 419, kString},
    {420, 429, kInt32},
    {430, 439, kString},
    {440, 459, kInt32},
    {460, 469, kReal},
    {470, 479, kString},
};

constexpr KindRange kExtendedDataRanges[] = {
    {999, 1002, kString},      {1003, 1003, kXDataLayerName}, {1004, 1004, kBinaryChunk},
    {1005, 1005, kHandleText}, {1010, 1013, kPoint},          {1020, 1023, kReal},
    {1030, 1033, kReal},       {1040, 1042, kReal},           {1070, 1070, kInt16},
    {1071, 1071, kInt32},
};

// Result-type codes 5000 to 5020, one entry each.
constexpr uint8_t kResultTypeKinds[] = {
    kNone, kReal, kPoint, kInt16, kAngle, kString, kHardPointerRef, kNone, kAngle, kPoint,  kInt32,
    kNone, kNone, kNone,  kNone,  kNone,  kNone,   kNone,           kNone, kNone,  kString,
};

template <int First, int Last, size_t N>
constexpr std::array<uint8_t, Last - First + 1> buildTable(const KindRange (&ranges)[N]) {
  std::array<uint8_t, Last - First + 1> table{};
  for (const KindRange& r : ranges)
    for (int code = r.first; code <= r.last; ++code)
      table[size_t(code - First)] = uint8_t(r.kind);
  return table;
}

constexpr auto kLowTable = buildTable<-6, 479>(kLowRanges);
constexpr auto kExtendedDataTable = buildTable<999, 1071>(kExtendedDataRanges);
static_assert(sizeof kResultTypeKinds == 21);

}  // namespace

KvDb::DxfValueKind kvdbGroupCodeKind(int code) noexcept {
  if (code >= -6 && code <= 479) return DxfValueKind(kLowTable[size_t(code + 6)]);
  if (code >= 999 && code <= 1071) return DxfValueKind(kExtendedDataTable[size_t(code - 999)]);
  if (code >= 5000 && code <= 5020) return DxfValueKind(kResultTypeKinds[code - 5000]);
  return kNone;
}
