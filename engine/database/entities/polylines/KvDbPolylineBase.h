// What the polylines and meshes that keep their vertices as separate entities share: the flags
// and smooth type of the POLYLINE record, the owned vertex list closed by a SEQEND, the reading
// of the VERTEX records that follow a POLYLINE record in DXF, the sequence audit and the
// sequence end guaranteed after loading.
#ifndef KV_DB_POLYLINE_BASE_H
#define KV_DB_POLYLINE_BASE_H

#include <cstdint>
#include <functional>

#include "KvDbEntityImpl.h"
#include "KvDbObjectIterator.h"
#include "KvEntityContainer.h"

class KvAuditInfo;
class KvDbAuditInfo;
class KvDbDxfFiler;
class KvDbEntity;
class KvDbSequenceEnd;
class KvGeMatrix3d;

namespace KvDbPolylineFlags {
inline constexpr uint16_t kClosed = 0x01;
inline constexpr uint16_t kCurveFit = 0x02;
inline constexpr uint16_t kSplineFit = 0x04;
inline constexpr uint16_t k3dPolyline = 0x08;
inline constexpr uint16_t kPolygonMesh = 0x10;
inline constexpr uint16_t kClosedN = 0x20;
inline constexpr uint16_t kPolyFaceMesh = 0x40;
inline constexpr uint16_t kPlinegen = 0x80;
}  // namespace KvDbPolylineFlags

class KvPolylineBaseImpl : public KvEntitySeqEndContainer, public KvDbEntityImpl {
 public:
  KvPolylineBaseImpl();
  ~KvPolylineBaseImpl() override;

  static KvPolylineBaseImpl* of(const KvDbEntity* polyline);

  KvDbObjectImpl* ownerImpl() const override { return const_cast<KvPolylineBaseImpl*>(this); }
  KvEntityContainer* subEntityContainer() override { return this; }

  // The entity audit, the list and its sequence end, then every vertex's layer, linetype and
  // colour against the polyline's (face records exempt) and the smooth type.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // The entity's upgrade, each vertex's, face record's and the sequence end's own (once each),
  // then a sequence end for a polyline that has none.
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // A polyline or mesh that took another entity's identity for the save (an explode's piece in
  // the place of an entity the older file cannot hold) brings the vertices and face records it
  // held before it had an id along, so that they are written with it. After the entity's own
  // conversion each vertex, face record and the sequence end runs its own, once per save.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // Reads the VERTEX records up to and including the SEQEND record. An entity of a class the
  // list does not accept goes to the block that holds the polyline, or is dropped and reported.
  // eBadDxfSequence (raised) when a record does not start where one must; a section or block
  // end before the SEQEND ends the list there (the sequence end is made after loading).
  KvResult readDxfVertices(KvDbEntity& self, KvDbDxfFiler& filer);

  // A group of the POLYLINE record that the shared fields keep (70 flags, 75 smooth type) or
  // that the record carries without meaning (40, 41, 71 to 74, 210): read, and true; false, with
  // nothing read, for any other group.
  bool readPolylineGroup(KvDbDxfFiler& filer, int32_t code);

  // The bag form's groups of a POLYLINE record past its flags, every one written: 40 and 41 (0),
  // the default normal, 71 to 74 from counts and the smooth type.
  void writeBagPolylineGroups(KvDbDxfFiler& filer, const int16_t (&counts)[4]) const;

  // The number of live entries, stopping at limit.
  int32_t liveVertexCount(int32_t limit);

  uint16_t flags_ = 0;
  int16_t smoothType_ = 0;
};

// The operations the four kinds share on their public objects. Each checks the open state.
KvDbObjectIteratorPtr kvdbPolylineVertexIterator(const KvDbEntity& polyline);
bool kvdbPolylineIsClosed(const KvDbEntity& polyline);
void kvdbPolylineSetClosed(KvDbEntity& polyline, bool closed);
KvSmartPtr<KvDbSequenceEnd> kvdbPolylineSequenceEnd(const KvDbEntity& polyline,
                                                    KvDb::OpenMode mode);
// The close hook: a polyline marked changed gets its sequence end, except while its database
// loads a file.
void kvdbPolylineBeforeClose(KvDbEntity& polyline);
// Once the polyline is resident, the vertices appended before join its database.
void kvdbPolylineJoinedDatabase(KvDbEntity& polyline);
// The POLYLINE record, then (file filers only) the VERTEX records and the SEQEND record.
void kvdbPolylineWriteDxfVertices(const KvDbEntity& polyline, KvDbDxfFiler& filer);
// The index among live vertices, 0 when the vertex is not listed.
int32_t kvdbPolylineVertexIndexOf(const KvDbEntity& polyline, KvDbObjectId vertex);
// Every live vertex opened for write and transformed through its public transformBy.
KvResult kvdbTransformPolylineVertices(KvDbEntity& polyline, const KvGeMatrix3d& matrix);
// Hands each group of an R12 record to read, up to the record's extended data or its end. The
// entity takes the filer's database first when it has none, as the common groups need one.
void kvdbReadR12Groups(KvDbObjectImpl& entity, KvDbDxfFiler& filer,
                       const std::function<void(int32_t code)>& read);
// Entries of the host's message table that the audits of the polyline family report with.
namespace KvDbPolylineMessage {
constexpr int32_t kNotAtLeast = 544;
constexpr int32_t kInvalid = 546;
constexpr int32_t kNotSmoothType = 549;
constexpr int32_t kSetTo = 552;
constexpr int32_t kSetToText = 553;
constexpr int32_t kSetToLayer = 556;
constexpr int32_t kSetToLinetype = 557;
constexpr int32_t kCreated = 564;
constexpr int32_t kRemoved = 565;
constexpr int32_t kUpdated = 566;
constexpr int32_t kTooFewVertices = 718;
constexpr int32_t kVerticesAdded = 719;
constexpr int32_t kLayerDiffers = 720;
constexpr int32_t kLinetypeDiffers = 721;
constexpr int32_t kColorDiffers = 722;
constexpr int32_t kShouldMatchOwner = 723;
constexpr int32_t kSmoothType = 724;
constexpr int32_t kFitType = 734;
constexpr int32_t kEntryObject = 735;
constexpr int32_t kInvalidSubentity = 740;
constexpr int32_t kInvalidVertexIndex = 741;
constexpr int32_t kNoValidFaces = 742;
constexpr int32_t kVertexNumber = 744;
constexpr int32_t kFaceNumber = 745;
}  // namespace KvDbPolylineMessage
// An audit finding reported on the object, or the host's warning (description, ": ", value, ". ",
// default) without audit information.
void kvdbPolylineReport(KvDbAuditInfo* audit, const KvDbObject* object, const KvString& value,
                        const KvString& validation, const KvString& fix);

#endif  // KV_DB_POLYLINE_BASE_H
