#include "KvDbPlotSettings.h"

#include <vector>

#include "KvDbCloneFilers.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFiler.h"
#include "KvDbHostAppServices.h"
#include "KvDbPlotSettingsImpl.h"
#include "KvDbVisualStyle.h"
#include "KvGiVisualStyleImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbUndoXlateFiler.h"
#include "KvDbViewTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbPlotSettings";

// The VIEW record of the filer's database with the name; null for a name the table lacks. A view
// table that does not open, or opens as another class, raises.
KvDbObjectId viewIdByName(KvDbDatabase* database, const KvString& name) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectPtr table = database->viewTableId().openOrThrow();
  return KvDbViewTable::cast(table.get())->fetchRecordId(name);
}

// Round-trip group names.
const KvChar kShadePlotIdGroup[] = u"SHADEPLOTID";
const KvChar kShadePlotGroup[] = u"SHADEPLOT";
const KvChar kResLevelGroup[] = u"SHADEPLOTRESLEVEL";
const KvChar kCustomDpiGroup[] = u"SHADEPLOTCUSTOMDPI";
constexpr int kGroupNameCode = 102;

// One group of a round-trip chain: the 102 item that names it and the items up to the next one
// (items before the first name form a group without a name).
struct RoundTripGroup {
  KvString name;
  std::vector<KvResBufPtr> items;
};

std::vector<RoundTripGroup> splitGroups(const KvResBufPtr& chain) {
  std::vector<RoundTripGroup> groups;
  for (KvResBufPtr item = chain; item; item = item->nextInChain()) {
    if (item->groupCode() == kGroupNameCode || groups.empty()) {
      groups.emplace_back();
      if (item->groupCode() == kGroupNameCode) {
        groups.back().name = item->stringValue();
        groups.back().items.push_back(item);
        continue;
      }
    }
    groups.back().items.push_back(item);
  }
  return groups;
}

// A fresh chain of copies of the groups' items, null when there are none.
KvResBufPtr joinGroups(const std::vector<RoundTripGroup>& groups) {
  KvResBufPtr first, last;
  for (const RoundTripGroup& g : groups)
    for (const KvResBufPtr& item : g.items) {
      KvResBufPtr copy = KvResBuf::create(item->groupCode());
      copy->assignFrom(item.get());
      if (last)
        last = last->linkNext(copy.get());
      else
        first = last = copy;
    }
  return first;
}

bool isGroup(const RoundTripGroup& g, const KvChar* name) {
  return g.name.compareOrdinal(name) == 0;
}

// The 16-bit value of a group that holds one 70 item after its name.
bool int16Of(const RoundTripGroup& g, int16_t& value) {
  if (g.items.size() < 2 || g.items[1]->groupCode() != 70) return false;
  value = g.items[1]->int16Value();
  return true;
}

void appendItem(std::vector<KvResBufPtr>& items, KvResBufPtr item) { items.push_back(item); }

RoundTripGroup namedGroup(const KvChar* name) {
  RoundTripGroup g;
  g.name = KvString(name);
  appendItem(g.items, KvResBuf::createWithString(kGroupNameCode, name));
  return g;
}

RoundTripGroup int16Group(const KvChar* name, int16_t value) {
  RoundTripGroup g = namedGroup(name);
  appendItem(g.items, KvResBuf::createWithInt16(70, value));
  return g;
}

}  // namespace

void KvDbPlotSettingsImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                            KvDb::DwgVersion version) {
  KvDbObjectImpl::downgradeForSave(self, format, version);
  KvDbHostAppServices* host = database_ ? database_->hostServices() : nullptr;
  // Without host services the setting's default (on) applies.
  if (host && !host->fetchSAVEROUNDTRIP()) return;
  std::vector<RoundTripGroup> ours;
  if (version >= KvDb::kDwgAC1010 && version <= KvDb::kDwgAC1018 && !shadePlotId.isNull()) {
    RoundTripGroup g = namedGroup(kShadePlotIdGroup);
    appendItem(g.items, KvResBuf::createWithObjectId(330, shadePlotId));
    ours.push_back(g);
  }
  if (version <= KvDb::kDwgAC1015 &&
      (shadePlotMode != 0 || shadePlotResLevel != 2 || shadePlotCustomDpi != 300)) {
    ours.push_back(int16Group(kShadePlotGroup, shadePlotMode));
    ours.push_back(int16Group(kResLevelGroup, shadePlotResLevel));
    ours.push_back(int16Group(kCustomDpiGroup, shadePlotCustomDpi));
  }
  if (ours.empty()) return;
  const KvSmartPtr<KvDbXrecord> xrecord = kvdbRoundTripRecordForSave(self, 1);
  if (!xrecord) return;
  // Groups of other names that the record holds stay behind ours.
  for (const RoundTripGroup& g : splitGroups(xrecord->dataChain(database_, nullptr))) {
    bool replaced = false;
    for (const RoundTripGroup& mine : ours)
      replaced = replaced || (!g.name.isEmpty() && g.name.compareOrdinal(mine.name.c_str()) == 0);
    if (!replaced) ours.push_back(g);
  }
  xrecord->storeResBufChain(joinGroups(ours).get(), database_);
}

void KvDbPlotSettingsImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                            KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  // The groups are found by their 102 names rather than by position, and groups of other names
  // stay in the record instead of being erased with it: they are round-trip data of another
  // writer. The dictionary's owner is not checked here: this step gets no audit to report to.
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  bool emptied = false;
  {
    const KvSmartPtr<KvDbDictionary> dictionary =
        KvSmartPtr<KvDbDictionary>::queryFrom(dictionaryId.openOrThrow(KvDb::openForWriting).get());
    if (!dictionary) return;
    const KvDbObjectPtr entry =
        dictionary->openFor(KvString(kvdbRoundTripXrecordKey), KvDb::openForWriting);
    const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(entry.get());
    if (!xrecord) return;
    KvResult status = eOk;
    std::vector<RoundTripGroup> rest;
    for (const RoundTripGroup& g : splitGroups(xrecord->dataChain(database_, &status))) {
      int16_t value = 0;
      if (isGroup(g, kShadePlotIdGroup)) {
        if (g.items.size() >= 2 && g.items[1]->groupCode() == 330)
          shadePlotId = g.items[1]->objectIdValue(database_);
      } else if (isGroup(g, kShadePlotGroup)) {
        if (int16Of(g, value)) shadePlotMode = value;
      } else if (isGroup(g, kResLevelGroup)) {
        if (int16Of(g, value)) shadePlotResLevel = value;
      } else if (isGroup(g, kCustomDpiGroup)) {
        if (int16Of(g, value)) shadePlotCustomDpi = value;
      } else {
        rest.push_back(g);
      }
    }
    if (!rest.empty()) {
      xrecord->storeResBufChain(joinGroups(rest).get(), database_);
      return;
    }
    xrecord->setErased(true);
    dictionary->removeKey(KvString(kvdbRoundTripXrecordKey));
    emptied = true;
  }
  if (emptied) self->dropEmptyExtensionDictionary();
}

KvDbPlotSettingsImpl* KvDbPlotSettingsImpl::of(const KvDbPlotSettings* object) {
  return static_cast<KvDbPlotSettingsImpl*>(KvDbObjectImpl::of(object));
}

bool KvDbPlotSettingsImpl::isModelLayout() const {
  return hasFlag(KvDbPlotLayoutFlags::kModelLayout);
}

void KvDbPlotSettingsImpl::writePlotSettings(KvDbDwgFiler& filer,
                                             const KvDbPlotSettings& self) const {
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (filer.filerKind() != KvDb::kFileFiler) filer.writeString(requestedMediaName);
  filer.writeString(pageSetupName);
  filer.writeString(deviceName);
  filer.writeInt16(int16_t(layoutFlags));
  filer.writeDouble(leftMargin);
  filer.writeDouble(bottomMargin);
  filer.writeDouble(rightMargin);
  filer.writeDouble(topMargin);
  filer.writeDouble(paperWidth);
  filer.writeDouble(paperHeight);
  filer.writeString(mediaName);
  filer.writeDouble(plotOrigin.x);
  filer.writeDouble(plotOrigin.y);
  filer.writeInt16(paperUnits);
  filer.writeInt16(plotRotation);
  filer.writeInt16(plotType);
  filer.writeDouble(plotWindowMin.x);
  filer.writeDouble(plotWindowMin.y);
  filer.writeDouble(plotWindowMax.x);
  filer.writeDouble(plotWindowMax.y);
  if (version <= KvDb::kDwgAC1015)
    filer.writeString(self.fetchPlotViewName());
  else
    filer.writeHardPointerRef(plotViewId);
  filer.writeDouble(customScaleNumerator);
  filer.writeDouble(customScaleDenominator);
  filer.writeString(styleSheetName);
  filer.writeInt16(standardScaleType);
  filer.writeDouble(standardScale);
  filer.writeDouble(paperImageOrigin.x);
  filer.writeDouble(paperImageOrigin.y);
  if (version >= KvDb::kDwgAC1018Early) {
    filer.writeInt16(shadePlotMode);
    filer.writeInt16(shadePlotResLevel);
    filer.writeInt16(shadePlotCustomDpi);
  }
  if (version >= KvDb::DwgVersion(26)) filer.writeSoftPointerRef(shadePlotId);
}

void KvDbPlotSettingsImpl::readPlotSettings(KvDbDwgFiler& filer) {
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (filer.filerKind() != KvDb::kFileFiler) requestedMediaName = filer.readString();
  pageSetupName = filer.readString();
  deviceName = filer.readString();
  layoutFlags = uint16_t(filer.readInt16());
  leftMargin = filer.readDouble();
  bottomMargin = filer.readDouble();
  rightMargin = filer.readDouble();
  topMargin = filer.readDouble();
  paperWidth = filer.readDouble();
  paperHeight = filer.readDouble();
  mediaName = filer.readString();
  plotOrigin.x = filer.readDouble();
  plotOrigin.y = filer.readDouble();
  paperUnits = filer.readInt16();
  plotRotation = filer.readInt16();
  plotType = filer.readInt16();
  plotWindowMin.x = filer.readDouble();
  plotWindowMin.y = filer.readDouble();
  plotWindowMax.x = filer.readDouble();
  plotWindowMax.y = filer.readDouble();
  if (version <= KvDb::kDwgAC1015) {
    const KvString name = filer.readString();
    // No view is named by the empty name, so the view table is not consulted for it.
    plotViewId = name.isEmpty() ? KvDbObjectId() : viewIdByName(filer.database(), name);
  } else {
    filer.readSoftPointerRef(plotViewId);
  }
  customScaleNumerator = filer.readDouble();
  customScaleDenominator = filer.readDouble();
  styleSheetName = filer.readString();
  standardScaleType = filer.readInt16();
  standardScale = filer.readDouble();
  paperImageOrigin.x = filer.readDouble();
  paperImageOrigin.y = filer.readDouble();
  if (version >= KvDb::kDwgAC1018Early) {
    shadePlotMode = filer.readInt16();
    shadePlotResLevel = filer.readInt16();
    shadePlotCustomDpi = filer.readInt16();
  } else {
    shadePlotMode = 0;
    shadePlotResLevel = 2;
    shadePlotCustomDpi = 300;
  }
  if (version >= KvDb::DwgVersion(26)) filer.readHardPointerRef(shadePlotId);
}

KvRxClass* KvDbPlotSettings::staticClass() { return gClass; }

void KvDbPlotSettings::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbPlotSettings::createInstance;
  d.dwgVersion = 22;
  d.maintenanceVersion = 42;
  d.proxyFlags = 0x8000;
  d.dxfClassName = KvString(u"PLOTSETTINGS");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbPlotSettings::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbPlotSettings::dynamicClass() const { return gClass; }

KvRxObject* KvDbPlotSettings::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbPlotSettings::createInstance() {
  return KvRxObjectPtr(new KvDbPlotSettings(), kvAdopt);
}

KvDbPlotSettings::KvDbPlotSettings() : KvDbObject(new KvDbPlotSettingsImpl()) {}

KvDbPlotSettings::KvDbPlotSettings(KvDbPlotSettingsImpl* impl) : KvDbObject(impl) {}

KvDbPlotSettings::~KvDbPlotSettings() = default;

KvDbPlotSettingsImpl* KvDbPlotSettings::plotSettingsImpl() const {
  return KvDbPlotSettingsImpl::of(this);
}

namespace {
const KvDbPlotSettingsImpl* readable(const KvDbPlotSettings* object) {
  object->requireOpenForRead();
  return KvDbPlotSettingsImpl::of(object);
}
}  // namespace

KvString KvDbPlotSettings::fetchDeviceName() const {
  const KvString& name = readable(this)->deviceName;
  if (name.compareIgnoringCase(kvdbNoneDeviceName) == 0) return KvString(u"None");
  return name;
}
KvString KvDbPlotSettings::fetchMediaName() const { return readable(this)->mediaName; }
KvString KvDbPlotSettings::fetchPageSetupName() const { return readable(this)->pageSetupName; }
void KvDbPlotSettings::fetchPaperMargins(double& left, double& bottom, double& right,
                                         double& top) const {
  const KvDbPlotSettingsImpl* p = readable(this);
  left = p->leftMargin;
  bottom = p->bottomMargin;
  right = p->rightMargin;
  top = p->topMargin;
}
double KvDbPlotSettings::fetchLeftMargin() const { return readable(this)->leftMargin; }
double KvDbPlotSettings::fetchBottomMargin() const { return readable(this)->bottomMargin; }
double KvDbPlotSettings::fetchRightMargin() const { return readable(this)->rightMargin; }
double KvDbPlotSettings::fetchTopMargin() const { return readable(this)->topMargin; }
void KvDbPlotSettings::fetchPaperSize(double& width, double& height) const {
  const KvDbPlotSettingsImpl* p = readable(this);
  width = p->paperWidth;
  height = p->paperHeight;
}
void KvDbPlotSettings::fetchPlotOrigin(double& x, double& y) const {
  const KvDbPlotSettingsImpl* p = readable(this);
  x = p->plotOrigin.x;
  y = p->plotOrigin.y;
}
int16_t KvDbPlotSettings::fetchPaperUnits() const { return readable(this)->paperUnits; }
int16_t KvDbPlotSettings::fetchPlotRotation() const { return readable(this)->plotRotation; }
int16_t KvDbPlotSettings::fetchPlotType() const { return readable(this)->plotType; }
int16_t KvDbPlotSettings::fetchStandardScaleType() const {
  return readable(this)->standardScaleType;
}
void KvDbPlotSettings::fetchPlotWindow(double& xmin, double& ymin, double& xmax,
                                       double& ymax) const {
  const KvDbPlotSettingsImpl* p = readable(this);
  xmin = p->plotWindowMin.x;
  ymin = p->plotWindowMin.y;
  xmax = p->plotWindowMax.x;
  ymax = p->plotWindowMax.y;
}
void KvDbPlotSettings::fetchCustomScale(double& numerator, double& denominator) const {
  const KvDbPlotSettingsImpl* p = readable(this);
  numerator = p->customScaleNumerator;
  denominator = p->customScaleDenominator;
}
double KvDbPlotSettings::fetchStandardScale() const { return readable(this)->standardScale; }
KvString KvDbPlotSettings::fetchStyleSheetName() const { return readable(this)->styleSheetName; }
KvGePoint2d KvDbPlotSettings::fetchPaperImageOrigin() const {
  return readable(this)->paperImageOrigin;
}
KvString KvDbPlotSettings::fetchPlotViewName() const {
  const KvDbObjectId id = readable(this)->plotViewId;
  if (id.isNull()) return KvString();
  const KvDbObjectPtr object = id.open();
  const KvSmartPtr<KvDbViewTableRecord> view = KvDbViewTableRecord::query(object.get());
  return view ? view->fetchName() : KvString();
}
int16_t KvDbPlotSettings::fetchShadePlotMode() const { return readable(this)->shadePlotMode; }
int16_t KvDbPlotSettings::fetchShadePlotResLevel() const {
  return readable(this)->shadePlotResLevel;
}
int16_t KvDbPlotSettings::fetchShadePlotCustomDpi() const {
  return readable(this)->shadePlotCustomDpi;
}
KvDbObjectId KvDbPlotSettings::fetchShadePlotId() const { return readable(this)->shadePlotId; }
uint16_t KvDbPlotSettings::fetchLayoutFlags() const { return readable(this)->layoutFlags; }
bool KvDbPlotSettings::fetchPlotStylesDisplayed() const {
  return readable(this)->hasFlag(KvDbPlotLayoutFlags::kPlotStylesDisplayed);
}
bool KvDbPlotSettings::fetchCenteredOnPaper() const {
  return readable(this)->hasFlag(KvDbPlotLayoutFlags::kCenteredOnPaper);
}
bool KvDbPlotSettings::fetchHiddenLinesRemoved() const {
  return readable(this)->hasFlag(KvDbPlotLayoutFlags::kHiddenLinesRemoved);
}
bool KvDbPlotSettings::fetchStandardScaleUsed() const {
  return readable(this)->hasFlag(KvDbPlotLayoutFlags::kStandardScaleUsed);
}
bool KvDbPlotSettings::fetchPlotStylesApplied() const {
  return readable(this)->hasFlag(KvDbPlotLayoutFlags::kPlotStylesApplied);
}
bool KvDbPlotSettings::fetchLineweightsScaled() const {
  return readable(this)->hasFlag(KvDbPlotLayoutFlags::kLineweightsScaled);
}
bool KvDbPlotSettings::fetchLineweightsPlotted() const {
  return readable(this)->hasFlag(KvDbPlotLayoutFlags::kLineweightsPlotted);
}
bool KvDbPlotSettings::fetchViewportsPlottedFirst() const {
  return readable(this)->hasFlag(KvDbPlotLayoutFlags::kViewportsPlottedFirst);
}
bool KvDbPlotSettings::fetchModelLayout() const { return readable(this)->isModelLayout(); }

void KvDbPlotSettings::putHiddenLinesRemoved(bool on) {
  requireOpenForWrite();
  plotSettingsImpl()->setFlag(KvDbPlotLayoutFlags::kHiddenLinesRemoved, on);
}

void KvDbPlotSettings::putModelLayout(bool on) {
  requireOpenForWrite();
  plotSettingsImpl()->setFlag(KvDbPlotLayoutFlags::kModelLayout, on);
}

namespace {
bool needsObject(int16_t mode) {
  return mode == KvDbPlotSettings::kVisualStyle || mode == KvDbPlotSettings::kRenderPreset;
}
}  // namespace

KvResult KvDbPlotSettings::putShadePlotMode(int16_t mode) {
  if (needsObject(mode)) return eInvalidInput;
  requireOpenForWrite();
  KvDbPlotSettingsImpl* p = plotSettingsImpl();
  p->shadePlotMode = mode;
  p->shadePlotId = KvDbObjectId();
  return eOk;
}

KvResult KvDbPlotSettings::putShadePlot(int16_t mode, KvDbObjectId id) {
  requireOpenForWrite();
  KvDbPlotSettingsImpl* p = plotSettingsImpl();
  p->shadePlotMode = mode;
  p->shadePlotId = needsObject(mode) ? id : KvDbObjectId();
  return eOk;
}

namespace {
constexpr const KvChar kPlotTransparencyApp[] = u"PLOTTRANSPARENCY";
}  // namespace

bool KvDbPlotSettings::fetchPlotTransparency() const {
  const KvResBufPtr chain = xDataFor(KvString(kPlotTransparencyApp));
  const KvResBufPtr item = chain ? chain->nextInChain() : KvResBufPtr();
  return item && item->groupCode() == 1071 && item->intValue() == 1;
}

// Returns nothing: setting extended data here raises on failure instead of answering a code.
void KvDbPlotSettings::putPlotTransparency(bool on) {
  if (fetchPlotTransparency() == on) return;
  requireOpenForWrite();
  const KvResBufPtr chain = KvResBuf::createWithString(1001, kPlotTransparencyApp);
  chain->linkNext(KvResBuf::newWithInt32(1071, on ? 1 : 0).get());
  if (KvDbDatabase* database = owningDatabase()) database->ensureRegApp(KvString(kPlotTransparencyApp));
  setXData(chain.get());
}

bool KvDbPlotSettings::isShadePlotWireframe() const {
  const KvDbObjectId id = plotSettingsImpl()->shadePlotId;
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk || !object) return true;
  if (kvrxCastToNamedClass(object.get(), KvString(u"AcDbRenderSettings"))) return false;
  const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::cast(object.get());
  const int32_t type = style->type();
  if (type == 4 || type == 5) return true;
  return style->faceStyle().fetchLightingModel() == 0 && style->edgeStyle().fetchEdgeModel() == 1;
}

void KvDbPlotSettings::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  plotSettingsImpl()->writePlotSettings(filer, *this);
}

void KvDbPlotSettings::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbPlotSettingsImpl* p = plotSettingsImpl();
  p->readPlotSettings(filer);
  if (filer.filerKind() == KvDb::kFileFiler) p->updateFileDependencies(filer.database());
}

namespace {
bool namesPlotConfigFile(const KvString& device) {
  const int32_t length = device.length();
  return length >= 4 && device.substring(length - 4).compareIgnoringCase(KvString(u".pc3")) == 0;
}
}  // namespace

void KvDbPlotSettingsImpl::updateDeviceDependency(KvDbDatabase* database) {
  if (namesPlotConfigFile(deviceName))
    deviceLink.update(deviceName, database);
  else if (!deviceLink.fileName().isEmpty())
    // A system printer or "none_device" in place of a plot configuration file: the drawing no
    // longer depends on that file.
    deviceLink.update(KvString(), database);
}

void KvDbPlotSettingsImpl::updateFileDependencies(KvDbDatabase* database) {
  updateDeviceDependency(database);
  styleSheetLink.update(styleSheetName, database);
}

void KvDbPlotSettings::beforeClose() {
  KvDbPlotSettingsImpl* p = plotSettingsImpl();
  // Settings made before they joined a drawing list their device when first closed in it.
  if (!p->deviceLink.isRegistered() && p->database_ && !isMarkedErased() &&
      namesPlotConfigFile(p->deviceName))
    p->deviceLink.update(p->deviceName, p->database_);
  KvDbObject::beforeClose();
}

KvResult KvDbPlotSettings::eraseHook(bool erasing) {
  const KvResult result = KvDbObject::eraseHook(erasing);
  KvDbPlotSettingsImpl* p = plotSettingsImpl();
  if (result == eOk && p->database_) p->deviceLink.remove(erasing, p->database_);
  return result;
}

void KvDbPlotSettings::handOverHook(KvDbObject* newObject) {
  KvDbPlotSettingsImpl* p = plotSettingsImpl();
  if (p->database_) p->deviceLink.remove(true, p->database_);
  KvDbObject::handOverHook(newObject);
}

namespace {

// Carries values in their memory form; a copy, not a file, so the requested medium goes along.
class PlotSettingsCopyFiler : public KvDbUndoXlateFiler {
 public:
  using KvDbUndoXlateFiler::KvDbUndoXlateFiler;
  KvDb::FilerKind filerKind() const override { return KvDb::kCopyFiler; }
};

}  // namespace

void KvDbPlotSettings::assignFrom(const KvRxObject* other) {
  if (!other) kvThrowError(eNullObjectPointer);
  if (!other->isKindOf(staticClass())) kvThrowError(eWrongObjectType);
  const KvSmartPtr<KvDbPlotSettings> source = KvDbPlotSettings::cast(other);
  if (source.get() == this) return;
  KvDbPlotSettingsImpl* p = plotSettingsImpl();
  const KvDbPlotSettingsImpl* from = source->plotSettingsImpl();
  KvDbDatabase* database = from->database_;
  if (database && p->database_ && p->database_ != database) kvThrowError(eWrongDatabase);
  requireOpenForWrite();
  if (database && !p->database_) p->database_ = database;
  // The filer carries the source's reactors and extension dictionary id; neither moves.
  const KvArray<KvDbObjectId> reactors = p->persistentReactors();
  const KvDbObjectId dictionary = p->extensionDictionary();
  KvSmartPtr<PlotSettingsCopyFiler> filer(new KvRxObjectImpl<PlotSettingsCopyFiler>(database),
                                          kvAdopt);
  source->KvDbObject::writeDwgFields(*filer);
  from->writePlotSettings(*filer, *source);
  from->writeXDataDwg(*filer);
  filer->seek(0, KvDb::kSeekFromStart);
  KvDbObject::readDwgFields(*filer);
  p->readPlotSettings(*filer);
  p->readXDataDwg(*filer, this);
  if (!reactors.isEmpty() || !p->persistentReactors().isEmpty())
    p->persistentReactorsToChange() = reactors;
  p->setExtensionDictionary(dictionary);
  kvdbNotifyCopied(*source, *this);
}

void KvDbPlotSettings::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  const KvDbPlotSettingsImpl* p = plotSettingsImpl();
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeString(1, p->pageSetupName);
  filer.writeString(2, p->deviceName);
  filer.writeString(4, p->mediaName);
  filer.writeString(6, fetchPlotViewName());
  filer.writeDouble(40, p->leftMargin);
  filer.writeDouble(41, p->bottomMargin);
  filer.writeDouble(42, p->rightMargin);
  filer.writeDouble(43, p->topMargin);
  filer.writeDouble(44, p->paperWidth);
  filer.writeDouble(45, p->paperHeight);
  filer.writeDouble(46, p->plotOrigin.x);
  filer.writeDouble(47, p->plotOrigin.y);
  filer.writeDouble(48, p->plotWindowMin.x);
  filer.writeDouble(49, p->plotWindowMin.y);
  filer.writeDouble(140, p->plotWindowMax.x);
  filer.writeDouble(141, p->plotWindowMax.y);
  filer.writeDouble(142, p->customScaleNumerator);
  filer.writeDouble(143, p->customScaleDenominator);
  filer.writeInt16(70, int16_t(p->layoutFlags));
  filer.writeInt16(72, p->paperUnits);
  filer.writeInt16(73, p->plotRotation);
  filer.writeInt16(74, p->plotType);
  filer.writeString(7, p->styleSheetName);
  filer.writeInt16(75, p->standardScaleType);
  if (version >= KvDb::kDwgAC1018Early) {
    filer.writeInt16(76, p->shadePlotMode);
    filer.writeInt16(77, p->shadePlotResLevel);
    filer.writeInt16(78, p->shadePlotCustomDpi);
  }
  filer.writeDouble(147, p->standardScale);
  filer.writeDouble(148, p->paperImageOrigin.x);
  filer.writeDouble(149, p->paperImageOrigin.y);
  if (version >= KvDb::DwgVersion(26) && !p->shadePlotId.isNull())
    filer.writeObjectId(333, p->shadePlotId);
}

KvResult KvDbPlotSettings::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbPlotSettingsImpl* p = plotSettingsImpl();
  // Files without groups 76 to 78 mean these.
  p->shadePlotCustomDpi = 300;
  p->shadePlotMode = 0;
  p->shadePlotResLevel = 2;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    switch (code) {
      case 1:
        filer.readString(p->pageSetupName);
        break;
      case 2:
        filer.readString(p->deviceName);
        break;
      case 4:
        filer.readString(p->mediaName);
        break;
      case 7:
        filer.readString(p->styleSheetName);
        break;
      case 6: {
        KvString name;
        filer.readString(name);
        p->plotViewId = name.isEmpty() ? KvDbObjectId() : viewIdByName(filer.database(), name);
        break;
      }
      case 40:
        p->leftMargin = filer.readDouble();
        break;
      case 41:
        p->bottomMargin = filer.readDouble();
        break;
      case 42:
        p->rightMargin = filer.readDouble();
        break;
      case 43:
        p->topMargin = filer.readDouble();
        break;
      case 44:
        p->paperWidth = filer.readDouble();
        break;
      case 45:
        p->paperHeight = filer.readDouble();
        break;
      case 46:
        p->plotOrigin.x = filer.readDouble();
        break;
      case 47:
        p->plotOrigin.y = filer.readDouble();
        break;
      case 48:
        p->plotWindowMin.x = filer.readDouble();
        break;
      case 49:
        p->plotWindowMin.y = filer.readDouble();
        break;
      case 140:
        p->plotWindowMax.x = filer.readDouble();
        break;
      case 141:
        p->plotWindowMax.y = filer.readDouble();
        break;
      case 142:
        p->customScaleNumerator = filer.readDouble();
        break;
      case 143:
        p->customScaleDenominator = filer.readDouble();
        break;
      case 147:
        p->standardScale = filer.readDouble();
        break;
      case 148:
        p->paperImageOrigin.x = filer.readDouble();
        break;
      case 149:
        p->paperImageOrigin.y = filer.readDouble();
        break;
      case 70:
        p->layoutFlags = uint16_t(filer.readInt16());
        break;
      case 72:
        p->paperUnits = filer.readInt16();
        break;
      case 73:
        p->plotRotation = filer.readInt16();
        break;
      case 74:
        p->plotType = filer.readInt16();
        break;
      case 75:
        p->standardScaleType = filer.readInt16();
        break;
      case 76:
        p->shadePlotMode = filer.readInt16();
        break;
      case 77:
        p->shadePlotResLevel = filer.readInt16();
        break;
      case 78:
        p->shadePlotCustomDpi = filer.readInt16();
        break;
      case 333:
        filer.readObjectId(p->shadePlotId);
        break;
      default:
        break;
    }
  }
  // Text DXF files register their dependencies too: our text filer answers the file kind, so a
  // drawing read from text DXF lists its plot configuration and style sheet like one from DWG.
  if (filer.filerKind() == KvDb::kFileFiler) p->updateFileDependencies(filer.database());
  return eOk;
}
