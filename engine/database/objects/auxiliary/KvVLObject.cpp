#include "KvVLObject.h"

#include <algorithm>
#include <utility>

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"vlo_VL";
constexpr int32_t kMagic = -64512;
constexpr uint8_t kIdTag = 1;
constexpr uint8_t kRealTag = 2;
// Text bytes are read in pieces of this size so that memory follows the data actually read.
constexpr int32_t kReadChunk = 64 * 1024;
// The DXF value count only reserves room; a count from the file is not trusted beyond this.
constexpr int32_t kMaxReserve = 4096;

class KvVLObjectImpl : public KvDbObjectImpl {
 public:
  KvAnsiString text;
  KvArray<KvVLObject::Value> values;
};

KvVLObjectImpl* implOf(const KvVLObject* object) {
  return static_cast<KvVLObjectImpl*>(KvDbObjectImpl::of(object));
}

}  // namespace

KvRxClass* KvVLObject::staticClass() { return gClass; }

KvRxClass* KvVLObject::dynamicClass() const { return gClass; }

KvRxObject* KvVLObject::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

void KvVLObject::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvVLObject::pseudoConstructor;
  d.dwgVersion = 22;
  d.maintenanceVersion = 42;
  d.proxyFlags = 0x81;
  d.dxfClassName = KvString(u"VLO-VL");
  d.applicationName = KvString(u"VL|AutoLISP based application");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void KvVLObject::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxObjectPtr KvVLObject::pseudoConstructor() { return KvRxObjectPtr(new KvVLObject(), kvAdopt); }

KvSmartPtr<KvVLObject> KvVLObject::createInstance() {
  return KvSmartPtr<KvVLObject>(new KvVLObject(), kvAdopt);
}

KvVLObject::KvVLObject() : KvDbObject(new KvVLObjectImpl()) {}

KvVLObject::~KvVLObject() = default;

KvAnsiString KvVLObject::text() const {
  requireOpenForRead();
  return implOf(this)->text;
}

void KvVLObject::setText(const KvAnsiString& text) {
  requireOpenForWrite();
  implOf(this)->text = text;
}

KvArray<KvVLObject::Value> KvVLObject::values() const {
  requireOpenForRead();
  return implOf(this)->values;
}

void KvVLObject::setValues(const KvArray<Value>& values) {
  requireOpenForWrite();
  implOf(this)->values = values;
}

void KvVLObject::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvVLObjectImpl* impl = implOf(this);
  filer.writeInt32(kMagic);
  const int32_t n = impl->text.length();
  filer.writeInt32(n);
  if (n == 0) return;
  filer.writeInt32(impl->values.length());
  for (const Value& v : impl->values) {
    if (v.kind == Value::kObjectId) {
      filer.writeUInt8(kIdTag);
      filer.writeHardPointerRef(v.id);
    } else {
      filer.writeUInt8(kRealTag);
      filer.writeDouble(v.kind == Value::kReal ? v.real : 0.0);
    }
  }
  filer.writeBytes(impl->text.c_str(), uint32_t(n));
}

void KvVLObject::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvVLObjectImpl* impl = implOf(this);
  impl->text = KvAnsiString();
  impl->values.clear();
  filer.readInt32();  // always -64512
  const int32_t n = filer.readInt32();
  if (n < 0) kvThrowError(eDwgObjectImproperlyRead);
  if (n == 0) return;
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  KvArray<Value> values;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t tag = filer.readUInt8();
    if (tag == kRealTag) {
      values.pushBack(Value::ofReal(filer.readDouble()));
    } else if (tag == kIdTag) {
      KvDbObjectId id;
      filer.readHardPointerRef(id);
      values.pushBack(Value::ofId(id));
    } else {
      throw KvError(eMakeMeProxy);
    }
  }
  KvArray<char> bytes;
  for (int32_t done = 0; done < n;) {
    const int32_t piece = std::min(kReadChunk, n - done);
    bytes.resize(done + piece);
    filer.readBytes(bytes.writableData() + done, uint32_t(piece));
    done += piece;
  }
  impl->values = std::move(values);
  impl->text = KvAnsiString(bytes.data(), n);
}

void KvVLObject::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvVLObjectImpl* impl = implOf(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeInt32(90, kMagic);
  const int32_t n = impl->text.length();
  filer.writeInt32(91, n);
  if (n == 0) return;
  filer.writeInt32(92, impl->values.length());
  for (const Value& v : impl->values) {
    if (v.kind == Value::kObjectId)
      filer.writeObjectId(340, v.id);
    else
      filer.writeDouble(40, v.kind == Value::kReal ? v.real : 0.0);
  }
  filer.writeString(300, KvString(impl->text));
}

KvResult KvVLObject::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eBadDxfSequence;
  KvVLObjectImpl* impl = implOf(this);
  impl->text = KvAnsiString();
  impl->values.clear();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 40:
        impl->values.pushBack(Value::ofReal(filer.readDouble()));
        break;
      case 340: {
        KvDbObjectId id;
        filer.readObjectId(id);
        impl->values.pushBack(Value::ofId(id));
        break;
      }
      case 92: {
        // Only a hint: the values themselves make the array grow.
        const int32_t count = filer.readInt32();
        if (count > impl->values.physicalLength())
          impl->values.reserve(std::min(count, impl->values.length() + kMaxReserve));
        break;
      }
      case 300: {
        KvString text;
        filer.readString(text);
        impl->text = text;
        break;
      }
      default:
        break;
    }
  }
  return eOk;
}
