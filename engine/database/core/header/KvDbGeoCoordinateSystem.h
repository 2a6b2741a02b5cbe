// Geographic coordinate systems are not computed by this program. These runtime classes describe
// them so that a module that knows coordinate systems can attach its protocol extensions to
// them; the three operations below forward to those extensions when they are attached.
#ifndef KV_DB_GEO_COORDINATE_SYSTEM_H
#define KV_DB_GEO_COORDINATE_SYSTEM_H

#include <cstdint>

#include "KvGePoint3d.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvString.h"

// A category of coordinate systems.
class KvDbGeoCoordinateSystemCategory : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGeoCoordinateSystemCategory)
};

// A coordinate system; its class carries the KvDbGeoCoordinateSystemPE extension.
class KvDbGeoCoordinateSystem : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGeoCoordinateSystem)
 public:
  // The coordinate system's id text.
  virtual KvResult id(KvString& id) const = 0;
  // The definition in the form drawings up to 2010 hold, and in the current form. A system that
  // knows no other form answers eNotApplicable and leaves the text as it was.
  virtual KvResult olderDefinition(KvString& definition) const;
  virtual KvResult currentDefinition(KvString& definition) const;
  // The kind of the system's unit (kinds 0, 55 and 64 have no local frame) and the factor of one
  // unit; eNotApplicable, the arguments untouched, when the system does not say.
  virtual KvResult unitKind(int32_t& kind) const;
  virtual KvResult unitFactor(double& factor) const;
};

// A transformation between two coordinate systems; its class carries the
// KvDbGeoCoordinateSystemTransformerPE extension.
class KvDbGeoCoordinateSystemTransformer : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGeoCoordinateSystemTransformer)
};

// Supplies categories; the program calls none of its operations.
class KvDbGeoCoordinateSystemCategoryPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGeoCoordinateSystemCategoryPE)
};

// Creates coordinate systems from the coordinate-system text a geographic data object keeps.
class KvDbGeoCoordinateSystemPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGeoCoordinateSystemPE)
 public:
  virtual KvResult create(const KvString& coordinateSystem,
                          KvSmartPtr<KvDbGeoCoordinateSystem>& created) const = 0;
};

// Transforms points between coordinate systems named by their ids, and creates transformers.
class KvDbGeoCoordinateSystemTransformerPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbGeoCoordinateSystemTransformerPE)
 public:
  virtual KvResult transformPoint(const KvString& sourceId, const KvString& targetId,
                                  const KvGePoint3d& point, KvGePoint3d& transformed) const = 0;
  // An operation of the interface that the program does not call.
  virtual KvResult transformPoints(const KvString& sourceId, const KvString& targetId,
                                   const KvGePoint3d* points, int32_t count,
                                   KvGePoint3d* transformed) const = 0;
  virtual KvResult createTransformer(
      const KvString& sourceId, const KvString& targetId,
      KvSmartPtr<KvDbGeoCoordinateSystemTransformer>& created) const = 0;
};

// Each asks the carrying class for its extension (its own, parents not asked): without one the
// answer is eNullPtr and the out argument is left as it was; an extension object of another
// class raises KvError_NotThatKindOfClass; otherwise the extension's answer, with the arguments
// passed on unchanged.
// Whether a module that knows coordinate systems has attached its extension: without one the
// steps that need coordinate systems are left out.
bool kvdbGeoServicesAvailable();
KvResult kvdbCreateGeoCoordinateSystem(const KvString& coordinateSystem,
                                       KvSmartPtr<KvDbGeoCoordinateSystem>& created);
KvResult kvdbGeoTransformPoint(const KvString& sourceId, const KvString& targetId,
                               const KvGePoint3d& point, KvGePoint3d& transformed);
KvResult kvdbCreateGeoTransformer(const KvString& sourceId, const KvString& targetId,
                                  KvSmartPtr<KvDbGeoCoordinateSystemTransformer>& created);

#endif  // KV_DB_GEO_COORDINATE_SYSTEM_H
