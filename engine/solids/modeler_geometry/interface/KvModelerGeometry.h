// The modeller interface of the database's solids: what a 3D solid, region or body asks of the
// solid-model data it holds. Implementations: the placeholder that only keeps the bytes
// (KvDummyModelerGeometry), and the ACIS modeller of the "ModelerGeometry" module, reached
// through its creator service (KvModelerGeometryCreator). Operations that no implementation
// here provides answer eNotImplementedYet, false or 0.
#ifndef KV_MODELER_GEOMETRY_H
#define KV_MODELER_GEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "KvResult.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

class KvAuditInfo;
class KvGeMatrix3d;
namespace ACIS {
class ENTITY;
}

class KvModelerGeometry {
 public:
  // Format-and-version word: low 24 bits the ACIS version (0: the data's own), plus one format
  // bit.
  static constexpr int32_t kSatText = 0x1000000;
  static constexpr int32_t kSabBinary = 0x2000000;
  static constexpr int32_t kVersionMask = 0xFFFFFF;

  virtual ~KvModelerGeometry() = default;

  // Reads SAT or SAB data; word (when given) receives the format and version read. Without
  // data (null) only the word of what is held is reported.
  virtual KvResult readAcis(const uint8_t* data, size_t size, int32_t* word, int32_t option);
  // Appends the data in the word's format and version: SAB for the binary bit, else text.
  virtual KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t option) const;
  virtual bool hasMaterials() const { return false; }
  virtual KvResult clear() { return eNotImplementedYet; }
  // 0 none, 1 wire or empty, 2 solid, 3 region, 4 sheet.
  virtual int32_t getBodyKind() const { return 0; }
  virtual double unitsScale() const { return 1.0; }
  // Positive, or exactly -1; false for another value or without data (nothing changes then).
  virtual bool setUnitsScale(double) { return false; }
  // Places the shape by the matrix; true when it was placed (false: nothing changed, no
  // modeller holds the data).
  virtual bool transform(const KvGeMatrix3d&) { return false; }
  // Makes every face of the data double-sided or single-sided.
  virtual KvResult setDoubleSided(bool) { return eNotImplementedYet; }
  // The data's first body record; null without one.
  virtual const ACIS::ENTITY* firstBody() const { return nullptr; }
  virtual KvResult rebuildWithHistoryOf(const KvModelerGeometry*) { return eNotImplementedYet; }
  virtual void setReadFlag(int32_t) {}
  virtual bool isEqualTo(const KvModelerGeometry* other) const { return this == other; }

  // The word of what is held (readAcis without data); -1 when nothing is held.
  int32_t heldWord() const;
  // The held data in their own form and version; empty when nothing is held.
  std::vector<uint8_t> heldBytes() const;
};

// Entities hold their modeller by reference: the on-demand modeller hands its entity's slot the
// real modeller it builds, while a caller may still be working through the on-demand object.
using KvModelerGeometryPtr = std::shared_ptr<KvModelerGeometry>;

inline constexpr const KvChar* kvModelerGeometryModuleName = u"ModelerGeometry";
// The service under which the module publishes the class of its creator.
inline constexpr const KvChar* kvModelerGeometryCreatorService = u"KvModelerGeometryCreator";

// The creator of the module "ModelerGeometry": builds one modeller per document of the data.
// Reached through the class that the module stores under the service name.
class KvModelerGeometryCreator : public KvRxObject {
 public:
  // Appends the modellers built from the data; the count appended. Damaged data build none.
  virtual int32_t createFromStream(std::vector<std::unique_ptr<KvModelerGeometry>>& out,
                                   const uint8_t* data, size_t size, KvAuditInfo* audit,
                                   bool readOption, bool auditSetting, int32_t flags) = 0;
};

#endif  // KV_MODELER_GEOMETRY_H
