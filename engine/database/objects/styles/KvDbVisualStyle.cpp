#include "KvDbVisualStyle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "KvDbAbstractViewTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFiler.h"
#include "KvDbIOModule.h"
#include "KvDbLayout.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbSheetViewport.h"
#include "KvDbVisualStyleMorpher.h"
#include "KvDbXrecordIteratorEx.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbVisualStyle";
const KvChar kRoundTripKey[] = u"ACAD_XREC_ROUNDTRIP";

using Type = KvGiVariantValue::Type;

// The last version of each DWG/DXF layout.
constexpr KvDb::DwgVersion kLast2007Layout = KvDb::kDwgAC1021;
constexpr KvDb::DwgVersion kLast2010Layout = KvDb::kDwgAC1024;

// The Release 2010 and older DXF list: property, group code, colour group offset (0 for no
// colour). 79 and 171 are read as unsigned 16-bit values.
struct DxfProperty {
  uint32_t id;
  int code;
  int colorOffset;
};
constexpr DxfProperty kDxfProperties[] = {
    {0, 71, 0},  {1, 72, 0},   {2, 73, 0},   {3, 90, 0},   {4, 40, 0},  {5, 41, 0},   {6, 63, 1},
    {7, 74, 0},  {8, 91, 0},   {9, 64, 2},   {10, 65, 3},  {11, 75, 0}, {12, 175, 0}, {13, 42, 0},
    {14, 92, 0}, {15, 66, 4},  {16, 43, 0},  {17, 76, 0},  {18, 77, 0}, {19, 78, 0},  {20, 67, 5},
    {21, 79, 0}, {22, 170, 0}, {23, 171, 0}, {24, 290, 0}, {25, 93, 0}, {26, 44, 0},  {27, 173, 0},
};

const DxfProperty* dxfPropertyOfCode(int code) {
  for (const DxfProperty& p : kDxfProperties)
    if (p.code == code) return &p;
  return nullptr;
}

struct StandardStyle {
  int32_t type;
  const KvChar* name;
  bool internal;
};
constexpr StandardStyle kStandardStyles[] = {
    {0, u"Flat", true},
    {1, u"FlatWithEdges", true},
    {2, u"Gouraud", true},
    {3, u"GouraudWithEdges", true},
    {4, u"2dWireframe", false},
    {5, u"Wireframe", false},
    {6, u"Hidden", false},
    {7, u"Basic", true},
    {8, u"Realistic", false},
    {9, u"Conceptual", false},
    {11, u"Dim", true},
    {12, u"Brighten", true},
    {13, u"Thicken", true},
    {14, u"Linepattern", true},
    {15, u"Facepattern", true},
    {16, u"ColorChange", true},
    {20, u"JitterOff", true},
    {21, u"OverhangOff", true},
    {22, u"EdgeColorOff", true},
    {23, u"Shades of Gray", false},
    {24, u"Sketchy", false},
    {25, u"X-Ray", false},
    {26, u"Shaded with edges", false},
    {27, u"Shaded", false},
};

class KvDbVisualStyleImpl : public KvDbObjectImpl, public KvGiVisualStyleImpl {
 public:
  ~KvDbVisualStyleImpl() override {
    if (drawingWrapper) drawingWrapper->detachSource();
  }

  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // Made on the first drawing; it answers from the store above, so it is detached when the
  // store goes.
  KvSmartPtr<KvDbVisualStyleMorpher> drawingWrapper;
  KvString description;
  bool internalUseOnly = false;
  double release2007Value = 0.0;
};

KvDbVisualStyleImpl* implOf(const KvDbVisualStyle* style) {
  return static_cast<KvDbVisualStyleImpl*>(KvDbObjectImpl::of(style));
}

KvCmColor colorOfPacked(uint32_t packed) {
  KvCmColor color;
  color.setPackedColor(packed);
  return color;
}

// --- DWG ----------------------------------------------------------------------------------------

void writeDwgValue(KvDbDwgFiler& filer, const KvGiVisualStyleImpl& store, uint32_t id) {
  const KvGiVisualStyleImpl::PlainValue value = store.plainProperty(id);
  switch (value.type) {
    case Type::kBoolean:
      filer.writeBool(value.boolean);
      break;
    case Type::kInteger:
      filer.writeInt32(value.integer);
      break;
    case Type::kDouble:
      filer.writeDouble(value.real);
      break;
    case Type::kColor:
      value.color->writeDwg(filer);
      break;
    case Type::kString:
      filer.writeString(*value.text);
      break;
    default:
      break;
  }
}

// Reads a value of the property's type; the store keeps its operation.
void readDwgValue(KvDbDwgFiler& filer, KvGiVisualStyleImpl& store, uint32_t id) {
  const int32_t operation = store.propertyOperation(id);
  switch (kvgiVisualStylePropertyType(id)) {
    case Type::kBoolean:
      store.putBoolProperty(id, filer.readBool(), operation);
      break;
    case Type::kInteger:
      store.putIntProperty(id, filer.readInt32(), operation);
      break;
    case Type::kDouble:
      store.putDoubleProperty(id, filer.readDouble(), operation);
      break;
    case Type::kColor: {
      KvCmColor color;
      color.readDwg(filer);
      store.putColorProperty(id, color, operation);
      break;
    }
    case Type::kString:
      store.putStringProperty(id, filer.readString(), operation);
      break;
    default:
      break;
  }
}

// --- DXF ----------------------------------------------------------------------------------------

void writeDxfValue(KvDbDxfFiler& filer, const KvGiVisualStyleImpl& store, const DxfProperty& p) {
  const KvGiVisualStyleImpl::PlainValue value = store.plainProperty(p.id);
  switch (value.type) {
    case Type::kBoolean:
      filer.writeBool(p.code, value.boolean);
      break;
    case Type::kDouble:
      filer.writeDouble(p.code, value.real);
      break;
    case Type::kColor:
      value.color->writeDxfGroups(filer, p.colorOffset);
      break;
    case Type::kInteger:
      if (p.code >= 90 && p.code <= 99)
        filer.writeInt32(p.code, value.integer);
      else
        filer.writeInt16(p.code, int16_t(value.integer));
      break;
    default:
      break;
  }
}

void readDxfValue(KvDbDxfFiler& filer, KvGiVisualStyleImpl& store, const DxfProperty& p) {
  const int32_t operation = store.propertyOperation(p.id);
  switch (kvgiVisualStylePropertyType(p.id)) {
    case Type::kBoolean:
      store.putBoolProperty(p.id, filer.readBool(), operation);
      break;
    case Type::kDouble:
      store.putDoubleProperty(p.id, filer.readDouble(), operation);
      break;
    case Type::kColor: {
      filer.pushBackItem();
      KvCmColor color;
      color.readDxfGroups(filer, p.colorOffset);
      store.putColorProperty(p.id, color, operation);
      break;
    }
    case Type::kInteger: {
      int32_t v = 0;
      if (p.code >= 90 && p.code <= 99)
        v = filer.readInt32();
      else if (p.code == 79 || p.code == 171)
        v = filer.readUInt16();
      else
        v = filer.readInt16();
      store.putIntProperty(p.id, v, operation);
      break;
    }
    default:
      break;
  }
}

// Files of the 2010 layout and later put the operation code in a 176 group after each value; a
// file that has none there keeps the code held and the group is read on its own.
void readDxfOperation(KvDbDxfFiler& filer, KvGiVisualStyleImpl& store, uint32_t id) {
  if (filer.atSubclassDataEnd()) return;
  if (filer.nextGroupCode() == 176)
    store.assignPropertyOperation(id, filer.readInt16());
  else
    filer.pushBackItem();
}

void readRelease2013List(KvDbDxfFiler& filer, KvDbVisualStyle* self, KvGiVisualStyleImpl& store,
                         KvDbVisualStyleImpl* impl) {
  uint32_t position = 0;
  int32_t count = -1;
  while (!filer.atSubclassDataEnd() && (count < 0 || position < uint32_t(count))) {
    const int code = filer.nextGroupCode();
    bool value = true;
    bool accepted = false;
    if (position >= kvgiVisualStylePropertyCount) {
      value = false;
    }
    switch (code) {
      case 70: {
        count = filer.readInt16();
        if (count < 1 || count > int32_t(kvgiVisualStylePropertyCount))
          throw KvError_WithId(eDwgObjectImproperlyRead, self->id(), KvString(u"KvDbVisualStyle"));
        value = false;
        break;
      }
      case 1: {
        KvString s;
        filer.readString(s);
        if (value) accepted = store.putStringProperty(position, s, 1);
        break;
      }
      case 40: {
        const double d = filer.readDouble();
        if (value) accepted = store.putDoubleProperty(position, d, 1);
        break;
      }
      case 90: {
        const int32_t i = filer.readInt32();
        if (value) accepted = store.putIntProperty(position, i, 1);
        break;
      }
      case 290: {
        const bool b = filer.readBool();
        if (value) accepted = store.putBoolProperty(position, b, 1);
        break;
      }
      case 62:
      case 420: {
        filer.pushBackItem();
        KvCmColor color;
        color.readDxfGroups(filer, 0);
        if (value) accepted = store.putColorProperty(position, color, 1);
        break;
      }
      case 291:
        impl->internalUseOnly = filer.readBool();
        value = false;
        break;
      default:
        value = false;
        break;
    }
    (void)accepted;
    if (!value) continue;
    readDxfOperation(filer, store, position);
    ++position;
  }
}

}  // namespace

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbVisualStyle::staticClass() { return gClass; }

void KvDbVisualStyle::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbVisualStyle");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbVisualStyle::pseudoConstructor;
  d.dwgVersion = 26;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0xFFF;
  d.dxfClassName = KvString(u"VISUALSTYLE");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbVisualStyle::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbVisualStyle::dynamicClass() const { return gClass; }

KvRxObject* KvDbVisualStyle::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbVisualStyle::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbVisualStyle(), kvAdopt);
}

KvSmartPtr<KvDbVisualStyle> KvDbVisualStyle::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbVisualStyle::KvDbVisualStyle() : KvDbObject(new KvDbVisualStyleImpl()) {}

KvDbVisualStyle::~KvDbVisualStyle() = default;

// --- drawing ------------------------------------------------------------------------------------

uint32_t KvDbVisualStyle::setAttributes(KvGiDrawableTraits* traits) const {
  requireOpenForRead();
  KvDbVisualStyleImpl* impl = implOf(this);
  if (!impl->drawingWrapper) impl->drawingWrapper = KvDbVisualStyleMorpher::createObject(impl);
  impl->drawingWrapper->refresh();
  if (const auto styleTraits = KvSmartPtr<KvGiVisualStyleTraits>::queryFrom(traits))
    styleTraits->setVisualStyle(*impl->drawingWrapper);
  return 0;
}

uint32_t KvDbVisualStyle::onApplyTraits(KvGiDrawableTraits* traits) const {
  return setAttributes(traits);
}

// --- accessors ----------------------------------------------------------------------------------

KvString KvDbVisualStyle::description() const {
  requireOpenForRead();
  return implOf(this)->description;
}

void KvDbVisualStyle::setDescription(const KvString& text) {
  requireOpenForWrite();
  implOf(this)->description = text;
}

KvString KvDbVisualStyle::name() const {
  requireOpenForRead();
  const KvDbObjectId owner = ownerObjectId();
  if (owner.isNull() || owner.objectErased()) kvThrowError(eInvalidOwnerObject);
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::castByBuiltinClass(owner.openOrThrow().get());
  if (!dictionary) return KvString();
  return dictionary->keyOfId(id());
}

int32_t KvDbVisualStyle::type() const {
  requireOpenForRead();
  return implOf(this)->styleType();
}

void KvDbVisualStyle::setType(int32_t type) {
  requireOpenForWrite();
  implOf(this)->configureForType(type);
}

bool KvDbVisualStyle::isInternalUseOnly() const {
  requireOpenForRead();
  return implOf(this)->internalUseOnly;
}

void KvDbVisualStyle::setInternalUseOnly(bool internal) {
  requireOpenForWrite();
  implOf(this)->internalUseOnly = internal;
}

const KvGiFaceStyleImpl& KvDbVisualStyle::faceStyle() const {
  requireOpenForRead();
  return implOf(this)->faceStyle();
}
const KvGiEdgeStyleImpl& KvDbVisualStyle::edgeStyle() const {
  requireOpenForRead();
  return implOf(this)->edgeStyle();
}
const KvGiDisplayStyleImpl& KvDbVisualStyle::displayStyle() const {
  requireOpenForRead();
  return implOf(this)->displayStyle();
}
void KvDbVisualStyle::setFaceStyle(const KvGiFaceStyleImpl& style) {
  requireOpenForWrite();
  implOf(this)->assignFaceStyle(style);
}
void KvDbVisualStyle::setEdgeStyle(const KvGiEdgeStyleImpl& style) {
  requireOpenForWrite();
  implOf(this)->assignEdgeStyle(style);
}
void KvDbVisualStyle::setDisplayStyle(const KvGiDisplayStyleImpl& style) {
  requireOpenForWrite();
  implOf(this)->assignDisplayStyle(style);
}

KvGiVariantValue KvDbVisualStyle::propertyValue(uint32_t id, int32_t* operation) const {
  requireOpenForRead();
  return implOf(this)->fetchProperty(id, operation);
}

void KvDbVisualStyle::setPropertyValue(uint32_t id, int32_t value, int32_t operation) {
  requireOpenForWrite();
  if (!implOf(this)->putIntProperty(id, value, operation)) kvThrowError(eInvalidInput);
}
void KvDbVisualStyle::setPropertyDouble(uint32_t id, double value, int32_t operation) {
  requireOpenForWrite();
  if (!implOf(this)->putDoubleProperty(id, value, operation)) kvThrowError(eInvalidInput);
}
void KvDbVisualStyle::setPropertyColor(uint32_t id, const KvCmColorBase& color, int32_t operation) {
  requireOpenForWrite();
  if (!implOf(this)->putColorProperty(id, color, operation)) kvThrowError(eInvalidInput);
}
void KvDbVisualStyle::setPropertyBool(uint32_t id, bool value, int32_t operation) {
  requireOpenForWrite();
  if (!implOf(this)->putBoolProperty(id, value, operation)) kvThrowError(eInvalidInput);
}
void KvDbVisualStyle::setPropertyString(uint32_t id, const KvString& value, int32_t operation) {
  requireOpenForWrite();
  if (!implOf(this)->putStringProperty(id, value, operation)) kvThrowError(eInvalidInput);
}
void KvDbVisualStyle::setPropertyFlag(uint32_t id, uint32_t mask, bool on) {
  requireOpenForWrite();
  if (!implOf(this)->changePropertyBits(id, mask, on)) kvThrowError(eInvalidInput);
}

double KvDbVisualStyle::release2007Value() const {
  requireOpenForRead();
  return implOf(this)->release2007Value;
}
void KvDbVisualStyle::setRelease2007Value(double value) {
  requireOpenForWrite();
  implOf(this)->release2007Value = value;
}

const KvGiVisualStyleImpl& KvDbVisualStyle::store() const {
  requireOpenForRead();
  return *implOf(this);
}

// --- DWG filing ---------------------------------------------------------------------------------

void KvDbVisualStyle::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbVisualStyleImpl* s = implOf(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeString(s->description);
  filer.writeInt32(s->styleType());
  if (version <= kLast2007Layout) {
    const KvGiFaceStyleImpl& face = s->faceStyle();
    const KvGiEdgeStyleImpl& edge = s->edgeStyle();
    const KvGiDisplayStyleImpl& display = s->displayStyle();
    filer.writeInt32(face.fetchLightingModel());
    filer.writeInt32(face.fetchLightingQuality());
    filer.writeInt32(face.fetchColorMode());
    filer.writeDouble(face.fetchOpacity());
    filer.writeDouble(face.fetchSpecular());
    face.monoColor().writeDwg(filer);
    filer.writeInt32(int32_t(face.fetchModifiers()));
    filer.writeInt32(edge.fetchEdgeModel());
    filer.writeInt32(int32_t(edge.fetchEdgeKinds()));
    edge.intersectionColor().writeDwg(filer);
    edge.obscuredColor().writeDwg(filer);
    filer.writeInt32(edge.fetchObscuredLinetype());
    filer.writeDouble(edge.fetchCreaseAngle());
    filer.writeInt32(int32_t(edge.fetchModifiers()));
    edge.edgeColor().writeDwg(filer);
    filer.writeDouble(edge.fetchOpacity());
    filer.writeInt16(int16_t(edge.fetchWidth()));
    filer.writeInt16(int16_t(edge.fetchOverhang()));
    filer.writeInt32(edge.fetchJitter());
    edge.silhouetteColor().writeDwg(filer);
    filer.writeInt16(edge.fetchSilhouetteWidth());
    filer.writeUInt8(uint8_t(edge.fetchHaloGap()));
    filer.writeInt16(int16_t(edge.fetchIsolineCount()));
    filer.writeBool(edge.fetchHidePrecision());
    filer.writeInt16(int16_t(edge.fetchSpareValue()));
    filer.writeInt16(int16_t(edge.fetchIntersectionLinetype()));
    filer.writeInt32(int32_t(display.fetchSettings()));
    // These layouts keep the brightness as a whole number.
    filer.writeInt32(int32_t(std::trunc(display.fetchBrightness())));
    filer.writeInt32(display.fetchShadowKind());
    if (version == kLast2007Layout) filer.writeDouble(s->release2007Value);
    filer.writeBool(s->internalUseOnly);
    return;
  }
  filer.writeInt16(2);
  filer.writeBool(s->internalUseOnly);
  const uint32_t last = version > kLast2010Layout ? kvgiVisualStylePropertyCount : 28;
  for (uint32_t id = 0; id < last; ++id) {
    writeDwgValue(filer, *s, id);
    filer.writeInt16(int16_t(s->propertyOperation(id)));
  }
}

void KvDbVisualStyle::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbVisualStyleImpl* s = implOf(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  s->description = filer.readString();
  s->storeType(filer.readInt32());
  if (version <= kLast2007Layout) {
    // Values go through the property numbers so that no modifier bit follows a gated value.
    auto integer = [&](uint32_t id, int32_t v) {
      s->putIntProperty(id, v, s->propertyOperation(id));
    };
    auto real = [&](uint32_t id, double v) {
      s->putDoubleProperty(id, v, s->propertyOperation(id));
    };
    auto color = [&](uint32_t id) {
      KvCmColor c;
      c.readDwg(filer);
      s->putColorProperty(id, c, s->propertyOperation(id));
    };
    integer(0, filer.readInt32());
    integer(1, filer.readInt32());
    integer(2, filer.readInt32());
    real(4, filer.readDouble());
    real(5, filer.readDouble());
    color(6);
    integer(3, filer.readInt32());
    integer(7, filer.readInt32());
    integer(8, filer.readInt32());
    color(9);
    color(10);
    integer(11, filer.readInt32());
    real(13, filer.readDouble());
    integer(14, filer.readInt32());
    color(15);
    real(16, filer.readDouble());
    integer(17, filer.readInt16());
    integer(18, filer.readInt16());
    integer(19, filer.readInt32());
    color(20);
    integer(21, uint16_t(filer.readInt16()));
    integer(22, filer.readUInt8());
    integer(23, uint16_t(filer.readInt16()));
    s->putBoolProperty(24, filer.readBool(), s->propertyOperation(24));
    s->edgeStyle().putSpareValue(filer.readInt16());
    integer(12, filer.readInt16());
    integer(25, filer.readInt32());
    real(26, double(filer.readInt32()));
    integer(27, filer.readInt32());
    s->release2007Value = version == kLast2007Layout ? filer.readDouble() : 0.0;
    s->internalUseOnly = filer.readBool();
    return;
  }
  filer.readInt16();
  s->internalUseOnly = filer.readBool();
  const uint32_t last = version > kLast2010Layout ? kvgiVisualStylePropertyCount : 28;
  for (uint32_t id = 0; id < last; ++id) {
    readDwgValue(filer, *s, id);
    s->assignPropertyOperation(id, filer.readInt16());
  }
}

// --- DXF filing ---------------------------------------------------------------------------------

void KvDbVisualStyle::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbVisualStyleImpl* s = implOf(this);
  const KvDb::DwgVersion version = filer.dwgVersion();
  filer.writeSubclassMarker(KvStaticString(kSubclassName));
  filer.writeString(2, s->description);
  filer.writeInt16(70, int16_t(s->styleType()));
  if (version > kLast2010Layout) {
    filer.writeInt16(177, 3);
    filer.writeBool(291, s->internalUseOnly);
    filer.writeInt16(70, int16_t(kvgiVisualStylePropertyCount));
    for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
      const KvGiVisualStyleImpl::PlainValue value = s->plainProperty(id);
      switch (value.type) {
        case Type::kBoolean:
          filer.writeBool(290, value.boolean);
          break;
        case Type::kInteger:
          filer.writeInt32(90, value.integer);
          break;
        case Type::kDouble:
          filer.writeDouble(40, value.real);
          break;
        case Type::kColor:
          // The packed colour alone: this list holds no colour names.
          colorOfPacked(value.color->packedColor()).writeDxfGroups(filer, 0);
          break;
        case Type::kString:
          filer.writeString(1, *value.text);
          break;
        default:
          break;
      }
      filer.writeInt16(176, int16_t(s->propertyOperation(id)));
    }
    return;
  }
  const bool withOperations = version > kLast2007Layout;
  if (withOperations) {
    filer.writeInt16(177, 2);
    filer.writeBool(291, s->internalUseOnly);
  }
  for (const DxfProperty& p : kDxfProperties) {
    // A fixed colour index stands before the mono colour in these layouts.
    if (p.id == 6) filer.writeInt16(62, 5);
    writeDxfValue(filer, *s, p);
    if (withOperations) filer.writeInt16(176, int16_t(s->propertyOperation(p.id)));
    if (p.id == 24 && !withOperations)
      filer.writeInt16(174, int16_t(s->edgeStyle().fetchSpareValue()));
  }
  if (!withOperations) {
    filer.writeBool(291, s->internalUseOnly);
    filer.writeDouble(45, s->release2007Value);
  }
}

KvResult KvDbVisualStyle::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbVisualStyleImpl* s = implOf(this);
  const bool withOperations = filer.dwgVersion() > kLast2007Layout;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (const DxfProperty* p = dxfPropertyOfCode(code)) {
      readDxfValue(filer, *s, *p);
      if (withOperations) readDxfOperation(filer, *s, p->id);
      continue;
    }
    switch (code) {
      case 2:
        filer.readString(s->description);
        break;
      case 70:
        s->storeType(filer.readInt16());
        break;
      case 291:
        s->internalUseOnly = filer.readBool();
        break;
      case 45:
        s->release2007Value = filer.readDouble();
        break;
      case 174:
        s->edgeStyle().putSpareValue(filer.readInt16());
        break;
      case 62: {
        filer.pushBackItem();
        KvCmColor dropped;
        dropped.readDxfGroups(filer, 0);
        break;
      }
      case 177:
        if (filer.readInt16() == 3) readRelease2013List(filer, this, *s, s);
        break;
      default:
        break;
    }
  }
  return eOk;
}

void KvDbVisualStyle::writeR12DxfFields(KvDbDxfFiler&) const { requireOpenForRead(); }

KvResult KvDbVisualStyle::readR12DxfFields(KvDbDxfFiler&) { return eNotApplicable; }

// --- conversion ---------------------------------------------------------------------------------

namespace {

KvString numbered(const KvChar* prefix, uint32_t id, const KvChar* suffix = u"") {
  KvString digits;
  digits.setFormatted(u"%u", id);
  return KvString(prefix) + digits + KvString(suffix);
}

void appendValueEntries(KvResBufPtr& head, KvResBufPtr& tail, const KvGiVisualStyleImpl& store,
                        uint32_t id) {
  const KvGiVariantValue value = store.fetchProperty(id);
  switch (value.typeOf()) {
    case Type::kBoolean:
      tail = kvdbAppendItem(head, tail,
                            KvResBuf::createWithString(102, numbered(u"RTVSPost2010Prop", id)));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt8(280, value.boolValue() ? 1 : 0));
      break;
    case Type::kInteger:
      tail = kvdbAppendItem(head, tail,
                            KvResBuf::createWithString(102, numbered(u"RTVSPost2010Prop", id)));
      tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, value.intValue()));
      break;
    case Type::kDouble:
      tail = kvdbAppendItem(head, tail,
                            KvResBuf::createWithString(102, numbered(u"RTVSPost2010Prop", id)));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(140, value.doubleValue()));
      break;
    case Type::kString:
      tail = kvdbAppendItem(head, tail,
                            KvResBuf::createWithString(102, numbered(u"RTVSPost2010Prop", id)));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(1, value.stringValue()));
      break;
    case Type::kColor: {
      const KvCmEntityColor color(value.colorValue());
      tail = kvdbAppendItem(
          head, tail,
          KvResBuf::createWithString(102, numbered(u"RTVSPost2010Prop", id, u"ColorIndex")));
      tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, color.indexValue()));
      const uint32_t rgbWord = color.isByColor() ? (value.colorValue() & 0xFFFFFF) : 0xFF000000u;
      tail = kvdbAppendItem(
          head, tail,
          KvResBuf::createWithString(102, numbered(u"RTVSPost2010Prop", id, u"ColorRGB")));
      tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, int32_t(rgbWord)));
      break;
    }
    default:
      break;
  }
  tail = kvdbAppendItem(head, tail,
                        KvResBuf::createWithString(102, numbered(u"RTVSPost2010PropOp", id)));
  tail = kvdbAppendItem(head, tail,
                        KvResBuf::createWithInt16(70, int16_t(store.propertyOperation(id))));
}

// One kept value of the round-trip record, restored once the whole record has decoded.
struct KeptValue {
  enum What { kOperation, kString, kDouble, kBool, kInteger, kColor } what;
  uint32_t index;
  int32_t integer = 0;  // operation, flag, integer or packed colour
  double real = 0;
  KvString text;
};

// Reads the kept values of the round-trip record up to the first entry it cannot take; false
// when there is one. Every item after it is read too, so that a record that does not decode
// raises before anything is restored.
bool readRoundTrip(KvDbXrecordIteratorEx& items, std::vector<KeptValue>& kept) {
  constexpr std::u16string_view kOldOperation = u"RTVSPropertyOp";
  constexpr std::u16string_view kValue = u"RTVSPost2010Prop";
  constexpr std::u16string_view kOperation = u"Op";
  constexpr std::u16string_view kColorIndex = u"ColorIndex";
  constexpr std::u16string_view kColorRgb = u"ColorRGB";
  KvDbXrecordItem item;
  bool understood = true;
  const auto stop = [&] {
    understood = false;
    while (items.read(item)) {
    }
    return false;
  };
  while (items.read(item)) {
    if (item.groupCode != 102) return stop();
    // A name ends at its first zero unit, as it always did in the C string it was read from. No
    // prefix, digit or suffix holds one, so the checks below stop there without a search for it.
    const std::u16string_view name = item.text;
    // Compared as bytes: every style carries some 180 of these names.
    const auto startsWith = [&name](size_t at, std::u16string_view prefix) {
      return name.size() >= at + prefix.size() &&
             std::memcmp(name.data() + at, prefix.data(), prefix.size() * sizeof(KvChar)) == 0;
    };
    bool operationEntry = false;
    bool oldOperation = false;
    size_t at = 0;
    if (startsWith(0, kValue)) {
      at = kValue.size();
      if (startsWith(at, kOperation)) {
        operationEntry = true;
        at += 2;
      }
    } else if (startsWith(0, kOldOperation)) {
      operationEntry = oldOperation = true;
      at = kOldOperation.size();
    } else {
      return stop();
    }
    if (at >= name.size() || name[at] < u'0' || name[at] > u'9') return stop();
    uint32_t index = 0;
    while (at < name.size() && name[at] >= u'0' && name[at] <= u'9' && index < 1000)
      index = index * 10 + uint32_t(name[at++] - u'0');
    const size_t restAt = at;
    const auto restIs = [&](std::u16string_view rest) {
      const size_t end = restAt + rest.size();
      return startsWith(restAt, rest) && (name.size() == end || name[end] == u'\0');
    };
    if (!items.read(item)) return stop();
    if (operationEntry) {
      if (index < kvgiVisualStylePropertyCount && item.groupCode == 70) {
        kept.push_back({KeptValue::kOperation, index, int16_t(item.integer)});
      } else if (!(index >= kvgiVisualStylePropertyCount && oldOperation)) {
        return stop();
      }
      continue;
    }
    if (index >= kvgiVisualStylePropertyCount) return stop();
    switch (item.groupCode) {
      case 1:
        kept.push_back({KeptValue::kString, index, 0, 0, KvString(std::u16string_view(item.text))});
        break;
      case 140:
        kept.push_back({KeptValue::kDouble, index, 0, item.real});
        break;
      case 280:
        kept.push_back({KeptValue::kBool, index, item.integer != 0 ? 1 : 0});
        break;
      case 90: {
        const int32_t v = item.integer;
        if (kvgiVisualStylePropertyType(index) == Type::kInteger) {
          kept.push_back({KeptValue::kInteger, index, v});
        } else if (restIs(kColorIndex)) {
          KvCmEntityColor color;
          // An index no colour has is an entry the walk cannot take: it stops there, as for any
          // other such entry, instead of failing the whole load.
          try {
            color.assignColorIndex(int16_t(v));
          } catch (const KvError&) {
            return stop();
          }
          kept.push_back({KeptValue::kColor, index, int32_t(color.color())});
        } else if (restIs(kColorRgb)) {
          if (uint32_t(v) <= 0xFFFFFF)
            kept.push_back({KeptValue::kColor, index, int32_t(0xC2000000u | uint32_t(v))});
        } else {
          return stop();
        }
        break;
      }
      default:
        return stop();
    }
  }
  return understood;
}

void restoreKept(KvGiVisualStyleImpl& store, const std::vector<KeptValue>& kept) {
  for (const KeptValue& k : kept) {
    switch (k.what) {
      case KeptValue::kOperation:
        store.assignPropertyOperation(k.index, k.integer);
        break;
      case KeptValue::kString:
        store.putStringProperty(k.index, k.text, 1);
        break;
      case KeptValue::kDouble:
        store.putDoubleProperty(k.index, k.real, 1);
        break;
      case KeptValue::kBool:
        store.putBoolProperty(k.index, k.integer != 0, 1);
        break;
      case KeptValue::kInteger:
        store.putIntProperty(k.index, k.integer, 1);
        break;
      case KeptValue::kColor:
        store.putEntityColorProperty(k.index, uint32_t(k.integer), 1);
        break;
    }
  }
}

}  // namespace

void KvDbVisualStyleImpl::downgradeForSave(KvDbObject* object, int32_t format,
                                           KvDb::DwgVersion version) {
  KvDbVisualStyle* self = static_cast<KvDbVisualStyle*>(object);
  // Private styles that no view uses are not kept.
  if (styleType() == 10) {
    const KvDbObjectId owner = self->ownerObjectId();
    if (!owner.isNull() && !owner.objectErased()) {
      const KvString key = self->name();
      if (key.length() > 0 && key.c_str()[0] == u'*' &&
          !kvdbIsVisualStyleInUse(self->owningDatabase(), self->id())) {
        self->setErased(true);
        return;
      }
    }
  }
  KvDbObjectImpl::downgradeForSave(object, format, version);
  if (version <= KvDb::kDwgAC1018) kvdbAppendSavedByObjectVersion(self);
  if (version > KvDb::kDwgAC1014 && version <= kLast2010Layout && kvdbSaveRoundTrip(self)) {
    KvResBufPtr head, tail;
    uint32_t firstValue = 28;
    if (version > kLast2007Layout) {
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"RTVSPost2010Prop28"));
      tail = kvdbAppendItem(head, tail,
                            KvResBuf::createWithInt8(280, fetchProperty(28).boolValue() ? 1 : 0));
      tail = kvdbAppendItem(head, tail, KvResBuf::createWithString(102, u"RTVSPost2010PropOp28"));
      tail =
          kvdbAppendItem(head, tail, KvResBuf::createWithInt16(70, int16_t(propertyOperation(28))));
      firstValue = 29;
    } else {
      for (uint32_t id = 0; id < kvgiVisualStylePropertyCount; ++id) {
        tail = kvdbAppendItem(head, tail,
                              KvResBuf::createWithString(102, numbered(u"RTVSPropertyOp", id)));
        tail = kvdbAppendItem(head, tail,
                              KvResBuf::createWithInt16(70, int16_t(propertyOperation(id))));
      }
    }
    for (uint32_t id = firstValue; id < kvgiVisualStylePropertyCount; ++id)
      appendValueEntries(head, tail, *this, id);
    const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, KvString(kRoundTripKey), true);
    if (record) record->storeResBufChain(head.get(), self->owningDatabase());
  }
  // Release 14 and older files cannot hold the style: without round-trip data it is dropped,
  // with it the style travels as a proxy of its own data.
  if (version <= KvDb::kDwgAC1014) {
    if (!kvdbSaveRoundTrip(self))
      self->setErased(true);
    else if (!self->id().isNull())
      kvdbSaveAsProxy(self, format, version);
  }
}

void KvDbVisualStyleImpl::upgradeAfterLoad(KvDbObject* object, int32_t format,
                                           KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(object, format, version);
  KvDbVisualStyle* self = static_cast<KvDbVisualStyle*>(object);
  kvdbRemoveSavedByObjectVersion(self);
  if (styleType() == 4) {
    putBoolProperty(28, true, propertyOperation(28));
    putBoolProperty(30, false, propertyOperation(30));
  }
  const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(self, KvString(kRoundTripKey), false);
  if (!record) return;
  KvDbXrecordIteratorEx items = KvDbXrecordIteratorEx::forValues(*record);
  std::vector<KeptValue> kept;
  kept.reserve(size_t(kvgiVisualStylePropertyCount) * 2);
  const bool understood = readRoundTrip(items, kept);
  restoreKept(*this, kept);
  if (understood) kvdbRemoveExtensionRecord(self, KvString(kRoundTripKey));
}

// --- use test and standard styles ---------------------------------------------------------------

namespace {

// A layout uses a style through its viewports and through its shade-plot setting. The layout
// dictionary is only looked at, never created.
bool isVisualStyleUsedByLayouts(KvDbDatabase* database, KvDbObjectId styleId) {
  const KvDbObjectId dictionaryId = database->layoutDictionaryId(false);
  if (dictionaryId.isNull()) return false;
  KvDbDictionaryPtr dictionary;
  try {
    dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(dictionaryId.openOrThrow().get());
  } catch (const KvError&) {
    return false;
  }
  if (!dictionary) return false;
  for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance()) {
    KvSmartPtr<KvDbLayout> layout;
    try {
      layout = KvSmartPtr<KvDbLayout>::queryFrom(it->id().openOrThrow().get());
    } catch (const KvError&) {
      continue;
    }
    if (!layout) continue;
    for (const KvDbObjectIteratorPtr vp = layout->newViewportIterator(); !vp->done(); vp->step()) {
      KvDbObjectPtr viewport;
      try {
        viewport = vp->objectId().openOrThrow();
      } catch (const KvError&) {
        continue;
      }
      const KvDbSheetViewport* sheet = kvdbQuerySheetViewport(viewport.get());
      if (sheet && sheet->fetchVisualStyleId() == styleId) return true;
    }
    if (layout->fetchShadePlotId() == styleId) return true;
  }
  return false;
}

}  // namespace

bool kvdbIsVisualStyleInUse(KvDbDatabase* database, KvDbObjectId styleId) {
  if (!database) return false;
  for (const KvDbObjectId tableId : {database->viewportTableId(), database->viewTableId()}) {
    KvDbObjectPtr table;
    try {
      table = tableId.openOrThrow();
    } catch (const KvError&) {
      continue;
    }
    const KvSmartPtr<KvDbSymbolTable> symbols = KvSmartPtr<KvDbSymbolTable>::queryFrom(table.get());
    if (!symbols) continue;
    for (auto it = symbols->newIterator(); !it->done(); it->step()) {
      KvDbObjectPtr record;
      try {
        record = it->recordId().openOrThrow();
      } catch (const KvError&) {
        continue;
      }
      const auto view = KvSmartPtr<KvDbAbstractViewTableRecord>::queryFrom(record.get());
      if (view && view->fetchVisualStyleId() == styleId) return true;
    }
  }
  return isVisualStyleUsedByLayouts(database, styleId);
}

int32_t kvdbStandardVisualStyleType(const KvString& key) {
  const int32_t length = key.length();
  if (length >= 24) return -1;
  const KvChar* text = key.c_str();
  for (int32_t i = 0; i < length; ++i)
    if (text[i] >= 0x80) return -1;
  // A file of Release 14 or older holds the key in capitals with its blanks as "_" (DXF keeps no
  // full key beside it): that form names the style as well, or every read of such a file would
  // add the style again, under a key made unique by the next save.
  auto folded = [](KvChar c) {
    if (c == u'_') return KvChar(u' ');
    return c >= u'A' && c <= u'Z' ? KvChar(c + 32) : c;
  };
  for (const StandardStyle& s : kStandardStyles) {
    const std::u16string_view name(s.name);
    if (name.size() != size_t(length)) continue;
    bool same = true;
    for (int32_t i = 0; same && i < length; ++i)
      same = folded(text[i]) == folded(name[size_t(i)]);
    if (same) return s.type;
  }
  return -1;
}

void kvdbCreateDefaultVisualStyles(KvDbDatabase* database) {
  const KvDbObjectId dictionaryId = database->visualStyleDictionaryId(true);
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get());
  if (!dictionary) kvThrowError(eNotThatKindOfClass);
  uint32_t present = 0;
  for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance()) {
    const KvDbObjectId entry = it->id();
    if (entry.isNull() || entry.objectErased()) continue;
    const int32_t type = kvdbStandardVisualStyleType(it->key());
    if (type >= 0) present |= 1u << type;
  }
  for (const StandardStyle& s : kStandardStyles) {
    if (present & (1u << s.type)) continue;
    const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
    style->setDescription(KvString(s.name));
    style->setType(s.type);
    style->setInternalUseOnly(s.internal);
    dictionary->store(KvString(s.name), style.get());
  }
}
