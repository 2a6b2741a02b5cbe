#include "KvDbMlineStyle.h"

#include <cmath>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbIdMapping.h"
#include "KvDbMessageText.h"
#include "KvDbMlineStyleImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

// Message numbers of the audit's reports.
constexpr int32_t kMsgNotIntRange = 541;
constexpr int32_t kMsgNotDegreeRange = 543;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToInt = 552;
constexpr int32_t kMsgSetToDegrees = 554;
constexpr int32_t kMsgRepaired = 567;
constexpr int32_t kMsgColorIndex = 570;
constexpr int32_t kMsgColorIndexRange = 572;
constexpr int32_t kMsgSetToByLayer = 597;
constexpr int32_t kMsgFillColor = 624;
constexpr int32_t kMsgStartAngle = 625;
constexpr int32_t kMsgEndAngle = 626;
constexpr int32_t kMsgSegmentsAmount = 627;
constexpr int32_t kMsgElementLinetype = 628;
constexpr int32_t kMsgElementColor = 629;
constexpr int32_t kMsgStyleName = 630;

constexpr double kPi = 3.141592653589793;
// End angles outside this range (in degrees) are repaired to a right angle.
constexpr double kLowestAngle = 10.0;
constexpr double kHighestAngle = 170.0;
constexpr double kAngleTolerance = 1e-10;
// The audit asks for at least one element; more than this is not reported.
constexpr int32_t kMostElementsShown = 16;

// Memory bit, DWG bit.
constexpr uint16_t kFlagMap[][2] = {
    {KvDbMlineStyleImpl::kFillOn, 0x2},          {KvDbMlineStyleImpl::kShowJoints, 0x1},
    {KvDbMlineStyleImpl::kStartSquareCap, 0x10}, {KvDbMlineStyleImpl::kStartInnerArcs, 0x40},
    {KvDbMlineStyleImpl::kStartRoundCap, 0x20},  {KvDbMlineStyleImpl::kEndSquareCap, 0x100},
    {KvDbMlineStyleImpl::kEndInnerArcs, 0x400},  {KvDbMlineStyleImpl::kEndRoundCap, 0x200},
};

KvCodePage codePageOf(const KvDbDatabase* database) {
  return database ? KvCodePage(database->fetchDWGCODEPAGE()) : kvCodePageSystem;
}

KvCodePage codePageOf(const KvDbObject* object) {
  return codePageOf(object ? object->owningDatabase() : nullptr);
}

// A colour given by index must have one from 0 to 256; anything else is reported under the
// object's description and the label, and made ByLayer when fixing. The count of errors found.
int32_t auditColor(KvCmColor& color, KvAuditInfo& info, const KvDbObject* object,
                   const KvString& label) {
  if (color.methodCode() != KvCmEntityColor::kByACI) return 0;
  const int16_t index = color.indexValue();
  if (index >= 0 && index <= KvCmEntityColor::kIndexByLayer) return 0;
  info.addErrorsFound(1);
  info.printErrorText(kvdbObjectDescription(object) + u": " + label,
                      kvdbMessageText(object, kMsgColorIndex, int(index)),
                      kvdbMessageText(object, kMsgColorIndexRange),
                      kvdbMessageText(object, kMsgSetToByLayer));
  if (info.isFixing()) {
    color = KvCmColor(KvCmEntityColor::kByLayer);
    info.addErrorsFixed(1);
  }
  return 1;
}

// The key to try for the n-th numbered variant of a repaired name.
KvString numberedName(const KvString& name, int32_t n) {
  KvString digits;
  digits.setFormatted(u"%d", int(n));
  const int32_t length = name.length();
  const int32_t digitCount = digits.length();
  if (length + digitCount < KvDbMlineStyleImpl::kNameLimit - 1) return name + digits;
  if (length <= digitCount) return digits;
  return name.firstChars(length - digitCount) + digits;
}

}  // namespace

// --- class ---------------------------------------------------------------------------------

KvRxClass* KvDbMlineStyle::staticClass() { return kvdbBuiltinClass(KvDbBuiltinType::kMlineStyle); }

void KvDbMlineStyle::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kMlineStyle, &KvDbMlineStyle::pseudoConstructor,
                           KvDbObject::staticClass());
}

void KvDbMlineStyle::unregisterClass() { kvdbUnregisterBuiltinClass(KvDbBuiltinType::kMlineStyle); }

KvRxClass* KvDbMlineStyle::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbMlineStyle::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbMlineStyle::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbMlineStyle(), kvAdopt);
}

KvSmartPtr<KvDbMlineStyle> KvDbMlineStyle::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbMlineStyle>(KvDbBuiltinType::kMlineStyle);
}

KvDbMlineStyle::KvDbMlineStyle() : KvDbObject(new KvDbMlineStyleImpl()) {}

KvDbMlineStyleImpl* KvDbMlineStyle::mlineStyleImpl() const {
  return static_cast<KvDbMlineStyleImpl*>(impl());
}

// --- accessors -----------------------------------------------------------------------------

void KvDbMlineStyle::putName(const KvString& name) {
  if (!KvDbMlineStyleImpl::isValidName(name)) throw KvError(eInvalidInput);
  requireOpenForWrite();
  mlineStyleImpl()->name = name;
}

KvString KvDbMlineStyle::fetchName() const {
  requireOpenForRead();
  return mlineStyleImpl()->name;
}

int32_t KvDbMlineStyle::insertElementByOffset(double offset, const KvCmColor& color,
                                              KvDbObjectId linetype) {
  requireOpenForWrite();
  return mlineStyleImpl()->insertElement(offset, color, linetype, true);
}

int32_t KvDbMlineStyle::elementCount() const {
  requireOpenForRead();
  return mlineStyleImpl()->elements.length();
}

KvString KvDbMlineStyle::fetchDescription() const {
  requireOpenForRead();
  return mlineStyleImpl()->description;
}

void KvDbMlineStyle::putDescription(const KvString& description) {
  requireOpenForWrite();
  mlineStyleImpl()->description = description;
}

KvCmColor KvDbMlineStyle::fetchFillColor() const {
  requireOpenForRead();
  return mlineStyleImpl()->fillColor;
}

void KvDbMlineStyle::putFillColor(const KvCmColor& color) {
  requireOpenForWrite();
  mlineStyleImpl()->fillColor = color;
}

double KvDbMlineStyle::fetchStartAngle() const {
  requireOpenForRead();
  return mlineStyleImpl()->startAngle;
}

void KvDbMlineStyle::putStartAngle(double radians) {
  requireOpenForWrite();
  mlineStyleImpl()->startAngle = radians;
}

double KvDbMlineStyle::fetchEndAngle() const {
  requireOpenForRead();
  return mlineStyleImpl()->endAngle;
}

void KvDbMlineStyle::putEndAngle(double radians) {
  requireOpenForWrite();
  mlineStyleImpl()->endAngle = radians;
}

uint16_t KvDbMlineStyle::fetchFlags() const {
  requireOpenForRead();
  return mlineStyleImpl()->flags;
}

void KvDbMlineStyle::putFlags(uint16_t flags) {
  requireOpenForWrite();
  mlineStyleImpl()->flags = flags;
}

void KvDbMlineStyle::fetchElement(int32_t index, double& offset, KvCmColor& color,
                                  KvDbObjectId& linetype) const {
  requireOpenForRead();
  const KvArray<KvDbMlineStyleElement>& elements = mlineStyleImpl()->elements;
  if (index < 0 || index >= elements.length()) throw KvError_InvalidIndex();
  offset = elements[index].offset;
  color = elements[index].color;
  linetype = elements[index].linetype;
}

void KvDbMlineStyle::removeElementAt(int32_t index) {
  requireOpenForWrite();
  KvArray<KvDbMlineStyleElement>& elements = mlineStyleImpl()->elements;
  if (index < 0 || index >= elements.length()) throw KvError_InvalidIndex();
  elements.removeAt(index);
}

void KvDbMlineStyle::makeStandardStyle(KvDbObjectId linetype) {
  putName(KvString(u"Standard"));
  const KvCmColor byLayer(KvCmEntityColor::kByLayer);
  KvDbMlineStyleImpl* impl = mlineStyleImpl();
  impl->insertElement(0.5, byLayer, linetype, true);
  impl->insertElement(-0.5, byLayer, linetype, true);
}

// --- copies ------------------------------------------------------------------------------------

void KvDbMlineStyle::placeCopyInOwner(KvDbCloneIdPair& pair, KvDbObject* destinationOwner,
                                      KvDbIdMapping& map) {
  KvDbObject::placeCopyInOwner(pair, destinationOwner, map);
  if (map.contextBlockId().isNull() || map.cloneContext() != KvDbCloneContext::kXrefBind) return;
  // The base placement has refused an owner that is not a dictionary (eInvalidOwnerObject).
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(destinationOwner);
  if (!dictionary) return;
  // Mapped onto a style the destination had, the copy holds no entry of its own.
  const KvString key = dictionary->keyOfId(id());
  if (key.isEmpty() || key.compareCodeUnits(mlineStyleImpl()->name) == 0) return;
  requireOpenForWrite();
  mlineStyleImpl()->name = kvdbMakeValidMlineStyleName(key, codePageOf(map.destinationDatabase()));
}

// --- names and elements --------------------------------------------------------------------

KvString kvdbMakeValidMlineStyleName(const KvString& name, KvCodePage) {
  KvString valid = name.length() >= KvDbMlineStyleImpl::kNameLimit
                       ? name.firstChars(KvDbMlineStyleImpl::kNameLimit - 1)
                       : name;
  valid.replaceAll(u' ', u'_');
  return valid;
}

uint16_t KvDbMlineStyleImpl::dwgFlagsOf(uint16_t memoryFlags) {
  uint16_t dwg = 0;
  for (const auto& bits : kFlagMap)
    if (memoryFlags & bits[0]) dwg |= bits[1];
  return dwg;
}

uint16_t KvDbMlineStyleImpl::memoryFlagsOf(uint16_t dwgFlags) {
  uint16_t memory = 0;
  for (const auto& bits : kFlagMap)
    if (dwgFlags & bits[1]) memory |= bits[0];
  return memory;
}

bool KvDbMlineStyleImpl::isValidName(const KvString& name) {
  return name.length() < kNameLimit && name.indexOf(u' ') < 0;
}

void KvDbMlineStyleImpl::repairName(KvDbMlineStyle* self, KvAuditInfo* info) {
  if (isValidName(name)) return;
  if (info) {
    info->addErrorsFound(1);
    if (info->isFixing()) info->addErrorsFixed(1);
    info->printErrorText(kvdbObjectDescription(self),
                         kvdbMessageText(self, kMsgStyleName, name.c_str()),
                         kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgRepaired));
    if (!info->isFixing()) return;
  }
  KvString repaired = kvdbMakeValidMlineStyleName(name, codePageOf(self));
  const KvDbObjectId owner = self->hasId() ? self->ownerObjectId() : KvDbObjectId();
  KvDbObjectPtr ownerObject;
  if (!owner.isNull() && owner.openCore(ownerObject, KvDb::openForWriting) == eOk) {
    const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(ownerObject.get());
    if (!dictionary)
      kvrxThrowNotThatKindOfClass(ownerObject->dynamicClass(), KvDbDictionary::staticClass());
    if (dictionary->hasKey(repaired)) {
      KvString candidate;
      for (int32_t n = 0;; ++n) {
        candidate = numberedName(repaired, n);
        if (!dictionary->hasKey(candidate)) break;
      }
      repaired = candidate;
    }
    // The entry is found under the key it holds, which need not be the style's name.
    const KvString key = dictionary->keyOfId(self->id());
    dictionary->renameKey(key.isEmpty() ? name : key, repaired);
  }
  name = repaired;
}

int32_t KvDbMlineStyleImpl::insertElement(double offset, const KvCmColor& color,
                                          KvDbObjectId linetype, bool ordered) {
  KvDbMlineStyleElement element;
  element.color = color;
  element.linetype = linetype;
  element.offset = offset;
  int32_t index = elements.length();
  if (ordered) {
    index = 0;
    while (index < elements.length() && offset < elements[index].offset)
      ++index;
  }
  elements.insertAtIndex(index, element);
  return index;
}

// --- audit ---------------------------------------------------------------------------------

void KvDbMlineStyleImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbObjectImpl::audit(self, info);
  const bool fixing = info.isFixing();
  KvDbDatabase* database = self->owningDatabase();
  const KvString described = kvdbObjectDescription(self);
  const KvString invalid = kvdbMessageText(self, kMsgInvalid);
  int32_t errors = 0;

  auditColor(fillColor, info, self, kvdbMessageText(self, kMsgFillColor));

  for (int32_t which : {kMsgStartAngle, kMsgEndAngle}) {
    double& angle = which == kMsgStartAngle ? startAngle : endAngle;
    const double degrees = angle / kPi * 180.0;
    // The limits themselves are fine, also when the conversion from radians rounds them off
    // by a unit in the last place; a NaN is outside every range.
    if (degrees >= kLowestAngle - kAngleTolerance && degrees <= kHighestAngle + kAngleTolerance)
      continue;
    ++errors;
    info.printErrorText(described, kvdbMessageText(self, which, degrees),
                        kvdbMessageText(self, kMsgNotDegreeRange, kLowestAngle, kHighestAngle),
                        kvdbMessageText(self, kMsgSetToDegrees, 90.0));
    if (fixing) angle = kDefaultAngle;
  }

  if (elements.isEmpty()) {
    ++errors;
    info.printErrorText(described, kvdbMessageText(self, kMsgSegmentsAmount, 0),
                        kvdbMessageText(self, kMsgNotIntRange, 1, kMostElementsShown),
                        kvdbMessageText(self, kMsgSetToInt, 1));
    if (fixing)
      insertElement(0.0, KvCmColor(KvCmEntityColor::kByLayer),
                    database ? database->byLayerLinetypeId() : KvDbObjectId(), false);
  }

  for (int32_t i = 0; i < elements.length(); ++i) {
    KvDbMlineStyleElement& element = elements.writableAt(i);
    KvDbObjectPtr linetype;
    bool opens = false;
    try {
      opens = !element.linetype.isNull() &&
              element.linetype.openCore(linetype, KvDb::openForReading) == eOk;
    } catch (const KvError&) {
      opens = false;
    }
    if (!opens) {
      ++errors;
      const KvString handle = element.linetype.handleText();
      info.printErrorText(described,
                          kvdbMessageText(self, kMsgElementLinetype, int(i), handle.c_str()),
                          invalid, KvString(u"ByLayer"));
      if (fixing) element.linetype = database ? database->byLayerLinetypeId() : KvDbObjectId();
    }
    auditColor(element.color, info, self, kvdbMessageText(self, kMsgElementColor, int(i)));
  }

  repairName(static_cast<KvDbMlineStyle*>(self), &info);

  if (errors > 0) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}
