#include "ExHostAppServices.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "AcisBrepBuilderVZ.h"
#include "KvDbAbstractViewportData.h"
#include "KvAuditInfo.h"
#include "KvBaseFileBuf.h"
#include "KvDbDatabase.h"
#include "KvDbEntitiesModule.h"
#include "KvError.h"
#include "KvFont.h"
#include "KvFontDescriptor.h"
#include "KvGiTextStyle.h"
#include "KvGsPreview.h"
#include "KvGsViewVisibility.h"
#include "KvModelerGeometry.h"
#include "KvPwdCacheImpl.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"

ExHostAppServices::ExHostAppServices() = default;

ExHostAppServices::~ExHostAppServices() = default;

KvDbHostAppProgressMeter* ExHostAppServices::progressMeter() { return this; }

KvSmartPtr<KvPwdCache> ExHostAppServices::passwordCache() {
  KvMutexGuard hold(passwordCacheLock_);
  if (!passwordCache_) passwordCache_ = KvRxObjectImpl<KvPwdCacheImpl>::createObject();
  return passwordCache_;
}

// --- services of subsystems this program does not have -------------------------------------

namespace {
// Hangul syllables: the faces that ship with every system that draws them differ from those of
// the other East Asian scripts.
constexpr uint32_t kFirstHangulSyllable = 0xAC00;
constexpr uint32_t kLastHangulSyllable = 0xD7AF;
// The preview is taken from the view that shows the active viewport.
constexpr uint32_t kPreviewFromActiveView = 0x8;
// Variable pitch, Swiss family: the face that stands in for a character a font lacks.
constexpr int kArialPitchAndFamily = 34;
}  // namespace

namespace {

// The face of the "Arial" style as the font services load it for the drawing, when that font has
// the character; empty otherwise. loaded: the font the services gave, null when there are none.
KvString arialFaceFor(uint32_t character, const KvDbDatabase* database,
                      KvSmartPtr<KvFont>& loaded) {
  loaded = nullptr;
  try {
    KvGiTextStyle style;
    style.assignTypeface(KvString(u"Arial"), false, false, 0, kArialPitchAndFamily);
    // The services only read the drawing, for the folders its fonts may lie in.
    style.loadFonts(const_cast<KvDbDatabase*>(database));
    loaded = style.font();
  } catch (const KvError&) {
    // No font services, or none that can load a face: a host query answers, it never fails.
    return KvString();
  }
  if (!loaded || !loaded->hasCharacter(character)) return KvString();
  KvFontDescriptor descriptor;
  loaded->fontDescriptor(descriptor);
  // A font the services fell back to, which names no face, is no face to substitute.
  return descriptor.typeface;
}

// What a TrueType font answers for a character it lacks, or the face of the character's script.
KvString askedOrScriptFace(const KvFont& font, uint32_t character) {
  const KvString asked = font.substituteFace(character, 0);
  if (!asked.isEmpty()) return asked;
  const bool hangul = character >= kFirstHangulSyllable && character <= kLastHangulSyllable;
  return KvString(hangul ? u"Gulim" : u"SimSun");
}

}  // namespace

KvString ExHostAppServices::substituteFontForChar(const KvFont* font, uint32_t character,
                                                  const KvDbDatabase* database) {
  if (!font) return KvString();
  KvSmartPtr<KvFont> arial;
  if (font->kindFlags() & KvFontKind::kTrueType) {
    const KvString face = arialFaceFor(character, database, arial);
    return face.isEmpty() ? askedOrScriptFace(*font, character) : face;
  }
  if (!font->isShapeFont()) return KvString();
  const KvString face = arialFaceFor(character, database, arial);
  if (!face.isEmpty()) return face;
  if (arial && (arial->kindFlags() & KvFontKind::kTrueType))
    return askedOrScriptFace(*arial, character);
  return KvString();
}

KvResult ExHostAppServices::modelerGeometryCreator(std::unique_ptr<AcisBrepBuilderVZ>& builder,
                                                   int32_t kind) {
  const KvRxDictionaryPtr services = kvrxServiceDictionary();
  const KvRxObjectPtr service =
      services ? services->lookup(KvString(u"KvModelerGeometryCreator")) : KvRxObjectPtr();
  if (!service) return eNoInterface;
  if (!service->isKindOf(KvRxClass::staticClass()))
    throw KvError_NotThatKindOfClass(service->dynamicClass(), KvRxClass::staticClass());
  const KvRxObjectPtr instance = static_cast<KvRxClass*>(service.get())->newInstance();
  auto* creator = dynamic_cast<KvModelerGeometryCreator*>(instance.get());
  if (!creator) return eNoInterface;
  AcisBrepBuilderVZ* made = nullptr;
  const KvResult result = creator->createBrepBuilder(made, kind);
  if (made) builder.reset(made);
  return result;
}

namespace {

// The graphics view that shows the drawing's active viewport; null when no view shows it.
KvGsView* activeViewportView(KvDbDatabase* drawing) {
  const KvDbObjectId id = drawing->activeViewportId();
  if (id.isNull()) return nullptr;
  const KvDbObjectPtr viewport = id.open(KvDb::openForReading);
  const KvSmartPtr<KvDbAbstractViewportData> data = KvDbAbstractViewportData::query(viewport.get());
  if (!data) return nullptr;
  return dynamic_cast<KvGsView*>(data->fetchGsView(viewport.get()));
}

}  // namespace

KvSmartPtr<KvGsDevice> ExHostAppServices::previewDevice(KvRxObject*,
                                                        const KvDbBaseDatabase* database,
                                                        uint32_t flags) {
  if (flags & kPreviewFromActiveView) {
    const KvSmartPtr<KvDbDatabase> drawing = KvDbDatabase::query(database);
    if (!drawing)
      throw KvError_NotThatKindOfClass(database ? database->dynamicClass() : nullptr,
                                       KvDbDatabase::staticClass());
    if (KvGsView* view = activeViewportView(drawing.get()))
      if (KvSmartPtr<KvGsDevice> preview = kvGsPreviewFromView(view)) return preview;
  }
  return kvGsBitmapDeviceFromModule();
}

KvSmartPtr<KvGsDevice> ExHostAppServices::createDrawingDevice(int32_t kind,
                                                              KvDbDatabase* database) {
  if (kind != kDrawingDeviceBitmap || !database) return {};
  try {
    return previewDevice(nullptr, database, kPreviewFromActiveView);
  } catch (const KvError&) {
    return {};
  }
}

// --- reading drawings ------------------------------------------------------------------------

KvSmartPtr<KvDbDatabase> ExHostAppServices::loadDrawingFile(const KvString& fileName,
                                                            bool codePageFlag, bool partialLoad,
                                                            uint32_t shareMode,
                                                            const KvString& password) {
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services) throw KvError(eNotInitializedYet);
  KvSmartPtr<KvStreamBuf> stream =
      services->createFile(fileName, KvBaseFileBuf::kRead, shareMode, KvBaseFileBuf::kOpenExisting);
  return loadDrawingStream(stream.get(), codePageFlag, partialLoad, password);
}

KvSmartPtr<KvDbDatabase> ExHostAppServices::loadDrawingStream(KvStreamBuf* stream,
                                                              bool codePageFlag, bool partialLoad,
                                                              const KvString& password) {
  KvSmartPtr<KvDbDatabase> database = newDatabase(false);
  database->loadFromStream(stream, partialLoad, nullptr, password, codePageFlag);
  return database;
}

KvSmartPtr<KvDbDatabase> ExHostAppServices::recoverDrawingStream(KvStreamBuf* stream,
                                                                 KvAuditInfo* auditInfo,
                                                                 const KvString& password) {
  KvSmartPtr<KvDbDatabase> database = newDatabase(false);
  std::unique_ptr<KvAuditInfo> own;
  if (!auditInfo) {
    own = kvdbLoadEntitiesModule()->newAuditInfo();
    if (!own) throw KvError(eNullObjectPointer);
    auditInfo = own.get();
  }
  auditInfo->setFixErrors(true);
  database->loadFromStream(stream, false, auditInfo, password, false);
  return database;
}

// --- progress meter --------------------------------------------------------------------------

void ExHostAppServices::start(const KvString& displayString) {
  if (!meterQuiet_)
    kvrxPrintConsole(u"%ls------- Started %ls\n", meterPrefix_.c_str(), displayString.c_str());
}

void ExHostAppServices::stop() {
  if (!meterQuiet_) kvrxPrintConsole(u"%ls------- Stopped\n", meterPrefix_.c_str());
}

void ExHostAppServices::setLimit(int32_t max) {
  meterLimit_ = max;
  meterCount_ = 0;
  meterLastReportCount_ = 0;
  meterNextCheck_ = firstCountToCheck();
  if (!meterQuiet_) kvrxPrintConsole(u"%lsMeter Limit: %d\n", meterPrefix_.c_str(), max);
}

int32_t ExHostAppServices::firstCountToCheck() const {
  // Until the count has grown by 0.6 % of the limit since the last report, the percentage
  // cannot have grown by more than 0.7, however the divisions round; from there on every step
  // is tested as the rule says, so reports come at the same steps as if each were tested.
  const int64_t step = meterLimit_ > 0 ? std::max<int64_t>(1, int64_t(meterLimit_) * 6 / 1000) : 1;
  return int32_t(std::min<int64_t>(int64_t(meterLastReportCount_) + step,
                                   std::numeric_limits<int32_t>::max()));
}

void ExHostAppServices::meterProgress() {
  if (meterCount_ < std::numeric_limits<int32_t>::max()) ++meterCount_;
  // Every pass of a load, audit and save steps the meter once per object: the two divisions of
  // the test were a percent of a large conversion.
  if (meterCount_ < meterNextCheck_ || meterLimit_ == 0) return;
  const double percent = double(meterCount_) / double(meterLimit_) * 100.0;
  const double reported = double(meterLastReportCount_) / double(meterLimit_) * 100.0;
  if (percent - reported > 0.7) {
    if (!meterQuiet_) kvrxPrintConsole(u"%lsProgress: %2.2lf%%\n", meterPrefix_.c_str(), percent);
    meterLastReportCount_ = meterCount_;
    meterNextCheck_ = firstCountToCheck();
  }
}
