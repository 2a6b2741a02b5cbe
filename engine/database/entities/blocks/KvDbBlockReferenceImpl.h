// The data of a block reference and of the classes derived from it.
#ifndef KV_DB_BLOCK_REFERENCE_IMPL_H
#define KV_DB_BLOCK_REFERENCE_IMPL_H

#include <array>
#include <cstdint>
#include <vector>

#include "KvDbBlockReferenceContextValues.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectContextData.h"
#include "KvEntityContainer.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbAuditInfo;
class KvDbBlockReference;
class KvDbSpatialFilter;

class KvDbBlockTableRecord;
class KvGiCommonDraw;
class KvGiGeometry;

class KvDbBlockReferenceImpl : public KvEntitySeqEndContainer, public KvDbEntityImpl {
 public:
  KvDbBlockReferenceImpl();
  ~KvDbBlockReferenceImpl() override;

  static KvDbBlockReferenceImpl* of(const KvDbBlockReference* reference);

  KvDbObjectImpl* ownerImpl() const override { return const_cast<KvDbBlockReferenceImpl*>(this); }
  KvEntityContainer* subEntityContainer() override { return this; }
  // Attributes only (built-in type 2).
  bool isAllowedEntityClass(const KvRxClass* entityClass) const override;
  bool needsSequenceEnd() const override;

  // Stores the id; a resident reference moves from the old record's list of references to the
  // new one's. The same id again changes nothing.
  void putBlockRecordId(KvDbObjectId blockRecord);

  // Factors outside 1e-15 < |f| < 1e99 become 1.0. With audit information the repair is
  // counted and reported against self; without, the host is warned. Repaired whether or not fixing.
  void repairScaleFactors(KvDbObject* self, KvDbAuditInfo* audit);

  // A new reference of the same class with this one's data, its insertion matrix taken through
  // the matrix, its extended data and attributes transformed with it; the result of the
  // insertion matrix's decomposition (the copy is given only for eOk). A multiple insert also
  // scales its spacings (KvDbBlockReferenceCopy.cpp).
  virtual KvResult transformedCopyBody(const KvDbBlockReference* reference,
                                       const KvGeMatrix3d& matrix,
                                       KvSmartPtr<KvDbEntity>& copy) const;
  // Each annotation-scale representation with the placement the matrix gives it, taken while
  // the reference still has the normal the representations are held in; placed afterwards,
  // once the reference's own fields have moved.
  struct MovedRepresentation {
    KvDbBlockReferenceContextValues* values;
    KvGeMatrix3d placement;
  };
  std::vector<MovedRepresentation> movedRepresentations(const KvGeMatrix3d& matrix) const;
  static void placeRepresentations(const std::vector<MovedRepresentation>& representations);
  // A reference is annotative exactly when its block is; without a block it is not.
  bool isAnnotativeReference() const;
  bool isAnnotative() const override { return isAnnotativeReference(); }
  // At the close of a change outside a load: an annotative reference without any
  // representation gains one for the drawing's current annotation scale.
  void ensureCurrentRepresentation(KvDbBlockReference* self);
  // The reference's representation for the drawing's current annotation scale; null when it
  // has none.
  KvDbObjectContextDataPtr currentRepresentation() const;
  // The scale factors of that representation when the reference has one, else its own.
  std::array<double, 3> currentScaleFactors() const;
  // Block to world: the placement of the representation when one of the reference's is given
  // (its position, rotation and scale factors) and it is not the default one, else the
  // reference's own, about its normal, with the block's base point moved to the origin first.
  KvGeMatrix3d insertTransformFor(const KvDbObjectContextData* representation) const;

  // The multiple insert's grid; a plain block reference has none and ignores them.
  virtual void putRowCount(int16_t) {}
  virtual void putColumnCount(int16_t) {}
  virtual void putRowSpacing(double) {}
  virtual void putColumnSpacing(double) {}

  // The entity's checks, the attribute list, the scale factors, then the block record: an
  // erased one is un-erased, a missing one replaced by a generated empty one, and the reference
  // listed with its block (with fixing).
  // The block under the insertion matrix (turned to the paper when the block asks for it and a
  // viewport is drawn), clipped by the spatial filter, then the attributes unless the drawing
  // is for explosion. Pushed transforms and clips are popped on every way out.
  void drawBlock(const KvDbBlockReference* self, KvGiCommonDraw* draw, KvGiGeometry& geometry,
                 const KvDbBlockReference* viewportMarker) const;
  // The reference's enabled spatial filter ("ACAD_FILTER", "SPATIAL"); null without one. A
  // class whose block is generated (the table) takes no clip.
  virtual KvSmartPtr<KvDbSpatialFilter> activeSpatialFilter(const KvDbBlockReference* self) const;
  // True when a clip boundary was pushed and must be popped.
  bool applySpatialClip(const KvDbBlockReference* self, KvGiCommonDraw* draw,
                        KvGiGeometry& geometry) const;
  // The block's first live entity: all an external reference whose file is missing draws.
  void drawFirstEntity(const KvDbBlockTableRecord* block, KvGiGeometry& geometry) const;

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // The block record check of the audit; the errors it found (not yet counted).
  int32_t auditBlockRecord(KvDbObject* self, KvAuditInfo& info);
  // The audit's step for a reference that still carries decomposition data: the entities module
  // composes it; without the module the host is warned and the reference stays as it is.
  void composeDecomposedReference(KvDbObject* self);
  void createAuditBlockRecord();
  // The owned attributes and the sequence end are converted with their reference, each once.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // A plain reference without attributes or sequence end converts as every entity does: what it
  // adds has nothing to act on (its list), or the entity base's conditions see it (the hatch an
  // older file carries in extended data; the manager of representations that every reference
  // has keeps it on the full path after a load).
  bool addsToConversions(const KvDbObject* self) const override;
  // After the conversion above, the annotation-scale representations are put in order: an
  // annotative reference without any gains one for the drawing's current annotation scale,
  // one with them has exactly one default; a reference that is not annotative takes the
  // position, rotation and scale factors of its representation for CANNOSCALE when it has one.
  // A class that keeps no representations (only the default object-context extension) has
  // nothing to put in order.
  void composeForLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version,
                      KvAuditInfo* audit) override;
  // The representations put in order, as above.
  void composeRepresentations(KvDbObject* self, int32_t format, KvDb::DwgVersion version);
  // Last of the after-load conversion: a resident reference is listed by its block, through the
  // registration without undo while its drawing is read, else through the undoable addition
  // unless it is listed already.
  void registerAfterLoad();
  // The representation's insertion point (in the reference's plane), rotation and scale
  // factors become the reference's; data of another kind changes nothing.
  void applyContextData(KvDbObject* self, KvDbObjectContextData* data) override;

  KvGePoint3d position_;
  std::array<double, 3> scale_{1.0, 1.0, 1.0};
  double rotation_ = 0.0;
  KvGeVector3d normal_{0.0, 0.0, 1.0};
  KvDbObjectId blockRecordId_;
  bool registered_ = false;
};

#endif  // KV_DB_BLOCK_REFERENCE_IMPL_H
