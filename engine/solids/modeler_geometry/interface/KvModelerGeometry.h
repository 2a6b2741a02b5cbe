// The modeller interface of the database's solids: what a 3D solid, region or body asks of the
// solid-model data it holds. Implementations: the placeholder that only keeps the bytes
// (KvDummyModelerGeometry), the on-demand modeller over it, and the ACIS modeller of the
// "ModelerGeometry" module, reached through its creator service (KvModelerGeometryCreator).
// Each is a counted runtime object of a registered class. Operations that no implementation
// here provides answer eNotImplementedYet, false or 0.
#ifndef KV_MODELER_GEOMETRY_H
#define KV_MODELER_GEOMETRY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvString.h"

class AcisBrepBuilderVZ;
class KvAuditInfo;
class KvBrBrep;
class KvCmColor;
class KvDbEntity;
class KvDbObjectId;
struct KvDbSubentId;
class KvGeMatrix3d;
namespace ACIS {
class ENTITY;
}

// The materials a drawing hands the modeller: the renderer's default entry (opaque here, not
// owned) and, by the handle a face of the data names, the handle of the drawing's material.
struct KvModelerMaterialMap {
  const void* defaultEntry = nullptr;
  std::map<uint64_t, uint64_t> entries;

  bool operator==(const KvModelerMaterialMap& other) const {
    return defaultEntry == other.defaultEntry && entries == other.entries;
  }
};

class KvModelerGeometry : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvModelerGeometry)

 public:
  // Format-and-version word: low 24 bits the ACIS version (0: the data's own), plus one format
  // bit.
  static constexpr int32_t kSatText = 0x1000000;
  static constexpr int32_t kSabBinary = 0x2000000;
  static constexpr int32_t kVersionMask = 0xFFFFFF;

  ~KvModelerGeometry() override = default;

  // Reads SAT or SAB data; word (when given) receives the format and version read. Without
  // data (null) only the word of what is held is reported.
  virtual KvResult readAcis(const uint8_t* data, size_t size, int32_t* word, int32_t option);
  // Appends the data in the word's format and version: SAB for the binary bit, else text.
  virtual KvResult writeAcis(std::vector<uint8_t>& out, int32_t word, int32_t option) const;
  // How many bytes of its data the last successful readAcis took: SAB data end at their last
  // record even without an end marker, and whatever follows them is not theirs. 0 when the
  // implementation cannot tell.
  virtual size_t bytesTakenByLastRead() const { return 0; }
  // Points the handle at the data's B-rep view (at nothing without data); false when no view
  // can be given.
  virtual bool attachBrep(KvBrBrep& brep) const;
  // 1 when the data hold a material, 0 when they hold none, 2 without data.
  virtual int32_t hasMaterials() const { return 0; }
  virtual KvResult clear() { return eNotImplementedYet; }
  // 0 none, 1 wire or empty, 2 solid, 3 region, 4 sheet.
  virtual int32_t getBodyKind() const { return 0; }
  // The size of one model unit in millimetres (1.0 unless the data say otherwise); false, and
  // scale untouched, without data.
  virtual bool getUnitsScale(double& scale) const {
    (void)scale;
    return false;
  }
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
  // Updates the solid-history records of the data from the ids, as the mode asks.
  virtual KvResult updateSolidHistory(std::vector<int32_t> ids, int32_t mode) {
    (void)ids;
    (void)mode;
    return eNotImplementedYet;
  }
  virtual void setReadFlag(int32_t) {}
  // Keeps a copy of the map (null empties it).
  virtual KvResult setMaterialMap(const KvModelerMaterialMap* map) {
    (void)map;
    return eNotImplementedYet;
  }
  // Drops what was cached for drawing the data; every change that replaces the data, or removes
  // or sets attributes of faces, asks for it first.
  virtual KvResult invalidateDrawCache() { return eNotImplementedYet; }

  // Colours, materials and mappers of the body's faces and edges. A subentity id is {1 face or
  // 2 edge, index from 1}. The removals change nothing without data and raise nothing; the
  // whole-body setters give faces and edges without a value of their own the value
  // (eInvalidInput without data).
  virtual void removeColors() {}
  // The material records of the faces the ids name (null: of every face); other ids are passed
  // over.
  virtual void removeMaterials(const std::vector<KvDbSubentId>* ids) { (void)ids; }
  virtual void removeMaterialMappers() {}
  // Whether a face, or else an edge, carries a true colour.
  virtual bool hasTrueColors() const { return false; }
  virtual KvResult setColor(const KvCmColor& color) {
    (void)color;
    return eNotImplementedYet;
  }
  virtual KvResult setMaterial(const KvDbObjectId& material) {
    (void)material;
    return eNotImplementedYet;
  }
  virtual KvResult setMaterialMapper(const KvGeMatrix3d& transform, uint8_t projection,
                                     uint8_t tiling, uint8_t autoTransform) {
    (void)transform, (void)projection, (void)tiling, (void)autoTransform;
    return eNotImplementedYet;
  }
  virtual KvResult setSubentityColor(const KvDbSubentId& id, const KvCmColor& color) {
    (void)id, (void)color;
    return eNotImplementedYet;
  }
  virtual KvResult getSubentityColor(const KvDbSubentId& id, KvCmColor& color) const {
    (void)id, (void)color;
    return eNotImplementedYet;
  }
  virtual KvResult setSubentityMaterial(const KvDbSubentId& id, const KvDbObjectId& material) {
    (void)id, (void)material;
    return eNotImplementedYet;
  }
  virtual KvResult getSubentityMaterial(const KvDbSubentId& id, uint64_t& handle) const {
    (void)id, (void)handle;
    return eNotImplementedYet;
  }
  virtual KvResult setSubentityMaterialMapper(const KvDbSubentId& id, const KvGeMatrix3d& transform,
                                              uint8_t projection, uint8_t tiling,
                                              uint8_t autoTransform) {
    (void)id, (void)transform, (void)projection, (void)tiling, (void)autoTransform;
    return eNotImplementedYet;
  }
  virtual KvResult getSubentityMaterialMapper(const KvDbSubentId& id, KvGeMatrix3d& transform,
                                              uint8_t& projection, uint8_t& tiling,
                                              uint8_t& autoTransform) const {
    (void)id, (void)transform, (void)projection, (void)tiling, (void)autoTransform;
    return eNotImplementedYet;
  }

  // Primitives replace the data by a solid centred on the origin with z as its axis. Without a
  // modeller nothing changes.
  virtual void makeBox(double, double, double) {}
  virtual void makeFrustum(double, double, double, double) {}
  virtual void makeSphere(double) {}
  virtual void makeTorus(double, double) {}
  virtual void makeWedge(double, double, double) {}
  // eOutOfRange for a height or base radius not above 1e-6, sides outside 3..32 or a negative
  // top radius.
  virtual KvResult makePyramid(double, int32_t, double, double) { return eNotImplementedYet; }

  // Equality of modellers: identity unless an implementation compares what it holds.
  bool isEqualTo(const KvRxObject* other) const override { return this == other; }
  bool isEqualTo(const KvModelerGeometry* other) const {
    return isEqualTo(static_cast<const KvRxObject*>(other));
  }

  // The word of what is held (readAcis without data); -1 when nothing is held.
  int32_t heldWord() const;
  // The held data in their own form and version; empty when nothing is held.
  std::vector<uint8_t> heldBytes() const;
};

// Entities hold their modeller by reference: the on-demand modeller hands its entity's slot the
// real modeller it builds, while a caller may still be working through the on-demand object.
using KvModelerGeometryPtr = KvSmartPtr<KvModelerGeometry>;

inline constexpr const KvChar* kvModelerGeometryModuleName = u"ModelerGeometry";
// The service under which the module publishes the class of its creator.
inline constexpr const KvChar* kvModelerGeometryCreatorService = u"KvModelerGeometryCreator";
// The service under which the module publishes the class of its tools.
inline constexpr const KvChar* kvModelerToolsService = u"KvModelerTools";

// The creator of the module "ModelerGeometry": builds one modeller per document of the data.
// Reached through the class that the module stores under the service name.
class KvModelerGeometryCreator : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvModelerGeometryCreator)

 public:
  // Appends the modellers built from the data; the count appended. Damaged data build none; with
  // auditSetting, neither do data the consistency check finds fault with.
  virtual int32_t createFromStream(std::vector<KvModelerGeometryPtr>& out, const uint8_t* data,
                                   size_t size, KvAuditInfo* audit, bool readOption,
                                   bool auditSetting, int32_t flags) = 0;
  // Appends one planar region's modeller per closed loop of the curves; eNotImplementedYet (and
  // nothing appended) from a creator that builds no bodies from curves.
  virtual KvResult createRegionsFromCurves(const KvArray<KvDbEntity*>& curves,
                                           std::vector<KvModelerGeometryPtr>& out) {
    (void)curves;
    (void)out;
    return eNotImplementedYet;
  }
  // A new B-rep builder of the kind asked for, which the caller then owns; eNotImplementedYet
  // (builder left null) from a creator that builds no bodies from faces and edges.
  virtual KvResult createBrepBuilder(AcisBrepBuilderVZ*& builder, int32_t kind) {
    (void)kind;
    builder = nullptr;
    return eNotImplementedYet;
  }
  // A new, empty modeller of the creator's kind; null when the creator makes none.
  virtual KvModelerGeometryPtr createModelerGeometry() { return nullptr; }
};

// The modeller's tools: told of the worker threads that may use the modeller, asked before a
// thread uses it, and given work to run beside the caller. Operations in their slot order; those
// that nothing here calls keep the interface's place for a modeller that provides them.
class KvModelerTools : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvModelerTools)

 public:
  // A task handed to runTask: the function runs on the record.
  using TaskFunction = void (*)(void* record);

  virtual int32_t unprovidedOperationA() = 0;
  // The worker threads announced and withdrawn; ids holds count thread ids.
  virtual void threadsStarted(uint32_t count, const uint32_t* threadIds) = 0;
  virtual void threadsStopped(uint32_t count, const uint32_t* threadIds) = 0;
  // The calling worker thread takes up its work and gives it up again; true when the modeller
  // took note.
  virtual bool threadRunBegins() = 0;
  virtual bool threadRunEnds() = 0;
  virtual bool unprovidedOperationB() = 0;
  // Runs function(record) the modeller's way; eNotImplementedYet when nothing was run.
  virtual KvResult runTask(TaskFunction function, void* record) = 0;
  virtual void unprovidedOperationC() = 0;
  virtual KvResult unprovidedOperationD() = 0;
  // Whether the modeller is ready on the calling thread.
  virtual bool isInitializedForThread() = 0;
  // Prepares the modeller for the calling thread; true when it is ready.
  virtual bool initializeForThread() = 0;
  virtual int32_t unprovidedOperationE() = 0;
  virtual KvResult unprovidedOperationF() = 0;
  virtual KvResult unprovidedOperationG() = 0;
  virtual KvResult unprovidedOperationH() = 0;
  virtual KvResult unprovidedOperationI() = 0;
  virtual KvResult unprovidedOperationJ() = 0;
  virtual KvResult unprovidedOperationK() = 0;
  virtual KvResult unprovidedOperationL() = 0;
};

#endif  // KV_MODELER_GEOMETRY_H
