#include "KvDbMLeaderStyle.h"

#include "KvCodePageTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbField.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvError.h"
#include "KvTextConversion.h"

namespace {

KvRxClass* gStyleClass = nullptr;

// Sizes of a new style: landing gap, dogleg length, arrowhead size, text height, align space,
// break gap.
struct SizeSet {
  double landingGap;
  double doglegLength;
  double arrowheadSize;
  double textHeight;
  double alignSpace;
  double breakGapSize;
};
constexpr SizeSet kNotResidentSizes{0.4, 2.0, 0.18, 0.2, 5.0, 0.125};
constexpr SizeSet kImperialSizes{0.09, 0.36, 0.18, 0.18, 0.18, 0.125};
constexpr SizeSet kMetricSizes{2.0, 8.0, 4.0, 4.0, 4.0, 3.75};

constexpr int32_t kLongestNameBytes = 254;
constexpr KvChar kRefusedNameCharacters[] = u"<>/\\\":;*+?|,";

KvDbDictionaryPtr openOwnerDictionary(const KvDbMLeaderStyle* style, KvDb::OpenMode mode) {
  const KvDbObjectId owner = style->ownerObjectId();
  if (owner.isNull()) throw KvError(eOwnerNotSet);
  KvDbObjectPtr object;
  if (owner.openCore(object, mode) != eOk) throw KvError(eInvalidOwnerObject);
  KvDbDictionaryPtr dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!dictionary) throw KvError(eInvalidOwnerObject);
  return dictionary;
}

}  // namespace

// --- implementation ----------------------------------------------------------------------------

KvDbMLeaderStyleImpl::KvDbMLeaderStyleImpl() { resetDefaults(0, true); }

KvDbMLeaderStyleImpl::~KvDbMLeaderStyleImpl() = default;

void KvDbMLeaderStyleImpl::setModified(bool modified) {
  KvDbObjectImpl::setModified(modified);
  if (!modified) propertiesChanged = false;
}

void KvDbMLeaderStyleImpl::resetDefaults(int32_t measurement, bool notResident) {
  drawMLeaderOrder = 1;
  drawLeaderOrder = 0;
  contentType = 2;
  textLeftAttachment = 7;
  textRightAttachment = 6;
  textAngleType = 1;
  textAlignmentType = 0;
  blockConnectionType = 0;
  firstSegmentAngle = 0.0;
  secondSegmentAngle = 0.0;
  maxLeaderPoints = 2;
  styleFlags = 0;
  leaderType = 1;
  leaderColor = KvCmColor(KvCmEntityColor::kByLayer);
  leaderLineweight = -2;
  doglegEnabled = true;
  landingEnabled = true;
  arrowheadId = KvDbObjectId();
  textAlignAlwaysLeft = false;
  textColor = KvCmColor(KvCmEntityColor::kByLayer);
  textFrameEnabled = false;
  blockId = KvDbObjectId();
  blockColor = KvCmColor(KvCmEntityColor::kByBlock);
  blockScale = KvGeScale3d(1.0, 1.0, 1.0);
  blockScaleEnabled = true;
  blockRotation = 0.0;
  blockRotationEnabled = true;
  scale = 1.0;
  overwritePropertyValue = false;
  annotative = false;
  textAttachmentDirection = 0;
  textTopAttachment = 9;
  textBottomAttachment = 9;
  leaderExtendedToText = false;
  const SizeSet& sizes =
      notResident ? kNotResidentSizes : (measurement == 0 ? kImperialSizes : kMetricSizes);
  landingGap = sizes.landingGap;
  doglegLength = sizes.doglegLength;
  arrowheadSize = sizes.arrowheadSize;
  textHeight = sizes.textHeight;
  alignSpace = sizes.alignSpace;
  breakGapSize = sizes.breakGapSize;
}

// --- class -------------------------------------------------------------------------------------

KvRxClass* KvDbMLeaderStyle::staticClass() { return gStyleClass; }

void KvDbMLeaderStyle::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbMLeaderStyle");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbMLeaderStyle::pseudoConstructor;
  d.dwgVersion = KvDb::kDwgAC1021;
  d.maintenanceVersion = 25;
  d.proxyFlags = 0xFFF;
  d.dxfClassName = KvString(u"MLEADERSTYLE");
  d.applicationName = KvString(u"ACDB_MLEADERSTYLE_CLASS");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gStyleClass, d);
}

void KvDbMLeaderStyle::unregisterClass() { kvrxUnregisterClassFrom(gStyleClass); }

KvRxClass* KvDbMLeaderStyle::dynamicClass() const { return gStyleClass; }

KvRxObject* KvDbMLeaderStyle::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gStyleClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbMLeaderStyle::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbMLeaderStyle(), kvAdopt);
}

KvSmartPtr<KvDbMLeaderStyle> KvDbMLeaderStyle::createInstance() {
  if (!gStyleClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gStyleClass->newInstance();
  return cast(made.get());
}

KvDbMLeaderStyle::KvDbMLeaderStyle() : KvDbObject(new KvDbMLeaderStyleImpl()) {}

KvDbMLeaderStyleImpl* KvDbMLeaderStyle::changeProperties() {
  requireOpenForWrite();
  KvDbMLeaderStyleImpl* impl = styleImpl();
  impl->propertiesChanged = true;
  return impl;
}

// --- name, description, flags ------------------------------------------------------------------

KvString KvDbMLeaderStyle::fetchName() const {
  requireOpenForRead();
  return openOwnerDictionary(this, KvDb::openForReading)->keyOfId(id());
}

void KvDbMLeaderStyle::setName(const KvString& name) {
  if (name.isEmpty() || !kvdbIsValidMLeaderStyleName(name, owningDatabase()))
    throw KvError(eInvalidInput);
  const KvDbDictionaryPtr dictionary = openOwnerDictionary(this, KvDb::openForWriting);
  if (dictionary->hasKey(name)) throw KvError(eInvalidInput);
  const KvString current = dictionary->keyOfId(id());
  if (current.isEmpty() || !dictionary->renameKey(current, name)) throw KvError(eInvalidInput);
}

KvString KvDbMLeaderStyle::fetchDescription() const {
  requireOpenForRead();
  return styleImpl()->description;
}

void KvDbMLeaderStyle::setDescription(const KvString& description) {
  requireOpenForWrite();
  styleImpl()->description = description;
}

int32_t KvDbMLeaderStyle::fetchStyleFlags() const {
  requireOpenForRead();
  return styleImpl()->styleFlags;
}

void KvDbMLeaderStyle::putStyleFlags(int32_t flags) {
  requireOpenForWrite();
  styleImpl()->styleFlags = flags;
}

double KvDbMLeaderStyle::fetchScale() const {
  requireOpenForRead();
  return styleImpl()->scale;
}

bool KvDbMLeaderStyle::isAnnotative() const {
  requireOpenForRead();
  return styleImpl()->annotative;
}

void KvDbMLeaderStyle::setDatabaseDefaults(KvDbDatabase* database) {
  if (!database) database = owningDatabase();
  if (!database) throw KvError(eNoDatabase);
  requireOpenForWrite();
  KvDbMLeaderStyleImpl* impl = styleImpl();
  impl->resetDefaults(database->fetchMEASUREMENT(), !hasId());
  impl->textStyleId = KvDbMTextImpl::firstTextStyleOf(database);
  impl->textLeftAttachment = 1;
  impl->leaderLinetypeId = database->byBlockLinetypeId();
  impl->leaderColor = KvCmColor(KvCmEntityColor::kByBlock);
  impl->textColor = KvCmColor(KvCmEntityColor::kByBlock);
}

// --- accessors ---------------------------------------------------------------------------------

// Reading needs the object open; the setters listed as style changes mark propertiesChanged.
#define KV_MLS_GET(Type, Name, field)          \
  Type KvDbMLeaderStyle::fetch##Name() const { \
    requireOpenForRead();                      \
    return styleImpl()->field;                 \
  }
#define KV_MLS_PUT(Type, Name, field) \
  void KvDbMLeaderStyle::put##Name(Type value) { changeProperties()->field = value; }
#define KV_MLS_PUT_PLAIN(Type, Name, field)      \
  void KvDbMLeaderStyle::put##Name(Type value) { \
    requireOpenForWrite();                       \
    styleImpl()->field = value;                  \
  }
#define KV_MLS_PAIR(Type, Name, field) KV_MLS_GET(Type, Name, field) KV_MLS_PUT(Type, Name, field)

KV_MLS_GET(int16_t, ContentType, contentType)
KV_MLS_PUT_PLAIN(int16_t, ContentType, contentType)
KV_MLS_GET(int16_t, LeaderType, leaderType)
KV_MLS_PUT_PLAIN(int16_t, LeaderType, leaderType)
KV_MLS_GET(KvCmColor, LeaderColor, leaderColor)
KV_MLS_PUT(const KvCmColor&, LeaderColor, leaderColor)
KV_MLS_PAIR(KvDbObjectId, LeaderLinetypeId, leaderLinetypeId)
KV_MLS_PAIR(int32_t, LeaderLineweight, leaderLineweight)
KV_MLS_PAIR(bool, LandingEnabled, landingEnabled)
KV_MLS_PAIR(double, LandingGap, landingGap)
KV_MLS_PAIR(bool, DoglegEnabled, doglegEnabled)
KV_MLS_PAIR(double, DoglegLength, doglegLength)
KV_MLS_PAIR(KvDbObjectId, ArrowheadId, arrowheadId)
KV_MLS_PAIR(double, ArrowheadSize, arrowheadSize)
KV_MLS_PAIR(KvDbObjectId, TextStyleId, textStyleId)
KV_MLS_PAIR(int16_t, TextAngleType, textAngleType)
KV_MLS_PAIR(int16_t, TextAlignmentType, textAlignmentType)
KV_MLS_PAIR(bool, TextAlignAlwaysLeft, textAlignAlwaysLeft)
KV_MLS_GET(KvCmColor, TextColor, textColor)
KV_MLS_PUT(const KvCmColor&, TextColor, textColor)
KV_MLS_PAIR(double, TextHeight, textHeight)
KV_MLS_PAIR(bool, TextFrameEnabled, textFrameEnabled)
KV_MLS_PAIR(KvDbObjectId, BlockId, blockId)
KV_MLS_GET(KvCmColor, BlockColor, blockColor)
KV_MLS_PUT(const KvCmColor&, BlockColor, blockColor)
KV_MLS_GET(KvGeScale3d, BlockScale, blockScale)
KV_MLS_PUT(const KvGeScale3d&, BlockScale, blockScale)
KV_MLS_PAIR(bool, BlockScaleEnabled, blockScaleEnabled)
KV_MLS_PAIR(double, BlockRotation, blockRotation)
KV_MLS_PAIR(bool, BlockRotationEnabled, blockRotationEnabled)
KV_MLS_PAIR(int16_t, BlockConnectionType, blockConnectionType)
KV_MLS_PUT(double, Scale, scale)
KV_MLS_PUT(bool, Annotative, annotative)
KV_MLS_PAIR(int16_t, TextAttachmentDirection, textAttachmentDirection)
KV_MLS_PAIR(bool, LeaderExtendedToText, leaderExtendedToText)
KV_MLS_PAIR(double, FirstSegmentAngle, firstSegmentAngle)
KV_MLS_PAIR(double, SecondSegmentAngle, secondSegmentAngle)
KV_MLS_PAIR(int32_t, MaxLeaderPoints, maxLeaderPoints)
KV_MLS_PAIR(int16_t, DrawMLeaderOrder, drawMLeaderOrder)
KV_MLS_PAIR(int16_t, DrawLeaderOrder, drawLeaderOrder)
KV_MLS_PAIR(double, AlignSpace, alignSpace)
KV_MLS_PAIR(bool, OverwritePropertyValue, overwritePropertyValue)
KV_MLS_PAIR(double, BreakGapSize, breakGapSize)

#undef KV_MLS_PAIR
#undef KV_MLS_PUT_PLAIN
#undef KV_MLS_PUT
#undef KV_MLS_GET

int16_t KvDbMLeaderStyle::fetchTextAttachmentType(int32_t side) const {
  requireOpenForRead();
  const KvDbMLeaderStyleImpl* impl = styleImpl();
  switch (side) {
    case kSideNone:
      return 9;
    case kSideLeft:
      return impl->textLeftAttachment;
    case kSideRight:
      return impl->textRightAttachment;
    case kSideTop:
      return impl->textTopAttachment;
    case kSideBottom:
      return impl->textBottomAttachment;
    default:
      throw KvError(eInvalidInput);
  }
}

void KvDbMLeaderStyle::putTextAttachmentType(int16_t type, int32_t side) {
  if (side < kSideLeft || side > kSideBottom) throw KvError(eInvalidInput);
  KvDbMLeaderStyleImpl* impl = changeProperties();
  int16_t* const fields[] = {&impl->textLeftAttachment, &impl->textRightAttachment,
                             &impl->textTopAttachment, &impl->textBottomAttachment};
  *fields[side - kSideLeft] = type;
}

// --- default text ------------------------------------------------------------------------------

namespace {

constexpr KvChar kTextFieldKey[] = u"TEXT";

// A copy of the field the source keeps under "TEXT" replaces the target's: the source keeps its
// own field object, which a temporary MText would otherwise take down with it. strict: a key
// holding an object of another class raises eNotThatKindOfClass instead of being passed over.
void copyTextField(const KvDbObject& source, KvDbObject& target, bool strict) {
  const KvDbObjectPtr object = source.openField(KvString(kTextFieldKey), KvDb::openForReading);
  if (!object) return;
  if (!KvDbField::query(object.get())) {
    if (strict) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbField::staticClass());
    return;
  }
  const KvDbObjectPtr copy = KvDbObject::cast(object->duplicate().get());
  if (!copy) return;
  target.removeFieldByKey(KvString(kTextFieldKey));
  target.putField(KvString(kTextFieldKey), copy.get());
}

}  // namespace

KvSmartPtr<KvDbMText> KvDbMLeaderStyle::fetchDefaultMText() const {
  requireOpenForRead();
  const KvDbMLeaderStyleImpl* impl = styleImpl();
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  if (KvDbDatabase* database = owningDatabase()) mtext->applyDatabaseDefaults(database);
  mtext->putTextStyle(impl->textStyleId);
  mtext->setColorValue(impl->textColor);
  // An MText holds no height up to 0: such a style's text keeps the database default.
  if (impl->textHeight > 0.0) mtext->putTextHeight(impl->textHeight);
  mtext->putContents(impl->defaultText);
  copyTextField(*this, *mtext, true);
  return mtext;
}

void KvDbMLeaderStyle::putDefaultMText(const KvDbMText* mtext) {
  if (!mtext) throw KvError(eNullObjectPointer);
  KvDbMLeaderStyleImpl* impl = changeProperties();
  impl->textStyleId = mtext->fetchTextStyle();
  impl->textColor = mtext->colorValue();
  impl->textHeight = mtext->fetchTextHeight();
  impl->defaultText = mtext->fetchContents();
  copyTextField(*mtext, *this, false);
}

// --- free functions ----------------------------------------------------------------------------

bool kvdbIsValidMLeaderStyleName(const KvString& name, const KvDbDatabase* database) {
  if (name.indexOfAny(kRefusedNameCharacters) >= 0) return false;
  const KvCodePage codePage =
      database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvrxSystemCodePage();
  KvArray<char> bytes;
  kvrxWideToMultiByte(codePage, name.c_str(), name.length(), bytes);
  const int32_t length = bytes.isEmpty() ? 0 : bytes.length() - 1;
  return length <= kLongestNameBytes;
}

bool kvdbMLeaderStylePropertiesChanged(const KvDbObject* object) {
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::query(object);
  return style && style->styleImpl()->propertiesChanged;
}
