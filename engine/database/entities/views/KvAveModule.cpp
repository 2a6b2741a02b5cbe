#include "KvAveModule.h"

#include <utility>

#include "KvRxDictionary.h"

// Abstract: the module's own entry makes its object.
KV_RX_DEFINE_MEMBERS(KvAveModule, KvRxModule, nullptr)

namespace {

// Walks the objects it holds, first to last; past the last there is no object.
class KvRxArrayIterator : public KvRxIterator {
 public:
  explicit KvRxArrayIterator(KvArray<KvRxObjectPtr> objects) : objects_(std::move(objects)) {}
  bool finished() const override { return at_ >= objects_.length(); }
  bool advance() override {
    if (!finished()) ++at_;
    return !finished();
  }
  KvRxObjectPtr currentObject() const override {
    return finished() ? KvRxObjectPtr() : objects_[at_];
  }

 private:
  KvArray<KvRxObjectPtr> objects_;
  int32_t at_ = 0;
};

}  // namespace

KvRxObjectPtr kvdbAveRenderEnvironment(KvDbDatabase* database) {
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  if (!linker) return KvRxObjectPtr();
  const KvSmartPtr<KvRxModule> module = linker->openModule(KvString(kvAveModuleName), true);
  auto* ave = dynamic_cast<KvAveModule*>(module.get());
  if (!ave) return KvRxObjectPtr();
  KvArray<KvRxObjectPtr> objects;
  ave->renderEnvironmentObjects(database, objects);
  if (objects.isEmpty()) return KvRxObjectPtr();
  return KvRxObjectPtr(new KvRxObjectImpl<KvRxArrayIterator>(std::move(objects)), kvAdopt);
}
