// The SURFACE entity ("AcDbSurface"): one solid-model body of the surface kind, kept and filed as
// the modeller entities keep theirs, with the U and V isoline counts that its wire drawing
// uses. It is the base of the plane, extruded, lofted, revolved, swept and NURBS surfaces, whose
// classes come with their own fields.
#ifndef KV_DB_SURFACE_H
#define KV_DB_SURFACE_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbEntity.h"
#include "KvDbSubentPath.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvModelerGeometry.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDatabase;

class KvCmColor;
class KvGeKnotSequence;
class KvGeMatrix3d;
class KvGePlane;
class KvGiMapper;
class KvStreamBuf;
class KvBrBrep;

class KvDbSurface : public KvDbEntity {
 public:
  // Registered from the entities module's class table under "AcDbSurface" (DXF "SURFACE").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbSurface> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSurface>::fromObject(object);
  }
  static KvSmartPtr<KvDbSurface> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSurface>::queryFrom(object);
  }
  // A new surface: no data, 6 and 6 isolines.
  static KvSmartPtr<KvDbSurface> createInstance();

  KvDbSurface();

  uint16_t fetchUIsolines() const;
  uint16_t fetchVIsolines() const;
  // Each change drops the cached wires and counts as a modification of the data.
  void putUIsolines(uint16_t count);
  void putVIsolines(uint16_t count);

  // Without a modeller the data cannot be moved: eNotImplementedYet, and nothing changes.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }

  // SAT or SAB data from the stream's position replace the surface's (write access; a change);
  // a null stream only asks the modeller (read access). eOk and nothing read without a modeller.
  KvResult readAcisData(KvStreamBuf* stream, int32_t* word = nullptr);
  // Appends the data to the stream through the modeller at the version (0: their own).
  KvResult writeAcisData(KvStreamBuf* stream, int32_t version) const;
  bool isEmpty() const;
  // Points the B-rep handle at the body (read access); without data it stays as it was.
  void attachBrep(KvBrBrep& brep) const;
  // The modeller as held (null without data; no reference of the caller's) and its replacement.
  KvModelerGeometry* modelerGeometry() const;
  KvResult setModelerGeometry(const KvModelerGeometryPtr& modeler);
  // The area through the modeller: 0 and eOk without data.
  KvResult fetchArea(double& area) const;
  int32_t changeCount() const;
  // Requests a modeller may answer. Queries: the empty value and 0 without a modeller; the
  // surface queries and edits eInvalidInput. Edits drop the cached wires and count a success.
  KvModelerTwoWords subentQueryA(int32_t value) const;
  int32_t subentQueryB(int32_t value) const;
  KvResult surfaceQueryA(int32_t value) const;
  KvResult surfaceQueryB(double value1, void* value2, void* value3) const;
  KvResult surfaceQueryC(void* value1, void* value2);
  // An edit with another entity (none: eInvalidInput); the modeller is made for it when the
  // surface has none yet.
  KvResult surfaceEditA(const KvSmartPtr<KvDbEntity>& entity);
  // B and C hand the modeller a fourth value: whether the surface is of a class other than the
  // plain and the plane surface.
  KvResult surfaceEditB(void* value1, void* value2, void* value3);
  KvResult surfaceEditC(const KvSmartPtr<KvDbEntity>& entity, void* value1, void* value2);
  KvResult surfaceEditD(void* value1, void* value2, double value3, double value4);
  KvResult surfaceEditE();
  KvResult surfaceEditF(int32_t value);

  // Colours of faces and edges (subentity type 1 or 2), materials and mappers of faces (type
  // 1); another type gives eInvalidInput before the modeller is asked. subentMaterial also
  // needs the surface in a drawing (eInvalidInput outside one); a mapper is filled only on
  // success.
  KvResult setSubentColor(const KvDbSubentId& id, const KvCmColor& color);
  KvResult subentColor(const KvDbSubentId& id, KvCmColor& color) const;
  KvResult setSubentMaterial(const KvDbSubentId& id, const KvDbObjectId& material);
  KvResult subentMaterial(const KvDbSubentId& id, KvDbObjectId& material) const;
  KvResult setSubentMaterialMapper(const KvDbSubentId& id, const KvGiMapper& mapper);
  KvResult subentMaterialMapper(const KvDbSubentId& id, KvGiMapper& mapper) const;

  // Booleans with another surface (or, as other, a 3D solid) into a new body. This surface
  // (open for write) takes the result when it is a plain surface, or a plane surface combined
  // with one in its plane; any other surface keeps its shape and the result comes back as a new
  // plain surface. A null other gives eInvalidInput before anything is opened.
  KvResult uniteWith(const KvDbSurface* other, KvSmartPtr<KvDbSurface>& made);
  KvResult subtract(const KvDbSurface* other, KvSmartPtr<KvDbSurface>& made);
  using KvDbEntity::intersectWith;
  KvResult intersectWith(const KvDbSurface* other, KvArray<KvSmartPtr<KvDbEntity>>& made);
  // The intersection with a surface, 3D solid, region or body as new plain surfaces; null
  // gives eInvalidInput, another class eNotApplicable.
  KvResult intersectWithEntity(const KvDbEntity* other, KvArray<KvSmartPtr<KvDbEntity>>& made);

  // Whether proxy graphics drawn in a context over `drawDatabase` for `version` draw the body:
  // not when that database's PROXYGRAPHICS is 1 and the version holds the surface's own class,
  // whose record then needs no proxy image; in every other case they do.
  bool drawsBodyForProxyGraphics(const KvDbDatabase* drawDatabase,
                                 KvDb::DwgVersion version) const;

  // A copy of another surface: the whole record from one of the same class, else only the
  // surface's part (entity fields, data, isolines) and the extended data; the surface keeps its
  // reactors. Another class raises eWrongObjectType.
  void assignFrom(const KvRxObject* other) override;
  // A surface of a drawing changed while it was open gets a change GUID at the close.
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
  // The pieces the modeller splits the surface into; eNotApplicable without data.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  KvSmartPtr<KvDbEntity> subentObjectDefault(const KvDbFullSubentPath& path) const override;

  // The entity fields, the solid-model data, then U and V as 16-bit values in every version.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Release 12 DXF cannot hold the entity; it is left out with a warning to the host.
  void writeDxf(KvDbDxfFiler& filer) const override;
  // The entity and solid-model groups, then 100 "AcDbSurface", 71 U and 72 V. Reading takes 71
  // and 72 anywhere in that subclass and passes other groups over; without the subclass the
  // counts stay as they were.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  // For the derived surfaces: their own implementation, which derives from the surface's.
  struct DerivedKind {};
  explicit KvDbSurface(DerivedKind);
  explicit KvDbSurface(KvDbEntityImpl* impl);
};

// The PLANESURFACE entity ("AcDbPlaneSurface"): a surface of one planar face. Its record is
// exactly a SURFACE record under its own name; it is made from a region and explodes into one.
class KvDbPlaneSurface : public KvDbSurface {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  // Made through the registered class: eNotInitializedYet without it.
  static KvSmartPtr<KvDbPlaneSurface> createInstance();
  static KvSmartPtr<KvDbPlaneSurface> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbPlaneSurface>::queryFrom(object);
  }

  KvDbPlaneSurface();

  // Takes the region's solid-model data as its own; a region without data gives eEmptyAcisFile
  // and nothing changes, a null one eNullObjectPointer.
  KvResult createFromRegion(const KvDbEntity* region);
  bool querySurfaceFlag() const { return false; }
  // The plane of the body's face through the modeller, planarity 1 whatever the answer;
  // eInvalidInput without data.
  KvResult fetchPlane(KvGePlane& plane, int32_t& planarity) const override;
  // One region holding the surface's data; the surface stays as it is. Without data
  // eEmptyAcisFile and nothing is added.
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
};

// The values a NURBSURFACE record of the 2013 format and later holds besides the surface's.
struct KvDbNurbSurfaceFields {
  int16_t valueA = 0;
  bool flagA = false;
  KvGeVector3d vectors[4];
  bool operator==(const KvDbNurbSurfaceFields& other) const;
};

// What a load of an older file found in the round-trip record of the SURFACE that stood for
// the NURBS surface; written back at the next save for such a file.
struct KvDbNurbSurfaceRoundTrip {
  bool decompositionMarker = false;
  bool checksumMarker = false;
  KvBinaryData bytes;
  KvString checksumText;
};

// The NURBSURFACE entity ("AcDbNurbSurface"): a surface whose body is one NURBS face. Files of
// the 2010 format and older cannot hold it: a save for them writes a SURFACE under the NURBS
// surface's handle with a round-trip record, and loading such a file turns that SURFACE back.
class KvDbNurbSurface : public KvDbSurface {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  // Made through the registered class: eNotInitializedYet without it.
  static KvSmartPtr<KvDbNurbSurface> createInstance();
  static KvSmartPtr<KvDbNurbSurface> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbNurbSurface>::queryFrom(object);
  }

  KvDbNurbSurface();

  KvDbNurbSurfaceFields fetchNurbFields() const;
  void putNurbFields(const KvDbNurbSurfaceFields& fields);
  KvDbNurbSurfaceRoundTrip fetchRoundTrip() const;

  // The NURBS definition of the surface's one face, each request the modeller's of the same name
  // with its arguments as they come. Queries take read access and answer
  // eGeneralModelingFailure without a modeller, else the modeller's answer (eInvalidInput from
  // it when the data are not one face on a spline surface). Edits take write access, drop the
  // cached wires first and count a success; without a modeller they answer
  // eGeneralModelingFailure, except setNurbSurfaceData, which makes the surface its modeller.
  KvResult getNurbSurfaceData(int32_t& degreeU, int32_t& degreeV, uint8_t& rational,
                              int32_t& countU, int32_t& countV, KvArray<KvGePoint3d>& controlPoints,
                              KvArray<double>& weights, KvGeKnotSequence& knotsU,
                              KvGeKnotSequence& knotsV) const;
  KvResult setNurbSurfaceData(int32_t degreeU, int32_t degreeV, uint8_t rational, int32_t countU,
                              int32_t countV, const KvArray<KvGePoint3d>& controlPoints,
                              const KvArray<double>& weights, const KvGeKnotSequence& knotsU,
                              const KvGeKnotSequence& knotsV);
  KvResult numControlPointsInU(int32_t& count) const;
  KvResult numControlPointsInV(int32_t& count) const;
  KvResult numKnotsInU(int32_t& count) const;
  KvResult numKnotsInV(int32_t& count) const;
  KvResult getKnotsInU(KvGeKnotSequence& knots) const;
  KvResult getKnotsInV(KvGeKnotSequence& knots) const;
  KvResult degreeInU(int32_t& degree) const;
  KvResult degreeInV(int32_t& degree) const;
  KvResult isClosedInU(uint8_t& flag) const;
  KvResult isClosedInV(uint8_t& flag) const;
  KvResult isPeriodicInU(uint8_t& flag) const;
  KvResult isPeriodicInV(uint8_t& flag) const;
  KvResult periodInU(double& period) const;
  KvResult periodInV(double& period) const;
  KvResult unprovidedOperationAL(double value1, double value2, void* value3, void* value4,
                                 void* value5) const;
  KvResult unprovidedOperationAM(double value1, double value2, void* value3, void* value4,
                                 void* value5, void* value6, void* value7, void* value8) const;
  KvResult unprovidedOperationAN(double value1, double value2, void* value3, void* value4,
                                 void* value5) const;
  KvResult unprovidedOperationAO(double value1, double value2, void* value3) const;
  // The modeller's second closed-in-U entry.
  KvResult isClosedInUVariant(uint8_t& flag) const;
  KvResult unprovidedOperationAP(void* value1, void* value2, void* value3) const;
  KvResult unprovidedOperationAQ(void* value1, void* value2) const;
  KvResult unprovidedOperationAR(double value1, double value2, void* value3) const;
  KvResult unprovidedOperationAS(void* value1) const;
  KvResult unprovidedOperationAT(void* value1) const;
  KvResult unprovidedOperationAU(double value1, void* value2) const;
  KvResult unprovidedOperationAV(double value1, void* value2) const;
  KvResult unprovidedOperationAW(double value1, void* value2);
  KvResult unprovidedOperationAX(double value1, void* value2, void* value3);
  KvResult unprovidedOperationAY(double value1, void* value2, void* value3);
  KvResult unprovidedOperationAZ(void* value1);
  KvResult unprovidedOperationBA(void* value1);
  KvResult unprovidedOperationBB(void* value1, void* value2, void* value3, void* value4,
                                 void* value5);
  KvResult unprovidedOperationBC(double value1, double value2, void* value3, void* value4,
                                 void* value5);
  KvResult unprovidedOperationBD(void* value1, void* value2, void* value3) const;
  KvResult getControlPoints(int32_t& countU, int32_t& countV,
                            KvArray<KvGePoint3d>& controlPoints) const;
  KvResult unprovidedOperationBE(void* value1, void* value2, void* value3);
  KvResult getControlPointAt(int32_t indexU, int32_t indexV, KvGePoint3d& point, double& weight,
                             uint8_t& flag) const;
  KvResult unprovidedOperationBF(void* value1, void* value2, void* value3, double value4);

  // The surface's fields, then from the 2013 format on value A (16-bit), flag A and the four
  // vectors; an older record leaves them zero.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // The surface's groups, 100 "AcDbNurbSurface", then from the 2013 format on 170, 290 and
  // 10 to 13.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

// The key of the extension record that carries a NURBS surface through older files.
inline constexpr const KvChar* kvdbSurfaceRoundTripKey = u"ACAD_XREC_ROUNDTRIP";

#endif  // KV_DB_SURFACE_H
