// The view block that viewport entities and the VIEW and VPORT records keep in the same form.
#ifndef KV_VI_INFO_H
#define KV_VI_INFO_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbDwgVersion.h"
#include "KvGePoint2d.h"
#include "KvUCSInfo.h"

class KvAuditInfo;
class KvDbDwgFiler;
class KvDbObject;

// Bits of KvViInfo::viewModeFlags. DXF group 71 carries the classic VIEWMODE value, in which
// 0x10 means the front clip is not at the eye: writers and readers invert that bit.
namespace KvViewMode {
inline constexpr uint8_t kPerspective = 0x01;
inline constexpr uint8_t kFrontClip = 0x02;
inline constexpr uint8_t kBackClip = 0x04;
inline constexpr uint8_t kUcsFollow = 0x08;
inline constexpr uint8_t kFrontClipAtEye = 0x10;
}  // namespace KvViewMode

class KvViInfo : public KvUCSInfo {
 public:
  // The DWG block after a record's view height and width: centre, target, direction, twist,
  // lens, clip distances, four view mode bits, from R2000 the render mode, from R2007 the
  // lighting fields. Up to R2004 the sun is only announced to the filer as an owned reference, so
  // that it travels with the file. Reading keeps the UCS follow bit.
  void readDwg(KvDbDwgFiler& filer);
  void writeDwg(KvDbDwgFiler& filer) const;
  // The saved UCS of a view or viewport record in DWG (R2000 and later): origin, axes,
  // elevation, orthographic type, the named and the base UCS.
  void readDwgUcs(KvDbDwgFiler& filer);
  void writeDwgUcs(KvDbDwgFiler& filer) const;
  // Checks height, lens length, direction, view mode, render mode and twist; every finding is
  // printed with the owner and counted, and repaired only when the audit fixes.
  void audit(KvAuditInfo& info, const KvDbObject* owner);
  // A value above 6 is stored as 0.
  void putRenderMode(uint8_t mode);
  // Gives a view without visual style the standard style of its render mode (from R2007 files:
  // "2dWireframe", with the render mode set to 0). The owner must be open for write when a style
  // is looked up.
  void resolveVisualStyleAfterLoad(KvDbObject* owner, int32_t format, KvDb::DwgVersion version);

  KvGePoint2d viewCenter;
  KvGeVector3d viewDirection{0.0, 0.0, 1.0};
  KvGePoint3d target;
  double viewHeight = 1.0;
  double lensLength = 50.0;
  double frontClipDistance = 0.0;
  double backClipDistance = 0.0;
  double twistAngle = 0.0;
  // 0 2D wireframe, 1 wireframe, 2 hidden, 3 flat, 4 Gouraud, 5 flat with edges, 6 Gouraud
  // with edges.
  uint8_t renderMode = 0;
  KvDbObjectId backgroundId;
  KvDbObjectId visualStyleId;
  KvDbObjectId shadePlotId;
  bool defaultLightingOn = true;
  uint8_t defaultLightingType = 1;
  double brightness = 0.0;
  double contrast = 0.0;
  KvCmColor ambientLightColor;
  // Owned: filed as a hard owner.
  KvDbObjectId sunId;
  int16_t gridMajor = 5;
  uint8_t viewModeFlags = KvViewMode::kFrontClipAtEye;
};

#endif  // KV_VI_INFO_H
