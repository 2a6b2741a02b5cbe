// What the render settings, backgrounds, render environment, render global and render entry
// objects and the lights share: their class rows, the conversion for older versions that the
// render objects have in common, the settings some keep in an xrecord of their extension
// dictionary, and the readers of their DXF groups and of damaged values in files.
#ifndef KV_DB_SCENE_OBJECT_SUPPORT_H
#define KV_DB_SCENE_OBJECT_SUPPORT_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvDbDwgVersion.h"
#include "KvDbObjectImpl.h"
#include "KvResBuf.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvDbDxfFiler;
class KvDbFiler;
class KvDbObject;
class KvDbObjectId;

// The runtime class row of a scene class (application "SCENEOE" unless given, class flags 384).
KvRxClassDescription kvdbSceneClassRow(const KvChar* name, KvRxClass* parent,
                                       KvPseudoConstructor constructor, uint16_t dwgVersion,
                                       uint16_t maintenance, int32_t proxyFlags,
                                       const KvChar* dxfName,
                                       const KvChar* application = u"SCENEOE");

// The implementation base of the render settings, render environment and render global objects:
// Release 12 files leave them out; Release 13 and 14 files leave them out when the host keeps no
// round-trip data (SAVEROUNDTRIP off), else a DWG file holds them as they are and a DXF file
// (ASCII or binary alike) holds a proxy in their place. Later versions hold them unchanged. What
// a save changes here is taken back by the save's rollback.
class KvSceneOEdecomposeForSaveHandler : public KvDbObjectImpl {
 public:
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
};

// A second base of an implementation that keeps further settings as 16-bit groups in a named
// xrecord of the object's extension dictionary.
class KvDbRenderSettingsXdicHelper {
 public:
  virtual ~KvDbRenderSettingsXdicHelper() = default;
  virtual KvString xrecordKey() const = 0;
  // The default content of the xrecord, one 16-bit item per setting in group order.
  virtual KvResBufPtr defaultData() const = 0;
  // The value of the first item of the code in the object's xrecord; the default without a
  // dictionary, an xrecord under the key or an item of the code. Creates and changes nothing.
  int16_t readInt16(const KvDbObject* object, int code, int16_t defaultValue) const;
};

// The object's extension-dictionary xrecord under the key; null when there is none.
KvResBufPtr kvdbSceneXrecordChain(const KvDbObject* object, const KvString& key);

// Reads the groups of a DXF record that must come in a fixed order: each step takes the next
// group when it has the code, and the first group of another code (or the end of the subclass
// data) stops every later step, leaving the fields read before it as they are.
class KvDbOrderedDxfGroups {
 public:
  explicit KvDbOrderedDxfGroups(KvDbDxfFiler& filer) : filer_(filer) {}
  bool int32(int code, int32_t& value);
  bool int16(int code, int16_t& value);
  bool uint8(int code, uint8_t& value);
  bool flag(int code, bool& value);
  bool real(int code, double& value);
  bool real(int code, float& value);
  bool text(int code, KvString& value);
  bool objectId(int code, KvDbObjectId& value);
  // eBadDxfSequence after a step failed, else eOk.
  KvResult result() const { return failed_ ? eBadDxfSequence : eOk; }
  bool failed() const { return failed_; }

 private:
  bool at(int code);
  KvDbDxfFiler& filer_;
  bool failed_ = false;
};

// A packed entity colour read from a file: its method byte must be one a colour can hold. A
// colour that cannot is reported through the filer's audit information (the host's warnings
// without one), and the fallback is returned, so that reading goes on.
KvCmEntityColor kvdbReadFiledColor(KvDbFiler& filer, const KvDbObject* object, uint32_t packed,
                                   KvCmEntityColor fallback);
// Reports a value of a file that the object cannot take and that is left at its default: the
// field's name and value ("Month - 13"), and the valid range.
void kvdbReportFiledValue(KvDbFiler& filer, const KvDbObject* object, const KvString& field,
                          int32_t value, int32_t low, int32_t high);

#endif  // KV_DB_SCENE_OBJECT_SUPPORT_H
