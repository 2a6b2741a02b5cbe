// The SECTION_SETTINGS object ("AcDbSectionSettings") a section entity owns: for each section
// type (1 live section, 2 2D section, 4 3D section) which kinds of section geometry are made
// and how they look. Geometry kinds are bits so one change can reach several: 1 intersection
// boundary, 2 intersection fill, 4 background, 8 foreground, 16 curve tangency.
//
// Only the records changed from the built-in defaults are kept and filed; queries of anything
// else read the defaults, so a file written from a new object holds no type records and reads
// back with the same answers.
#ifndef KV_DB_SECTION_SETTINGS_H
#define KV_DB_SECTION_SETTINGS_H

#include <cstdint>
#include <map>
#include <vector>

#include "KvCmColor.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvResult.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

struct KvDbSectionGeometrySettings {
  int32_t kind = 1;
  int32_t hatchPatternType = 0;
  KvString hatchPatternName;
  bool visible = false;
  KvCmColor color;  // by layer
  double linetypeScale = 1.0;
  KvString plotStyleName = KvString(u"ByColor");
  KvString layer = KvString(u"0");
  KvString linetype = KvString(u"Continuous");
  int32_t lineWeight = -1;
  int32_t faceTransparency = 0;
  int32_t edgeTransparency = 0;
  bool hatchVisible = false;
  double hatchAngle = 0.0;
  double hatchSpacing = 1.0;
  double hatchScale = 1.0;
  // Kept and filed; their meaning belongs to the section operations of a modeller.
  bool optionFlag4 = false;
  bool optionFlag8 = true;

  bool operator==(const KvDbSectionGeometrySettings& other) const;
  // The four flags as filed: 1 visible, 2 hatch visible, 4 and 8 the option flags.
  int32_t flags() const;
  void setFlags(int32_t flags);
};

struct KvDbSectionTypeSettings {
  int32_t sectionType = 2;
  int32_t optionFlags = 17;
  std::vector<KvDbObjectId> objectList;
  KvDbObjectId linkedObject;
  KvString linkedName;
  std::map<int32_t, KvDbSectionGeometrySettings> geometrySettings;

  bool operator==(const KvDbSectionTypeSettings& other) const;
};

class KvDbSectionSettings : public KvDbObject {
 public:
  // Registered from the entities module's class table under "AcDbSectionSettings"
  // (DXF "SECTION_SETTINGS").
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  // Through the registered class: eNotInitializedYet while it is not registered.
  static KvSmartPtr<KvDbSectionSettings> createInstance();
  static KvSmartPtr<KvDbSectionSettings> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbSectionSettings>::queryFrom(object);
  }

  // Current type 2, no changed records.
  KvDbSectionSettings();

  int32_t fetchCurrentSectionType() const;
  void putCurrentSectionType(int32_t type);

  // Queries of one type and one kind; a type or kind never set reads the built-in default, one
  // without a built-in default the record default.
  bool isGeometryVisible(int32_t type, int32_t kind) const;
  KvCmColor fetchColor(int32_t type, int32_t kind) const;
  double fetchLinetypeScale(int32_t type, int32_t kind) const;
  KvString fetchPlotStyleName(int32_t type, int32_t kind) const;
  KvString fetchLayer(int32_t type, int32_t kind) const;
  KvString fetchLinetype(int32_t type, int32_t kind) const;
  int32_t fetchLineWeight(int32_t type, int32_t kind) const;
  int32_t fetchFaceTransparency(int32_t type, int32_t kind) const;
  int32_t fetchEdgeTransparency(int32_t type, int32_t kind) const;
  bool isHatchVisible(int32_t type, int32_t kind) const;
  double fetchHatchAngle(int32_t type, int32_t kind) const;
  double fetchHatchSpacing(int32_t type, int32_t kind) const;
  double fetchHatchScale(int32_t type, int32_t kind) const;
  // The pattern of the first kind of the mask (1, 2, 4, 8, 16 in that order); a mask without a
  // kind bit leaves both outputs as they are.
  void fetchHatchPattern(int32_t type, int32_t kindMask, int32_t& patternType,
                         KvString& patternName) const;

  // Changes of every kind of the mask. A kind not yet changed starts from its built-in default,
  // so what an earlier change stored for another kind stays.
  void putGeometryVisible(int32_t type, int32_t kindMask, bool visible);
  void putFaceTransparency(int32_t type, int32_t kindMask, int32_t transparency);
  void putEdgeTransparency(int32_t type, int32_t kindMask, int32_t transparency);
  void putHatchVisible(int32_t type, int32_t kindMask, bool visible);
  void putHatchPattern(int32_t type, int32_t kindMask, int32_t patternType,
                       const KvString& patternName);

  // The changed records, by type, as they are filed.
  const std::map<int32_t, KvDbSectionTypeSettings>& fetchTypeSettings() const;

  // DWG: current type, the record count, then each type record with its ids (soft pointers)
  // and its geometry records. Counts beyond what the record can still hold raise
  // eDwgObjectImproperlyRead before anything is sized.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF: 100 "AcDbSectionSettings", 90 current type, 91 count, then the "SectionTypeSettings"
  // blocks with their "SectionGeometrySettings" blocks. A count followed by the wrong group
  // gives eBadDxfSequence; what was read before stays.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

// The id lists of the section objects in DWG: a file filer writes only the ids of objects that
// are not erased, with the count of those written; other filers (copies, undo) every id. Read
// from a file, references that resolve to nothing are dropped.
void kvdbWriteDwgIdArray(KvDbDwgFiler& filer, const std::vector<KvDbObjectId>& ids);
void kvdbReadDwgIdArray(KvDbDwgFiler& filer, std::vector<KvDbObjectId>& ids);

#endif  // KV_DB_SECTION_SETTINGS_H
