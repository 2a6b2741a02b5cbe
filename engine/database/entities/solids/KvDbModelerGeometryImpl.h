// The implementation shared by every entity whose shape is solid-model data (3D solid, region,
// body): the data, held by a modeller (at first the on-demand one, which keeps the bytes as read
// and hands the slot the real modeller when another form is asked for), and what DWG files carry
// with it (cached isoline wires, silhouettes, the wire-curve data, the material map, the change
// GUID). Nothing here interprets the data.
#ifndef KV_DB_MODELER_GEOMETRY_IMPL_H
#define KV_DB_MODELER_GEOMETRY_IMPL_H

#include <cstdint>
#include <optional>
#include <vector>

#include "KvArray.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectId.h"
#include "KvModelerGeometry.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGuid.h"

class KvDbDwgFiler;
class KvDbDxfFiler;
class KvDbFiler;
class KvDbEntity;
class KvGeMatrix3d;
class KvDbSweepOptions;
struct KvDbLoftOptions;
struct KvDbRevolveOptions;

class KvDbModelerGeometryImpl : public KvDbEntityImpl {
 public:
  struct WirePlacement {
    KvGeVector3d xAxis, yAxis, zAxis;
    KvGePoint3d origin;
    double scale = 1.0;
    bool flags[3] = {false, false, false};
  };
  // A cached isoline or edge; filed only, never drawn here.
  struct Wire {
    uint8_t kind = 0;
    int32_t subentity = 0;
    int32_t color = 0;  // the colour index in files, the packed colour in memory copies
    int32_t curveIndex = 0;
    std::vector<KvGePoint3d> points;
    std::optional<WirePlacement> placement;
  };
  struct Silhouette {
    int64_t viewKey = 0;
    KvGePoint3d first, second;
    KvGeVector3d up;
    bool perspective = false;
    std::optional<std::vector<Wire>> wires;
  };
  struct MaterialEntry {
    uint32_t handleLow = 0;
    uint32_t handleHigh = 0;
    KvDbObjectId material;
  };

  // The solid-model data; null for an entity without any. Read them through modeler(): while
  // dataInFile_ is set they still lie in the loaded file's data-storage section (a load that
  // reads objects on demand leaves them there) and are read on first use. Mutable: the
  // on-demand modeller puts the real one here when a save first needs it.
  mutable KvModelerGeometryPtr modeler_;
  mutable bool dataInFile_ = false;
  bool hasWirePoint_ = false;
  KvGePoint3d wirePoint_;
  int32_t isolineCount_ = -1;
  std::vector<Wire> wires_;
  std::vector<Silhouette> silhouettes_;
  mutable KvModelerGeometryPtr wireCurveSource_;
  std::vector<MaterialEntry> materialMap_;
  KvGuid changeGuid_;
  bool changeGuidSet_ = false;
  int32_t revisionWord_ = 0;
  // Keeps the data in the record in files of the 2013 format and later.
  bool embeddedAsm_ = false;
  int32_t modificationCount_ = 0;

  static KvDbModelerGeometryImpl* of(const KvDbEntity* entity);

  // The data, read from the file first when they are still there; a read that fails raises its
  // error and leaves the entity without data.
  const KvModelerGeometryPtr& modeler() const;
  // Whether there are data, without reading them from the file.
  bool hasModelerData() const;

  // The modeller part of the DWG record, after the common entity fields. Writing raises
  // eEmptyAcisFile for a file that would receive an entity without data.
  void writeDwgModelerData(KvDbDwgFiler& filer, const KvDbEntity& self) const;
  void readDwgModelerData(KvDbDwgFiler& filer, KvDbEntity& self);
  // For a save to the 2013 format or later: puts the data, as the file's records will hold
  // them, into the drawing's data-storage index, since the writers lay down that section before
  // the entity records (which then find them there).
  void handDataToSave(KvDb::DwgVersion version) const;
  // Whether a file of the type (0 DWG, else DXF) and version holds the data as SAT text, and
  // whether the kept data can be written so: SAB data only through the modeller.
  bool savesSatText(int32_t format, KvDb::DwgVersion version) const;
  bool hasSatTextFor(KvDb::DwgVersion version) const;
  // The subclass "AcDbModelerGeometry" of the DXF record.
  void writeDxfModelerData(KvDbDxfFiler& filer, const KvDbEntity& self) const;
  KvResult readDxfModelerData(KvDbDxfFiler& filer, KvDbEntity& self);

  // Replaces the data by these bytes, kept by an on-demand modeller (none removes them); caches
  // made for the old data are dropped.
  void attachModelerData(const uint8_t* data, size_t size);
  // Replaces the data by a modeller's (null removes them).
  void attachModeler(KvModelerGeometryPtr modeler);
  void invalidateCachedData();
  // Without data nothing changes (eOk). A degenerate matrix gives eGeneralModelingFailure, a
  // non-uniform one eCannotScaleNonUniformly; data kept without a modeller cannot be
  // transformed here (eNotImplementedYet) and stay as they are.
  KvResult applyTransform(const KvGeMatrix3d& matrix);

  // Bodies from profiles, for the surfaces (createSolid false) and the solids: each is the
  // modeller's operation on the data (an extrusion along a direction, the loft in its two forms,
  // the revolution from a start angle, the sweep), and its answer is returned. The modeller
  // interface offers none of them yet, so each answers eNotImplementedYet and nothing changes.
  KvResult makeExtrudedBody(const KvDbEntity* profile, const KvGeVector3d& direction,
                            const KvDbSweepOptions& options, bool createSolid);
  KvResult makeLoftedBody(const KvArray<KvSmartPtr<KvDbEntity>>& crossSections,
                          const KvArray<KvSmartPtr<KvDbEntity>>& guides, const KvDbEntity* path,
                          const KvDbLoftOptions& options, bool createSolid);
  KvResult makeLoftedBodyFromTwo(const KvDbEntity* first, const KvDbEntity* second,
                                 bool createSolid);
  KvResult makeRevolvedBody(const KvDbEntity* profile, const KvGePoint3d& axisPoint,
                            const KvGeVector3d& axisDirection, double revolveAngle,
                            double startAngle, const KvDbRevolveOptions& options,
                            bool createSolid);
  KvResult makeSweptBody(const KvDbEntity* profile, const KvDbEntity* path,
                         const KvDbSweepOptions& options, bool createSolid);

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

// One solid-model block of a DWG record (the empty bit, or the format and the data in the form
// the filer's version takes); true when data were written. The reader puts an on-demand modeller
// of the data into the slot, or empties it.
bool kvdbWriteDwgAcisBlock(KvDbDwgFiler& filer, const KvModelerGeometryPtr& modeler);
void kvdbReadDwgAcisBlock(KvDbDwgFiler& filer, KvModelerGeometryPtr& slot);
// The data as DXF SAT groups (70 1, then the lines); true when data were written. The reader
// takes a 70 only before the first line, so a 70 of the caller's own fields after the data is
// left to it.
bool kvdbWriteDxfSatData(KvDbDxfFiler& filer, const KvModelerGeometryPtr& modeler);
void kvdbReadDxfSatData(KvDbDxfFiler& filer, KvModelerGeometryPtr& slot);
// Whether the filer may receive an entity without solid-model data: every filer but a file's.
bool kvdbAllowSavingEmptyAcis(const KvDbFiler& filer);

// The ACIS version that files of a DWG version hold; eInvalidInput for 32 and above 33.
int32_t kvdbAcisVersionForDwgVersion(KvDb::DwgVersion version);
// The text coding of SAT lines in DWG and DXF files; it is its own inverse on printable ASCII.
uint8_t kvdbSatDecodeByte(uint8_t byte);
uint8_t kvdbSatEncodeByte(uint8_t byte);

#endif  // KV_DB_MODELER_GEOMETRY_IMPL_H
