// The data of a multiline style and the rules on it: names, element order, the DXF reader and
// the audit.
#ifndef KV_DB_MLINE_STYLE_IMPL_H
#define KV_DB_MLINE_STYLE_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbObjectId.h"
#include "KvDbObjectImpl.h"
#include "KvString.h"

class KvAuditInfo;
class KvDbDxfFiler;
class KvDbMlineStyle;

// One parallel line of a multiline. The offset is the signed distance from the multiline's
// vertex line before its scale; positive lies to the left of the direction of travel.
struct KvDbMlineStyleElement {
  KvCmColor color;
  KvDbObjectId linetype;
  double offset = 0.0;
};

class KvDbMlineStyleImpl : public KvDbObjectImpl {
 public:
  // Flag bits in memory and in DXF group 70. The DWG record uses another bit for some of them
  // and carries only these eight (see dwgFlagsOf / memoryFlagsOf).
  static constexpr uint16_t kFillOn = 0x1;
  static constexpr uint16_t kShowJoints = 0x2;
  static constexpr uint16_t kStartSquareCap = 0x10;
  static constexpr uint16_t kStartInnerArcs = 0x20;
  static constexpr uint16_t kStartRoundCap = 0x40;
  static constexpr uint16_t kEndSquareCap = 0x100;
  static constexpr uint16_t kEndInnerArcs = 0x200;
  static constexpr uint16_t kEndRoundCap = 0x400;

  static constexpr double kDefaultAngle = 1.5707963267948966;
  // A valid name is shorter than this.
  static constexpr int32_t kNameLimit = 32;

  static uint16_t dwgFlagsOf(uint16_t memoryFlags);
  static uint16_t memoryFlagsOf(uint16_t dwgFlags);

  // Shorter than 32 characters and without a space.
  static bool isValidName(const KvString& name);
  // A name that is not valid is reported (when there is audit information) and, unless the
  // audit does not fix, replaced by a valid one that is not yet a key of the owning dictionary;
  // the dictionary entry moves to the new key. An owner that is not a dictionary raises
  // KvError_NotThatKindOfClass.
  void repairName(KvDbMlineStyle* self, KvAuditInfo* info);
  // With ordering the element goes before the first one whose offset is not greater; without,
  // at the end. The new element's index.
  int32_t insertElement(double offset, const KvCmColor& color, KvDbObjectId linetype, bool ordered);
  // The groups after the subclass marker.
  void readDxfData(KvDbDxfFiler& filer, KvDbMlineStyle* self);

  void audit(KvDbObject* self, KvAuditInfo& info) override;

  KvString name;
  KvString description;
  KvCmColor fillColor;
  double startAngle = kDefaultAngle;
  double endAngle = kDefaultAngle;
  uint16_t flags = 0;
  KvArray<KvDbMlineStyleElement> elements;
};

#endif  // KV_DB_MLINE_STYLE_IMPL_H
