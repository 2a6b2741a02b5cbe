#include "KvGsFilerVariant.h"

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGiVariantValue.h"
#include "KvGsFiler.h"
#include "KvString.h"

namespace {

void saveVariant(KvGsFiler& filer, const KvGiVariant* variant, int32_t depth) {
  filer.writeBool(variant != nullptr);
  if (!variant) return;
  filer.writeUInt32(uint32_t(variant->type()));
  switch (variant->type()) {
    case KvGiVariant::kBoolean:
      filer.writeBool(variant->boolValue());
      break;
    case KvGiVariant::kInt:
      filer.writeInt32(variant->intValue());
      break;
    case KvGiVariant::kDouble:
      filer.writeDouble(variant->doubleValue());
      break;
    case KvGiVariant::kColor:
      filer.writeUInt32(variant->colorValue().color());
      break;
    case KvGiVariant::kString:
      filer.writeString(variant->stringValue());
      break;
    case KvGiVariant::kTable: {
      // What cannot be read back is not written either.
      if (depth >= kKvGsVariantNestingLimit) throw KvError(eInvalidInput);
      const int32_t count = variant->tableSize();
      filer.writeInt32(count);
      for (int32_t i = 0; i < count; ++i) {
        KvString name;
        const KvGiVariant* entry = variant->tableElementAt(i, name);
        filer.writeString(name);
        saveVariant(filer, entry, depth + 1);
      }
      break;
    }
    default:
      break;
  }
}

KvSmartPtr<KvGiVariant> loadVariant(KvGsFiler& filer, int32_t depth) {
  if (!filer.readBool()) return {};
  const uint32_t type = filer.readUInt32();
  switch (type) {
    case KvGiVariant::kBoolean:
      return KvGiVariant::createFromBool(filer.readBool());
    case KvGiVariant::kInt:
      return KvGiVariant::createFromInt(filer.readInt32());
    case KvGiVariant::kDouble:
      return KvGiVariant::createFromDouble(filer.readDouble());
    case KvGiVariant::kColor:
      return KvGiVariant::createFromColor(KvCmEntityColor(filer.readUInt32()));
    case KvGiVariant::kString: {
      KvString text;
      filer.readString(text);
      return KvGiVariant::createFromString(text);
    }
    case KvGiVariant::kTable: {
      if (depth >= kKvGsVariantNestingLimit) throw KvError(eInvalidInput);
      const int32_t count = filer.readInt32();
      // Every entry takes at least a name length and a present flag.
      if (count < 0 || uint64_t(count) * 5 > filer.bytesLeft()) throw KvError(eInvalidInput);
      KvSmartPtr<KvGiVariant> table = KvGiVariant::createInstance();
      KvGiVariantValue empty;
      empty.assignTable();
      table->assignPlainValue(empty);
      const KvSmartPtr<KvGiVariant> none = KvGiVariant::createInstance();
      for (int32_t i = 0; i < count; ++i) {
        KvString name;
        filer.readString(name);
        const KvSmartPtr<KvGiVariant> entry = loadVariant(filer, depth + 1);
        // An absent entry keeps its name as an undefined value.
        table->assignTableValue(name, entry ? *entry : *none);
      }
      return table;
    }
    default:
      return {};
  }
}

}  // namespace

void kvgsSaveVariant(KvGsFiler& filer, const KvGiVariant* variant) {
  saveVariant(filer, variant, 0);
}

KvSmartPtr<KvGiVariant> kvgsLoadVariant(KvGsFiler& filer) { return loadVariant(filer, 0); }
