#ifndef KV_DB_LOAD_TEST_SUPPORT_H
#define KV_DB_LOAD_TEST_SUPPORT_H

// Drawings for the tests of on-demand and multi-threaded loading: a small drawing of several
// entity kinds over a few layers, made from DXF text and written as DWG by the engine itself,
// and an engine whose module table holds the thread pool.

#include <gtest/gtest.h>

#include <string>

#include "KvDbEngineTest.h"
#include "KvGiModule.h"
#include "KvThreadPool.h"

namespace kvdbloadtestsupport {

inline void group(std::string& out, int code, const std::string& value) {
  out += std::to_string(code) + "\n" + value + "\n";
}

// LINE, CIRCLE, ARC, POINT and TEXT, one after another, over three layers.
inline std::string drawingText(int entities) {
  std::string out;
  group(out, 0, "SECTION");
  group(out, 2, "TABLES");
  group(out, 0, "TABLE");
  group(out, 2, "LAYER");
  group(out, 70, "3");
  const char* layers[] = {"WALLS", "DOORS", "NOTES"};
  for (int l = 0; l < 3; ++l) {
    group(out, 0, "LAYER");
    group(out, 2, layers[l]);
    group(out, 70, "0");
    group(out, 62, std::to_string(l + 1));
    group(out, 6, "CONTINUOUS");
  }
  group(out, 0, "ENDTAB");
  group(out, 0, "ENDSEC");
  group(out, 0, "SECTION");
  group(out, 2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    const std::string x = std::to_string(i % 17) + ".25";
    const std::string y = std::to_string(i / 17) + ".5";
    const char* kinds[] = {"LINE", "CIRCLE", "ARC", "POINT", "TEXT"};
    group(out, 0, kinds[i % 5]);
    group(out, 8, layers[i % 3]);
    group(out, 10, x);
    group(out, 20, y);
    group(out, 30, "0");
    switch (i % 5) {
      case 0:
        group(out, 11, std::to_string(i) + ".75");
        group(out, 21, "3");
        group(out, 31, "1");
        break;
      case 1:
        group(out, 40, "1.5");
        break;
      case 2:
        group(out, 40, "2");
        group(out, 50, std::to_string(i % 360));
        group(out, 51, std::to_string((i + 90) % 360));
        break;
      case 4:
        group(out, 40, "0.5");
        group(out, 1, "note " + std::to_string(i));
        break;
      default:
        break;
    }
  }
  group(out, 0, "ENDSEC");
  group(out, 0, "EOF");
  return out;
}

// The engine of KvDbEngineTest with the module "ThreadPool" in its table: DWG loads spread over
// the pool's threads while the host's MtMode has bit 0 set.
template <class Host = KvTestHostAppServices>
class KvDbThreadPoolEngineTest : public KvDbEngineTest<Host> {
 protected:
  static constexpr KvRxStaticModuleRecord kPoolModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvdbIOModuleName, kvdbIOModuleEntry},
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {kvrxThreadPoolModuleName, kvrxThreadPoolModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetThreadPoolSize(4);
    kvrxSetStaticModuleTable(kPoolModules);
    ASSERT_TRUE(kvrxStartRuntime(&this->services));
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
  }
  void TearDown() override {
    KvDbEngineTest<Host>::TearDown();
    kvrxSetThreadPoolSize(0);
  }

  // The drawing of drawingText read from DXF.
  KvSmartPtr<KvDbDatabase> drawingFromText(int entities = 60) {
    const std::string text = drawingText(entities);
    const KvSmartPtr<KvMemoryStream> source = KvMemoryStream::createNew(4096);
    source->writeBytes(text.data(), uint32_t(text.size()));
    source->moveTo(0, KvStreamBuf::kBegin);
    return this->loadDrawing(source.get());
  }
  // That drawing written as DWG of the version.
  KvSmartPtr<KvMemoryStream> dwgOf(KvDb::DwgVersion version, int entities = 60) {
    const KvSmartPtr<KvDbDatabase> drawing = drawingFromText(entities);
    if (!drawing) return KvSmartPtr<KvMemoryStream>();
    return this->saveDrawing(drawing.get(), kFileTypeDwg, version);
  }
  // The DXF text of a drawing read from the DWG stream with MtMode as given.
  std::string dxfAfterLoad(KvMemoryStream* dwg, int16_t mtMode) {
    this->host.assignMtMode(mtMode);
    dwg->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = this->loadDrawing(dwg);
    if (!loaded) return std::string();
    const KvSmartPtr<KvMemoryStream> dxf =
        this->saveDrawing(loaded.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032);
    return dxf ? this->contentsOf(dxf.get()) : std::string();
  }
};

// The DXF text without the values that tell when the drawing was saved ($TDUPDATE, $TDUUPDATE,
// $TDINDWG): two saves of one drawing differ in nothing else.
inline std::string withoutSaveTimes(const std::string& dxf) {
  std::string out;
  size_t start = 0;
  // The value stands two lines after the variable's name, behind its group code.
  int skipIn = 0;
  while (start < dxf.size()) {
    size_t end = dxf.find('\n', start);
    if (end == std::string::npos) end = dxf.size();
    std::string line = dxf.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (skipIn != 1) out += line + "\n";
    if (skipIn > 0) --skipIn;
    if (line == "$TDUPDATE" || line == "$TDUUPDATE" || line == "$TDINDWG") skipIn = 2;
    start = end + 1;
  }
  return out;
}

}  // namespace kvdbloadtestsupport

#endif  // KV_DB_LOAD_TEST_SUPPORT_H
