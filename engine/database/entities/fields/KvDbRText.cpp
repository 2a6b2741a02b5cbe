#include "KvDbRText.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "KvAnsiString.h"
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDieselService.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntityFilingForms.h"
#include "KvDbEntityImpl.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbHostAppServices.h"
#include "KvDbMTextImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGiDrawObjectForExplode.h"
#include "KvGiGeometry.h"
#include "KvMutexPool.h"
#include "KvMTextRender.h"
#include "KvRaise.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"
#include "KvTextIterator.h"
#include "KvThreadRegistry.h"

namespace {

const KvChar kSubclassName[] = u"RText";
constexpr double kZero = 1e-10;
// DXF strings longer than this go in pieces of continuation groups.
constexpr int32_t kDxfPiece = 250;
// The file is opened for reading, shared with everyone, only when it exists.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kShareAll = 0x40;
constexpr uint32_t kOpenExisting = 3;

std::atomic<bool> gFilesAllowed{false};
std::atomic<int64_t> gMaximumBytes{1 << 20};
std::atomic<int32_t> gRefusedFiles{0};

}  // namespace

class RTextImpl : public KvDbEntityImpl {
 public:
  static RTextImpl* of(const RText* text) {
    return static_cast<RTextImpl*>(KvDbEntityImpl::of(text));
  }

  KvDbObjectId effectiveStyle() const {
    return styleId.isNull() ? KvDbMTextImpl::firstTextStyleOf(database_) : styleId;
  }
  static KvString nameOf(KvDbObjectId id) {
    KvDbObjectPtr record;
    if (!id.isNull() && id.openCore(record, KvDb::openForReading) == eOk && record)
      if (const auto named = KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(record.get()))
        return named->fetchName();
    return KvString();
  }
  KvString styleName() const { return nameOf(effectiveStyle()); }
  // A name the drawing lacks keeps the style as it is and is reported on the filer's audit
  // information with the style that stays.
  void setStyleByName(KvDbDxfFiler& filer, const RText& self, const KvString& name) {
    KvDbDatabase* database = database_ ? database_ : filer.database();
    if (!database || name.isEmpty()) return;
    KvDbObjectId found;
    KvDbObjectPtr table;
    if (database->textStyleTableId().openCore(table, KvDb::openForReading) == eOk && table)
      if (const auto styles = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get()))
        found = styles->fetchRecordId(name);
    if (!found.isNull()) {
      styleId = found;
      return;
    }
    if (KvDbAuditInfo* audit = filer.auditInfo()) {
      const KvDbObjectId kept =
          styleId.isNull() ? KvDbMTextImpl::firstTextStyleOf(database) : styleId;
      audit->printError(&self, KvString(u"TextStyle (") + name + KvString(u")"),
                        KvString(u"Invalid"), nameOf(kept));
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
    }
  }

  KvGeVector3d xAxis() const {
    KvGeVector3d x = normal.anyPerpendicular();
    return x.turnBy(rotation, normal);
  }
  // The layout block of the text as it shows now.
  KvMTextRendererData renderData(const KvString& text) const {
    KvMTextRendererData data;
    data.location = position;
    data.normal = normal.unitCopy();
    data.xDirection = xAxis();
    data.lineSpacingFactor = 1.0;
    data.lineSpacingStyle = 1;
    data.attachment = 1;
    data.flowDirection = 1;
    data.referenceWidth = 0.0;
    data.textHeight = height;
    if (std::fabs(height) <= kZero) {
      data.textHeight = 0.0;
      const KvDbObjectId id = effectiveStyle();
      KvDbObjectPtr record;
      if (!id.isNull() && id.openCore(record, KvDb::openForReading) == eOk && record) {
        const auto style = KvSmartPtr<KvDbTextStyleTableRecord>::queryFrom(record.get());
        if (!style)
          kvrxThrowNotThatKindOfClass(record->dynamicClass(),
                                      KvDbTextStyleTableRecord::staticClass());
        data.textHeight = style->fetchTextSize();
      }
    }
    data.contents = text;
    return data;
  }
  void ensureLayout(const RText& self, KvGiWorldDraw* drawing) const {
    if (!layoutCache.empty()) return;
    KvMTextRendererData data = renderData(self.displayText());
    kvdbRenderMTextData(drawing, database_, data, effectiveStyle(),
                        (flags & RTextFlags::formatCodes) == 0, layoutCache, false);
    actualHeight = data.actualHeight;
    actualWidth = data.actualWidth;
  }

  // Release 13 and older hold no reactive text: its explosion takes its place.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override {
    KvDbEntityImpl::downgradeForSave(self, format, version);
    if (version > KvDb::kDwgAC1013) return;
    const auto entity = KvSmartPtr<KvDbEntity>::queryFrom(self);
    if (!entity) kvrxThrowNotThatKindOfClass(self->dynamicClass(), KvDbEntity::staticClass());
    KvResult result = eOk;
    kvdbExplodeToBlockForSave(&result, entity.get(), version, true);
  }

  KvDbObjectId styleId;
  KvGeVector3d normal{0.0, 0.0, 1.0};
  KvGePoint3d position;
  double rotation = 0.0;
  double height = 0.2;
  uint16_t flags = 0;
  KvString contents;
  // Never filed; emptied whenever what is shown can have changed.
  mutable KvMTextPlacedFragments layoutCache;
  mutable double actualHeight = 0.0;
  mutable double actualWidth = 0.0;
};

// --- file access ----------------------------------------------------------------------------------

RTextFileAccess kvdbRTextFileAccess() {
  return {gFilesAllowed.load(), gMaximumBytes.load()};
}

void kvdbSetRTextFileAccess(const RTextFileAccess& access) {
  gFilesAllowed = access.allowed;
  gMaximumBytes = access.maximumBytes;
}

int32_t kvdbTakeRTextRefusedFiles() { return gRefusedFiles.exchange(0); }

// --- class ----------------------------------------------------------------------------------------

namespace {
KvRxClass* gClass = nullptr;
}  // namespace

KvRxClass* RText::staticClass() { return gClass; }

void RText::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbEntity::staticClass();
  d.constructor = &RText::pseudoConstructor;
  d.dwgVersion = 23;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"RTEXT");
  d.applicationName = KvString(u"RText|AutoCAD Express Tool|quillmark@example.invalid");
  d.customFlags = 387;
  kvrxRegisterClassInto(gClass, d);
}

void RText::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* RText::dynamicClass() const { return gClass; }

KvRxObject* RText::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbEntity::extensionFor(requested);
}

KvRxObjectPtr RText::pseudoConstructor() { return KvRxObjectPtr(new RText(), kvAdopt); }

KvSmartPtr<RText> RText::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

RText::RText() : KvDbEntity(new RTextImpl()) {}

RText::~RText() = default;

// --- accessors ------------------------------------------------------------------------------------

#define KV_RTEXT_VALUE(NAME, TYPE, FIELD)              \
  TYPE RText::fetch##NAME() const {                    \
    requireOpenForRead();                              \
    return RTextImpl::of(this)->FIELD;                 \
  }                                                    \
  void RText::put##NAME(const TYPE& value) {           \
    requireOpenForWrite();                             \
    RTextImpl::of(this)->FIELD = value;                \
    RTextImpl::of(this)->layoutCache.clear();          \
  }
#define KV_RTEXT_SCALAR(NAME, TYPE, FIELD)             \
  TYPE RText::fetch##NAME() const {                    \
    requireOpenForRead();                              \
    return RTextImpl::of(this)->FIELD;                 \
  }                                                    \
  void RText::put##NAME(TYPE value) {                  \
    requireOpenForWrite();                             \
    RTextImpl::of(this)->FIELD = value;                \
    RTextImpl::of(this)->layoutCache.clear();          \
  }
KV_RTEXT_VALUE(Position, KvGePoint3d, position)
KV_RTEXT_VALUE(Contents, KvString, contents)
KV_RTEXT_SCALAR(Rotation, double, rotation)
KV_RTEXT_SCALAR(Height, double, height)
KV_RTEXT_SCALAR(Flags, uint16_t, flags)
KV_RTEXT_SCALAR(TextStyle, KvDbObjectId, styleId)
#undef KV_RTEXT_VALUE
#undef KV_RTEXT_SCALAR

KvGeVector3d RText::fetchNormal() const {
  requireOpenForRead();
  return RTextImpl::of(this)->normal;
}

void RText::putNormal(const KvGeVector3d& normal) {
  if (normal.isNotLongerThan(kZero)) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  RTextImpl::of(this)->normal = normal.unitCopy();
  RTextImpl::of(this)->layoutCache.clear();
}

double RText::fetchActualWidth() const {
  requireOpenForRead();
  RTextImpl::of(this)->ensureLayout(*this, nullptr);
  return RTextImpl::of(this)->actualWidth;
}

double RText::fetchActualHeight() const {
  requireOpenForRead();
  RTextImpl::of(this)->ensureLayout(*this, nullptr);
  return RTextImpl::of(this)->actualHeight;
}

// --- the text shown -------------------------------------------------------------------------------

KvString RText::displayText() const {
  requireOpenForRead();
  const RTextImpl* impl = RTextImpl::of(this);
  if (impl->flags & RTextFlags::expression) {
    KvString result;
    kvdbEvaluateDiesel(impl->contents, result, impl->database_);
    return result;
  }
  const KvString error(kvdbRTextFileOpenError);
  const RTextFileAccess access = kvdbRTextFileAccess();
  KvDbHostAppServices* host = impl->database_ ? impl->database_->hostServices() : nullptr;
  if (!access.allowed) {
    if (!impl->contents.isEmpty()) ++gRefusedFiles;
    return error;
  }
  if (!host || impl->contents.isEmpty()) return error;
  const KvString path = host->findFile(impl->contents, impl->database_, 0);
  if (path.isEmpty()) return error;
  KvRxSystemServices* system = kvrxSystemServices();
  if (!system) return error;
  const KvSmartPtr<KvStreamBuf> stream =
      system->createFile(path, kGenericRead, kShareAll, kOpenExisting);
  if (!stream) return error;
  const uint64_t size = stream->size();
  // The whole file becomes the text: it must fit the host's cap and a 32-bit length.
  if (size >= uint64_t(INT32_MAX) || int64_t(size) > access.maximumBytes) return error;
  std::string bytes(size_t(size), '\0');
  if (size > 0) stream->readBytes(bytes.data(), uint32_t(size));
  return KvString(bytes.c_str(), kvCodePageUndefined);
}

// --- drawing --------------------------------------------------------------------------------------

bool RText::onDrawWorld(KvGiWorldDraw* draw) const {
  requireOpenForRead();
  const RTextImpl* impl = RTextImpl::of(this);
  // Threads that share the drawing fill and read the layout cache under the object's pool lock.
  std::optional<KvMutexPoolLock> lock;
  KvDbDatabaseImpl* db = impl->database_ ? impl->database_->databaseImpl() : nullptr;
  if (db && db->mutexPool_ && !impl->id_.isNull() && kvrxActiveThreads().activeCount.load() > 1)
    lock.emplace(impl->id_.stub(), db->mutexPool_.get());
  // The extents calculator's regeneration kind.
  if (draw->regenKind() == 7) {
    impl->ensureLayout(*this, draw);
    const KvGeVector3d x = impl->xAxis();
    const KvGeVector3d down = x.cross(impl->normal.unitCopy());
    KvGeExtents3d box;
    box.include(impl->position);
    box.include(impl->position + x * impl->actualWidth);
    box.include(impl->position + down * impl->actualHeight);
    box.include(impl->position + x * impl->actualWidth + down * impl->actualHeight);
    const KvGePoint3d corners[2] = {box.minPoint, box.maxPoint};
    draw->worldGeometry().declareExtents(corners);
    return true;
  }
  // An expression is evaluated again at every drawing; a file is read when the cache is empty.
  if (impl->flags & RTextFlags::expression) impl->layoutCache.clear();
  impl->ensureLayout(*this, draw);
  KvMTextRendererData data = impl->renderData(displayText());
  kvdbRenderMTextData(draw, impl->database_, data, impl->effectiveStyle(),
                      (impl->flags & RTextFlags::formatCodes) == 0, impl->layoutCache, true);
  return true;
}

KvResult RText::explodeDefault(KvArray<KvDbObjectPtr>& pieces) const {
  requireOpenForRead();
  KvGiDrawObjectForExplodeMText engine;
  engine.textStyleId = RTextImpl::of(this)->effectiveStyle();
  return engine.collectEntities(this, pieces);
}

KvResult RText::transformByMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  RTextImpl* impl = RTextImpl::of(this);
  impl->layoutCache.clear();
  // The angle follows the text's x axis through the matrix, so a turned text reads along its
  // turned baseline; a rotation kept as it was would leave the text facing its old way.
  KvGeVector3d xAxis = impl->xAxis();
  xAxis.applyMatrix(matrix);
  KvGeVector3d normal = impl->normal;
  normal.applyMatrix(matrix);
  if (!normal.isNotLongerThan(kZero)) impl->normal = normal.unitCopy();
  xAxis = xAxis - impl->normal * xAxis.dotProduct(impl->normal);
  if (!xAxis.isNotLongerThan(kZero)) {
    const KvGeVector3d base = impl->normal.anyPerpendicular();
    const KvGeVector3d side = impl->normal.cross(base);
    impl->rotation = std::atan2(xAxis.dotProduct(side), xAxis.dotProduct(base));
  }
  impl->position = matrix * impl->position;
  impl->height *= matrix.largestAxisScale();
  transformXData(matrix);
  return eOk;
}

void RText::beforeClose() {
  KvDbEntity::beforeClose();
  if (!testState0x20000Or0x80()) return;
  RTextImpl* impl = RTextImpl::of(this);
  impl->layoutCache.clear();
  // Stored graphics show the text as it was: a changed text draws afresh. Undo restores its own
  // and a file being loaded brings the ones it holds.
  if (!isBeingUndone() && !(impl->database_ && impl->database_->isLoading()))
    impl->graphicsBuffer(0);
}

// --- filing ---------------------------------------------------------------------------------------

void RText::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDwgFields(filer);
  const RTextImpl* impl = RTextImpl::of(this);
  filer.writePoint3d(impl->position);
  filer.writeVector3d(impl->normal);
  filer.writeDouble(impl->rotation);
  filer.writeDouble(impl->height);
  filer.writeInt16(int16_t(impl->flags));
  filer.writeString(impl->contents);
  filer.writeHardPointerRef(impl->effectiveStyle());
}

void RText::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbEntity::readDwgFields(filer);
  RTextImpl* impl = RTextImpl::of(this);
  impl->layoutCache.clear();
  impl->position = filer.readPoint3d();
  impl->normal = kvdbValidateNormalOf(filer.readVector3d(), filer, id());
  impl->rotation = filer.readDouble();
  impl->height = filer.readDouble();
  impl->flags = uint16_t(filer.readInt16());
  impl->contents = filer.readString();
  filer.readSoftPointerRef(impl->styleId);
}

void RText::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbEntity::writeDxfFields(filer);
  const RTextImpl* impl = RTextImpl::of(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writePoint3d(10, impl->position);
  if (filer.filerKind() == KvDb::kBagFiler || !(impl->normal.x == 0.0 && impl->normal.y == 0.0 && impl->normal.z == 1.0))
    filer.writeVector3d(210, impl->normal);
  filer.writeAngle(50, impl->rotation);
  filer.writeDouble(40, impl->height);
  filer.writeTagString(7, impl->styleName());
  filer.writeInt16(70, int16_t(impl->flags));
  if (impl->contents.length() < kDxfPiece) {
    filer.writeString(1, impl->contents);
    return;
  }
  // Whole characters (an escape or a "%%" code is one) until a piece holds at least the piece
  // size; every piece after which text remains is a group 3, the last one group 1.
  KvTextIterator characters(
      impl->contents.wideText(), impl->contents.length(), false,
      filer.database() ? KvCodePage(filer.database()->fetchDWGCODEPAGE()) : kvCodePageUndefined,
      nullptr, nullptr);
  KvString piece;
  for (int32_t more = characters.takeChars(kDxfPiece, piece); more != 0;
       more = characters.takeChars(kDxfPiece, piece))
    filer.writeString(more == 3 ? 3 : 1, piece);
}

KvResult RText::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbEntity::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  RTextImpl* impl = RTextImpl::of(this);
  impl->layoutCache.clear();
  impl->contents = KvString();
  while (!filer.atSubclassDataEnd()) {
    const int32_t code = filer.nextGroupCode();
    switch (code) {
      case 1:
      case 3: {
        KvString piece;
        filer.readString(piece);
        impl->contents += piece;
        break;
      }
      case 7: {
        KvString name;
        filer.readString(name);
        impl->setStyleByName(filer, *this, name);
        break;
      }
      case 10:
        filer.readPoint3d(impl->position);
        break;
      case 40:
        impl->height = filer.readDouble();
        break;
      case 50:
        impl->rotation = filer.readAngle();
        break;
      case 70:
        impl->flags = uint16_t(filer.readInt16());
        break;
      case 210: {
        KvGeVector3d normal;
        filer.readVector3d(normal);
        impl->normal = kvdbValidateNormalOf(normal, filer, id());
        break;
      }
      default:
        impl->readDxfCommonGroup(filer, *this, code);
        break;
    }
  }
  return eOk;
}

// --- module ---------------------------------------------------------------------------------------

namespace {

constexpr KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<RText>(),
};

}  // namespace

RTextModule::RTextModule() = default;

RTextModule::~RTextModule() = default;

void RTextModule::onLoad() {
  KvRxModuleSteps undo;
  try {
    undo.acquireModule(kvdbEntitiesModuleName, kvdbEntitiesModuleEntry);
    undo.registerClasses(kClasses);
  } catch (...) {
    undo.abandon();
    throw;
  }
  unloadSteps_ = std::move(undo);
  loaded_ = true;
}

void RTextModule::onUnload() {
  if (!loaded_) throw KvError(eNotInitializedYet);
  loaded_ = false;
  std::exchange(unloadSteps_, {}).unwind();
}

KvRxModule* kvdbRTextModuleEntry(const KvString& name) {
  return KvRxStaticModule<RTextModule>::entry(name);
}
