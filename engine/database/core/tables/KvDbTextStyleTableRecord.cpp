#include "KvDbTextStyleTableRecord.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgClassMap.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvError.h"
#include "KvMutexPool.h"
#include "KvResBuf.h"

namespace {

const KvChar kAcad[] = u"ACAD";
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMetricPriorSize = 2.5;
constexpr double kImperialPriorSize = 0.2;

void setFlag(KvDbTextStyleTableRecordImpl* r, uint8_t bit, bool on) {
  r->flags_ = on ? uint8_t(r->flags_ | bit) : uint8_t(r->flags_ & ~bit);
}

}  // namespace

// --- implementation -----------------------------------------------------------------------------

KvDbTextStyleTableRecordImpl* KvDbTextStyleTableRecordImpl::of(const KvDbObject* record) {
  return static_cast<KvDbTextStyleTableRecordImpl*>(KvDbObjectImpl::of(record));
}

KvDbTextStyleTableRecordImpl::KvDbTextStyleTableRecordImpl() {
  assignTextHeight(0.0);
  kvdbInitFontDependency(fontDependency_);
  kvdbInitFontDependency(bigFontDependency_);
}

void KvDbTextStyleTableRecordImpl::updateFontDependencies(KvDbDatabase* database) {
  if (!database) return;
  const KvDbFontDescription fonts = fontDescription();
  fontDependency_.update(kvdbTextStyleFontFile(fonts, database), database);
  bigFontDependency_.update(kvdbTextStyleBigFontFile(fonts), database);
}

KvString KvDbTextStyleTableRecordImpl::nameForDxf() const {
  return isShapeFile() ? KvString() : KvDbSymbolTableRecordImpl::nameForDxf();
}

int32_t KvDbTextStyleTableRecordImpl::findInvalidNameChar(const KvString& name,
                                                          bool allowAsterisk) const {
  return isShapeFile() ? -1 : KvDbSymbolTableRecordImpl::findInvalidNameChar(name, allowAsterisk);
}

bool KvDbTextStyleTableRecordImpl::composeXrefName(int32_t contextKind, int32_t mode,
                                                   const KvString& baseName, int32_t number,
                                                   const KvString& xrefName) {
  if (!isShapeFile())
    return KvDbSymbolTableRecordImpl::composeXrefName(contextKind, mode, baseName, number,
                                                      xrefName);
  if (contextKind == 4 && mode == 3) name_ = KvString(u"SHAPE|REF");
  return true;
}

void KvDbTextStyleTableRecordImpl::resolveXrefBlockFromName(const KvDbSymbolTable* blockTable) {
  KvDbSymbolTableRecordImpl::resolveXrefBlockFromName(blockTable);
  // The drawing's own shape files are no one's to resolve.
  if (!isShapeFile() || !(flags_ & KvDbRecordFlags::kXrefDependent) || !xrefBlockId_.isNull())
    return;
  if (KvDbStub* stub = id_.stub()) stub->setFlags(KvDbStubFlags::kErased);
}

void KvDbTextStyleTableRecordImpl::upgradeAfterLoad(KvDbObject* self, int32_t format,
                                                    KvDb::DwgVersion version) {
  KvDbSymbolTableRecordImpl::upgradeAfterLoad(self, format, version);
  if (trueTypeXDataPending_) {
    applyTrueTypeXData(self);
    updateFontDependencies(database_);
  }
}

KvString KvDbTextStyleTableRecordImpl::metricsKey(const KvDbObject* self) {
  applyPendingTrueTypeXData(self);
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, "|%.17g|%.17g|%.17g|%u|%u|%u", textHeight(), widthFactor(),
                slantAngle(), unsigned(descriptor_), unsigned(flags_), unsigned(generationFlags()));
  return fontFileName() + KvString(u"|") + bigFontFileName() + KvString(u"|") + typeface_ +
         KvString(numbers, kvCodePageUtf8);
}

void KvDbTextStyleTableRecordImpl::syncTrueTypeXData(KvDbObject* self) {
  const KvString application(kAcad);
  KvResBufPtr chain = KvResBuf::createWithString(1001, application);
  if (!typeface_.isEmpty() || descriptor_ != 0) {
    chain->linkNext(KvResBuf::createWithString(1000, typeface_).get())
        ->linkNext(KvResBuf::newWithInt32(1071, int32_t(descriptor_)).get());
  } else if (!self->xDataFor(application)) {
    return;
  }
  self->setXData(chain.get());
}

void KvDbTextStyleTableRecordImpl::applyTrueTypeXData(const KvDbObject* self) {
  trueTypeXDataPending_ = false;
  const KvResBufPtr chain = self->xDataFor(KvString(kAcad));
  for (KvResBufPtr item = chain ? chain->nextInChain() : nullptr; item;
       item = item->nextInChain()) {
    if (item->groupCode() == 1000)
      typeface_ = item->stringValue();
    else if (item->groupCode() == 1071)
      descriptor_ = uint32_t(item->intValue());
  }
}

uint8_t KvDbTextStyleTableRecordImpl::generationFlags() const {
  uint8_t flags = 0;
  if (isBackwards()) flags |= KvDbTextGeneration::kBackwards;
  if (isUpsideDown()) flags |= KvDbTextGeneration::kUpsideDown;
  return flags;
}

void KvDbTextStyleTableRecordImpl::putGenerationFlags(uint8_t flags) {
  assignMirroredX((flags & KvDbTextGeneration::kBackwards) != 0);
  assignMirroredY((flags & KvDbTextGeneration::kUpsideDown) != 0);
}

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbTextStyleTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord);
}

void KvDbTextStyleTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord,
                           &KvDbTextStyleTableRecord::pseudoConstructor,
                           KvDbSymbolTableRecord::staticClass());
}

void KvDbTextStyleTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kTextStyleTableRecord);
}

KvRxClass* KvDbTextStyleTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbTextStyleTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbSymbolTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbTextStyleTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbTextStyleTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbTextStyleTableRecord> KvDbTextStyleTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbTextStyleTableRecord>(
      KvDbBuiltinType::kTextStyleTableRecord);
}

KvDbTextStyleTableRecord::KvDbTextStyleTableRecord()
    : KvDbSymbolTableRecord(new KvDbTextStyleTableRecordImpl()) {}

KvDbTextStyleTableRecordImpl* KvDbTextStyleTableRecord::styleImpl() const {
  return KvDbTextStyleTableRecordImpl::of(this);
}

// --- accessors ----------------------------------------------------------------------------------

bool KvDbTextStyleTableRecord::isShapeFile() const {
  requireOpenForRead();
  return styleImpl()->isShapeFile();
}

bool KvDbTextStyleTableRecord::isVertical() const {
  requireOpenForRead();
  return (styleImpl()->flags_ & KvDbTextStyleFlags::kVertical) != 0;
}

void KvDbTextStyleTableRecord::putVertical(bool vertical) {
  requireOpenForWrite();
  styleImpl()->noteMetricsBefore(this);
  setFlag(styleImpl(), KvDbTextStyleFlags::kVertical, vertical);
}

double KvDbTextStyleTableRecord::fetchTextSize() const {
  requireOpenForRead();
  return styleImpl()->textHeight();
}

void KvDbTextStyleTableRecord::putTextSize(double size) {
  requireOpenForWrite();
  styleImpl()->noteMetricsBefore(this);
  styleImpl()->assignTextHeight(size);
}

double KvDbTextStyleTableRecord::fetchWidthFactor() const {
  requireOpenForRead();
  return styleImpl()->widthFactor();
}

void KvDbTextStyleTableRecord::putWidthFactor(double factor) {
  requireOpenForWrite();
  styleImpl()->noteMetricsBefore(this);
  styleImpl()->assignWidthFactor(factor);
}

double KvDbTextStyleTableRecord::fetchObliqueAngle() const {
  requireOpenForRead();
  return styleImpl()->slantAngle();
}

void KvDbTextStyleTableRecord::putObliqueAngle(double radians) {
  requireOpenForWrite();
  styleImpl()->noteMetricsBefore(this);
  styleImpl()->assignSlantAngle(radians);
}

double KvDbTextStyleTableRecord::fetchPriorSize() const {
  requireOpenForRead();
  return styleImpl()->priorSize_;
}

void KvDbTextStyleTableRecord::putPriorSize(double size) {
  // NaN is refused along with the sizes that are not positive.
  if (!(size > 0)) throw KvError(eInvalidInput);
  requireOpenForWrite();
  styleImpl()->priorSize_ = size;
}

double KvDbTextStyleTableRecord::fetchLastHeight() const { return fetchPriorSize(); }

void KvDbTextStyleTableRecord::putLastHeight(double height) { putPriorSize(height); }

bool KvDbTextStyleTableRecord::isBackwards() const {
  requireOpenForRead();
  return styleImpl()->KvGiTextStyle::isBackwards();
}

void KvDbTextStyleTableRecord::putBackwards(bool backwards) {
  requireOpenForWrite();
  styleImpl()->noteMetricsBefore(this);
  styleImpl()->assignMirroredX(backwards);
}

bool KvDbTextStyleTableRecord::isUpsideDown() const {
  requireOpenForRead();
  return styleImpl()->KvGiTextStyle::isUpsideDown();
}

void KvDbTextStyleTableRecord::putUpsideDown(bool upsideDown) {
  requireOpenForWrite();
  styleImpl()->noteMetricsBefore(this);
  styleImpl()->assignMirroredY(upsideDown);
}

KvString KvDbTextStyleTableRecord::fetchFileName() const {
  requireOpenForRead();
  return styleImpl()->fontFileName();
}

KvString KvDbTextStyleTableRecord::fetchBigFontFileName() const {
  requireOpenForRead();
  return styleImpl()->bigFontFileName();
}

void KvDbTextStyleTableRecord::putFileName(const KvString& fileName) {
  requireOpenForWrite();
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  r->noteMetricsBefore(this);
  r->assignFontFile(fileName);
  r->typeface_.clear();
  r->descriptor_ = 0;
  r->trueTypeXDataPending_ = false;
  r->syncTrueTypeXData(this);
  if (r->database_)
    r->fontDependency_.update(kvdbTextStyleFontFile(r->fontDescription(), r->database_),
                              r->database_);
}

void KvDbTextStyleTableRecord::putBigFontFileName(const KvString& fileName) {
  requireOpenForWrite();
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  r->noteMetricsBefore(this);
  r->assignBigFontFile(fileName);
  if (r->database_)
    r->bigFontDependency_.update(kvdbTextStyleBigFontFile(r->fontDescription()), r->database_);
}

void KvDbTextStyleTableRecord::fetchFont(KvString& typeface, bool& bold, bool& italic, int& charset,
                                         int& pitchAndFamily) const {
  requireOpenForRead();
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  r->applyPendingTrueTypeXData(this);
  typeface = r->typeface_;
  bold = (r->descriptor_ & KvGiTextStyle::kBoldBit) != 0;
  italic = (r->descriptor_ & KvGiTextStyle::kItalicBit) != 0;
  charset = int((r->descriptor_ >> 8) & 0xFF);
  pitchAndFamily = int(r->descriptor_ & 0xFF);
}

uint32_t KvDbTextStyleTableRecord::fetchFontDescriptor() const {
  requireOpenForRead();
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  r->applyPendingTrueTypeXData(this);
  return r->descriptor_;
}

void KvDbTextStyleTableRecord::putFont(const KvString& typeface, bool bold, bool italic,
                                       int charset, int pitchAndFamily) {
  requireOpenForWrite();
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  r->noteMetricsBefore(this);
  uint32_t descriptor = uint32_t(uint8_t(pitchAndFamily)) | (uint32_t(uint8_t(charset)) << 8);
  if (bold) descriptor |= KvGiTextStyle::kBoldBit;
  if (italic) descriptor |= KvGiTextStyle::kItalicBit;
  // The big font stays: only the gi style's typeface setter would drop it.
  const KvString bigFont = r->bigFontFileName();
  r->assignFontFile(KvString());
  r->assignBigFontFile(bigFont);
  r->assignShxFontFlag(false);
  r->typeface_ = typeface;
  r->descriptor_ = descriptor;
  r->trueTypeXDataPending_ = false;
  if (KvDbDatabase* database = r->database_) {
    // The font file becomes the file the host finds for the typeface, without its folder.
    const KvString found = kvdbTextStyleFontFile(r->fontDescription(), database);
    r->fontDependency_.update(found, database);
    int32_t cut = found.length();
    while (cut > 0 && found[cut - 1] != u'\\' && found[cut - 1] != u'/')
      --cut;
    r->assignFontFile(KvString(found.wideText() + cut, found.length() - cut));
    r->assignBigFontFile(bigFont);
    r->assignShxFontFlag(false);
  }
  r->syncTrueTypeXData(this);
}

void KvDbTextStyleTableRecord::applyDefaults(bool metric) {
  requireOpenForWrite();
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  r->assignTextHeight(0.0);
  r->assignSlantAngle(0.0);
  r->assignWidthFactor(1.0);
  r->assignMirroredX(false);
  r->assignMirroredY(false);
  r->priorSize_ = metric ? kMetricPriorSize : kImperialPriorSize;
}

// --- drawing-interface styles -------------------------------------------------------------------

void KvDbTextStyleTableRecord::fillGiTextStyle(const KvDbTextStyleTableRecord* record,
                                               KvGiTextStyle& style) {
  if (!record) {
    style.loadFonts(nullptr);
    return;
  }
  record->requireOpenForRead();
  KvDbTextStyleTableRecordImpl* r = record->styleImpl();
  KvDbDatabase* database = r->database_;
  {
    // Drawing threads share the record: the first to ask loads its fonts, the others wait.
    std::optional<KvMutexPoolLock> lock;
    kvdbPoolLockWhileThreaded(r, lock);
    r->applyPendingTrueTypeXData(record);
    if (database && !r->fontsLoaded()) {
      r->assignShapeFile(r->isShapeFile());
      r->assignVertical((r->flags_ & KvDbTextStyleFlags::kVertical) != 0);
      try {
        r->loadFonts(database);
      } catch (const KvError&) {
        // A font that cannot be loaded is the font's fault alone: the out style keeps the
        // record's height, width factor, oblique angle and flags over the default font.
        style = KvGiTextStyle();
        style.assignTextHeight(r->textHeight());
        style.assignWidthFactor(r->widthFactor());
        style.assignSlantAngle(r->slantAngle());
        style.assignMirroredX(r->isBackwards());
        style.assignMirroredY(r->isUpsideDown());
        style.assignVertical((r->flags_ & KvDbTextStyleFlags::kVertical) != 0);
        style.styleName = r->name_;
        throw;
      }
      r->codePage = int32_t(database->databaseImpl()->header_.vars.DWGCODEPAGE);
    }
  }
  style = *r;
  style.assignShapeFile(r->isShapeFile());
  style.assignVertical((r->flags_ & KvDbTextStyleFlags::kVertical) != 0);
  if (!r->typeface_.isEmpty() || r->descriptor_ != 0) {
    // The typeface setter names no font file; the record's file name is kept beside it.
    const KvString fontFile = r->fontFileName();
    style.assignTypeface(r->typeface_, (r->descriptor_ & KvGiTextStyle::kBoldBit) != 0,
                         (r->descriptor_ & KvGiTextStyle::kItalicBit) != 0,
                         int((r->descriptor_ >> 8) & 0xFF), int(r->descriptor_ & 0xFF));
    if (!fontFile.isEmpty()) style.assignFontPath(fontFile);
    style.assignFontsLoaded(r->fontsLoaded());
  }
  style.styleName = r->name_;
}

KvGiTextStyle KvDbTextStyleTableRecord::giTextStyle(const KvDbTextStyleTableRecord* record) {
  KvGiTextStyle style;
  fillGiTextStyle(record, style);
  return style;
}

bool kvdbFillGiTextStyle(KvDbObjectId styleId, KvGiTextStyle& style) {
  KvDbObjectPtr object;
  if (styleId.isNull() || styleId.openCore(object, KvDb::openForReading, true) != eOk) return false;
  const KvDbTextStyleTableRecordPtr record = KvDbTextStyleTableRecord::query(object.get());
  if (!record) return false;
  KvDbTextStyleTableRecord::fillGiTextStyle(record.get(), style);
  return true;
}

KvGiTextStyle kvdbGiTextStyleOf(KvDbObjectId styleId) {
  KvGiTextStyle style;
  if (!kvdbFillGiTextStyle(styleId, style)) return KvGiTextStyle();
  return style;
}

bool kvdbNormalizeAngle(double& angle) {
  if (!(std::fabs(angle) <= 1e15)) {
    angle = 0.0;
    return false;
  }
  if (angle > kTwoPi) {
    angle = std::fmod(angle, kTwoPi);
  } else if (angle < 0) {
    angle = std::fmod(angle, kTwoPi) + kTwoPi;
  }
  return true;
}

// --- database rules -----------------------------------------------------------------------------

KvResult KvDbTextStyleTableRecord::eraseHook(bool erasing) {
  const KvDbTextStyleTableRecordImpl* r = styleImpl();
  if (erasing && r->database_ && !r->id_.isNull()) {
    KvDbDatabaseImpl* db = r->database_->databaseImpl();
    if (db->header_.vars.TEXTSTYLE == r->id_) return eCannotBeErasedByCaller;
    KvDbObjectPtr object;
    const KvDbObjectId tableId = r->database_->textStyleTableId();
    if (!tableId.isNull() && tableId.openCore(object, KvDb::openForReading) == eOk) {
      if (const KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get())) {
        const auto& items = table->tableImpl()->items_;
        if (!items.empty() && items.front() == r->id_) return eCannotBeErasedByCaller;
      }
    }
  }
  const KvResult result = KvDbSymbolTableRecord::eraseHook(erasing);
  // The files stay listed while the record may still come back, and are listed again only when
  // it does.
  KvDbTextStyleTableRecordImpl* w = styleImpl();
  if (result == eOk && w->database_) {
    w->fontDependency_.remove(erasing, w->database_);
    w->bigFontDependency_.remove(erasing, w->database_);
  }
  return result;
}

void KvDbTextStyleTableRecord::beforeIdentityPassed(KvDbObject* newObject) {
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  if (r->database_) {
    r->fontDependency_.remove(true, r->database_);
    r->bigFontDependency_.remove(true, r->database_);
  }
  KvDbSymbolTableRecord::beforeIdentityPassed(newObject);
}

void KvDbTextStyleTableRecord::beforeClose() {
  KvDbTextStyleTableRecordImpl* r = styleImpl();
  KvDbDatabase* database = r->database_;
  const bool loading = database && database->isLoading();
  if (database && !loading && testState0x200() && !isBeingUndone() && !isMarkedErased())
    r->priorSize_ = database->databaseImpl()->header_.vars.TEXTSIZE;
  // Changed: modified in any way, not only in what the record draws.
  const bool changed = testState0x20000Or0x80();
  if (changed && !loading && !testState0x200()) {
    ++r->changeCount_;
    r->assignFontsLoaded(false);
  }
  if (r->metricsNoted_) {
    if (!loading && !testState0x200() && !(r->metricsKey(this) == r->metricsBefore_))
      ++r->metricsStamp_;
    r->metricsNoted_ = false;
    r->metricsBefore_ = KvString();
  }
  // A record named before it joined the database lists its fonts when it is first closed in it.
  if ((changed || testState0x200()) && database && !isMarkedErased()) {
    const KvDbFontDescription fonts = r->fontDescription();
    if (!r->fontDependency_.isRegistered())
      r->fontDependency_.update(kvdbTextStyleFontFile(fonts, database), database);
    if (!r->bigFontDependency_.isRegistered())
      r->bigFontDependency_.update(kvdbTextStyleBigFontFile(fonts), database);
  }
  KvDbSymbolTableRecord::beforeClose();
}
