// One vertex of a 2D polyline (VERTEX, "AcDb2dVertex", DWG type 10): its position in the
// polyline's object coordinate system and the segment that starts at it (start and end width,
// bulge), a curve-fit tangent direction, a vertex identifier and the flag byte.
#ifndef KV_DB2D_VERTEX_H
#define KV_DB2D_VERTEX_H

#include <cstdint>

#include "KvDbBuiltinEntityMembers.h"
#include "KvDbVertex.h"

namespace KvDb {
enum Vertex2dType : int32_t {
  k2dVertex = 0,
  k2dSplineCtlVertex = 1,
  k2dSplineFitVertex = 2,
  k2dCurveFitVertex = 3,
};
}  // namespace KvDb

// Vertex flag bits (group 70 of a 2D VERTEX record).
namespace KvDb2dVertexFlags {
inline constexpr uint8_t kCurveFit = 0x01;
inline constexpr uint8_t kTangentUsed = 0x02;
inline constexpr uint8_t kSplineFit = 0x08;
inline constexpr uint8_t kSplineFrame = 0x10;
}  // namespace KvDb2dVertexFlags

class KvDb2dVertexImpl;

class KvDb2dVertex : public KvDbVertex {
  KV_DB_DECLARE_BUILTIN_ENTITY(KvDb2dVertex)

  KvDb2dVertex();

  KvGePoint3d fetchPosition() const;
  void putPosition(const KvGePoint3d& position);
  KvDb::Vertex2dType fetchVertexType() const;
  // eInvalidInput (raised) for a kind outside 0 to 3.
  void putVertexType(KvDb::Vertex2dType kind);
  // Widths below 0 are unset: the owner's default applies when the vertex joins it.
  double fetchStartWidth() const;
  void putStartWidth(double width);
  double fetchEndWidth() const;
  void putEndWidth(double width);
  double fetchBulge() const;
  void putBulge(double bulge);
  // Radians; the tangent-used flag is left as it is.
  double fetchTangent() const;
  void putTangent(double tangent);
  bool fetchTangentUsed() const;
  void clearTangentUsed();
  int32_t fetchVertexIdentifier() const;
  void putVertexIdentifier(int32_t identifier);
  uint8_t fetchVertexFlags() const;
  void putVertexFlags(uint8_t flags);

  // eCannotScaleNonUniformly for a matrix that is not uniformly orthogonal (nothing changes).
  // Widths scale, a mirror negates the bulge, a used tangent turns with the matrix.
  KvResult transformBy(const KvGeMatrix3d& matrix) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  KvDb2dVertexImpl* vertexImpl() const;
};

using KvDb2dVertexPtr = KvSmartPtr<KvDb2dVertex>;

class KvDb2dVertexImpl : public KvDbVertexImpl {
 public:
  KvResult readDxfVertexFields(KvDbVertex& self, KvDbDxfFiler& filer) override;
  void writeDxfVertexFields(const KvDbVertex& self, KvDbDxfFiler& filer) const override;
  // R13 to R2007 files have no identifier field: with SAVEROUNDTRIP on it travels in the
  // "ACAD_XREC_ROUNDTRIP" xrecord, which loading takes back and removes.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void writeIdentifierRoundTrip(KvDbObject* self);
  void readIdentifierRoundTrip(KvDbObject* self);
  // The position through the matrix, widths times scale, the bulge negated for a mirror and a
  // used tangent turned.
  void transform(const KvGeMatrix3d& matrix, double scale, bool mirrored);

  double startWidth_ = 0.0;
  double endWidth_ = 0.0;
  double bulge_ = 0.0;
  double tangent_ = 0.0;
  int32_t identifier_ = 0;
  uint8_t flags_ = 0;
};

#endif  // KV_DB2D_VERTEX_H
