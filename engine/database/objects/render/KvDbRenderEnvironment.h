// Three further render objects: the render environment ("AcDbRenderEnvironment", DXF
// "RENDERENVIRONMENT": fog and the environment image), the render global object
// ("AcDbRenderGlobal", "RENDERGLOBAL": what a render run renders, where its result goes and the
// image size; its exposure type lives in the "ADSK_XREC_RENDERGLOBALINFO" xrecord) and a render
// entry ("AcDbRenderEntry", "RENDERENTRY": one finished render).
//
// Their fields are filed in a fixed order (DXF groups must come in it; eBadDxfSequence at the
// first that does not, without the subclass marker nothing is read). The environment and the
// global object leave Release 12 files, and Release 13 and 14 files without round-trip data, and
// become proxies in Release 13 and 14 DXF; the entry converts as any object does.
#ifndef KV_DB_RENDER_ENVIRONMENT_H
#define KV_DB_RENDER_ENVIRONMENT_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvDbDate.h"
#include "KvDbObject.h"
#include "KvRxClass.h"
#include "KvString.h"

struct KvDbRenderEnvironmentValues {
  int32_t classVersion = 1;
  bool fogEnabled = false;
  bool fogBackgroundEnabled = false;
  // Filed as its three colour bytes; reading keeps the method byte.
  KvCmEntityColor fogColor{0xC2808080u};
  double fogDensityNear = 0.0;
  double fogDensityFar = 100.0;
  double nearDistance = 0.0;
  double farDistance = 100.0;
  bool environmentImageEnabled = false;
  KvString environmentImageFileName;
  bool operator==(const KvDbRenderEnvironmentValues&) const = default;
};

struct KvDbRenderGlobalValues {
  int32_t classVersion = 2;
  int32_t procedure = 0;
  int32_t destination = 0;
  bool saveEnabled = false;
  KvString saveFileName;
  int32_t imageWidth = 640;
  int32_t imageHeight = 480;
  bool predefinedPresetsFirst = true;
  bool highLevelInformation = true;
  bool operator==(const KvDbRenderGlobalValues&) const = default;
};

struct KvDbRenderEntryValues {
  int32_t classVersion = 2;
  KvString imageFileName;
  KvString presetName;
  KvString viewName;
  int32_t imageWidth = 700;
  int32_t imageHeight = 400;
  // Filed as year, month, day, hour, minute, second, millisecond; a zero date files as
  // 1 January 1990.
  KvDbDate startTime;
  KvDbDate endTime;
  float renderTime = 0.0f;
  int32_t memoryAmount = 0;
  int32_t materialCount = 0;
  int32_t lightCount = 0;
  int32_t triangleCount = 0;
  int32_t displayIndex = 0;
  bool operator==(const KvDbRenderEntryValues&) const = default;
};

class KvDbRenderEnvironment : public KvDbObject {
  KV_RX_DECLARE_MEMBERS(KvDbRenderEnvironment)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbRenderEnvironment> createInstance();
  KvDbRenderEnvironment();
  ~KvDbRenderEnvironment() override;

  KvDbRenderEnvironmentValues values() const;
  void setValues(const KvDbRenderEnvironmentValues& values);

  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

class KvDbRenderGlobal : public KvDbObject {
  KV_RX_DECLARE_MEMBERS(KvDbRenderGlobal)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbRenderGlobal> createInstance();
  KvDbRenderGlobal();
  ~KvDbRenderGlobal() override;

  KvDbRenderGlobalValues values() const;
  void setValues(const KvDbRenderGlobalValues& values);
  // Group 70 of the object's xrecord; 0 without it.
  int16_t exposureType() const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

class KvDbRenderEntry : public KvDbObject {
  KV_RX_DECLARE_MEMBERS(KvDbRenderEntry)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbRenderEntry> createInstance();
  KvDbRenderEntry();
  ~KvDbRenderEntry() override;

  KvDbRenderEntryValues values() const;
  void setValues(const KvDbRenderEntryValues& values);

  // A time of the file outside month 1-12, day 1-31, year above 0, hour 0-23, minute and second
  // 0-59 or millisecond 0-999 is reported to the reading's audit information and the time keeps
  // its value; reading goes on.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_RENDER_ENVIRONMENT_H
