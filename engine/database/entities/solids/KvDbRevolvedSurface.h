// The REVOLVEDSURFACE entity ("AcDbRevolvedSurface"): a surface that keeps the profile it was
// turned from (owned, never database-resident), the axis, the angles, a transform and the
// revolve options next to its solid-model data.
#ifndef KV_DB_REVOLVED_SURFACE_H
#define KV_DB_REVOLVED_SURFACE_H

#include <cstdint>
#include <vector>

#include "KvDbRevolveOptions.h"
#include "KvDbRevolveSettings.h"
#include "KvDbSurface.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"

// Every value the surface keeps besides its profile.
struct KvDbRevolvedSurfaceData {
  // The revolve options, in the block the surface owns.
  KvDbRevolveSettings settings;
  KvGePoint3d axisPoint;
  KvGeVector3d axisDirection{0.0, 0.0, 0.0};
  double revolveAngle = 0.0;
  double startAngle = 0.0;
  KvGeMatrix3d transform;
  double startDraftDistance = 0.0;
  double endDraftDistance = 0.0;
  bool solid = false;
};

class KvDbRevolvedSurface : public KvDbSurface {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  // Made through the registered class: eNotInitializedYet without it.
  static KvSmartPtr<KvDbRevolvedSurface> createInstance();
  static KvSmartPtr<KvDbRevolvedSurface> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbRevolvedSurface>::queryFrom(object);
  }

  KvDbRevolvedSurface();

  // A null profile or an axis not longer than 1e-10 raises eInvalidInput. With solid-model data
  // the surface takes them as its shape; without, the modeller's revolution gives the answer
  // (eNotImplementedYet while no modeller provides it). On eOk the normalised profile, the axis,
  // the angles and the options are stored, the transform becomes the identity, the draft
  // distances 0 and the solid flag false; otherwise nothing changes.
  KvResult createRevolvedSurface(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                                 const KvGeVector3d& axisDirection, double revolveAngle,
                                 double startAngle, const KvDbRevolveOptions& options,
                                 const std::vector<uint8_t>* solidData = nullptr);
  bool querySurfaceFlag() const { return false; }

  KvDbEntityPtr fetchProfile() const;
  KvDbRevolvedSurfaceData fetchRevolvedData() const;
  void putProfile(const KvDbEntity* profile);
  void putRevolvedData(const KvDbRevolvedSurfaceData& data);

  // The surface's own transform (its result is not passed on), then the axis point by the whole
  // matrix, the axis direction by its 3x3 part, the profile, and the stored transform times the
  // matrix. Always eOk.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_REVOLVED_SURFACE_H
