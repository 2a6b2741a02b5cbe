#include "KvDbSectionSettings.h"

#include <algorithm>

#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvTableFormat.h"

namespace {

constexpr const KvChar* kClassName = u"AcDbSectionSettings";
constexpr const KvChar* kTypeBlock = u"SectionTypeSettings";
constexpr const KvChar* kTypeBlockEnd = u"SectionTypeSettingsEnd";
constexpr const KvChar* kGeometryBlock = u"SectionGeometrySettings";
constexpr const KvChar* kGeometryBlockEnd = u"SectionGeometrySettingsEnd";
KvRxClass* gClass = nullptr;

constexpr int32_t kKinds[] = {1, 2, 4, 8, 16};
constexpr int32_t kVisible = 1, kHatchVisible = 2, kOption4 = 4, kOption8 = 8;

// The fewest bits each record takes in the data stream, for bounding counts read from it: two
// bits for each bit-coded number; texts and references may lie in streams of their own.
constexpr int64_t kMinimumTypeRecordBits = 8;
constexpr int64_t kMinimumGeometryRecordBits = 24;
// Room for ids read from a file grows by at most this many at a time.
constexpr size_t kIdGrowthStep = 65535;

using TypeMap = std::map<int32_t, KvDbSectionTypeSettings>;
using GeometryMap = std::map<int32_t, KvDbSectionGeometrySettings>;

KvCmColor indexColor(int16_t index) {
  KvCmColor color;
  color.setIndexColor(index);
  return color;
}

// A record made on demand carries the kind it is stored for, not kind 1: DWG files store records
// by the kind they hold, so a kind-1 record under another key would come back under key 1.
KvDbSectionGeometrySettings recordFor(int32_t kind) {
  KvDbSectionGeometrySettings record;
  record.kind = kind;
  return record;
}

// One built-in record: what differs from the record default. Colour 0, a null text and the
// flag value -1 keep the record default.
struct DefaultRow {
  int32_t type, kind;
  int16_t color;
  const KvChar* linetype;
  const KvChar* pattern;
  bool fill;  // a visible hatch of pattern type 1
  int8_t visible, option4, option8;
  bool noLayer;  // the layer is empty and the lineweight -3
  int32_t transparency;  // face and edge
};

// Each type's built-in records in the order the types are built: 2, 4, then 1. Type 2 has no
// record for kind 1.
constexpr DefaultRow kDefaults[] = {
    {2, 2, 8, nullptr, u"SOLID", true, 1, -1, 0, false, 0},
    {2, 4, 0, nullptr, nullptr, false, 1, 1, 0, false, 0},
    {2, 8, 1, u"DASHED", nullptr, false, -1, 1, 0, false, 0},
    {2, 16, 1, u"DASHED", nullptr, false, 1, -1, 0, false, 0},
    {4, 1, 0, nullptr, nullptr, false, 1, -1, 0, false, 0},
    {4, 2, 8, nullptr, u"SOLID", true, 1, -1, 0, false, 0},
    {4, 4, 0, nullptr, nullptr, false, -1, -1, 0, false, 0},
    {4, 8, 1, u"DASHED", nullptr, false, -1, -1, 0, false, 0},
    {4, 16, 0, nullptr, nullptr, false, -1, -1, 0, false, 0},
    {1, 1, 8, nullptr, nullptr, false, -1, -1, 0, true, 0},
    {1, 2, 8, nullptr, u"SOLID", true, 1, -1, 0, true, 0},
    {1, 4, 8, nullptr, u"SOLID", false, -1, -1, 0, false, 0},
    {1, 8, 1, u"DASHED", nullptr, false, -1, -1, 0, true, 50},
    {1, 16, 8, nullptr, u"SOLID", false, -1, -1, 0, false, 0},
};

void buildDefaults(TypeMap& defaults) {
  for (const DefaultRow& row : kDefaults) {
    KvDbSectionTypeSettings& entry = defaults[row.type];
    entry.sectionType = row.type;
    KvDbSectionGeometrySettings r = recordFor(row.kind);
    if (row.color) r.color = indexColor(row.color);
    if (row.linetype) r.linetype = KvString(row.linetype);
    if (row.pattern) r.hatchPatternName = KvString(row.pattern);
    if (row.fill) {
      r.hatchPatternType = 1;
      r.hatchVisible = true;
    }
    if (row.visible >= 0) r.visible = row.visible != 0;
    if (row.option4 >= 0) r.optionFlag4 = row.option4 != 0;
    if (row.option8 >= 0) r.optionFlag8 = row.option8 != 0;
    if (row.noLayer) {
      r.layer = KvString();
      r.lineWeight = -3;
    }
    r.faceTransparency = r.edgeTransparency = row.transparency;
    entry.geometrySettings[row.kind] = r;
  }
}

class KvDbSectionSettingsImpl : public KvDbObjectImpl {
 public:
  KvDbSectionSettingsImpl() { buildDefaults(defaults); }

  int32_t currentSectionType = 2;
  TypeMap changed;
  // Queries of a type without built-in values add it here; never filed.
  mutable TypeMap defaults;

  KvDbSectionTypeSettings& defaultsOf(int32_t type) const {
    KvDbSectionTypeSettings& entry = defaults[type];
    entry.sectionType = type;
    return entry;
  }

  // The record a query of one kind reads: the changed one when it holds the kind, else the
  // default, which gets the record default for a kind it lacks.
  const KvDbSectionGeometrySettings& queried(int32_t type, int32_t kind) const {
    const auto at = changed.find(type);
    if (at != changed.end()) {
      const auto record = at->second.geometrySettings.find(kind);
      if (record != at->second.geometrySettings.end()) return record->second;
    }
    GeometryMap& records = defaultsOf(type).geometrySettings;
    auto record = records.find(kind);
    if (record == records.end()) record = records.emplace(kind, recordFor(kind)).first;
    return record->second;
  }

  // The changed record of the type, with every kind of the mask present: a kind not changed
  // before starts as its default. A stored kind is never reset, so changes of other kinds
  // made earlier stay, where resetting the mask's kinds to their defaults whenever the mask is
  // not itself a stored key would silently throw those changes away.
  KvDbSectionTypeSettings& forChange(int32_t type, int32_t kindMask) {
    KvDbSectionTypeSettings& entry = changed[type];
    entry.sectionType = type;
    for (const int32_t kind : kKinds) {
      if (!(kindMask & kind) || entry.geometrySettings.count(kind)) continue;
      GeometryMap& fallback = defaultsOf(type).geometrySettings;
      const auto from = fallback.find(kind);
      entry.geometrySettings[kind] = from != fallback.end() ? from->second : recordFor(kind);
    }
    return entry;
  }

  template <typename Change>
  void change(int32_t type, int32_t kindMask, Change apply) {
    KvDbSectionTypeSettings& entry = forChange(type, kindMask);
    for (const int32_t kind : kKinds)
      if (kindMask & kind) apply(entry.geometrySettings[kind]);
  }
};

KvDbSectionSettingsImpl* settingsOf(const KvDbSectionSettings* object) {
  return static_cast<KvDbSectionSettingsImpl*>(KvDbObjectImpl::of(object));
}

bool isFileFiler(const KvDbFiler& filer) { return filer.filerKind() == KvDb::kFileFiler; }

bool sameText(const KvString& text, const KvChar* name) {
  return text.compareIgnoringCase(name) == 0;
}

void writeGeometryDwg(KvDbDwgFiler& filer, int32_t type, const KvDbSectionGeometrySettings& g) {
  filer.writeInt32(type);
  filer.writeInt32(g.kind);
  filer.writeInt32(g.flags());
  g.color.writeDwg(filer);
  filer.writeString(g.layer);
  filer.writeString(g.linetype);
  filer.writeDouble(g.linetypeScale);
  filer.writeString(g.plotStyleName);
  filer.writeInt32(g.lineWeight);
  filer.writeInt16(int16_t(g.faceTransparency));
  filer.writeInt16(int16_t(g.edgeTransparency));
  filer.writeInt16(int16_t(g.hatchPatternType));
  filer.writeString(g.hatchPatternName);
  filer.writeDouble(g.hatchAngle);
  filer.writeDouble(g.hatchSpacing);
  filer.writeDouble(g.hatchScale);
}

KvDbSectionGeometrySettings readGeometryDwg(KvDbDwgFiler& filer) {
  KvDbSectionGeometrySettings g;
  filer.readInt32();  // the owning type, known from the enclosing record
  g.kind = filer.readInt32();
  g.setFlags(filer.readInt32());
  g.color.readDwg(filer);
  g.layer = filer.readString();
  g.linetype = filer.readString();
  g.linetypeScale = filer.readDouble();
  g.plotStyleName = filer.readString();
  g.lineWeight = filer.readInt32();
  g.faceTransparency = filer.readInt16();
  g.edgeTransparency = filer.readInt16();
  g.hatchPatternType = filer.readInt16();
  g.hatchPatternName = filer.readString();
  g.hatchAngle = filer.readDouble();
  g.hatchSpacing = filer.readDouble();
  g.hatchScale = filer.readDouble();
  if (g.hatchPatternType == 1 && g.hatchPatternName.isEmpty())
    g.hatchPatternName = KvString(u"SOLID");
  return g;
}

void writeGeometryDxf(KvDbDxfFiler& filer, int32_t type, int32_t key,
                      const KvDbSectionGeometrySettings& g) {
  filer.writeString(2, KvString(kGeometryBlock));
  filer.writeInt32(90, type);
  filer.writeInt32(91, key);
  filer.writeInt32(92, g.flags());
  g.color.writeDxfGroups(filer, 0);
  filer.writeString(8, g.layer);
  filer.writeString(6, g.linetype);
  filer.writeDouble(40, g.linetypeScale);
  filer.writeString(1, g.plotStyleName);
  if (filer.dwgVersion() > KvDb::kDwgAC1014) filer.writeInt16(370, int16_t(g.lineWeight));
  filer.writeInt16(70, int16_t(g.faceTransparency));
  filer.writeInt16(71, int16_t(g.edgeTransparency));
  filer.writeInt16(72, int16_t(g.hatchPatternType));
  filer.writeString(2, g.hatchPatternName);
  filer.writeDouble(41, g.hatchAngle);
  filer.writeDouble(42, g.hatchSpacing);
  filer.writeDouble(43, g.hatchScale);
  filer.writeString(3, KvString(kGeometryBlockEnd));
}

void readGeometryDxf(KvDbDxfFiler& filer, KvDbSectionGeometrySettings& g) {
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 1:
        filer.readString(g.plotStyleName);
        break;
      case 2:
        filer.readString(g.hatchPatternName);
        if (g.hatchPatternName.isEmpty() && g.hatchPatternType == 1)
          g.hatchPatternName = KvString(u"SOLID");
        break;
      case 3: {
        KvString text;
        filer.readString(text);
        if (sameText(text, kGeometryBlockEnd)) return;
        break;
      }
      case 6:
        filer.readString(g.linetype);
        break;
      case 8:
        filer.readString(g.layer);
        break;
      case 40:
        g.linetypeScale = filer.readDouble();
        break;
      case 41:
        g.hatchAngle = filer.readDouble();
        break;
      case 42:
        g.hatchSpacing = filer.readDouble();
        break;
      case 43:
        g.hatchScale = filer.readDouble();
        break;
      case 62:
        filer.pushBackItem();
        g.color.readDxfGroups(filer, 0);
        break;
      case 70:
        g.faceTransparency = filer.readInt16();
        break;
      case 71:
        g.edgeTransparency = filer.readInt16();
        break;
      case 72:
        g.hatchPatternType = filer.readInt16();
        break;
      case 91:
        g.kind = filer.readInt32();
        break;
      case 92:
        g.setFlags(filer.readInt32());
        break;
      case 370:
        g.lineWeight = filer.readInt16();
        break;
      default:
        // 90 repeats the enclosing type; other groups are passed over.
        break;
    }
  }
}

KvResult readTypeDxf(KvDbDxfFiler& filer, KvDbSectionTypeSettings& t) {
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 1:
        filer.readString(t.linkedName);
        break;
      case 3: {
        KvString text;
        filer.readString(text);
        if (sameText(text, kTypeBlockEnd)) return eOk;
        break;
      }
      case 90:
        t.sectionType = filer.readInt32();
        break;
      case 91:
        t.optionFlags = filer.readInt32();
        break;
      case 92:
        // The count is not needed: the ids follow as a run of 330 groups.
        filer.readInt32();
        while (!filer.atSubclassDataEnd()) {
          if (filer.nextGroupCode() != 330) {
            filer.pushBackItem();
            break;
          }
          KvDbObjectId id;
          filer.readObjectId(id);
          t.objectList.push_back(id);
        }
        break;
      case 331:
        filer.readObjectId(t.linkedObject);
        break;
      case 93: {
        const int32_t count = filer.readInt32();
        for (int32_t i = 0; i < count && !filer.atSubclassDataEnd(); ++i) {
          if (filer.nextGroupCode() != 2) return eBadDxfSequence;
          KvString name;
          filer.readString(name);
          if (!sameText(name, kGeometryBlock)) continue;
          KvDbSectionGeometrySettings g;
          readGeometryDxf(filer, g);
          t.geometrySettings[g.kind] = g;
        }
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}

}  // namespace

// --- the records --------------------------------------------------------------------------------

bool KvDbSectionGeometrySettings::operator==(const KvDbSectionGeometrySettings& o) const {
  return kind == o.kind && hatchPatternType == o.hatchPatternType &&
         hatchPatternName == o.hatchPatternName && visible == o.visible && color == o.color &&
         linetypeScale == o.linetypeScale && plotStyleName == o.plotStyleName &&
         layer == o.layer && linetype == o.linetype && lineWeight == o.lineWeight &&
         faceTransparency == o.faceTransparency && edgeTransparency == o.edgeTransparency &&
         hatchVisible == o.hatchVisible && hatchAngle == o.hatchAngle &&
         hatchSpacing == o.hatchSpacing && hatchScale == o.hatchScale &&
         optionFlag4 == o.optionFlag4 && optionFlag8 == o.optionFlag8;
}

int32_t KvDbSectionGeometrySettings::flags() const {
  return (visible ? kVisible : 0) | (hatchVisible ? kHatchVisible : 0) |
         (optionFlag4 ? kOption4 : 0) | (optionFlag8 ? kOption8 : 0);
}

void KvDbSectionGeometrySettings::setFlags(int32_t flags) {
  visible = (flags & kVisible) != 0;
  hatchVisible = (flags & kHatchVisible) != 0;
  optionFlag4 = (flags & kOption4) != 0;
  optionFlag8 = (flags & kOption8) != 0;
}

bool KvDbSectionTypeSettings::operator==(const KvDbSectionTypeSettings& o) const {
  return sectionType == o.sectionType && optionFlags == o.optionFlags &&
         objectList == o.objectList && linkedObject == o.linkedObject &&
         linkedName == o.linkedName && geometrySettings == o.geometrySettings;
}

// --- id lists -----------------------------------------------------------------------------------

void kvdbWriteDwgIdArray(KvDbDwgFiler& filer, const std::vector<KvDbObjectId>& ids) {
  if (!isFileFiler(filer)) {
    filer.writeInt32(int32_t(ids.size()));
    for (const KvDbObjectId& id : ids) filer.writeSoftPointerRef(id);
    return;
  }
  // The references go to the handle stream, so the count can be written first and still
  // match what follows.
  std::vector<KvDbObjectId> live;
  for (const KvDbObjectId& id : ids)
    if (!id.objectErased()) live.push_back(id);
  filer.writeInt32(int32_t(live.size()));
  for (const KvDbObjectId& id : live) filer.writeSoftPointerRef(id);
}

void kvdbReadDwgIdArray(KvDbDwgFiler& filer, std::vector<KvDbObjectId>& ids) {
  ids.clear();
  const int32_t count = filer.readInt32();
  if (count < 0) throw KvError(eDwgObjectImproperlyRead);
  // The references may lie in a stream of their own, so the count cannot be bounded by the bits
  // left here; the room grows only with what was read, and a reference past the end raises.
  const bool file = isFileFiler(filer);
  for (int32_t i = 0; i < count; ++i) {
    if (ids.size() == ids.capacity())
      ids.reserve(std::min(size_t(count), ids.size() + std::min(ids.size() + 16, kIdGrowthStep)));
    KvDbObjectId id;
    filer.readSoftPointerRef(id);
    if (file && id.isNull()) continue;
    ids.push_back(id);
  }
}

// --- the object ---------------------------------------------------------------------------------

KvRxClass* KvDbSectionSettings::staticClass() { return gClass; }

void KvDbSectionSettings::registerClass() {
  kvdbRegisterEntitiesClass(gClass, kClassName, KvDbObject::staticClass(),
                            &KvDbSectionSettings::pseudoConstructor);
}

void KvDbSectionSettings::unregisterClass() { kvrxUnregisterClassFrom(gClass); }
KvRxClass* KvDbSectionSettings::dynamicClass() const { return gClass; }

KvRxObject* KvDbSectionSettings::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbSectionSettings::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbSectionSettings(), kvAdopt);
}

KvSmartPtr<KvDbSectionSettings> KvDbSectionSettings::createInstance() {
  if (!gClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gClass->newInstance();
  KvSmartPtr<KvDbSectionSettings> settings = query(made.get());
  if (!settings) kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr, gClass);
  return settings;
}

KvDbSectionSettings::KvDbSectionSettings() : KvDbObject(new KvDbSectionSettingsImpl()) {}

int32_t KvDbSectionSettings::fetchCurrentSectionType() const {
  requireOpenForRead();
  return settingsOf(this)->currentSectionType;
}

void KvDbSectionSettings::putCurrentSectionType(int32_t type) {
  requireOpenForWrite();
  settingsOf(this)->currentSectionType = type;
}

#define KV_SECTION_QUERY(Result, name, field)                         \
  Result KvDbSectionSettings::name(int32_t type, int32_t kind) const { \
    requireOpenForRead();                                             \
    return settingsOf(this)->queried(type, kind).field;               \
  }

KV_SECTION_QUERY(bool, isGeometryVisible, visible)
KV_SECTION_QUERY(KvCmColor, fetchColor, color)
KV_SECTION_QUERY(double, fetchLinetypeScale, linetypeScale)
KV_SECTION_QUERY(KvString, fetchPlotStyleName, plotStyleName)
KV_SECTION_QUERY(KvString, fetchLayer, layer)
KV_SECTION_QUERY(KvString, fetchLinetype, linetype)
KV_SECTION_QUERY(int32_t, fetchLineWeight, lineWeight)
KV_SECTION_QUERY(int32_t, fetchFaceTransparency, faceTransparency)
KV_SECTION_QUERY(int32_t, fetchEdgeTransparency, edgeTransparency)
KV_SECTION_QUERY(bool, isHatchVisible, hatchVisible)
KV_SECTION_QUERY(double, fetchHatchAngle, hatchAngle)
KV_SECTION_QUERY(double, fetchHatchSpacing, hatchSpacing)
KV_SECTION_QUERY(double, fetchHatchScale, hatchScale)

#undef KV_SECTION_QUERY

void KvDbSectionSettings::fetchHatchPattern(int32_t type, int32_t kindMask, int32_t& patternType,
                                            KvString& patternName) const {
  requireOpenForRead();
  for (const int32_t kind : kKinds) {
    if (!(kindMask & kind)) continue;
    const KvDbSectionGeometrySettings& record = settingsOf(this)->queried(type, kind);
    patternType = record.hatchPatternType;
    patternName = record.hatchPatternName;
    return;
  }
}

void KvDbSectionSettings::putGeometryVisible(int32_t type, int32_t kindMask, bool visible) {
  requireOpenForWrite();
  settingsOf(this)->change(type, kindMask,
                           [&](KvDbSectionGeometrySettings& g) { g.visible = visible; });
}

void KvDbSectionSettings::putFaceTransparency(int32_t type, int32_t kindMask,
                                              int32_t transparency) {
  requireOpenForWrite();
  settingsOf(this)->change(
      type, kindMask, [&](KvDbSectionGeometrySettings& g) { g.faceTransparency = transparency; });
}

void KvDbSectionSettings::putEdgeTransparency(int32_t type, int32_t kindMask,
                                              int32_t transparency) {
  requireOpenForWrite();
  settingsOf(this)->change(
      type, kindMask, [&](KvDbSectionGeometrySettings& g) { g.edgeTransparency = transparency; });
}

void KvDbSectionSettings::putHatchVisible(int32_t type, int32_t kindMask, bool visible) {
  requireOpenForWrite();
  settingsOf(this)->change(type, kindMask,
                           [&](KvDbSectionGeometrySettings& g) { g.hatchVisible = visible; });
}

void KvDbSectionSettings::putHatchPattern(int32_t type, int32_t kindMask, int32_t patternType,
                                          const KvString& patternName) {
  requireOpenForWrite();
  settingsOf(this)->change(type, kindMask, [&](KvDbSectionGeometrySettings& g) {
    g.hatchPatternType = patternType;
    g.hatchPatternName = patternName;
  });
}

const std::map<int32_t, KvDbSectionTypeSettings>& KvDbSectionSettings::fetchTypeSettings() const {
  requireOpenForRead();
  return settingsOf(this)->changed;
}

void KvDbSectionSettings::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbSectionSettingsImpl* impl = settingsOf(this);
  filer.writeInt32(impl->currentSectionType);
  filer.writeInt32(int32_t(impl->changed.size()));
  for (const auto& [type, t] : impl->changed) {
    filer.writeInt32(t.sectionType);
    filer.writeInt32(t.optionFlags);
    kvdbWriteDwgIdArray(filer, t.objectList);
    filer.writeSoftPointerRef(t.linkedObject);
    filer.writeString(t.linkedName);
    filer.writeInt32(int32_t(t.geometrySettings.size()));
    for (const auto& entry : t.geometrySettings) writeGeometryDwg(filer, t.sectionType, entry.second);
  }
}

void KvDbSectionSettings::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbSectionSettingsImpl* impl = settingsOf(this);
  impl->changed.clear();
  impl->currentSectionType = filer.readInt32();
  const int32_t count = filer.readInt32();
  kvdbRequireDwgRecords(filer, count, kMinimumTypeRecordBits);
  for (int32_t i = 0; i < count; ++i) {
    KvDbSectionTypeSettings t;
    t.sectionType = filer.readInt32();
    t.optionFlags = filer.readInt32();
    kvdbReadDwgIdArray(filer, t.objectList);
    filer.readSoftPointerRef(t.linkedObject);
    t.linkedName = filer.readString();
    const int32_t records = filer.readInt32();
    kvdbRequireDwgRecords(filer, records, kMinimumGeometryRecordBits);
    for (int32_t r = 0; r < records; ++r) {
      KvDbSectionGeometrySettings g = readGeometryDwg(filer);
      t.geometrySettings[g.kind] = std::move(g);
    }
    impl->changed[t.sectionType] = std::move(t);
  }
}

void KvDbSectionSettings::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbSectionSettingsImpl* impl = settingsOf(this);
  filer.writeSubclassMarker(KvString(kClassName));
  filer.writeInt32(90, impl->currentSectionType);
  filer.writeInt32(91, int32_t(impl->changed.size()));
  for (const auto& [type, t] : impl->changed) {
    filer.writeString(1, KvString(kTypeBlock));
    filer.writeInt32(90, t.sectionType);
    filer.writeInt32(91, t.optionFlags);
    filer.writeInt32(92, int32_t(t.objectList.size()));
    for (const KvDbObjectId& id : t.objectList) filer.writeObjectId(330, id);
    filer.writeObjectId(331, t.linkedObject);
    filer.writeString(1, t.linkedName);
    filer.writeInt32(93, int32_t(t.geometrySettings.size()));
    for (const auto& entry : t.geometrySettings)
      writeGeometryDxf(filer, t.sectionType, entry.first, entry.second);
    filer.writeString(3, KvString(kTypeBlockEnd));
  }
}

KvResult KvDbSectionSettings::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kClassName))) return eOk;
  KvDbSectionSettingsImpl* impl = settingsOf(this);
  impl->changed.clear();
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (code == 90) {
      impl->currentSectionType = filer.readInt32();
    } else if (code == 91) {
      const int32_t count = filer.readInt32();
      for (int32_t i = 0; i < count && !filer.atSubclassDataEnd(); ++i) {
        if (filer.nextGroupCode() != 1) return eBadDxfSequence;
        KvString name;
        filer.readString(name);
        if (!sameText(name, kTypeBlock)) continue;
        KvDbSectionTypeSettings t;
        const KvResult status = readTypeDxf(filer, t);
        if (status != eOk) return status;
        impl->changed[t.sectionType] = std::move(t);
      }
    }
  }
  return eOk;
}
