// The 3DSOLID entity: a closed solid kept as solid-model data (KvDbModelerGeometry.h gives
// access to them), with the link to its solid-history object, which files of the 2007 format
// and later carry in the record.
#ifndef KV_DB3D_SOLID_H
#define KV_DB3D_SOLID_H

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvDbSubentPath.h"
#include "KvModelerGeometry.h"

class KvGeMatrix3d;
class KvStreamBuf;
class KvBrBrep;

class KvDb3dSolid : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDb3dSolid)

  KvDb3dSolid();

  KvDbObjectId historyId() const;
  void setHistoryId(const KvDbObjectId& id);
  // The flags of the solid's history, kept by the solid-history service (none is part of the
  // program): false without a service or a history. The setters make the history when there is
  // none yet; eNotInitializedYet without a service.
  bool historyRecording() const;
  bool historyShown() const;
  KvResult setHistoryRecording(bool recording);
  KvResult setHistoryShown(bool shown);

  // Without a modeller the data cannot be moved: eNotImplementedYet, and nothing changes. A
  // history moves with the solid only through a service that records it; otherwise a moved
  // solid drops its history link.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  // Appends the solid-model data to the stream through the modeller at the version (0: their
  // own): eOk, also without data.
  KvResult writeAcisData(KvStreamBuf* stream, int32_t version) const;
  // SAT or SAB data from the stream's position replace the solid's (write access; a change);
  // a null stream only asks the modeller (read access). word receives the data's
  // format-and-version word when given. eOk and nothing read without a modeller.
  KvResult readAcisData(KvStreamBuf* stream, int32_t* word = nullptr);
  // True when the solid holds no solid-model data.
  bool isEmpty() const;
  // Points the B-rep handle at the body (read access); without data it stays as it was.
  void attachBrep(KvBrBrep& brep) const;

  // The modeller of the data as held (null without data; no reference of the caller's) and its
  // replacement (null removes the data), a change of the data.
  KvModelerGeometry* modelerGeometry() const;
  KvResult setModelerGeometry(const KvSmartPtr<KvModelerGeometry>& modeler);
  // The area of the solid's faces through the modeller: 0 and eOk without data.
  KvResult fetchArea(double& area) const;
  // The modelling changes since the solid was made or read.
  int32_t changeCount() const;
  // Queries a modeller may answer: the empty value and 0 without one.
  KvModelerTwoWords subentQueryA(int32_t value) const;
  int32_t subentQueryB(int32_t value) const;

  // Booleans in place with another solid (0 unite, 1 intersect, 2 subtract), which a successful
  // operation empties unless it is this one; a null other gives eInvalidInput before anything
  // changes. Both must be open for write.
  KvResult booleanOper(int32_t operation, KvDb3dSolid* other);
  // Whether the two solids share volume; with createSolid, common receives a solid of what they
  // share. A null other gives eInvalidInput.
  KvResult checkInterference(const KvDb3dSolid* other, bool createSolid, bool& interferes,
                             KvSmartPtr<KvDbEntity>& common) const;

  // A copy of another 3D solid (of this class or one derived from it): its solid-model data and
  // fields; the solid keeps its own extended data.
  void assignFrom(const KvRxObject* other) override;
  // A solid of a drawing changed while it was open gets a change GUID at the close.
  void beforeClose() override;
  // Solid-model entities are sectionable; their attribute flags carry 0x40.
  uint32_t applyTraitsDefault(KvGiDrawableTraits* traits) const override;
  // Drawn by the modeller through the B-rep renderer, or from the wires cached with the data
  // when nothing can draw the body.
  bool drawWorldDefault(KvGiWorldDraw* worldDraw) const override;
  // Read access; the drawing for a file version that cannot hold the entity.
  bool drawForProxyGraphics(KvGiWorldDraw* worldDraw, KvDb::DwgVersion version) const override;
  void onDrawViewport(KvGiViewportDraw* viewportDraw) const override;
  // Files of Release 12 and older get the entity's explosion in its place: a mesh of its faces
  // with the host's "AcisSaveAsMode" 0, its face outlines with 1.
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;
  // The pieces the modeller splits the solid into (bodies, regions, curves), each with the
  // solid's common properties; eNotApplicable without data.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // Markers are the modeller's: the paths it finds for one, and the markers of a path.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  // A new entity made from the path's face, edge or vertex; null when the modeller makes none.
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 DXF cannot hold the entity; it is left out with a warning to the host.
  void writeDxf(KvDbDxfFiler& filer) const override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB3D_SOLID_H
