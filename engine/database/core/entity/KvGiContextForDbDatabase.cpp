#include "KvGiContextForDbDatabase.h"

#include "KvDbAbstractViewportData.h"
#include "KvDbBaseProtocolExtensions.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseForId.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbDictionary.h"
#include "KvDbFrameVariableObjects.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGiContextualColors.h"
#include "KvGiModuleClasses.h"
#include "KvGiRasterImage.h"
#include "KvGiSelectionStyle.h"
#include "KvGiTextRenderer.h"
#include "KvGiTextStyle.h"
#include "KvGsInterfaces.h"
#include "KvPsPlotStyleData.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxDynamicLinker.h"

namespace {

const KvChar kImageVarsKey[] = u"ACAD_IMAGE_VARS";
const KvChar kMaterialClass[] = u"AcDbMaterial";

KvRxObjectPtr newCountedContext() {
  return KvRxObjectImpl<KvGiContextForDbDatabase>::createObject();
}

KvDbObjectPtr openForRead(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return KvDbObjectPtr();
  return object;
}

// The entry under the key of a dictionary, opened for read; null when either is absent.
KvDbObjectPtr openEntry(KvDbObjectId dictionaryId, const KvString& key) {
  const KvDbObjectPtr object = openForRead(dictionaryId);
  const KvSmartPtr<KvDbDictionary> dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!dictionary || !dictionary->hasKey(key)) return KvDbObjectPtr();
  return openForRead(dictionary->idFor(key));
}

// The style's data, its lineweight turned from a 1-based position in the table's list into
// millimetres. Marks of 0 or less (the object's own) stay negative; a position past the list is
// not in the table, so the object's own lineweight stands.
void fillFromStyle(const KvPsPlotStyleTable& table, const KvPsPlotStyle& style,
                   KvPsPlotStyleData& data) {
  style.writeData(data);
  const double mark = data.lineweight;
  if (mark <= 0.0) {
    data.lineweight = mark - 1.0;
    return;
  }
  const int32_t position = int32_t(mark);
  data.lineweight = position <= table.lineweightCount() ? table.lineweightAt(position - 1) : -1.0;
}

void setPart(KvGiSelectionStylePart& part, uint32_t flags, uint8_t red, uint8_t green,
             uint8_t blue, uint8_t value) {
  part.flags = flags;
  part.colour.assignRgb(red, green, blue);
  part.value = value;
}

// A copy of the entry that keeps bit 0x8 of the target's own flag words.
void copyKeepingBit8(KvGiSelectionStyleEntry& target, const KvGiSelectionStyleEntry& source) {
  const uint32_t firstOwn = target.first.flags & 0x8;
  const uint32_t secondOwn = target.second.flags & 0x8;
  target = source;
  target.first.flags = (target.first.flags & ~0x8u) | firstOwn;
  target.second.flags = (target.second.flags & ~0x8u) | secondOwn;
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvGiContextForDbDatabase, KvGiContext, newCountedContext)

// Listens to the attached database for the context; the database's lists hold it by a plain
// pointer, so the context takes it out of them before it goes.
class KvGiContextForDbDatabase::DatabaseHolder : public KvDbDatabaseReactor {
 public:
  explicit DatabaseHolder(KvGiContextForDbDatabase* context) : context_(context) {
    setWatchesObjects(false);
  }
  void databaseGoingAway(const KvDbDatabase* database) override {
    if (context_ && context_->database_ == database) {
      context_->database_ = nullptr;
      context_->flags_ &= ~kWatching;
    }
  }

 private:
  KvGiContextForDbDatabase* context_;
};

KvGiContextForDbDatabase::KvGiContextForDbDatabase() = default;

KvGiContextForDbDatabase::~KvGiContextForDbDatabase() { attachDatabase(nullptr, false); }

void KvGiContextForDbDatabase::attachDatabase(KvDbDatabase* database, bool watch) {
  if (database_ && hasReactor() && holder_) database_->removeReactor(holder_.get());
  database_ = database;
  if (database_ && watch) {
    if (!holder_) holder_ = KvRxObjectImpl<DatabaseHolder>::createObject(this);
    database_->addReactor(holder_.get());
    flags_ |= kWatching;
  } else {
    flags_ &= ~kWatching;
  }
}

void KvGiContextForDbDatabase::setOptionFlags(uint32_t bits, bool on) {
  bits &= ~kWatching;
  if (on)
    flags_ |= bits;
  else
    flags_ &= ~bits;
}

KvSmartPtr<KvGiDrawable> KvGiContextForDbDatabase::openDrawable(KvGiObjectId id) const {
  if (!id) return {};
  const KvDbObjectId objectId(id);
  // Also without an attached drawing the id opens through the drawing that serves it, rather
  // than giving none: a context made without a drawing still draws the ids it is handed.
  KvDbDatabase* owner = kvdbDatabaseForId(objectId);
  if (owner == database_) {
    KvSmartPtr<KvDbObject> object;
    if (objectId.openCore(object, KvDb::openForReading) != eOk) return {};
    return KvSmartPtr<KvGiDrawable>(object.get());
  }
  // An id of another drawing opens through that drawing's own protocol.
  const KvSmartPtr<KvDbBaseDatabasePE> base = owner ? KvDbBaseDatabasePE::query(owner) : nullptr;
  if (!base) return {};
  return KvGiDrawable::cast(base->openObjectForRead(objectId).get());
}

KvDbDatabase* KvGiContextForDbDatabase::databaseOf(KvGiObjectId id) const {
  return id ? KvDbObjectId(id).database() : nullptr;
}

// ---- settings -----------------------------------------------------------------------------------

namespace {

KvDbHostAppServices* hostOf(const KvDbDatabase* database) {
  return database ? database->hostServices() : nullptr;
}

}  // namespace

int32_t KvGiContextForDbDatabase::defaultLineWeight() const {
  const KvDbHostAppServices* host = hostOf(database_);
  return host ? host->fetchLWDEFAULT() : 0;
}

double KvGiContextForDbDatabase::linetypeScale() const {
  return database_ ? database_->fetchLTSCALE() : 1.0;
}

void KvGiContextForDbDatabase::drawText(KvGiConveyorGeometry* geometry, const KvGePoint3d& position,
                                        const KvGeVector3d& direction, const KvGeVector3d& upVector,
                                        const KvChar* characters, int32_t length, bool raw,
                                        const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  if (const KvSmartPtr<KvGiTextRenderer> renderer = kvgiTextRenderer())
    renderer->drawText(*this, geometry, position, direction, upVector, characters, length, raw,
                       style, extrusion);
}

void KvGiContextForDbDatabase::drawShape(KvGiConveyorGeometry* geometry,
                                         const KvGePoint3d& position, const KvGeVector3d& direction,
                                         const KvGeVector3d& upVector, int32_t shapeNumber,
                                         const KvGiTextStyle* style,
                                         const KvGeVector3d* extrusion) {
  const KvChar code[2] = {KvChar(shapeNumber), 0};
  drawText(geometry, position, direction, upVector, code, 1, true, style, extrusion);
}

void KvGiContextForDbDatabase::drawTextLocal(KvGiCommonDraw* draw, KvGePoint3d& endPosition,
                                             const KvChar* characters, int32_t length,
                                             const KvGiTextStyle* style, uint32_t options) {
  if (const KvSmartPtr<KvGiTextRenderer> renderer = kvgiTextRenderer())
    renderer->drawTextLocal(*this, draw, endPosition, characters, length, style, options);
}

void KvGiContextForDbDatabase::shapeExtentsBox(const KvGiTextStyle& style, int32_t shapeNumber,
                                               KvGePoint3d& minCorner, KvGePoint3d& maxCorner) {
  if (const KvSmartPtr<KvGiTextRenderer> renderer = kvgiTextRenderer())
    renderer->shapeExtentsBox(*this, style, shapeNumber, minCorner, maxCorner);
}

void KvGiContextForDbDatabase::defaultTextStyle(KvGiTextStyle& style) const {
  if (!database_) return;
  const KvDbObjectPtr object = openForRead(database_->textStyleTableId());
  const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::queryFrom(object.get());
  if (!table) return;
  const KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(true, true);
  if (!it->done()) kvdbFillGiTextStyle(it->recordId(), style);
}

bool KvGiContextForDbDatabase::textFillMode() const {
  const KvDbHostAppServices* host = hostOf(database_);
  return host ? host->fetchTEXTFILL() : true;
}

uint16_t KvGiContextForDbDatabase::isolineCount() const {
  return database_ ? database_->fetchISOLINES() : 4;
}

bool KvGiContextForDbDatabase::solidFillEnabled() const {
  return database_ ? database_->fetchFILLMODE() : true;
}

bool KvGiContextForDbDatabase::quickTextEnabled() const {
  return database_ ? database_->fetchQTEXTMODE() : false;
}

int32_t KvGiContextForDbDatabase::textQuality() const {
  return database_ ? database_->fetchTEXTQLTY() : 50;
}

KvGiObjectId KvGiContextForDbDatabase::idOfHandle(uint32_t low, uint32_t high) const {
  if (!database_) return nullptr;
  const uint64_t handle = (uint64_t(high) << 32) | low;
  return database_->getObjectIdByHandle(KvDbHandle(handle)).stub();
}

uint32_t KvGiContextForDbDatabase::contextFlags() const {
  if (!database_ || !database_->fetchDISPSILH()) return 0;
  return (flags_ & (kSilhouettesAsInPlots | kPlotGeneration)) != 0 ? 0x3 : 0x2;
}

bool KvGiContextForDbDatabase::xrefOverride() const {
  return database_ && database_->fetchXREFOVERRIDE() > 0;
}

bool KvGiContextForDbDatabase::highImageQuality() const {
  if (!database_) return true;
  // Drawing only asks: the variables are looked up, never made here.
  const KvDbObjectPtr object =
      openEntry(database_->namedObjectsDictionaryId(), KvString(kImageVarsKey));
  const auto* variables = dynamic_cast<const KvDbRasterVariables*>(object.get());
  return !variables || variables->imageQuality() != 0;
}

int32_t KvGiContextForDbDatabase::imageHighlightSetting() const {
  const KvDbHostAppServices* host = hostOf(database_);
  return host ? host->fetchIMAGEHLT() : 0;
}

int32_t KvGiContextForDbDatabase::fadingPercent(int32_t kind) const {
  const KvDbHostAppServices* host = hostOf(database_);
  if (!host) return 0;
  int32_t setting = 0;
  switch (kind) {
    case 0: setting = host->fetchLAYLOCKFADECTL(); break;
    case 1: setting = host->fetchXDWGFADECTL(); break;
    case 2: setting = host->fetchXFADECTL(); break;
    default: return 0;
  }
  return setting < 0 ? 0 : setting;
}

bool KvGiContextForDbDatabase::fillSelectionStyle(int32_t styleNumber,
                                                  KvGiSelectionStyle& style) const {
  const KvDbHostAppServices* host = hostOf(database_);
  if (!host || host->fetchSELECTIONEFFECT() == 0)
    return KvGiDummyContext<KvGiContext>::fillSelectionStyle(styleNumber, style);
  KvGiSelectionStyleEntry* e = style.entries;
  setPart(e[0].first, 0x11, 0, 0, 0, 255);
  e[0].middle = 0;
  setPart(e[0].second, 0x1, 0, 0, 0, 255);
  setPart(e[1].first, 0x15, 48, 115, 250, 128);
  e[1].middle = 5;
  setPart(e[1].second, 0x5, 48, 115, 250, 140);
  e[2] = e[0];
  copyKeepingBit8(e[3], e[1]);
  if (const int16_t colour = host->fetchSELECTIONEFFECTCOLOR(); colour != 0) {
    for (KvGiSelectionStyleEntry& entry : style.entries)
      for (KvGiSelectionStylePart* part : {&entry.first, &entry.second})
        if (part->flags & 0x4) part->colour.assignColorIndex(colour);
  }
  return true;
}

KvRxObjectPtr KvGiContextForDbDatabase::createSectionGeometryManager() const {
  return kvrxCreateInstanceByName(KvString(u"KvGiSectionGeometryManagerImpl"));
}

bool KvGiContextForDbDatabase::lineSmoothingEnabled() const {
  const KvDbHostAppServices* host = hostOf(database_);
  return host && (host->fetchLINESMOOTHING() & 1) != 0;
}

bool KvGiContextForDbDatabase::hasSynergyData(KvGiObjectId id) const {
  if (!database_ || !id) return false;
  const KvDbObjectPtr object = openForRead(KvDbObjectId(id));
  return object && object->xDataFor(KvString(u"AcSynergy")).get() != nullptr;
}

int16_t KvGiContextForDbDatabase::viewportCircleZoomPercent(KvGiObjectId viewportId) const {
  const KvDbObjectPtr object = openForRead(KvDbObjectId(viewportId));
  if (!object) return 100;
  const KvSmartPtr<KvDbAbstractViewportData> data = KvDbAbstractViewportData::cast(object.get());
  return int16_t(data->fetchCircleSides(object.get()));
}

KvGiObjectId KvGiContextForDbDatabase::materialIdByName(const KvDbDatabase* database,
                                                        const KvString& name) const {
  KvDbDatabase* in = database ? const_cast<KvDbDatabase*>(database) : database_;
  if (!in) return nullptr;
  const KvDbObjectPtr object = openForRead(in->materialDictionaryId(false));
  const KvSmartPtr<KvDbDictionary> dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!dictionary || !dictionary->hasKey(name)) return nullptr;
  return dictionary->idFor(name).stub();
}

KvGiObjectId KvGiContextForDbDatabase::materialIdByHandle(const KvDbDatabase* database,
                                                          uint64_t handle) const {
  KvDbDatabase* in = database ? const_cast<KvDbDatabase*>(database) : database_;
  if (!in || handle == 0) return nullptr;
  const KvDbObjectId id = in->getObjectIdByHandle(KvDbHandle(handle));
  const KvDbObjectPtr object = openForRead(id);
  if (!object || !kvrxCastToNamedClass(object.get(), KvString(kMaterialClass))) return nullptr;
  return id.stub();
}

// ---- plot styles --------------------------------------------------------------------------------

void KvGiContextForDbDatabase::loadPlotStyleTable(KvStreamBuf* stream) {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return;
  const KvSmartPtr<KvRxModule> module = linker->openModule(KvString(u"PlotStyleServices"), true);
  auto* services = dynamic_cast<KvPsPlotStyleServices*>(module.get());
  if (!services) return;
  plotStyleTable_ = services->loadPlotStyleTable(stream);
}

int32_t KvGiContextForDbDatabase::plotStyleKind() const {
  if (!plotStyleTable_) return 0;
  if (!database_) return 1;
  return database_->fetchPSTYLEMODE() ? 1 : 2;
}

void KvGiContextForDbDatabase::plotStyleByNameId(KvGiObjectId plotStyleNameId,
                                                 KvPsPlotStyleData& data) const {
  data = KvPsPlotStyleData();
  if (!plotStyleTable_ || !database_ || !plotStyleNameId) return;
  const KvDbObjectPtr object = openForRead(database_->plotStyleNameDictionaryId(true));
  const KvSmartPtr<KvDbDictionary> names = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!names) return;
  const KvString name = names->keyOfId(KvDbObjectId(plotStyleNameId));
  if (name.isEmpty()) return;
  if (const KvSmartPtr<KvPsPlotStyle> style = plotStyleTable_->plotStyleNamed(name))
    fillFromStyle(*plotStyleTable_, *style, data);
}

void KvGiContextForDbDatabase::plotStyleByColourIndex(int32_t colourIndex,
                                                      KvPsPlotStyleData& data) const {
  data = KvPsPlotStyleData();
  // Colour indexes 1 to 255 stand for the table's styles 0 to 254; 0 (by block), 256 (by layer)
  // and anything else have no style of their own.
  if (!plotStyleTable_ || colourIndex < 1 || colourIndex > 255) return;
  if (const KvSmartPtr<KvPsPlotStyle> style = plotStyleTable_->plotStyleAt(colourIndex - 1))
    fillFromStyle(*plotStyleTable_, *style, data);
}

// ---- option bits --------------------------------------------------------------------------------

int32_t KvGiContextForDbDatabase::twoBitMode() const {
  switch (flags_ & kTwoBitMask) {
    case 0x2000: return 1;
    case 0x4000: return 2;
    default: return 0;
  }
}

void KvGiContextForDbDatabase::setTwoBitMode(int32_t mode) {
  flags_ &= ~kTwoBitMask;
  if (mode == 1) flags_ |= 0x2000;
  if (mode == 2) flags_ |= 0x4000;
}

bool KvGiContextForDbDatabase::acceptsResidentDrawable(uint8_t mode, const KvGiDrawable* drawable,
                                                       uint32_t flags) const {
  if ((mode & 1) == 0 || (flags & (1u << 24)) != 0 || !drawable || !drawable->storedId())
    return false;
  // The model documentation objects are registered above the database core, which knows their
  // class by name only.
  const KvRxClass* c = drawable->dynamicClass();
  return !c || c->className() != KvString(u"AcModelDocObj");
}

// ---- raster images ------------------------------------------------------------------------------

namespace {

class KvGiRasterImageLoaderForDbDatabase : public KvStaticRxObject<KvGiRasterImageLoaderPE> {
 public:
  KvSmartPtr<KvGiRasterImage> loadRasterImage(const KvString& fileName, KvDbDatabase* database,
                                              int32_t searchHint) const override {
    KvString name = fileName;
    if (KvDbHostAppServices* host = hostOf(database)) {
      // Textures a drawing's materials name are files it references like any other.
      if (!host->opensReferencedFiles()) return {};
      name = host->findFile(fileName, database, searchHint);
    }
    if (name.isEmpty()) return {};
    const KvSmartPtr<KvRxRasterServices> services = kvgiRasterServices();
    return services ? kvgiReadRasterFile(*services, name) : KvSmartPtr<KvGiRasterImage>();
  }
};

KvGiRasterImageLoaderForDbDatabase gRasterImageLoader;

}  // namespace

void kvdbRegisterGiContextClasses() {
  KvGiContextForDbDatabase::registerClass();
  if (KvRxClass* loader = KvGiRasterImageLoaderPE::staticClass())
    KvGiContextForDbDatabase::staticClass()->addExtension(loader, &gRasterImageLoader);
}

void kvdbUnregisterGiContextClasses() {
  KvRxClass* own = KvGiContextForDbDatabase::staticClass();
  if (own && KvGiRasterImageLoaderPE::staticClass())
    own->removeExtension(KvGiRasterImageLoaderPE::staticClass());
  KvGiContextForDbDatabase::unregisterClass();
}

// --- views of a device over the database ------------------------------------------------------

void KvGiContextForDbDatabase::prepareViewInfo(KvGiObjectId viewportId, KvGsClientViewInfo& info) {
  info.viewportObjectId = viewportId;
  info.acadWindowId = 0;
  if (!contextualColoursEnabled()) return;
  const KvSmartPtr<KvGiContextualColors> colours =
      KvSmartPtr<KvGiContextualColors>::queryFrom(kvgiConstructContextualColorsImpl().get());
  if (!colours) return;
  viewColours_.pushBack(colours);
  info.contextualColors = colours.get();
}

void KvGiContextForDbDatabase::updateContextualColours(KvGsView* view) {
  if (!view) return;
  auto* colours = dynamic_cast<KvGiContextualColorsImpl*>(view->clientViewInfo().contextualColors);
  if (!colours) return;
  // Of the view's two mode queries only the render mode decides here: 2D wireframe (0) or not.
  const int32_t wanted =
      (view->clientViewInfo().viewportFlags & 0x2) ? 1 : (view->renderModeQuery() == 0 ? 2 : 3);
  if (colours->context() == wanted) return;
  colours->setContext(wanted);
  refreshContextualColours(colours);
}

void KvGiContextForDbDatabase::refreshContextualColours(KvGiContextualColors* colours) {
  if (auto* own = dynamic_cast<KvGiContextualColorsImpl*>(colours)) own->setDefaultColors();
}
