// The proxy graphics recorder: a vectorizer into which an entity draws itself, turning every
// primitive and every change of the drawing traits into a record of the proxy graphics stream
// (KvGrDataFormat.h) for one target version. Primitives the stream has no record for go through
// the geometry simplifier and arrive as polylines and polygons.
//
// Three forms: KvGrDataSaver writes what it is given; KvGrDataTransformer applies a matrix to the
// geometry it records; KvGrDataSaverR14, for versions 21 and below, whose streams hold no
// transform records, keeps the pushed model transforms itself and applies them to the geometry.
#ifndef KV_GR_DATA_SAVER_H
#define KV_GR_DATA_SAVER_H

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KvArray.h"
#include "KvDbDwgVersion.h"
#include "KvDbObjectId.h"
#include "KvGeMatrix3d.h"
#include "KvGiBaseVectorizer.h"
#include "KvResult.h"

class KvDbDatabase;
class KvDbEntity;
class KvFlatFiler;
class KvGiContextForDbDatabase;
class KvGiWorldDraw;
class KvStreamBuf;

class KvGrDataSaver : public KvGiBaseVectorizer {
 public:
  KvGrDataSaver();
  ~KvGrDataSaver() override;

  // Binds the drawing context to the database (which must outlive the recording), holds the
  // stream and takes the version; the traits as they stand produce no record.
  void startRecording(KvStreamBuf* stream, KvDbDatabase* database, KvDb::DwgVersion version);
  // The entity's own drawing, or with PROXYGRAPHICS 0 only its extents box and class name.
  void recordEntity(const KvDbEntity* entity);
  // The entity's own drawing. Errors of the entity's drawing pass to the caller.
  void recordGraphics(const KvDbEntity* entity);
  int32_t recordCount() const { return recordCount_; }
  KvDb::DwgVersion targetVersion() const { return version_; }
  // The world drawing handed to what is recorded (regeneration kind 6).
  KvGiWorldDraw& recordingDraw();
  KvFlatFiler& filer();

  // --- the vectorizer ------------------------------------------------------------------------
  bool drawDrawable(uint32_t attributeFlags, const KvGiDrawable* drawable) override;
  void flushTraits() override;
  void pushTransformMatrix(const KvGeMatrix3d& matrix) override;
  void pushTransformNormal(const KvGeVector3d& normal) override;
  void popTransform() override;
  void emitCircle(const KvGePoint3d& center, double radius, const KvGeVector3d& normal) override;
  void emitCircleThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2,
                               const KvGePoint3d& p3) override;
  void emitArc(const KvGePoint3d& center, double radius, const KvGeVector3d& normal,
               const KvGeVector3d& startVector, double sweepAngle, int32_t arcType) override;
  void emitArcThroughPoints(const KvGePoint3d& p1, const KvGePoint3d& p2, const KvGePoint3d& p3,
                            int32_t arcType) override;
  void emitPolyline(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal,
                    intptr_t baseMarker) override;
  void emitPolygon(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal) override;
  // A whole database lightweight polyline is one record from version 24 on (its own DWG fields);
  // otherwise the simplifier breaks it into polylines and polygons.
  void emitLwPolyline(const KvGiPolyline& polyline, uint32_t first, uint32_t end) override;
  void emitMesh(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edges, const KvGiFaceData* faces,
                const KvGiVertexData* vertexData) override;
  void emitShell(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edges, const KvGiFaceData* faces,
                 const KvGiVertexData* vertexData) override;
  void emitText(const KvGePoint3d& position, const KvGeVector3d& normal,
                const KvGeVector3d& direction, const KvChar* characters, int32_t length, bool raw,
                const KvGiTextStyle* style) override;
  void emitTextScaled(const KvGePoint3d& position, const KvGeVector3d& normal,
                      const KvGeVector3d& direction, double height, double widthFactor,
                      double obliqueAngle, const KvChar* string) override;
  void emitXline(const KvGePoint3d& p1, const KvGePoint3d& p2) override;
  void emitRay(const KvGePoint3d& base, const KvGePoint3d& through) override;
  void pushClipRegion(KvGiClipBoundary* boundary, KvGiAbstractClipBoundary* extended) override;
  void popClipRegion() override;
  void declareExtents(const KvGePoint3d corners[2]) override;

  // The simplifier's outputs: polylines without normal and polygons.
  void recordPolylineOut(int32_t count, const KvGePoint3d* points);
  void recordPolygonOut(int32_t count, const KvGePoint3d* points);
  // The selection marker, written at once on every call.
  void recordMarker(intptr_t marker);

 protected:
  // The matrix applied to geometry before it is written; null writes it as given.
  virtual const KvGeMatrix3d* geometryTransform() const { return nullptr; }
  // Writers of transform records; the R14 form keeps the transforms instead.
  virtual void recordPush(const KvGeMatrix3d& matrix);
  virtual void recordPushNormal(const KvGeVector3d& normal);
  virtual void recordPop();

 private:
  class Traits;
  class WorldDraw;
  class ViewportDraw;
  class Simplifier;

  void beginRecord(uint32_t size, int32_t type);
  void writePoint(const KvGePoint3d& point);
  void writeVector(const KvGeVector3d& vector);
  void writeMatrix(const KvGeMatrix3d& matrix);
  void writeNarrow(const char* text, uint32_t length);
  void writeWide(const KvChar* text, uint32_t length);
  void writePolylineRecord(int32_t count, const KvGePoint3d* points, const KvGeVector3d* normal);
  void writePolygonRecord(int32_t count, const KvGePoint3d* points);
  // The transform, or null for none or the identity.
  const KvGeMatrix3d* activeTransform() const;
  KvGePoint3d transformed(const KvGePoint3d& point) const;
  KvGeVector3d transformedVector(const KvGeVector3d& vector) const;
  int32_t layerPosition(KvGiObjectId layer);
  int32_t linetypePosition(KvGiObjectId linetype);
  int32_t plotStylePosition(KvGiObjectId plotStyle);
  void writeMeshBlocks(uint64_t edgeCount, uint64_t faceCount, uint64_t vertexCount,
                       const KvGiEdgeData* edges, const KvGiFaceData* faces,
                       const KvGiVertexData* vertexData, bool measureOnly, uint64_t& size);

  std::unique_ptr<KvGiContextForDbDatabase> context_;
  std::unique_ptr<KvFlatFiler> filer_;
  std::unique_ptr<Traits> traits_;
  std::unique_ptr<WorldDraw> worldDraw_;
  std::unique_ptr<ViewportDraw> viewportDraw_;
  std::unique_ptr<Simplifier> simplifier_;
  KvDbDatabase* database_ = nullptr;
  int32_t recordCount_ = 0;
  KvDb::DwgVersion version_ = KvDb::kDwgAC1032;
  // The traits as last written to the stream, with an owned copy of the mapper.
  KvGiSubEntityTraitsData last_;
  std::unique_ptr<KvGiMapper> lastMapper_;
  // Table positions, found once per recording.
  std::unordered_map<KvGiObjectId, int32_t> layerPositions_;
  std::unordered_map<KvGiObjectId, int32_t> linetypePositions_;
  bool layersRead_ = false;
  bool linetypesRead_ = false;
};

class KvGrDataTransformer : public KvGrDataSaver {
 public:
  KvGrDataTransformer() = default;
  explicit KvGrDataTransformer(const KvGeMatrix3d& matrix) : matrix_(matrix) {}

 protected:
  const KvGeMatrix3d* geometryTransform() const override { return &matrix_; }
  KvGeMatrix3d matrix_;
};

class KvGrDataSaverR14 : public KvGrDataTransformer {
 public:
  KvGrDataSaverR14() = default;
  explicit KvGrDataSaverR14(const KvGeMatrix3d& matrix) : KvGrDataTransformer(matrix) {}

 protected:
  // The current matrix becomes current x pushed; a pop restores the matrix before the push. A pop
  // without a push (a played stream that pops more than it pushed) is ignored.
  void recordPush(const KvGeMatrix3d& matrix) override;
  // Pushes the frame of the plane with the normal (KvGeMatrix3d::ocsToWcsMatrix) as recordPush.
  void recordPushNormal(const KvGeVector3d& normal) override;
  void recordPop() override;

 private:
  std::vector<KvGeMatrix3d> saved_;
};

// Draws the entity's extents as a wire box with its class name (a proxy's the name of the class it
// stands for): the name as text at the minimum corner, the bottom rectangle and, for a box with
// depth, the top rectangle and the four vertical edges. A failure of the extents is returned and
// nothing is drawn.
KvResult kvdbDrawClassNameBox(const KvDbEntity* entity, KvGiWorldDraw* worldDraw,
                              KvDbDatabase* database);

// The entity's graphics as a proxy graphics stream for the version: the R14 recorder for 21 and
// below, else the plain one (or the transforming one when a matrix is given); only the extents
// box and the class name when the database's PROXYGRAPHICS is 0 (unless graphicsOnly). Errors of
// the entity's drawing pass to the caller.
void kvdbRecordProxyGraphics(const KvDbEntity* entity, KvDb::DwgVersion version,
                             KvArray<uint8_t>& bytes, const KvGeMatrix3d* matrix = nullptr,
                             bool graphicsOnly = false);

// The graphics a proxy entity (or an entity of a custom class) is filed with for the target
// version: its stored bytes, or, when the drawing came from a file of a version above 2000 that is
// also above the target (or, for DWG, from a DXF file), or from any later file whose stored
// records the target's graphics cannot hold, its graphics played and recorded anew for the target
// into scratch.
// forDwg selects the DWG writer's rule, else the DXF writer's. Stored bytes whose records do not
// follow one another soundly, and graphics whose recording fails, are kept as they are. Graphics
// that draw nothing (kvdbGrDataDrawsNothing) come back empty: the file carries none.
const KvArray<uint8_t>& kvdbProxyGraphicsForSave(const KvDbEntity* entity,
                                                 KvDb::DwgVersion target, bool forDwg,
                                                 KvArray<uint8_t>& scratch);

// The lightweight polyline of a stream record (its own DWG fields as version 2018 files them)
// drawn into the world drawing; nothing when the lightweight polyline class is not registered.
// Raises eInvalidInput when the bytes do not read as a polyline.
void kvdbDrawLwPolylineRecord(const uint8_t* bytes, uint32_t count, KvGiWorldDraw* worldDraw);

#endif  // KV_GR_DATA_SAVER_H
