#include "KvDbTableStyle.h"

#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbMTextImpl.h"
#include "KvDbTableClassRegistration.h"
#include "KvDbTableStyleImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"

namespace {

KvRxClass* gStyleClass = nullptr;

constexpr int32_t kLongestDescription = 255;
constexpr int32_t kLongestName = 254;
constexpr int32_t kLongestCheckedName = 65534;
constexpr KvChar kRefusedNameCharacters[] = u"<>/\\\":;*+?|,";
constexpr double kZeroTolerance = 1e-10;

KvCellStyle makeCellStyle(const KvChar* name, int32_t id, int32_t styleClass) {
  KvCellStyle style;
  style.cellStyleName = KvString(name);
  style.cellStyleId = id;
  style.cellStyleClass = styleClass;
  style.content.dataType = 4;
  style.hasData = 1;
  style.recordKind = 5;
  for (KvGridFormat& grid : style.grids)
    grid.present = true;
  return style;
}

KvDbTableStyleImpl* implOf(const KvDbTableStyle* style) {
  return static_cast<KvDbTableStyleImpl*>(style->impl());
}

KvDbDictionaryPtr openOwnerDictionary(const KvDbTableStyle* style, KvDb::OpenMode mode) {
  const KvDbObjectId owner = style->ownerObjectId();
  if (owner.isNull()) throw KvError(eOwnerNotSet);
  KvDbObjectPtr object;
  if (owner.openCore(object, mode) != eOk) throw KvError(eInvalidOwnerObject);
  KvDbDictionaryPtr dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!dictionary) throw KvError(eInvalidOwnerObject);
  return dictionary;
}

bool isEdgeKind(int32_t edgeKind) {
  for (int32_t kind : KvTableFormat::kEdgeKinds)
    if (kind == edgeKind) return true;
  return false;
}

// The fixed height of a text style record; 0 when it has none or does not open.
double fixedHeightOf(const KvDbObjectId& textStyle) {
  if (textStyle.isNull()) return 0.0;
  KvDbObjectPtr object;
  if (textStyle.openCore(object, KvDb::openForReading) != eOk) return 0.0;
  const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::query(object.get());
  if (!record) return 0.0;
  const double height = record->fetchTextSize();
  return std::fabs(height) > kZeroTolerance ? height : 0.0;
}

double textHeightOf(const KvCellStyle& style) {
  const double fixed = fixedHeightOf(style.content.textStyle);
  return fixed != 0.0 ? fixed : style.content.textHeight;
}

void requireMask(int32_t rowKinds) {
  if (uint32_t(rowKinds) > 7) throw KvError(eInvalidInput);
}

void requireEdgeMask(int32_t edgeKinds) {
  if (uint32_t(edgeKinds) >= 64) throw KvError(eInvalidInput);
}

// Runs the change on the cell style of each kind in the mask, in the order 1, 2, 4.
template <class Change>
void changeRowKinds(KvDbTableStyleImpl* d, int32_t rowKinds, Change change) {
  for (int32_t kind : {1, 2, 4}) {
    if (!(rowKinds & kind)) continue;
    KvCellStyle* style = d->cellStyleOfRowKind(kind);
    if (!style) throw KvError(eInvalidIndex);
    change(*style);
  }
}

template <class Change>
void changeGrids(KvCellStyle& style, int32_t edgeKinds, Change change) {
  for (KvGridFormat& grid : style.grids)
    if (edgeKinds & grid.edgeKind) change(grid);
}

}  // namespace

// --- implementation ----------------------------------------------------------------------------

KvDbTableStyleImpl::KvDbTableStyleImpl()
    : tableCellStyle(makeCellStyle(KvTableStyleNames::kTable, 4, 2)) {
  KvCellStyle data = makeCellStyle(KvTableStyleNames::kData, 3, 2);
  data.content.alignment = 2;
  KvCellStyle title = makeCellStyle(KvTableStyleNames::kTitle, 1, 1);
  title.content.textHeight = 0.25;
  title.tableFlags = 0x8000;
  cellStyles.pushBack(data);
  cellStyles.pushBack(title);
  cellStyles.pushBack(makeCellStyle(KvTableStyleNames::kHeader, 2, 1));
}

KvDbTableStyleImpl::~KvDbTableStyleImpl() = default;

int32_t KvDbTableStyleImpl::cellStyleIndex(const KvString& name) const {
  for (int32_t i = 0; i < cellStyles.length(); ++i)
    if (cellStyles[i].cellStyleName.compareCodeUnits(name) == 0) return i;
  return -1;
}

int32_t KvDbTableStyleImpl::rowKindIndex(int32_t rowKind) const {
  const KvChar* name = rowKind == 1   ? KvTableStyleNames::kData
                       : rowKind == 2 ? KvTableStyleNames::kTitle
                       : rowKind == 4 ? KvTableStyleNames::kHeader
                                      : nullptr;
  return name ? cellStyleIndex(KvString(name)) : -1;
}

KvCellStyle* KvDbTableStyleImpl::cellStyleOfRowKind(int32_t rowKind) {
  const int32_t index = rowKindIndex(rowKind);
  return index < 0 ? nullptr : &cellStyles.writableAt(index);
}

// --- class -------------------------------------------------------------------------------------

KvRxClass* KvDbTableStyle::staticClass() { return gStyleClass; }

void KvDbTableStyle::registerClass() {
  kvdbRegisterTableClass(gStyleClass, u"AcDbTableStyle", KvDbObject::staticClass(),
                         &KvDbTableStyle::pseudoConstructor);
}

void KvDbTableStyle::unregisterClass() { kvrxUnregisterClassFrom(gStyleClass); }

KvRxClass* KvDbTableStyle::dynamicClass() const { return gStyleClass; }

KvRxObject* KvDbTableStyle::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gStyleClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbTableStyle::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbTableStyle(), kvAdopt);
}

KvSmartPtr<KvDbTableStyle> KvDbTableStyle::createInstance() {
  if (!gStyleClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gStyleClass->newInstance();
  const KvSmartPtr<KvDbTableStyle> style = query(made.get());
  if (!style) throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, gStyleClass);
  return style;
}

KvDbTableStyle::KvDbTableStyle() : KvDbObject(new KvDbTableStyleImpl()) {}

KvDbTableStyleImpl* KvDbTableStyle::tableStyleImpl() const { return implOf(this); }

// --- name and the older model's fields ---------------------------------------------------------

bool KvDbTableStyle::isValidName(const KvString& name) {
  const int32_t length = name.length();
  if (length > kLongestCheckedName) throw KvError(eInvalidInput);
  if (length > kLongestName) return false;
  for (const KvChar* c = kRefusedNameCharacters; *c; ++c)
    if (name.indexOf(*c) >= 0) return false;
  return true;
}

KvString KvDbTableStyle::fetchName() const {
  requireOpenForRead();
  return openOwnerDictionary(this, KvDb::openForReading)->keyOfId(id());
}

void KvDbTableStyle::putName(const KvString& name) {
  requireOpenForRead();
  if (name.isEmpty() || !isValidName(name)) throw KvError(eInvalidInput);
  const KvDbDictionaryPtr dictionary = openOwnerDictionary(this, KvDb::openForWriting);
  if (dictionary->hasKey(name)) throw KvError(eInvalidInput);
  const KvString current = dictionary->keyOfId(id());
  if (current.isEmpty() || !dictionary->renameKey(current, name)) throw KvError(eInvalidInput);
}

KvString KvDbTableStyle::fetchDescription() const {
  requireOpenForRead();
  return implOf(this)->description;
}

void KvDbTableStyle::putDescription(const KvString& description) {
  if (description.length() > kLongestDescription) throw KvError(eInvalidInput);
  requireOpenForWrite();
  implOf(this)->description = description;
}

int32_t KvDbTableStyle::fetchBitFlags() const {
  requireOpenForRead();
  return implOf(this)->bitFlags;
}

void KvDbTableStyle::putBitFlags(int32_t flags) {
  if (uint32_t(flags) > 15) throw KvError(eInvalidInput);
  requireOpenForWrite();
  implOf(this)->bitFlags = int16_t(flags);
}

int32_t KvDbTableStyle::fetchFlowDirection() const {
  requireOpenForRead();
  return (implOf(this)->tableCellStyle.tableFlags & KvTableFormatBits::kTableFlowsUp) ? 1 : 0;
}

void KvDbTableStyle::putFlowDirection(int32_t direction) {
  if (direction != 0 && direction != 1) throw KvError(eInvalidInput);
  requireOpenForWrite();
  KvDbTableStyleImpl* d = implOf(this);
  d->flowDirection = direction;
  if (direction)
    d->tableCellStyle.tableFlags |= KvTableFormatBits::kTableFlowsUp;
  else
    d->tableCellStyle.tableFlags &= ~KvTableFormatBits::kTableFlowsUp;
}

double KvDbTableStyle::fetchHorizontalCellMargin() const {
  requireOpenForRead();
  return implOf(this)->tableCellStyle.margins.values[KvCellMargins::slotOf(2)];
}

namespace {

// The margins of two kinds in the table level and in the row styles that exist.
void putMarginPair(KvDbTableStyleImpl* d, int32_t first, int32_t second, double margin) {
  auto put = [&](KvCellStyle& style) {
    style.margins.values[KvCellMargins::slotOf(first)] = margin;
    style.margins.values[KvCellMargins::slotOf(second)] = margin;
  };
  put(d->tableCellStyle);
  for (const KvChar* name :
       {KvTableStyleNames::kTitle, KvTableStyleNames::kHeader, KvTableStyleNames::kData}) {
    const int32_t index = d->cellStyleIndex(KvString(name));
    if (index >= 0) put(d->cellStyles.writableAt(index));
  }
}

}  // namespace

void KvDbTableStyle::putHorizontalCellMargin(double margin) {
  requireOpenForWrite();
  KvDbTableStyleImpl* d = implOf(this);
  d->horizontalCellMargin = margin;
  putMarginPair(d, 2, 8, margin);
}

double KvDbTableStyle::fetchVerticalCellMargin() const {
  requireOpenForRead();
  return implOf(this)->tableCellStyle.margins.values[KvCellMargins::slotOf(1)];
}

void KvDbTableStyle::putVerticalCellMargin(double margin) {
  requireOpenForWrite();
  KvDbTableStyleImpl* d = implOf(this);
  d->verticalCellMargin = margin;
  putMarginPair(d, 1, 4, margin);
}

bool KvDbTableStyle::isTitleSuppressed() const {
  requireOpenForRead();
  return implOf(this)->titleSuppressed;
}

void KvDbTableStyle::putTitleSuppressed(bool suppressed) {
  requireOpenForWrite();
  implOf(this)->titleSuppressed = suppressed;
}

bool KvDbTableStyle::isHeaderSuppressed() const {
  requireOpenForRead();
  return implOf(this)->headerSuppressed;
}

void KvDbTableStyle::putHeaderSuppressed(bool suppressed) {
  requireOpenForWrite();
  implOf(this)->headerSuppressed = suppressed;
}

// --- row-kind properties -----------------------------------------------------------------------

KvDbObjectId KvDbTableStyle::fetchTextStyle(int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  return style ? style->content.textStyle : KvDbObjectId();
}

void KvDbTableStyle::putTextStyle(const KvDbObjectId& textStyle, int32_t rowKinds) {
  if (textStyle.isNull() || !textStyle.canLoad()) throw KvError(eInvalidInput);
  requireMask(rowKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds,
                 [&](KvCellStyle& style) { style.content.textStyle = textStyle; });
}

double KvDbTableStyle::fetchTextHeight(int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  return style ? textHeightOf(*style) : 0.0;
}

void KvDbTableStyle::putTextHeight(double height, int32_t rowKinds) {
  if (!(height > 0.0)) throw KvError(eInvalidInput);
  requireMask(rowKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds,
                 [&](KvCellStyle& style) { style.content.textHeight = height; });
}

int32_t KvDbTableStyle::fetchAlignment(int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  return style ? style->content.alignment : 1;
}

void KvDbTableStyle::putAlignment(int32_t alignment, int32_t rowKinds) {
  if (uint32_t(alignment) > 9) throw KvError(eInvalidInput);
  requireMask(rowKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds,
                 [&](KvCellStyle& style) { style.content.alignment = alignment; });
}

KvCmColor KvDbTableStyle::fetchColor(int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  return style ? style->content.color : KvCmColor();
}

void KvDbTableStyle::putColor(const KvCmColor& color, int32_t rowKinds) {
  requireMask(rowKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds, [&](KvCellStyle& style) { style.content.color = color; });
}

KvCmColor KvDbTableStyle::fetchBackgroundColor(int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  return style ? style->backgroundColor : KvCmColor();
}

void KvDbTableStyle::putBackgroundColor(const KvCmColor& color, int32_t rowKinds) {
  requireMask(rowKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds, [&](KvCellStyle& style) {
    style.backgroundColor = color;
    style.backgroundFill = color.methodCode() != KvCmEntityColor::kNone;
  });
}

bool KvDbTableStyle::isBackgroundColorNone(int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  return style && !style->backgroundFill;
}

void KvDbTableStyle::putBackgroundColorNone(bool none, int32_t rowKinds) {
  requireMask(rowKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds, [&](KvCellStyle& style) {
    style.backgroundFill = !none;
    if (style.backgroundFill)
      style.backgroundColor.setIndexColor(7);
    else
      style.backgroundColor.changeMethod(KvCmEntityColor::kNone);
  });
}

int32_t KvDbTableStyle::fetchGridLineweight(int32_t edgeKind, int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  const KvGridFormat* grid = style ? style->gridFormatFor(edgeKind) : nullptr;
  return grid && isEdgeKind(edgeKind) ? grid->lineweight : -3;
}

void KvDbTableStyle::putGridLineweight(int32_t lineweight, int32_t edgeKinds, int32_t rowKinds) {
  requireMask(rowKinds);
  requireEdgeMask(edgeKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds, [&](KvCellStyle& style) {
    changeGrids(style, edgeKinds, [&](KvGridFormat& grid) { grid.lineweight = lineweight; });
  });
}

KvCmColor KvDbTableStyle::fetchGridColor(int32_t edgeKind, int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  const KvGridFormat* grid = style ? style->gridFormatFor(edgeKind) : nullptr;
  return grid && isEdgeKind(edgeKind) ? grid->color : KvCmColor();
}

void KvDbTableStyle::putGridColor(const KvCmColor& color, int32_t edgeKinds, int32_t rowKinds) {
  requireMask(rowKinds);
  requireEdgeMask(edgeKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds, [&](KvCellStyle& style) {
    changeGrids(style, edgeKinds, [&](KvGridFormat& grid) { grid.color = color; });
  });
}

int32_t KvDbTableStyle::fetchGridVisibility(int32_t edgeKind, int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  const KvGridFormat* grid = style ? style->gridFormatFor(edgeKind) : nullptr;
  return grid && isEdgeKind(edgeKind) ? grid->visibility : 0;
}

void KvDbTableStyle::putGridVisibility(int32_t visibility, int32_t edgeKinds, int32_t rowKinds) {
  requireMask(rowKinds);
  requireEdgeMask(edgeKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds, [&](KvCellStyle& style) {
    changeGrids(style, edgeKinds,
                [&](KvGridFormat& grid) { grid.visibility = visibility != 0 ? 1 : 0; });
  });
}

void KvDbTableStyle::fetchDataType(int32_t& dataType, int32_t& unitType, int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  if (!style) throw KvError(eInvalidInput);
  dataType = style->content.dataType;
  unitType = style->content.unitType;
}

void KvDbTableStyle::putDataType(int32_t dataType, int32_t unitType, int32_t rowKinds) {
  requireMask(rowKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds, [&](KvCellStyle& style) {
    style.content.dataType = dataType;
    style.content.unitType = unitType;
  });
}

KvString KvDbTableStyle::fetchFormat(int32_t rowKind) const {
  requireOpenForRead();
  const KvCellStyle* style = implOf(this)->cellStyleOfRowKind(rowKind);
  if (!style) throw KvError(eInvalidInput);
  return style->content.formatString;
}

void KvDbTableStyle::putFormat(const KvString& format, int32_t rowKinds) {
  requireMask(rowKinds);
  requireOpenForWrite();
  changeRowKinds(implOf(this), rowKinds,
                 [&](KvCellStyle& style) { style.content.formatString = format; });
}

// --- database ----------------------------------------------------------------------------------

KvDbObjectId KvDbTableStyle::postToDatabase(KvDbDatabase* database, const KvString& name) {
  if (name.isEmpty()) throw KvError(eInvalidInput);
  if (hasId()) return id();
  if (!database) throw KvError(eNoDatabase);
  const KvDbObjectPtr object =
      database->tableStyleDictionaryId(true).openOrThrow(KvDb::openForWriting);
  const KvDbDictionaryPtr styles = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!styles)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  return styles->store(name, this);
}

void KvDbTableStyle::setDatabaseDefaults(KvDbDatabase* database) {
  if (!database) database = owningDatabase();
  if (!database) throw KvError(eNoDatabase);
  requireOpenForWrite();
  KvDbTableStyleImpl* d = implOf(this);
  const KvDbObjectId textStyle = KvDbMTextImpl::firstTextStyleOf(database);
  const KvDbObjectId byBlock = database->byBlockLinetypeId();
  const bool metric = database->fetchMEASUREMENT() != 0;
  const double margin = metric ? 1.5 : 0.06;
  const double titleHeight = metric ? 6.0 : 0.25;
  const double textHeight = metric ? 4.5 : 0.18;
  d->bitFlags = 0;
  d->flowDirection = 0;
  d->horizontalCellMargin = margin;
  d->verticalCellMargin = margin;
  d->titleSuppressed = false;
  d->headerSuppressed = false;
  for (int32_t i = 0; i < 3 && i < d->cellStyles.length(); ++i) {
    KvCellStyle& style = d->cellStyles.writableAt(i);
    style.content.textHeight = textHeight;
    style.content.textStyle = textStyle;
    style.content.alignment = 5;
    style.content.color = KvCmColor(KvCmEntityColor::kByBlock);
    style.backgroundColor = KvCmColor(KvCmEntityColor::kNone);
    style.backgroundFill = false;
    for (int g = 0; g < KvTableFormat::kGridCount; ++g) {
      KvGridFormat& grid = style.grids[g];
      grid.lineweight = -2;
      grid.visibility = 0;
      grid.color = KvCmColor(KvCmEntityColor::kByBlock);
      grid.edgeKind = KvTableFormat::kEdgeKinds[g];
      grid.linetype = byBlock;
    }
    style.marginsPresent = 1;
    style.margins.values.fill(margin);
  }
  if (d->cellStyles.length() > 1) d->cellStyles.writableAt(1).content.textHeight = titleHeight;
  if (d->cellStyles.length() > 0) d->cellStyles.writableAt(0).content.alignment = 2;
}

void kvdbEnsureCurrentTableStyle(KvDbDatabase* database) {
  if (!database) throw KvError(eNullObjectPointer);
  const KvDbObjectId current = database->fetchCTABLESTYLE();
  if (!current.isNull()) {
    KvDbObjectPtr object;
    // A current style of another class counts as none: the dictionary's first style or a new
    // one takes its place.
    if (current.openCore(object, KvDb::openForReading) == eOk &&
        KvDbTableStyle::query(object.get()))
      return;
  }
  const KvDbObjectPtr object =
      database->tableStyleDictionaryId(true).openOrThrow(KvDb::openForReading);
  const KvDbDictionaryPtr styles = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!styles)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  KvDbObjectId chosen;
  // The first entry that is a table style, not merely the first entry: CTABLESTYLE must never
  // name an object of another class.
  for (const KvSmartPtr<KvDbDictionaryIterator> it = styles->createIterator(); !it->atEnd();
       it->advance()) {
    KvDbObjectPtr entry;
    if (it->id().openCore(entry, KvDb::openForReading) == eOk &&
        KvDbTableStyle::query(entry.get())) {
      chosen = it->id();
      break;
    }
  }
  if (chosen.isNull()) {
    const KvDbTableStylePtr style = KvDbTableStyle::createInstance();
    style->putDescription(KvString(u"Standard"));
    style->setDatabaseDefaults(database);
    chosen = style->postToDatabase(database, KvString(u"Standard"));
  }
  database->assignCTABLESTYLE(chosen);
}

// --- cell styles -------------------------------------------------------------------------------

KvCellStyle* KvDbTableStyle::findCellStyle(const KvString& name) {
  requireOpenForWrite();
  KvDbTableStyleImpl* d = implOf(this);
  if (name.isEmpty() || name == KvTableStyleNames::kTable) return &d->tableCellStyle;
  const int32_t index = d->cellStyleIndex(name);
  return index < 0 ? nullptr : &d->cellStyles.writableAt(index);
}

namespace {

// The read-only lookup of findCellStyle.
const KvCellStyle* namedStyle(const KvDbTableStyleImpl* d, const KvString& name) {
  if (name.isEmpty() || name == KvTableStyleNames::kTable) return &d->tableCellStyle;
  const int32_t index = d->cellStyleIndex(name);
  return index < 0 ? nullptr : &d->cellStyles[index];
}

const KvGridFormat* namedGrid(const KvDbTableStyleImpl* d, int32_t edgeKind, const KvString& name) {
  if (!isEdgeKind(edgeKind)) return nullptr;
  const KvCellStyle* style = namedStyle(d, name);
  return style ? style->gridFormatFor(edgeKind) : nullptr;
}

}  // namespace

int32_t KvDbTableStyle::cellStyleCount() const {
  requireOpenForRead();
  return implOf(this)->cellStyles.length();
}

KvCellStyle KvDbTableStyle::cellStyleAt(int32_t index) const {
  requireOpenForRead();
  const KvDbTableStyleImpl* d = implOf(this);
  if (index < 0 || index >= d->cellStyles.length()) throw KvError_InvalidIndex();
  return d->cellStyles[index];
}

KvCellStyle KvDbTableStyle::tableCellStyle() const {
  requireOpenForRead();
  return implOf(this)->tableCellStyle;
}

int32_t KvDbTableStyle::cellStyleIndex(const KvString& name) const {
  requireOpenForRead();
  return implOf(this)->cellStyleIndex(name);
}

int32_t KvDbTableStyle::cellStyleIndexOfId(int32_t id) const {
  requireOpenForRead();
  const KvDbTableStyleImpl* d = implOf(this);
  for (int32_t i = 0; i < d->cellStyles.length(); ++i)
    if (d->cellStyles[i].cellStyleId == id) return i;
  return -1;
}

int32_t KvDbTableStyle::cellStyleIndexOfRowKind(int32_t rowKind) const {
  requireOpenForRead();
  return implOf(this)->rowKindIndex(rowKind);
}

int32_t KvDbTableStyle::cellStyleIdOfName(const KvString& name) const {
  const int32_t index = cellStyleIndex(name);
  return index < 0 ? 0 : implOf(this)->cellStyles[index].cellStyleId;
}

KvString KvDbTableStyle::cellStyleNameOfId(int32_t id) const {
  const int32_t index = cellStyleIndexOfId(id);
  return index < 0 ? KvString() : implOf(this)->cellStyles[index].cellStyleName;
}

KvDbObjectId KvDbTableStyle::cellStyleTextStyle(const KvString& name) const {
  requireOpenForRead();
  const KvDbTableStyleImpl* d = implOf(this);
  const int32_t index = d->cellStyleIndex(name);
  return index < 0 ? KvDbObjectId() : d->cellStyles[index].content.textStyle;
}

double KvDbTableStyle::cellStyleTextHeight(const KvString& name) const {
  requireOpenForRead();
  const KvCellStyle* style = namedStyle(implOf(this), name);
  return style ? textHeightOf(*style) : 0.0;
}

int32_t KvDbTableStyle::cellStyleAlignment(const KvString& name) const {
  requireOpenForRead();
  const KvCellStyle* style = namedStyle(implOf(this), name);
  return style ? style->content.alignment : 1;
}

KvCmColor KvDbTableStyle::cellStyleContentColor(const KvString& name) const {
  requireOpenForRead();
  const KvCellStyle* style = namedStyle(implOf(this), name);
  return style ? style->content.color : KvCmColor(KvCmEntityColor::kNone);
}

KvCmColor KvDbTableStyle::cellStyleBackgroundColor(const KvString& name) const {
  requireOpenForRead();
  const KvCellStyle* style = namedStyle(implOf(this), name);
  return style ? style->backgroundColor : KvCmColor(KvCmEntityColor::kNone);
}

double KvDbTableStyle::cellStyleRotation(const KvString& name) const {
  requireOpenForRead();
  const KvCellStyle* style = namedStyle(implOf(this), name);
  return style ? style->content.rotation : 0.0;
}

double KvDbTableStyle::cellStyleMargin(int32_t marginKind, const KvString& name) const {
  requireOpenForRead();
  const KvCellStyle* style = namedStyle(implOf(this), name);
  const int slot = KvCellMargins::slotOf(marginKind);
  return style && slot >= 0 ? style->margins.values[slot] : 0.0;
}

int32_t KvDbTableStyle::cellStyleGridLineweight(int32_t edgeKind, const KvString& name) const {
  requireOpenForRead();
  const KvGridFormat* grid = namedGrid(implOf(this), edgeKind, name);
  return grid ? grid->lineweight : -3;
}

KvCmColor KvDbTableStyle::cellStyleGridColor(int32_t edgeKind, const KvString& name) const {
  requireOpenForRead();
  const KvGridFormat* grid = namedGrid(implOf(this), edgeKind, name);
  return grid ? grid->color : KvCmColor();
}

int32_t KvDbTableStyle::cellStyleGridVisibility(int32_t edgeKind, const KvString& name) const {
  requireOpenForRead();
  const KvGridFormat* grid = namedGrid(implOf(this), edgeKind, name);
  return grid ? grid->visibility : 0;
}

double KvDbTableStyle::cellStyleGridSpacing(int32_t edgeKind, const KvString& name) const {
  requireOpenForRead();
  const KvGridFormat* grid = namedGrid(implOf(this), edgeKind, name);
  return grid ? grid->spacing : 0.0;
}

int32_t KvDbTableStyle::cellStyleGridLineStyle(int32_t edgeKind, const KvString& name) const {
  requireOpenForRead();
  const KvGridFormat* grid = namedGrid(implOf(this), edgeKind, name);
  return grid ? grid->lineStyle : 1;
}

KvDbObjectId KvDbTableStyle::cellStyleGridLinetype(int32_t edgeKind, const KvString& name) const {
  requireOpenForRead();
  const KvGridFormat* grid = namedGrid(implOf(this), edgeKind, name);
  return grid ? grid->linetype : KvDbObjectId();
}

bool KvDbTableStyle::tableUpdateFlag(const KvDbObject* object) {
  const KvSmartPtr<KvDbTableStyle> style = query(object);
  return style && implOf(style.get())->tableUpdateFlag;
}

void KvDbTableStyle::putTableUpdateFlag(KvDbObject* object, bool flag) {
  if (const KvSmartPtr<KvDbTableStyle> style = query(object))
    implOf(style.get())->tableUpdateFlag = flag;
}
