// The MLINE entity: several parallel lines (the elements of its multiline style) that follow
// one chain of vertices. Per vertex it keeps the direction of the segment that leaves it, the
// miter along which the elements cross it and, per element, the parameters that place the
// element on the miter and start and stop its dashes along the segment.
#ifndef KV_DB_MLINE_H
#define KV_DB_MLINE_H

#include <cstdint>
#include <vector>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbEntity.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbMlineImpl;
class KvGeMatrix3d;

// Getters need the multiline open for read, setters open for write.
class KvDbMline : public KvDbEntity {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDbMline)

  enum Justification : uint8_t { kTop = 0, kZero = 1, kBottom = 2 };
  // Flag bits.
  static constexpr uint16_t kHasVertices = 0x1;
  static constexpr uint16_t kClosed = 0x2;
  static constexpr uint16_t kSuppressStartCaps = 0x4;
  static constexpr uint16_t kSuppressEndCaps = 0x8;

  KvDbMline();

  KvDbObjectId fetchStyle() const;
  // The style's element count becomes the number of lines.
  void putStyle(KvDbObjectId style);
  Justification fetchJustification() const;
  void putJustification(Justification justification);
  double fetchScale() const;
  void putScale(double scale);
  KvGeVector3d fetchNormal() const;
  void putNormal(const KvGeVector3d& normal);
  uint16_t fetchFlags() const;
  bool isClosed() const;
  void putClosed(bool closed);
  void putSuppressStartCaps(bool suppress);
  void putSuppressEndCaps(bool suppress);
  KvGePoint3d fetchBasePoint() const;
  int32_t numberOfLines() const;

  int32_t vertexCount() const;
  // Vertex indexes outside the multiline raise eInvalidIndex.
  KvGePoint3d vertexAt(int32_t index) const;
  KvGeVector3d directionAt(int32_t index) const;
  KvGeVector3d miterAt(int32_t index) const;
  // The parameters of line record `line` of the vertex: segment parameters, then area fill.
  std::vector<double> segmentParametersAt(int32_t index, int32_t line) const;
  std::vector<double> areaFillParametersAt(int32_t index, int32_t line) const;
  int32_t lineRecordCount(int32_t index) const;
  void appendVertex(const KvGePoint3d& point);
  void moveVertexAt(int32_t index, const KvGePoint3d& point);
  void removeLastVertex();

  // Directions, miters and the parameters of vertices without them are brought up to date.
  void recompute();

  // eCannotScaleNonUniformly, nothing changed, for a matrix that is not uniformly scaled and
  // orthogonal. A mirroring makes the scale and every parameter negative.
  KvResult transformBy(const KvGeMatrix3d& matrix);
  // The public transform (transformEntity) of the entity base lands here.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override { return transformBy(matrix); }
  // eExplodeBeforeTransform for such a matrix.
  KvResult copyTransformedBy(const KvGeMatrix3d& matrix, KvSmartPtr<KvDbEntity>& copy) const;
  KvResult copyTransformed(const KvGeMatrix3d& matrix,
                           KvSmartPtr<KvDbEntity>& copy) const override {
    return copyTransformedBy(matrix, copy);
  }

  // A null style becomes CMLSTYLE, a justification of 1 CMLJUST, a scale of 1 CMLSCALE.
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;
  // A multiline changed outside a load is recomputed when it closes.
  void beforeClose() override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // Raises eInvalidMlineStyle when the style does not open.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Element lines, fill, joints and caps, each with its colour, linetype and selection marker:
  // -48 the fill, i + 1 the lines of element i, 33 + v the joint at vertex v, -1 - k and -32 - k
  // the start and end arcs between elements k and n-1-k. The explode draws no fill.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  KvResult explodeDefault(KvArray<KvDbObjectPtr>& pieces) const override;
  // The explode that follows the display geometry (regeneration kind 2).
  KvResult explodeThroughGraphics(KvArray<KvDbObjectPtr>& pieces) const;
  bool isValidSelectionMarker(intptr_t marker) const;
  // Face 1 is the fill (marker -48); edge j is marker j - 48.
  KvResult subentPathsAtMarkerDefault(int32_t type, intptr_t marker, const KvGePoint3d& pick,
                                      const KvGeMatrix3d& view, KvArray<KvDbFullSubentPath>& paths,
                                      const KvArray<KvDbObjectId>* insertStack) const override;
  KvResult markersAtSubentPathDefault(const KvDbFullSubentPath& path,
                                      KvArray<intptr_t>& markers) const override;
  // For Release 12 and older: its Release 12 explode, a reference to a block of the element
  // lines, joints and cap arcs.
  void replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                          KvSmartPtr<KvDbObject>& replacement, KvDbObjectId& replacementId,
                          bool& keepData) const override;

  KvDbMlineImpl* mlineImpl() const;
};

using KvDbMlinePtr = KvSmartPtr<KvDbMline>;

// The unit vector that bisects the corner from the incoming to the outgoing direction, on the
// left of the outgoing one seen from the normal.
KvGeVector3d kvdbMlineMiterVector(const KvGeVector3d& incoming, const KvGeVector3d& normal,
                                  const KvGeVector3d& outgoing);

#endif  // KV_DB_MLINE_H
