#include "KvDbMText.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>
#include <string>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbField.h"
#include "KvDbMTextImpl.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectId.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbValidateNormal.h"
#include "KvDbViewportAnnotationContext.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvFdFieldEngine.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGiViewport.h"
#include "KvMTextIterator.h"
#include "KvRaise.h"
#include "KvTextConversion.h"

namespace {

constexpr double kTol = 1e-10;
// Below this a vector's length has no inverse that is a finite double.
constexpr double kShortestDirection = 1e-300;
// The drawable flag that marks multiline text to the graphics system.
constexpr uint32_t kMTextDrawableFlag = 0x10000;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

KvString formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
KvString formatted(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return KvString(text, kvCodePageUtf8);
}

bool isCentreAttachment(int32_t a) { return a == 2 || a == 5 || a == 8; }
bool isRightAttachment(int32_t a) { return a == 3 || a == 6 || a == 9; }

}  // namespace

// --- the layout parameter block ------------------------------------------------------------

int32_t KvMTextRendererData::verticalMode() const {
  if (attachment >= 4 && attachment <= 6) return 2;
  if (attachment >= 7 && attachment <= 9) return 1;
  return 3;
}

void KvMTextRendererData::computeAxes(KvGeVector3d& xAxis, KvGeVector3d& yAxis,
                                      KvGeVector3d& normalOut, KvGeMatrix3d* rotation) const {
  xAxis = xDirection;
  normalOut = normal;
  if (paperOriented) {
    xAxis = KvGeVector3d(1.0, 0.0, 0.0);
    normalOut = KvGeVector3d(0.0, 0.0, 1.0);
    if (!tileModeOn && paperViewport) {
      const KvGeMatrix3d eyeToWorld = paperViewport->eyeToWorldTransform();
      xAxis = KvGeMatrix3d::transformVector(eyeToWorld, xAxis);
      normalOut = KvGeMatrix3d::transformVector(eyeToWorld, normalOut);
    }
  }
  yAxis = normalOut.cross(xAxis);
  const double length = yAxis.length();
  if (length > kTol) yAxis = yAxis * (1.0 / length);
  if (rotation) {
    KvGeMatrix3d axes;
    axes.makeFromOriginAndAxes(location, xAxis, yAxis, normalOut);
    *rotation = axes * KvGeMatrix3d::translationMatrix(-location.asVector());
  }
}

int32_t KvMTextRendererData::horizontalMode() const {
  if (isCentreAttachment(attachment)) return 1;
  if (isRightAttachment(attachment)) return 2;
  return 0;
}

void KvMTextRendererData::assignHorizontalMode(int32_t mode) {
  if (mode < 0 || mode > 2) throw KvError(eNotApplicable);
  int32_t rowStart = 1;
  if (attachment >= 4 && attachment <= 6) rowStart = 4;
  if (attachment >= 7 && attachment <= 9) rowStart = 7;
  attachment = uint8_t(rowStart + mode);
}

void KvMTextRendererData::assignVerticalMode(int32_t mode) {
  if (mode < 1 || mode > 3) throw KvError(eNotApplicable);
  const int32_t column = horizontalMode();
  const int32_t rowStart = mode == 3 ? 1 : mode == 2 ? 4 : 7;
  attachment = uint8_t(rowStart + column);
}

void KvMTextRendererData::assignDirectionFromFile(const KvGeVector3d& direction, KvAuditInfo* audit,
                                                  KvDbObjectId id) {
  xDirection = direction;
  const double squared = direction.lengthSqrd();
  if (std::fabs(squared - 1.0) <= kTol * kTol) return;
  const double length = std::sqrt(squared);
  if (std::fabs(length - 1.0) <= kTol) return;
  const bool replaced = !(length >= kTol * kTol);  // NaN counts as almost zero
  if (replaced)
    xDirection = KvGeVector3d(1.0, 0.0, 0.0);
  else
    xDirection = direction * (1.0 / length);
  if (!audit) return;
  const KvString fix(replaced ? u"1.0 0.0 0.0" : u"Normalized");
  if (KvDbAuditInfo* db = dynamic_cast<KvDbAuditInfo*>(audit))
    db->printError(id, KvString(u"X-axis direction"), KvString(u"Invalid"), fix);
  else
    audit->printErrorText(KvString(u"AcDbMText"), KvString(u"X-axis direction"),
                          KvString(u"Invalid"), fix);
  audit->addErrorsFound(1);
  audit->addErrorsFixed(1);
}

void KvMTextRendererData::assignNormalFromFile(const KvGeVector3d& vector, KvAuditInfo* audit,
                                               KvDbObjectId id) {
  normal = kvdbValidateNormal(vector, dynamic_cast<KvDbAuditInfo*>(audit), id);
}

// --- the implementation --------------------------------------------------------------------

KvDbMTextImpl::KvDbMTextImpl() {
  color_ = KvCmEntityColor(uint32_t(KvCmEntityColor::kNone) << 24);
  createContextDataManager();
}

KvDbMTextImpl::~KvDbMTextImpl() = default;

KvDbMTextImpl* KvDbMTextImpl::of(const KvDbMText* mtext) {
  return static_cast<KvDbMTextImpl*>(KvDbEntityImpl::of(mtext));
}

KvDbObjectId KvDbMTextImpl::firstTextStyleOf(KvDbDatabase* database) {
  if (!database) return KvDbObjectId();
  const KvDbObjectId tableId = database->textStyleTableId();
  KvDbObjectPtr table;
  if (tableId.isNull() || tableId.openCore(table, KvDb::openForReading) != eOk) return {};
  const KvSmartPtr<KvDbSymbolTable> styles = KvDbSymbolTable::cast(table.get());
  if (!styles) return KvDbObjectId();
  const KvSmartPtr<KvDbSymbolTableIterator> it = styles->newIterator();
  return it->done() ? KvDbObjectId() : it->recordId();
}

bool KvDbMTextImpl::isFirstTextStyle() {
  if (!database_) throw KvError(eNoDatabase);
  const KvDbObjectId first = firstTextStyleOf(database_);
  if (textStyleId_.isNull()) textStyleId_ = first;
  return textStyleId_ == first;
}

KvString KvDbMTextImpl::styleName(KvDbDatabase* database) const {
  KvDbDatabase* db = database_ ? database_ : database;
  const KvDbObjectId style = textStyleId_.isNull() ? firstTextStyleOf(db) : textStyleId_;
  KvDbObjectPtr record;
  if (style.isNull() || style.openCore(record, KvDb::openForReading) != eOk) return KvString();
  const KvSmartPtr<KvDbSymbolTableRecord> named = KvDbSymbolTableRecord::cast(record.get());
  return named ? named->fetchName() : KvString();
}

double KvDbMTextImpl::totalWidth() const {
  if (columns_.columnType == 0) return data_.referenceWidth;
  return (columns_.columnCount - 1) * columns_.gutter + columns_.columnCount * columns_.columnWidth;
}

void KvDbMTextImpl::transformData(const KvGeMatrix3d& m, bool mirrorText) {
  KvMTextRendererData& d = data_;
  d.location.applyMatrix(m);
  const KvGeVector3d d0 = d.xDirection;
  const KvGeVector3d u0 = d.normal.cross(d.xDirection);
  // Directions stay unit vectors at any scale: a matrix that shrinks the text to next to nothing
  // (a view of a huge height) still leaves them their directions.
  auto unit = [](KvGeVector3d& v) {
    const double length = v.length();
    if (length > kShortestDirection) v = v * (1.0 / length);
  };
  d.xDirection.applyMatrix(m);
  unit(d.xDirection);
  const KvGeVector3d d1 = KvGeVector3d(d0).applyMatrix(m);
  const KvGeVector3d u1 = KvGeVector3d(u0).applyMatrix(m);
  d.normal.applyMatrix(m);
  // A matrix that flattens along the normal (a projection onto the text's plane) leaves nothing
  // of it, while the plane the text lies in stays: the normal is that plane's then.
  if (d.normal.length() <= kShortestDirection) d.normal = d1.cross(u1);
  unit(d.normal);
  const double s = KvGeVector3d(1.0, 0.0, 0.0).applyMatrix(m).length();
  d.textHeight *= s;
  d.referenceWidth *= s;
  if (columns_.columnType != 0) columns_.columnWidth *= s;
  if (d.normal.dotProduct(d1.cross(u1)) >= 0.0) return;
  if (mirrorText) {
    d.normal = -d.normal;
    return;
  }
  const KvGeMatrix3d r = KvGeMatrix3d::wcsToOcsMatrix(d.normal);
  const KvGeVector3d n = KvGeVector3d(d1).applyMatrix(r);
  const KvGeVector3d o = KvGeVector3d(d0).applyMatrix(r);
  const double t = kTol;
  const bool flipHorizontally =
      (o.x > t && (n.x < -t || (std::fabs(n.x) <= t && n.y < -1e-10))) || (o.x < -t && n.x > t) ||
      (o.x < -t && std::fabs(n.x) <= t && n.y > 1e-10) ||
      (std::fabs(o.x) <= t && o.y > t && n.x < -t) ||
      (std::fabs(o.x) <= t && o.y < -t && n.x > t) ||
      (std::fabs(n.x - o.x) <= t && std::fabs(std::fabs(o.y) + std::fabs(n.y) - 2.0) <= t &&
       std::fabs(o.y + n.y) <= t);
  if (flipHorizontally) {
    d.xDirection = -d.xDirection;
    const int32_t h = d.horizontalMode();
    if (h != 1) d.assignHorizontalMode(2 - h);
  } else {
    const int32_t v = d.verticalMode();
    if (v != 2) d.assignVerticalMode(v == 3 ? 1 : 3);
  }
}

void KvDbMTextImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbEntityImpl::audit(self, info);
  const bool fixing = info.isFixing();
  int32_t errors = 0;
  auto report = [&](const KvString& item, const KvString& problem, const KvString& fix) {
    ++errors;
    if (KvDbAuditInfo* db = dynamic_cast<KvDbAuditInfo*>(&info))
      db->printError(id_, item, problem, fix);
    else
      info.printError(self, item, problem, fix);
  };
  if (data_.lineSpacingStyle < 1 || data_.lineSpacingStyle > 2) {
    report(formatted("Line spacing style (%d)", int(data_.lineSpacingStyle)),
           formatted("Not %d or %d", 1, 2), formatted("Set to %d", 1));
    if (fixing) data_.lineSpacingStyle = 1;
  }
  if (data_.attachment < 1 || data_.attachment > 9) {
    report(formatted("Attachment point (%d)", int(data_.attachment)), formatted("Not %d..%d", 1, 9),
           formatted("Set to %d", 1));
    if (fixing) data_.attachment = 1;
  }
  if (data_.flowDirection < 1 || data_.flowDirection > 5) {
    report(formatted("Drawing direction (%d)", int(data_.flowDirection)),
           formatted("Not %d..%d", 1, 5), formatted("Set to %d", 5));
    if (fixing) data_.flowDirection = 5;
  }
  if (textStyleId_.isNull() && database_) textStyleId_ = firstTextStyleOf(database_);
  bool styleValid = false;
  {
    KvDbObjectPtr record;
    try {
      if (!textStyleId_.isNull() && textStyleId_.openCore(record, KvDb::openForReading) == eOk)
        if (const KvSmartPtr<KvDbTextStyleTableRecord> style =
                KvDbTextStyleTableRecord::cast(record.get()))
          styleValid = !style->isShapeFile();
    } catch (const KvError&) {
      styleValid = false;
    }
  }
  if (!styleValid) {
    report(formatted("TextStyle (%s)", textStyleId_.handleText().toAnsi()), KvString(u"Invalid"),
           KvString(u"Set to Default"));
    if (fixing) {
      if (!database_) throw KvError(eNoDatabase);
      textStyleId_ = firstTextStyleOf(database_);
    }
  }
  const KvDbObjectId dictionaryId = self->extensionDictionaryId();
  if (!dictionaryId.isNull()) {
    KvDbObjectPtr dictionaryObject;
    if (dictionaryId.openCore(dictionaryObject, KvDb::openForReading) == eOk)
      if (const KvSmartPtr<KvDbDictionary> dictionary =
              KvDbDictionary::castByBuiltinClass(dictionaryObject.get())) {
        const KvString key(u"ACAD_MTEXT_RT");
        const KvDbObjectId entry = dictionary->idFor(key);
        KvDbObjectPtr found;
        if (!entry.isNull() && entry.openCore(found, KvDb::openForReading) == eOk &&
            !found->isKindOf(KvDbXrecord::staticClass())) {
          const KvRxClass* c = found->dynamicClass();
          const KvString description =
              formatted("%s(%s)", c ? c->className().toAnsi() : "", entry.handleText().toAnsi());
          report(formatted("Extension dictionary entry \"%s\" %s", "ACAD_MTEXT_RT",
                           description.toAnsi()),
                 KvString(u"Invalid"), KvString(u"Removed"));
          if (fixing) {
            found = nullptr;
            dictionaryObject->upgradeToWrite();
            dictionary->removeKey(key);
            KvDbObjectPtr erased;
            if (entry.openCore(erased, KvDb::openForWriting) == eOk) erased->setErased(true);
            dictionaryObject = nullptr;
            self->dropEmptyExtensionDictionary();
          }
        }
      }
  }
  if (errors) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}

// --- the entity ----------------------------------------------------------------------------

KV_DB_DEFINE_BUILTIN_ENTITY(KvDbMText, KvDbBuiltinType::kMText, KvDbEntity)

KvDbMText::KvDbMText() : KvDbEntity(new KvDbMTextImpl()) {}

KvDbMTextImpl* KvDbMText::mtextImpl() const { return KvDbMTextImpl::of(this); }

namespace {

// Columns 0 .. count - 1, the heights of new ones 0.
void resizeColumns(MTextColumnData& c, int32_t count) {
  const int32_t old = c.columnCount;
  c.columnHeights.resize(count);
  for (int32_t i = std::max(old, 0); i < count; ++i)
    c.columnHeights.writableAt(i) = 0.0;
  c.columnCount = count;
}

// The multiline representation of the current annotation scale, null when there is none; a
// representation of another kind there is a damaged drawing the caller must hear of.
KvDbMTextObjectContextDataPtr currentMTextData(KvDbMTextImpl* impl) {
  const KvDbObjectContextDataPtr data = impl->currentContextData();
  if (!data) return nullptr;
  KvDbMTextObjectContextDataPtr mtext = KvDbMTextObjectContextData::query(data.get());
  if (!mtext)
    kvrxThrowNotThatKindOfClass(data->dynamicClass(), KvDbMTextObjectContextData::staticClass());
  return mtext;
}

// The entity's fields are the default representation's values: another scale's stands in.
bool redirects(const KvDbMTextObjectContextData* data) {
  return data && !data->isDefaultRepresentation();
}

double columnsWidth(const MTextColumnData& c) {
  return (c.columnCount - 1) * c.gutter + c.columnCount * c.columnWidth;
}

// The factor the stored text height takes at the current scale: the default representation's
// scale over the current one's, 1 for an MText that is not annotative.
double currentHeightFactor(const KvDbMText* self) {
  if (!kvdbIsAnnotativeByContextData(self)) return 1.0;
  const KvDbObjectContextDataPtr current = KvDbMTextImpl::of(self)->currentContextData();
  return current ? kvdbAnnotationSizeFactor(self, current.get()) : 1.0;
}

}  // namespace

KvGePoint3d KvDbMText::fetchLocation() const {
  requireOpenForRead();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  return redirects(data.get()) ? data->fetchLocation() : mtextImpl()->data_.location;
}

void KvDbMText::putLocation(const KvGePoint3d& location) {
  requireOpenForWrite();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  if (redirects(data.get())) {
    data->putLocation(location);
    return;
  }
  mtextImpl()->data_.location = location;
  mtextImpl()->resetLayout();
}

KvGeVector3d KvDbMText::fetchDirection() const {
  requireOpenForRead();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  return redirects(data.get()) ? data->fetchDirection() : mtextImpl()->data_.xDirection;
}

void KvDbMText::putDirection(const KvGeVector3d& direction) {
  requireOpenForWrite();
  const double length = direction.length();
  // A direction of no length has no unit copy: refused as invalid input, nothing changed.
  if (!(length > kTol)) throw KvError(eInvalidInput);
  const KvGeVector3d unit = direction * (1.0 / length);
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  if (!redirects(data.get())) mtextImpl()->data_.xDirection = unit;
  if (data) data->putDirection(unit);
  mtextImpl()->resetLayout();
}

double KvDbMText::fetchRotation() const {
  requireOpenForRead();
  const KvGeVector3d inPlane =
      fetchDirection().applyMatrix(KvGeMatrix3d::wcsToOcsMatrix(mtextImpl()->data_.normal));
  double angle = std::atan2(inPlane.y, inPlane.x);
  if (angle < -kTol) angle += kTwoPi;
  return angle;
}

void KvDbMText::putRotation(double angle) {
  requireOpenForWrite();
  const KvGeVector3d direction = KvGeVector3d(std::cos(angle), std::sin(angle), 0.0)
                                     .applyMatrix(KvGeMatrix3d::ocsToWcsMatrix(mtextImpl()->data_.normal));
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  if (!redirects(data.get())) mtextImpl()->data_.xDirection = direction;
  if (data) data->putDirection(direction);
  mtextImpl()->resetLayout();
}

KvGeVector3d KvDbMText::fetchNormal() const {
  requireOpenForRead();
  return mtextImpl()->data_.normal;
}

void KvDbMText::putNormal(const KvGeVector3d& normal) {
  requireOpenForWrite();
  const double length = normal.length();
  if (!(length > kTol)) throw KvError(eInvalidInput);
  mtextImpl()->data_.normal = normal * (1.0 / length);
  mtextImpl()->resetLayout();
}

double KvDbMText::fetchTextHeight() const {
  requireOpenForRead();
  return mtextImpl()->data_.textHeight * currentHeightFactor(this);
}

void KvDbMText::putTextHeight(double height) {
  requireOpenForWrite();
  if (!(height > 0.0)) throw KvError(eInvalidInput);
  mtextImpl()->data_.textHeight = height / currentHeightFactor(this);
  mtextImpl()->resetLayout();
}

double KvDbMText::fetchWidth() const {
  requireOpenForRead();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  if (!redirects(data.get())) return mtextImpl()->totalWidth();
  const MTextColumnData& columns = data->mtextDataImpl()->columns;
  return columns.columnType != 0 ? columnsWidth(columns) : data->fetchWidth();
}

void KvDbMText::putWidth(double width) {
  requireOpenForWrite();
  if (!(width > kTol)) width = 0.0;
  KvDbMTextImpl* impl = mtextImpl();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(impl);
  if (!redirects(data.get()) && impl->columns_.columnType == 0) {
    impl->data_.referenceWidth = width;
    impl->resetLayout();
  }
  if (data && data->fetchColumnType() == 0) {
    data->putWidth(width);
    impl->resetLayout();
  }
}

double KvDbMText::fetchDefinedHeight() const {
  requireOpenForRead();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  return redirects(data.get()) ? data->fetchDefinedHeight() : mtextImpl()->data_.definedHeight;
}

void KvDbMText::putDefinedHeight(double height) {
  requireOpenForWrite();
  if (!(height > kTol)) height = 0.0;
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  if (redirects(data.get()))
    data->putDefinedHeight(height);
  else
    mtextImpl()->data_.definedHeight = height;
  mtextImpl()->resetLayout();
}

int32_t KvDbMText::fetchAttachment() const {
  requireOpenForRead();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  return redirects(data.get()) ? data->fetchAttachment() : mtextImpl()->data_.attachment;
}

void KvDbMText::putAttachment(int32_t attachment) {
  requireOpenForWrite();
  if (attachment < 1 || attachment > 9) throw KvError(eInvalidInput);
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  if (!redirects(data.get())) mtextImpl()->data_.attachment = uint8_t(attachment);
  if (data) data->putAttachment(uint8_t(attachment));
  mtextImpl()->resetLayout();
}

int32_t KvDbMText::fetchHorizontalMode() const {
  requireOpenForRead();
  return mtextImpl()->data_.horizontalMode();
}

void KvDbMText::putHorizontalMode(int32_t mode) {
  requireOpenForWrite();
  mtextImpl()->data_.assignHorizontalMode(mode);
  mtextImpl()->resetLayout();
}

int32_t KvDbMText::fetchVerticalMode() const {
  requireOpenForRead();
  return mtextImpl()->data_.verticalMode();
}

int32_t KvDbMText::fetchFlowDirection() const {
  requireOpenForRead();
  return mtextImpl()->data_.flowDirection;
}

void KvDbMText::putFlowDirection(int32_t direction) {
  requireOpenForWrite();
  if (direction != 1 && direction != 3 && direction != 5) throw KvError(eInvalidInput);
  mtextImpl()->data_.flowDirection = uint8_t(direction);
  mtextImpl()->resetLayout();
}

bool KvDbMText::isCellText() const {
  requireOpenForRead();
  return mtextImpl()->data_.insideTable != 0;
}

void KvDbMText::markAsCellText() {
  requireOpenForWrite();
  mtextImpl()->data_.insideTable = 1;
  mtextImpl()->resetLayout();
}

KvString KvDbMText::fetchContents() const {
  requireOpenForRead();
  return mtextImpl()->data_.contents;
}

KvString KvDbMText::fetchText() const {
  requireOpenForRead();
  const KvDbMTextImpl* impl = mtextImpl();
  KvMTextRendererData data = impl->data_;
  if (hasFields()) {
    if (const KvSmartPtr<KvDbObject> object = openField(KvString(u"TEXT"), KvDb::openForReading)) {
      const KvSmartPtr<KvDbField> field = KvDbField::cast(object.get());
      if (!field) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbField::staticClass());
      data.contents = field->composeFieldCode(18);
      data.hasFieldContents = 1;
    }
  }
  KvDbDatabase* database = impl->database_;
  const KvDbObjectId styleId =
      impl->textStyleId_.isNull() ? KvDbMTextImpl::firstTextStyleOf(database) : impl->textStyleId_;
  KvGiTextStyle style;
  KvDbObjectPtr record;
  if (!styleId.isNull() && styleId.openCore(record, KvDb::openForReading) == eOk)
    if (const KvSmartPtr<KvDbTextStyleTableRecord> textStyle =
            KvDbTextStyleTableRecord::cast(record.get())) {
      try {
        KvDbTextStyleTableRecord::fillGiTextStyle(textStyle.get(), style);
      } catch (const KvError&) {
        // Without font services the fonts stay unloaded: plain text needs none.
      }
    }
  style.assignMirroredY(false);
  style.assignMirroredX(false);
  if (data.textHeight > 0.0) style.assignTextHeight(data.textHeight);
  return plainText(data, database, style, data.hasFieldContents != 0);
}

void KvDbMText::putContents(const KvString& contents) {
  requireOpenForWrite();
  KvDbMTextImpl* impl = mtextImpl();
  impl->resetLayout();
  impl->data_.contents = kvrxDecodeCharEscapes(contents);
  // The simplified form kept for older files was made from the contents replaced here; the
  // close hook would drop it only when the object is marked changed.
  impl->legacyContents_ = KvString();
  // Field codes in the contents become the "TEXT" field, and the contents show its value text;
  // contents without codes take the old field away. Reading and converting files keep theirs.
  KvDbDatabase* database = owningDatabase();
  if (!database || (!database->isLoading() && !database->isConverting())) {
    const KvString decoded = impl->data_.contents;
    kvdbDropTextField(this);
    impl->data_.contents = decoded;
    kvdbAttachTextField(this, decoded);
  }
}

KvDbObjectId KvDbMText::putField(const KvString& key, KvDbObject* field) {
  requireOpenForWrite();
  if (!field) throw KvError(eInvalidInput);
  KvDbObjectId id;
  const bool storedFirst = !field->hasId();
  if (storedFirst) id = KvDbEntity::putField(key, field);
  KvDbField* text = dynamic_cast<KvDbField*>(field);
  if (text && text->isTextFieldWithChildren()) {
    KvString shown;
    if (!kvdbEvaluateTextField(owningDatabase(), text, shown)) return KvDbObjectId();
    KvDbMTextImpl* impl = mtextImpl();
    impl->resetLayout();
    impl->data_.contents = shown;
  }
  if (!storedFirst) id = KvDbEntity::putField(key, field);
  return id;
}

KvResult KvDbMText::removeField(KvDbObjectId fieldId) {
  requireOpenForWrite();
  return KvDbEntity::removeField(fieldId);
}

int32_t KvDbMText::fetchLineSpacingStyle() const {
  requireOpenForRead();
  return mtextImpl()->data_.lineSpacingStyle;
}

void KvDbMText::putLineSpacingStyle(int32_t style) {
  requireOpenForWrite();
  if (style != 1 && style != 2) throw KvError(eInvalidInput);
  mtextImpl()->data_.lineSpacingStyle = uint16_t(style);
  mtextImpl()->resetLayout();
}

double KvDbMText::fetchLineSpacingFactor() const {
  requireOpenForRead();
  return mtextImpl()->data_.lineSpacingFactor;
}

void KvDbMText::putLineSpacingFactor(double factor) {
  requireOpenForWrite();
  if (!(factor >= 0.25 && factor <= 4.0)) throw KvError(eInvalidInput);
  mtextImpl()->data_.lineSpacingFactor = factor;
  mtextImpl()->resetLayout();
}

KvDbObjectId KvDbMText::fetchTextStyle() const {
  requireOpenForRead();
  return mtextImpl()->textStyleId_;
}

void KvDbMText::putTextStyle(KvDbObjectId style) {
  requireOpenForWrite();
  KvDbMTextImpl* impl = mtextImpl();
  impl->textStyleId_ = style;
  if (!impl->database_) impl->database_ = style.owningDatabase();
  impl->resetLayout();
}

int32_t KvDbMText::fetchColumnType() const {
  requireOpenForRead();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(mtextImpl());
  return redirects(data.get()) ? data->fetchColumnType() : mtextImpl()->columns_.columnType;
}

void KvDbMText::putColumnType(int32_t type) {
  requireOpenForWrite();
  // Only none, static and dynamic columns can be laid out: another type is refused.
  if (type < 0 || type > 2) throw KvError(eInvalidInput);
  KvDbMTextImpl* impl = mtextImpl();
  const double former = fetchWidth();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(impl);
  if (!redirects(data.get())) impl->columns_.columnType = type;
  if (data) data->putColumnType(type);
  impl->resetLayout();
  if (type == 0) putWidth(former);
}

void KvDbMText::putDynamicColumns(double columnWidth, double gutter, bool autoHeight) {
  requireOpenForWrite();
  KvDbMTextImpl* impl = mtextImpl();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(impl);
  if (!redirects(data.get())) {
    impl->columns_.columnType = 2;
    impl->columns_.gutter = gutter;
    impl->columns_.autoHeight = autoHeight ? 1 : 0;
    impl->columns_.columnWidth = columnWidth;
    if (autoHeight && std::fabs(impl->data_.definedHeight) <= kTol)
      impl->data_.definedHeight = impl->data_.textHeight;
  }
  if (data) {
    data->putColumnType(2);
    data->putColumnGutter(gutter);
    data->mtextDataImpl()->columns.columnWidth = columnWidth;
    data->putColumnAutoHeight(autoHeight);
  }
  impl->resetLayout();
}

void KvDbMText::putStaticColumns(double columnWidth, double gutter, int16_t count) {
  requireOpenForWrite();
  if (count < 1 || count > 100) throw KvError(eInvalidInput);
  KvDbMTextImpl* impl = mtextImpl();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(impl);
  if (!redirects(data.get())) {
    impl->columns_.gutter = gutter;
    impl->columns_.columnWidth = columnWidth;
    impl->columns_.columnType = 1;
    resizeColumns(impl->columns_, count);
  }
  if (data) {
    data->putColumnType(1);
    data->putColumnGutter(gutter);
    data->mtextDataImpl()->columns.columnWidth = columnWidth;
    data->putColumnCount(count);
  }
  impl->resetLayout();
}

void KvDbMText::putColumnCount(int32_t count) {
  requireOpenForWrite();
  if (count < 1 || count > 100) throw KvError(eInvalidInput);
  KvDbMTextImpl* impl = mtextImpl();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(impl);
  const bool own = !redirects(data.get());
  // Both checks before either write: a refused count changes nothing.
  if (own && impl->columns_.columnType == 0) throw KvError(eNotApplicable);
  if (data && data->fetchColumnType() == 0) throw KvError(eNotApplicable);
  if (own) resizeColumns(impl->columns_, count);
  if (data) data->putColumnCount(count);
  impl->resetLayout();
}

void KvDbMText::putColumnFlowReversed(bool reversed) {
  requireOpenForWrite();
  KvDbMTextImpl* impl = mtextImpl();
  const KvDbMTextObjectContextDataPtr data = currentMTextData(impl);
  const bool own = !redirects(data.get());
  if (own && impl->columns_.columnType == 0) throw KvError(eNotApplicable);
  if (data && data->fetchColumnType() == 0) throw KvError(eNotApplicable);
  if (own) impl->columns_.flowReversed = reversed ? 1 : 0;
  if (data) data->putColumnFlowReversed(reversed);
  impl->resetLayout();
}

bool KvDbMText::fetchBackgroundFill() const {
  requireOpenForRead();
  return (mtextImpl()->backgroundFlags_ & KvMTextBackground::kFill) != 0;
}

void KvDbMText::putBackgroundFill(bool on) {
  requireOpenForWrite();
  KvDbMTextImpl* impl = mtextImpl();
  if (!on) {
    impl->backgroundFlags_ &= uint8_t(~KvMTextBackground::kFill);
    return;
  }
  impl->backgroundFlags_ |= KvMTextBackground::kFill;
  if (impl->backgroundColor_.methodCode() == KvCmEntityColor::kNone) {
    impl->backgroundFlags_ |= KvMTextBackground::kUseDrawingColor;
    impl->backgroundColor_.assignRgb(200, 200, 200);
  }
}

KvCmColor KvDbMText::fetchBackgroundFillColor() const {
  requireOpenForRead();
  return mtextImpl()->backgroundColor_;
}

void KvDbMText::putBackgroundFillColor(const KvCmColor& color) {
  requireOpenForWrite();
  KvDbMTextImpl* impl = mtextImpl();
  impl->backgroundColor_ = color;
  impl->backgroundFlags_ |= KvMTextBackground::kFill;
  if (color.methodCode() == KvCmEntityColor::kNone)
    impl->backgroundFlags_ |= KvMTextBackground::kUseDrawingColor;
  else
    impl->backgroundFlags_ &= uint8_t(~KvMTextBackground::kUseDrawingColor);
}

bool KvDbMText::fetchUseBackgroundColor() const {
  requireOpenForRead();
  return (mtextImpl()->backgroundFlags_ & KvMTextBackground::kUseDrawingColor) != 0;
}

void KvDbMText::putUseBackgroundColor(bool use) {
  requireOpenForWrite();
  KvDbMTextImpl* impl = mtextImpl();
  if (use)
    impl->backgroundFlags_ |= KvMTextBackground::kUseDrawingColor;
  else
    impl->backgroundFlags_ &= uint8_t(~KvMTextBackground::kUseDrawingColor);
}

double KvDbMText::fetchBackgroundScaleFactor() const {
  requireOpenForRead();
  return mtextImpl()->backgroundScaleFactor_;
}

void KvDbMText::putBackgroundScaleFactor(double factor) {
  requireOpenForWrite();
  bool accepted = factor >= 1.0 && factor <= 5.0;
  for (double fixed : {-1.1, -1.25, -2.2, -2.5})
    accepted = accepted || std::fabs(factor - fixed) <= kTol;
  if (!accepted) throw KvError(eInvalidInput);
  mtextImpl()->backgroundScaleFactor_ = factor;
}

uint32_t KvDbMText::fetchBackgroundTransparency() const {
  requireOpenForRead();
  return mtextImpl()->backgroundTransparency_;
}

void KvDbMText::putBackgroundTransparency(uint32_t transparency) {
  requireOpenForWrite();
  mtextImpl()->backgroundTransparency_ = transparency;
}

uint32_t KvDbMText::applyTraitsDefault(KvGiDrawableTraits* traits) const {
  return KvDbEntity::applyTraitsDefault(traits) | kMTextDrawableFlag;
}

KvResult KvDbMText::planeOf(KvGePlane& plane, int32_t& planarity) const {
  requireOpenForRead();
  const KvGeVector3d direction = fetchDirection();
  plane.set(fetchLocation(), direction, mtextImpl()->data_.normal.cross(direction));
  planarity = 1;
  return eOk;
}

KvGeMatrix3d KvDbMText::ecsMatrix() const {
  requireOpenForRead();
  return KvGeMatrix3d::ocsToWcsMatrix(mtextImpl()->data_.normal);
}

KvResult KvDbMText::transformBy(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  KvDbMTextImpl* impl = mtextImpl();
  const bool mirrorText = impl->database_ ? impl->database_->fetchMIRRTEXT() : false;
  impl->resetLayout();
  impl->transformContextData(this, matrix, mirrorText);
  impl->transformData(matrix, mirrorText);
  transformXData(matrix);
  return eOk;
}

KvResult KvDbMText::copyTransformedBy(const KvGeMatrix3d& matrix,
                                      KvSmartPtr<KvDbEntity>& copy) const {
  requireOpenForRead();
  copy = nullptr;
  if (!matrix.isUniformOrthogonal()) return eExplodeBeforeTransform;
  KvSmartPtr<KvDbMText> made = KvDbMText::createInstance();
  made->assignFrom(this);
  const KvResult result = made->transformBy(matrix);
  if (result != eOk) return result;
  copy = KvSmartPtr<KvDbEntity>(made.get());
  return eOk;
}

KvResult KvDbMText::databaseDefaultsHook(KvDbDatabase* database, bool subEntities) {
  const KvResult base = KvDbEntity::databaseDefaultsHook(database, subEntities);
  if (base != eOk) return base;
  KvDbMTextImpl* impl = mtextImpl();
  KvDbDatabase* db = database ? database : impl->database_;
  if (!db) return eOk;
  if (impl->textStyleId_.isNull()) {
    requireOpenForWrite();
    impl->resetLayout();
    impl->textStyleId_ = db->fetchTEXTSTYLE();
    if (!impl->database_) impl->database_ = impl->textStyleId_.owningDatabase();
  }
  if (impl->data_.textHeight <= 0.0 && db->fetchTEXTSIZE() > 0.0)
    putTextHeight(db->fetchTEXTSIZE());
  const KvCmEntityColor color = impl->color_;
  if (color.colorMethod() == KvCmEntityColor::kNone ||
      (color.isByACI() && uint16_t(color.color() & 0xFFFF) == 257))
    impl->color_.assignColorIndex(256);
  return eOk;
}

void KvDbMText::beforeClose() {
  KvDbEntity::beforeClose();
  KvDbMTextImpl* impl = mtextImpl();
  KvDbDatabase* db = impl->database_;
  const KvDbStub* stub = impl->id_.stub();
  if (db && !db->isLoading() && !(stub && stub->hasFlag(0x8)) && !isBeingUndone() &&
      !isMarkedErased() && testState0x200() && impl->textStyleId_.isNull() && isOpenForWrite())
    impl->textStyleId_ = db->fetchTEXTSTYLE();
  if (isChanged() && !isMarkedErased()) {
    impl->legacyContents_ = KvString();
    impl->resetLayout();
    // The contents show what the "TEXT" field shows now; reading and converting a file keep
    // what the file had.
    if (!isOpenForWrite() || (db && (db->isLoading() || db->isConverting())) || !hasFields())
      return;
    const KvDbObjectPtr field = openField(KvString(u"TEXT"), KvDb::openForReading);
    if (const KvDbFieldPtr text = KvDbField::query(field.get()))
      impl->data_.contents = text->composeFieldCode(KvDbFieldCodeOption::valueText);
  }
}

void KvDbMTextImpl::transformContextData(KvDbObject* self, const KvGeMatrix3d& matrix,
                                         bool mirrorText) {
  if (heldByAttribute_) return;
  const KvDbObjectContextDataManager* manager = contextDataManager();
  const KvDbContextDataSubManager* scales =
      manager ? manager->subManager(KvString(kvdbAnnotationScalesCollection)) : nullptr;
  if (!scales) return;
  std::vector<KvDbMTextObjectContextDataPtr> representations;
  for (const KvDbContextDataEntry& entry : scales->entries())
    if (const KvDbMTextObjectContextDataPtr data =
            KvDbMTextObjectContextData::query(entry.data.get()))
      representations.push_back(data);
  if (representations.empty()) return;
  // Each representation starts from the entity's own block, so that what a representation does
  // not hold (the normal, the height) is transformed once from the entity's value.
  const KvMTextRendererData own = data_;
  const MTextColumnData ownColumns = columns_;
  for (const KvDbMTextObjectContextDataPtr& data : representations) {
    data_ = own;
    columns_ = ownColumns;
    applyContextData(self, data.get());
    transformData(matrix, mirrorText);
    data->assignFrom(self);
  }
  data_ = own;
  columns_ = ownColumns;
  resetLayout();
}

void KvDbMTextImpl::applyContextData(KvDbObject*, KvDbObjectContextData* data) {
  const KvDbMTextObjectContextDataPtr representation = KvDbMTextObjectContextData::query(data);
  if (!representation) return;
  const KvDbMTextObjectContextDataImpl& at = *representation->mtextDataImpl();
  data_.location = at.layout.location;
  data_.xDirection = at.layout.xDirection;
  data_.attachment = at.layout.attachment;
  data_.referenceWidth = at.layout.referenceWidth;
  data_.definedHeight = at.layout.definedHeight;
  data_.actualWidth = at.layout.actualWidth;
  data_.actualHeight = at.layout.actualHeight;
  // The text height stays the default representation's (the getters scale it to the current
  // one) and the normal the entity's: a representation lies in the entity's plane.
  const MTextColumnData& given = at.columns;
  columns_.columnType = given.columnType;
  if (given.columnType != 0) {
    columns_.columnCount = given.columnCount;
    columns_.columnWidth = given.columnWidth;
    columns_.gutter = given.gutter;
    columns_.autoHeight = given.autoHeight;
    columns_.flowReversed = given.flowReversed;
    columns_.columnHeights.clear();
    if (given.columnType == 2 && !given.autoHeight) {
      columns_.columnHeights.resize(std::max(given.columnCount, 0));
      for (int32_t i = 0; i < columns_.columnHeights.length(); ++i)
        columns_.columnHeights.writableAt(i) =
            i < given.columnHeights.length() ? given.columnHeights[i] : 0.0;
    }
  }
  resetLayout();
}
