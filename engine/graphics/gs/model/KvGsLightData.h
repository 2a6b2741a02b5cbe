// What a light node keeps of a light's traits: the record of one of the four light kinds, as the
// light filled it, and its record in a graphics-cache file.
#ifndef KV_GS_LIGHT_DATA_H
#define KV_GS_LIGHT_DATA_H

#include <cstdint>
#include <variant>

#include "KvGiLightTraitsImpl.h"

class KvGsFiler;

struct KvGsLightData {
  // The type word of a light record: the light's drawable kind.
  static constexpr uint32_t kNone = 0;
  static constexpr uint32_t kDistant = uint32_t(kKvGiDistantLightKind);
  static constexpr uint32_t kPoint = uint32_t(kKvGiPointLightKind);
  static constexpr uint32_t kSpot = uint32_t(kKvGiSpotLightKind);
  static constexpr uint32_t kWeb = uint32_t(kKvGiWebLightKind);

  // The smallest shadow map a file may give, and the largest; only powers of two between them
  // are taken.
  static constexpr uint16_t kSmallestShadowMap = 64;
  static constexpr uint16_t kLargestShadowMap = 4096;

  using Record = std::variant<KvGiDistantLightTraitsData, KvGiPointLightTraitsData,
                              KvGiSpotLightTraitsData, KvGiWebLightTraitsData>;
  Record record;

  KvGsLightData() = default;
  explicit KvGsLightData(Record r) : record(std::move(r)) {}

  // A record of the kind with every field at its default; false for a type word of no kind.
  static bool isKnownType(uint32_t type);
  static KvGsLightData withDefaults(uint32_t type);

  // Taken from the record's alternative, whatever its lightKind field says.
  uint32_t type() const;
  // The head every kind starts with.
  const KvGiLightTraitsData& head() const;

  // The fields of the kind in file order, behind the type word, which the caller writes.
  void save(KvGsFiler* filer) const;
  void load(KvGsFiler* filer);
};

#endif  // KV_GS_LIGHT_DATA_H
