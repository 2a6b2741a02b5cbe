// The profile entities that extruded, lofted, revolved and swept surfaces keep inside themselves
// (never database-resident, no handle), filed within the surface's own record: a 32-bit type
// code, then either the curve's values as a bit-coded record ("curve bytes") or, for regions,
// solids, bodies and plane surfaces, their solid-model data.
#ifndef KV_DB_SURFACE_PROFILE_H
#define KV_DB_SURFACE_PROFILE_H

#include <cstdint>
#include <string>

#include "KvArray.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDwgVersion.h"
#include "KvDbEntity.h"
#include "KvDwgStream.h"
#include "KvResult.h"

class KvDb3dPolyline;
class KvModelerGeometry;
class KvDbDwgFiler;
class KvDbDxfFiler;

// The bit stream of curve bytes: a copy stream whose version is that of the file that carries
// the surface (set from outside; the newest format until then), maintenance release 55.
class KvDwgSurfaceStream : public KvDwgStream {
 public:
  void setVersion(KvDb::DwgVersion version) { version_ = version; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override {
    if (maintenanceRelease) *maintenanceRelease = 55;
    return version_;
  }

 private:
  KvDb::DwgVersion version_ = KvDb::DwgVersion(33);
};

// The type code of a curve or solid profile is its class's DWG type number; helices and plane
// surfaces, which have none, take codes of their own.
namespace KvDbProfileCode {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t k2dPolyline = KvDbBuiltinType::k2dPolyline;
inline constexpr int32_t k3dPolyline = KvDbBuiltinType::k3dPolyline;
inline constexpr int32_t kArc = KvDbBuiltinType::kArc;
inline constexpr int32_t kCircle = KvDbBuiltinType::kCircle;
inline constexpr int32_t kLine = KvDbBuiltinType::kLine;
inline constexpr int32_t kPoint = KvDbBuiltinType::kPoint;
inline constexpr int32_t kEllipse = KvDbBuiltinType::kEllipse;
inline constexpr int32_t kSpline = KvDbBuiltinType::kSpline;
inline constexpr int32_t kRegion = KvDbBuiltinType::kRegion;
inline constexpr int32_t k3dSolid = KvDbBuiltinType::k3dSolid;
inline constexpr int32_t kBody = KvDbBuiltinType::kBody;
inline constexpr int32_t kLwPolyline = KvDbBuiltinType::kPolyline;
inline constexpr int32_t kHelixProfile = 501;
inline constexpr int32_t kPlaneSurface = 502;
}  // namespace KvDbProfileCode

// 501 for a helix, 502 for a plane surface, otherwise the fixed DWG type number of the entity's
// class; 0 (no profile) for null and for classes without a fixed number.
int32_t kvdbProfileTypeCode(const KvDbEntity* entity);

// The curve bytes of the code's kind at the version: a bit stream rounded up to whole 16-bit
// words (padding bytes 0xCC). Codes without curve bytes give an empty array. An entity of
// another class than the code names raises eNotThatKindOfClass.
void kvdbWriteProfileBytes(const KvDbEntity& entity, int32_t code, KvArray<uint8_t>& bytes,
                           KvDb::DwgVersion version);
// Reads them into a profile made for the code; other codes read nothing. Points read are
// clamped to +-1e100 per coordinate; the setters' checks (an invalid ellipse) raise.
void kvdbReadProfileBytes(KvDbEntity& profile, int32_t code, const KvArray<uint8_t>& bytes,
                          KvDb::DwgVersion version);
// A new entity for the code: a helix for 501, otherwise the built-in class of that number; null
// for a number without an entity class.
KvDbEntityPtr kvdbCreateProfileEntity(int32_t code);

// The profile within a DWG record. A profile whose solid-model data are missing raises
// eEmptyAcisFile unless emptyAllowed. Reading answers eNoInterface for polyline profiles whose
// data need the modeller to become a curve again.
void kvdbWriteProfileDwg(KvDbDwgFiler& filer, const KvDbEntity* profile, bool emptyAllowed);
KvResult kvdbReadProfileDwg(KvDbDwgFiler& filer, KvDbEntityPtr& profile);
// The profile within a DXF record: the code under typeCode, then the curve bytes' bit length
// under sizeCode and the bytes as 310 chunks of at most 127 bytes, or the SAT groups. Reading
// starts at the type group (not yet read); a missing size group gives eBadDxfSequence.
void kvdbWriteProfileDxf(KvDbDxfFiler& filer, int typeCode, const KvDbEntity* profile,
                         bool emptyAllowed, int sizeCode);
KvResult kvdbReadProfileDxf(KvDbDxfFiler& filer, KvDbEntityPtr& profile, int sizeCode);

// The SAT text of a wire body along a 3D polyline: straight edges between its simple vertices
// (closed ones end where they began), or for a spline-fit polyline one B-spline curve of its
// degree through its control vertices. eInvalidInput when it has no vertex of that kind, or a
// spline-fit one fewer control vertices than its degree + 1 (no knot span to write). The
// second form has the modeller read the text (its answer is returned).
KvResult kvdbSatTextFromPolyline3d(const KvDb3dPolyline& polyline, std::string& text);
KvResult kvdbSatFromPolyline3d(const KvDb3dPolyline& polyline, KvModelerGeometry& modeler);
// The other way: the wire body the modeller draws, its curves chained end to end, as a spline
// when it drew a NURBS curve, else as a 3D polyline for code 16 (KvDbProfileCode::k3dPolyline)
// and a lightweight polyline for any other code. Null without a modeller and when the curves
// do not chain (or none were drawn). KvError of the entity setters passes on.
KvDbEntityPtr kvdbPolylineFromSat(KvModelerGeometry* modeler, int32_t code);

// The form a profile is kept in: a 2D polyline becomes a lightweight polyline, or a spline
// through its control vertices when it is spline-fit; anything else is copied. Null stays null.
KvDbEntityPtr kvdbNormalizeProfile(const KvDbEntity* entity);
void kvdbNormalizeProfiles(const KvArray<KvDbEntityPtr>& entities, KvArray<KvDbEntityPtr>& out);

#endif  // KV_DB_SURFACE_PROFILE_H
