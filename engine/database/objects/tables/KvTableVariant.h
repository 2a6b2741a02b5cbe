// Single property values of tables (the overrides of cells, rows, columns and the table): the
// runtime variant with a colour, an object id and a value format added under codes of their own.
// The codes 10 to 12 mean other things here than in KvFieldVariant, so a value of those codes
// never passes between the two classes.
#ifndef KV_TABLE_VARIANT_H
#define KV_TABLE_VARIANT_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "KvCmColor.h"
#include "KvDbObjectId.h"
#include "KvString.h"
#include "KvVariant.h"

// The value format of a table property: data type, unit type and format string.
struct KvTableFormatData {
  int32_t dataType = 0;
  int32_t unitType = 0;
  KvString formatString;

  bool operator==(const KvTableFormatData& other) const {
    return dataType == other.dataType && unitType == other.unitType &&
           formatString == other.formatString;
  }
};

// The typed getters raise KvError_InvalidVariantType for a variant of another code, which is
// then unchanged.
class KvTableVariant : public KvVariant {
 public:
  enum TableType : uint32_t {
    kColor = 10,
    kObjectId = 11,
    kFormatData = 12,
  };

  KvTableVariant() = default;
  // Copies a runtime variant by the runtime's rules; a code of a derived variant (10 and above
  // outside the flagged ranges) raises KvError_InvalidVariantType.
  explicit KvTableVariant(const KvVariant& other) : KvTableVariant() { assignFrom(other); }
  KvTableVariant(const KvTableVariant& other) : KvTableVariant() { *this = other; }
  KvTableVariant& operator=(const KvTableVariant& other);
  ~KvTableVariant() override;

  void putColor(const KvCmColor& color);
  void putObjectId(const KvDbObjectId& id);
  void putFormatData(const KvTableFormatData& format);

  const KvCmColor& asColor() const;
  const KvDbObjectId& asObjectId() const;
  const KvTableFormatData& asFormatData() const;

 protected:
  void changeType(uint32_t newType, uint32_t& typeCode, void* storage) override;

 private:
  static bool isTableType(uint32_t type) { return type >= kColor && type <= kFormatData; }
  template <class T>
  T& wide() {
    return *std::launder(reinterpret_cast<T*>(wide_));
  }
  template <class T>
  const T& wide() const {
    return *std::launder(reinterpret_cast<const T*>(wide_));
  }
  void constructWide(uint32_t type);
  void destroyWide(uint32_t type);

  static constexpr size_t kWideSize = sizeof(KvCmColor) > sizeof(KvTableFormatData)
                                          ? sizeof(KvCmColor)
                                          : sizeof(KvTableFormatData);
  alignas(alignof(KvCmColor) > 8 ? alignof(KvCmColor) : 8) unsigned char wide_[kWideSize] = {};
};

static_assert(sizeof(KvDbObjectId) <= sizeof(KvCmColor));

#endif  // KV_TABLE_VARIANT_H
