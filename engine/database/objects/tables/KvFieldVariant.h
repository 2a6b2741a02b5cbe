// The storage of field and table-cell values: the runtime variant with the drawing database's
// payloads added under codes of their own.
#ifndef KV_FIELD_VARIANT_H
#define KV_FIELD_VARIANT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvVariant.h"

// Codes 10 to 13 hold an object id, a 2D point, a 3D point and a byte buffer; every other code
// is the runtime variant's. The typed getters raise KvError_InvalidVariantType for a variant of
// another code, which is then unchanged.
class KvFieldVariant : public KvVariant {
 public:
  enum FieldType : uint32_t {
    kObjectId = 10,
    kPoint2d = 11,
    kPoint3d = 12,
    kBuffer = 13,
  };

  KvFieldVariant() = default;
  KvFieldVariant(const KvFieldVariant& other) : KvFieldVariant() { *this = other; }
  // Buffers are shared, not copied (copy on write); a code the source cannot copy raises
  // KvError_InvalidVariantType.
  KvFieldVariant& operator=(const KvFieldVariant& other);
  ~KvFieldVariant() override;

  void putObjectId(const KvDbObjectId& id);
  void putPoint2d(const KvGePoint2d& point);
  void putPoint3d(const KvGePoint3d& point);
  void putBuffer(const KvArray<uint8_t>& bytes);

  const KvDbObjectId& asObjectId() const;
  const KvGePoint2d& asPoint2d() const;
  const KvGePoint3d& asPoint3d() const;
  const KvArray<uint8_t>& asBuffer() const;

 protected:
  // The added codes live in storage of their own, wide enough for a 3D point; the runtime's
  // codes in the base's.
  void changeType(uint32_t newType, uint32_t& typeCode, void* storage) override;

 private:
  static bool isFieldType(uint32_t type) { return type >= kObjectId && type <= kBuffer; }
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

  alignas(8) unsigned char wide_[sizeof(KvGePoint3d)] = {};
};

static_assert(sizeof(KvDbObjectId) <= sizeof(KvGePoint3d));
static_assert(sizeof(KvArray<uint8_t>) <= sizeof(KvGePoint3d));

#endif  // KV_FIELD_VARIANT_H
