// View styles of model documentation: named sets of settings for section views (DXF
// "ACDBSECTIONVIEWSTYLE") and detail views (DXF "ACDBDETAILVIEWSTYLE"), kept in the named-object
// dictionaries "ACAD_SECTIONVIEWSTYLE" and "ACAD_DETAILVIEWSTYLE" under their names. They only
// hold, file and convert their settings; nothing draws with them here.
//
// Their filing is strict: a DXF record whose groups are not exactly in the written order, or a
// DWG record whose class version is not 0, reads as eMakeMeProxy with the fields read so far
// kept, so that the loader keeps the record as a proxy. Display name and flags exist in files
// from AC1032 on; older files carry them in the round-trip xrecord.
#ifndef KV_DB_MODEL_DOC_VIEW_STYLE_H
#define KV_DB_MODEL_DOC_VIEW_STYLE_H

#include <cstdint>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbObject.h"
#include "KvString.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbModelDocViewStyle : public KvDbObject {
 public:
  // Registered as "AcDbModelDocViewStyle", abstract (no constructor, no DXF name).
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbModelDocViewStyle> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbModelDocViewStyle>::fromObject(object);
  }

  ~KvDbModelDocViewStyle() override;

  // The key under which the owner dictionary holds the style: eOwnerNotSet without owner,
  // eInvalidOwnerObject when the owner is not a dictionary (raised).
  KvString name() const;
  // eInvalidInput for a name over 254 characters, one the symbol-name rules refuse, or one the
  // owner dictionary holds already; the owner errors as name().
  void setName(const KvString& name);
  KvString description() const;
  // eInvalidInput for 256 characters or more.
  void setDescription(const KvString& description);
  bool isModifiedFlag() const;
  KvString displayName() const;
  void setDisplayName(const KvString& displayName);
  int32_t flags() const;
  void setFlags(int32_t flags);
  // Renames the style "Metric50" or "Imperial24" by the database's MEASUREMENT (when it has an
  // owner), clears the modified flag and sets the class's defaults for that measurement. A
  // null database means the style's own; none raises eNoDatabase.
  void setDatabaseDefaults(KvDbDatabase* database = nullptr);
  // Stores the style in the database's dictionary of its kind (made when missing) under the
  // name and answers its id; a style with an id answers that. An empty name: eInvalidInput.
  KvDbObjectId postToDatabase(KvDbDatabase* database, const KvString& name);
  // A style copied along into another database (not primary, no owner given) goes into the
  // destination's dictionary of its kind: the source's dictionary is mapped onto that one,
  // which is made when missing.
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

 protected:
  explicit KvDbModelDocViewStyle(KvDbObjectImpl* impl);
  // The dictionary of the concrete class in a database.
  virtual KvDbObjectId styleDictionaryId(KvDbDatabase* database, bool create) const = 0;
};

class KvDbSectionViewStyle : public KvDbModelDocViewStyle {
 public:
  // Registered as "AcDbSectionViewStyle" (DXF "ACDBSECTIONVIEWSTYLE", "ObjectDBX Classes",
  // version 25/0, proxy flags 0x401, class flags 0x180).
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbSectionViewStyle> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbSectionViewStyle>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbSectionViewStyle> createInstance();

  KvDbSectionViewStyle();
  ~KvDbSectionViewStyle() override;

  // The settings, in the order the DWG record files them. Open for read; the setter for write.
  struct Settings {
    int32_t viewStyleFlags = 76;
    KvDbObjectId identifierTextStyleId;
    KvCmColor identifierColor;
    double identifierHeight = 0.24;
    KvDbObjectId startSymbolId;
    KvDbObjectId endSymbolId;
    KvCmColor symbolColor;
    double symbolSize = 0.24;
    KvString excludedCharacters{u"I, O, Q, S, X, Z"};
    double symbolExtension = 0.48;
    KvDbObjectId planeLinetypeId;
    int32_t planeLineweight = 25;
    KvCmColor planeLineColor;
    KvDbObjectId bendLinetypeId;
    int32_t bendLineweight = 50;
    KvCmColor bendLineColor;
    double bendLineLength = 0.24;
    double endLineLength = 0.24;
    KvDbObjectId labelTextStyleId;
    KvCmColor labelColor;
    double labelHeight = 0.24;
    int32_t labelPlacement = 1;
    double labelOffset = 0.75;
    int32_t labelAlignment = 1;
    KvString labelText;
    KvCmColor hatchColor;
    KvCmColor hatchBackgroundColor{KvCmEntityColor::kNone};
    KvString hatchPattern{u"ANSI31"};
    double hatchScale = 1.0;
    uint32_t hatchValue = 0;
    bool hatchFlag1 = false;
    bool hatchFlag2 = false;
    int32_t identifierPlacement = 3;
    double identifierOffset = 0.18;
    int32_t symbolPlacement = 1;
    double lineOvershoot = 0.0;
    KvArray<double> hatchAngles;
  };
  Settings settings() const;
  void setSettings(const Settings& settings);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  KvDbObjectId styleDictionaryId(KvDbDatabase* database, bool create) const override;
};

class KvDbDetailViewStyle : public KvDbModelDocViewStyle {
 public:
  // Registered as "AcDbDetailViewStyle" (DXF "ACDBDETAILVIEWSTYLE", "ObjectDBX Classes",
  // version 25/0, proxy flags 0x401, class flags 0x180).
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbDetailViewStyle> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDetailViewStyle>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbDetailViewStyle> createInstance();

  KvDbDetailViewStyle();
  ~KvDbDetailViewStyle() override;

  struct Settings {
    int32_t viewStyleFlags = 3;
    KvDbObjectId identifierTextStyleId;
    KvCmColor identifierColor;
    double identifierHeight = 0.24;
    KvString symbolText;
    double symbolExtension = 0.36;
    uint8_t identifierPlacement = 3;
    KvDbObjectId symbolId;
    KvCmColor symbolColor;
    double symbolSize = 0.24;
    KvDbObjectId boundaryLinetypeId;
    int32_t boundaryLineweight = 25;
    KvCmColor boundaryLineColor;
    KvDbObjectId labelTextStyleId;
    KvCmColor labelColor;
    double labelHeight = 0.24;
    int32_t labelPlacement = 1;
    double labelOffset = 0.75;
    int32_t labelAlignment = 1;
    KvString labelText;
    KvDbObjectId connectionLinetypeId;
    int32_t connectionLineweight = 25;
    KvCmColor connectionLineColor;
    KvDbObjectId borderLinetypeId;
    int32_t borderLineweight = 25;
    KvCmColor borderLineColor;
    uint8_t borderFlag = 0;
  };
  Settings settings() const;
  void setSettings(const Settings& settings);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  KvDbObjectId styleDictionaryId(KvDbDatabase* database, bool create) const override;
};

// The view label texts that the database defaults give.
inline constexpr const KvChar* kvdbImperialSectionLabel =
    u"%<\\AcVar ViewType \\f \"%tc1\">% %<\\AcVar ViewSectionStartId>%-%<\\AcVar "
    u"ViewSectionEndId>%\\PSCALE %<\\AcVar ViewScale \\f \"%sn\">%)";
inline constexpr const KvChar* kvdbMetricSectionLabel =
    u"%<\\AcVar ViewSectionStartId>%-%<\\AcVar ViewSectionEndId>% (%<\\AcVar ViewScale \\f "
    u"\"%sn\">%)";
inline constexpr const KvChar* kvdbImperialDetailLabel =
    u"%<\\AcVar ViewType \\f \"%tc1\">% %<\\AcVar ViewDetailId>%\\PSCALE %<\\AcVar ViewScale "
    u"\\f \"%sn\">%)";
inline constexpr const KvChar* kvdbMetricDetailLabel =
    u"%<\\AcVar ViewDetailId>% (%<\\AcVar ViewScale \\f \"%sn\">%)";

#endif  // KV_DB_MODEL_DOC_VIEW_STYLE_H
