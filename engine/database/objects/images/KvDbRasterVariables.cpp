#include "KvDbRasterVariables.h"

#include <iterator>

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbRasterVariables";

// Millimetres per raster unit, by code. The values are kept as image files were written with
// them, including the last-digit differences of the imperial units.
constexpr double kMillimetres[] = {
    0.0,                     // 0: no unit, refused
    1.0,                     // millimetre
    10.0,                    // centimetre
    1000.0,                  // metre
    1000000.0,               // kilometre
    25.4,                    // inch
    304.79999999999995,      // foot
    914.3999999999999,       // yard
    1609343.9999999998,      // mile
    2.5399999999999997e-05,  // microinch
    0.0254,                  // mil
    1.0000000000000001e-07,  // angstrom
    1e-06,                   // nanometre
    0.001,                   // micrometre
    100.0,                   // decimetre
    10000.0,                 // decametre
    100000.0,                // hectometre
    1000000000000.0,         // gigametre
    1.495978707e+14,         // astronomical unit
    9.4607304725808e+18,     // light year
    3.08567758146719e+19,    // parsec
};

class KvDbRasterVariablesImpl : public KvDbObjectImpl {
 public:
  int32_t classVersion = 0;
  int16_t imageFrame = 1;
  int16_t imageQuality = 1;
  int16_t units = 0;
};

KvDbRasterVariablesImpl* implOf(const KvDbRasterVariablesObject* object) {
  return static_cast<KvDbRasterVariablesImpl*>(KvDbObjectImpl::of(object));
}

}  // namespace

double kvdbRasterUnitMillimetres(int32_t code) {
  if (code == 0) kvThrowError(eInvalidInput);
  if (code < 0 || code >= int32_t(std::size(kMillimetres))) return 1.0;
  return kMillimetres[code];
}

int16_t kvdbRasterUnitOfInsUnits(int32_t insUnits) {
  switch (insUnits) {
    case 1:
      return 5;
    case 2:
      return 6;
    case 3:
      return 8;
    case 4:
      return 1;
    case 5:
      return 2;
    case 6:
      return 3;
    case 7:
      return 4;
    case 8:
      return 9;
    case 9:
      return 10;
    case 10:
      return 7;
    default:
      return insUnits >= 11 && insUnits <= 20 ? int16_t(insUnits) : 0;
  }
}

// --- class ---------------------------------------------------------------------------------------

KvRxClass* KvDbRasterVariablesObject::staticClass() { return gClass; }

void KvDbRasterVariablesObject::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbRasterVariablesObject::pseudoConstructor;
  d.dwgVersion = 21;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0x8000;
  d.dxfClassName = KvString(u"RASTERVARIABLES");
  d.applicationName = KvString(u"ISM");
  d.customFlags = 384;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbRasterVariablesObject::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbRasterVariablesObject::dynamicClass() const { return gClass; }

KvRxObject* KvDbRasterVariablesObject::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbRasterVariablesObject::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRasterVariablesObject(), kvAdopt);
}

KvSmartPtr<KvDbRasterVariablesObject> KvDbRasterVariablesObject::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbRasterVariablesObject::KvDbRasterVariablesObject()
    : KvDbRasterVariables(new KvDbRasterVariablesImpl()) {}

KvDbRasterVariablesObject::~KvDbRasterVariablesObject() = default;

// --- settings ------------------------------------------------------------------------------------

int32_t KvDbRasterVariablesObject::fetchImageFrame() const {
  requireOpenForRead();
  return implOf(this)->imageFrame;
}

void KvDbRasterVariablesObject::putImageFrame(int32_t frame) {
  if (frame == -1) kvThrowError(eInvalidInput);
  requireOpenForWrite();
  implOf(this)->imageFrame = int16_t(frame);
}

int32_t KvDbRasterVariablesObject::fetchImageQuality() const {
  requireOpenForRead();
  return implOf(this)->imageQuality;
}

void KvDbRasterVariablesObject::putImageQuality(int32_t quality) {
  requireOpenForWrite();
  implOf(this)->imageQuality = int16_t(quality);
}

int32_t KvDbRasterVariablesObject::fetchUnits() const {
  requireOpenForRead();
  return implOf(this)->units;
}

void KvDbRasterVariablesObject::putUnits(int32_t units) {
  requireOpenForWrite();
  implOf(this)->units = int16_t(units);
}

int16_t KvDbRasterVariablesObject::imageFrame() const { return int16_t(fetchImageFrame()); }

void KvDbRasterVariablesObject::setImageFrame(int16_t setting) { putImageFrame(setting); }

int16_t KvDbRasterVariablesObject::imageQuality() const { return int16_t(fetchImageQuality()); }

void KvDbRasterVariablesObject::setUnits(int16_t insUnits) {
  putUnits(kvdbRasterUnitOfInsUnits(insUnits));
}

// --- filing --------------------------------------------------------------------------------------

void KvDbRasterVariablesObject::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbRasterVariablesImpl* impl = implOf(this);
  filer.writeInt32(impl->classVersion);
  filer.writeInt16(impl->imageFrame);
  filer.writeInt16(impl->imageQuality);
  filer.writeInt16(impl->units);
}

void KvDbRasterVariablesObject::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbRasterVariablesImpl* impl = implOf(this);
  impl->classVersion = filer.readInt32();
  impl->imageFrame = filer.readInt16();
  impl->imageQuality = filer.readInt16();
  impl->units = filer.readInt16();
}

void KvDbRasterVariablesObject::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbRasterVariablesImpl* impl = implOf(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeInt32(90, impl->classVersion);
  filer.writeInt16(70, impl->imageFrame);
  filer.writeInt16(71, impl->imageQuality);
  filer.writeInt16(72, impl->units);
}

KvResult KvDbRasterVariablesObject::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbRasterVariablesImpl* impl = implOf(this);
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 70:
        impl->imageFrame = filer.readInt16();
        break;
      case 71:
        impl->imageQuality = filer.readInt16();
        break;
      case 72:
        impl->units = filer.readInt16();
        break;
      case 90:
        impl->classVersion = filer.readInt32();
        break;
      default:
        break;
    }
  }
  return eOk;
}
