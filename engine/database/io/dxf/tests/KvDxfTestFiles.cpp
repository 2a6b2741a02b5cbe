#include "KvDxfTestFiles.h"

#include <gtest/gtest.h>

#include "KvDbCoreModule.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbFiler.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace {

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {nullptr, nullptr},
};

// The runtime runs for the whole test program with the database core module loaded and the
// filer and controller classes registered as the I/O module registers them.
class DxfFilerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    kvdbRegisterDxfFilerClasses();
  }
  void TearDown() override {
    kvdbUnregisterDxfFilerClasses();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

 private:
  KvFakeSystemServices services_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new DxfFilerEnvironment);

}  // namespace

void kvTestRegisterDxfFilerClasses() {}

std::string kvTestStreamBytes(KvStreamBuf& stream) {
  const uint64_t position = stream.position();
  std::string bytes(size_t(stream.size()), '\0');
  stream.moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  stream.moveTo(int64_t(position), KvStreamBuf::kBegin);
  return bytes;
}

KvSmartPtr<KvMemoryStream> kvTestStreamOf(const std::string& bytes) {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}
