// libFuzzer target for the attribute and option-record readers of replay documents: the bytes
// steer the writing of an "attribs" array whose objects name the attribute classes (or another
// registered class, or none) with keys of their records holding numbers, texts, booleans and
// arrays of any size, and of option records under their keys. Reader errors are answers; what
// was read writes again; the run must end without a crash or a hang.
#include <cstdint>
#include <iterator>
#include <memory>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"
#include "KvMdAttribJson.h"
#include "KvMdAttribs.h"
#include "KvMdOptionRecordsJson.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvmdattribreadersfuzz {

constexpr const char* kMdFuzzNames[] = {"KvMdAcisColorAttrib",
                                        "KvMdAcisMaterialAttrib",
                                        "KvMdBxAttrib",
                                        "KvMdBxAttribBodyBoolean",
                                        "KvMdUnknownAttrib",
                                        "KvMdAuxillarySeamEdgeAttrib",
                                        "KvMdAttrib",
                                        "KvEdCommandStack",
                                        "Elsewhere"};

constexpr const char* kMdFuzzKeys[] = {"version",
                                       "color",
                                       "hasMaterialId",
                                       "materialId",
                                       "hasMaterialMapping",
                                       "materialMapperProjection",
                                       "materialMapperUTiling",
                                       "materialMapperVTiling",
                                       "materialMapperAutoTransform",
                                       "materialMapperTransform",
                                       "tag",
                                       "swapFaces",
                                       "shouldNormalizeInitialEdgeDirections",
                                       "edgeTagsOrderSize",
                                       "edgeTagsOrder",
                                       "name",
                                       "tolerance",
                                       "bodyType",
                                       "mode",
                                       "options",
                                       "validateInput1",
                                       "validateGraph",
                                       "healing",
                                       "preprocessing1",
                                       "originPath",
                                       "InterpolationMethod",
                                       "refSurface",
                                       "samplesPerCurve",
                                       "checkDistancesMode"};

constexpr const char* kMdFuzzTexts[] = {"3254779904", "4294967295", "18446744073709551616",
                                        "",           "12x",        "solidBody",
                                        "split",      "RMF",        "fixShells"};

class MdFuzzBytes {
 public:
  MdFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }
  double value() {
    static constexpr double kOdd[] = {0.0, 1.0, 2.0, -1.0, 3.0, 1e10, -2147483649.0, 0.5};
    return kOdd[byte() % 8];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void mdFuzzValue(MdFuzzBytes& in, KvJsonData::Writer& w, const char* name, int depth) {
  const uint8_t pick = in.byte();
  switch (depth <= 0 ? pick % 3 : pick % 6) {
    case 0:
      w.addNumber(name, in.value());
      break;
    case 1:
      w.addBool(name, pick & 16);
      break;
    case 2:
      w.addString(name,
                  KvString(kMdFuzzTexts[in.byte() % std::size(kMdFuzzTexts)], kvCodePageUtf8));
      break;
    case 3:
    case 4:
      w.addArray(name);
      for (int n = in.byte() % 6; n > 0; --n)
        mdFuzzValue(in, w, nullptr, depth - 1);
      w.exitNode();
      break;
    default:
      w.addObject(name);
      for (int n = in.byte() % 5; n > 0; --n)
        mdFuzzValue(in, w, kMdFuzzKeys[in.byte() % std::size(kMdFuzzKeys)], depth - 1);
      w.exitNode();
  }
}

void mdFuzzDocument(MdFuzzBytes& in, KvJsonData::JFile& file) {
  KvJsonData::Writer w(file);
  w.addArray("attribs");
  for (int n = in.byte() % 6; n > 0 && in.more(); --n) {
    if (in.byte() % 8 == 0) {
      mdFuzzValue(in, w, nullptr, 2);
      continue;
    }
    w.addObject(nullptr);
    if (in.byte() % 8 != 0)
      w.addString("name",
                  KvString(kMdFuzzNames[in.byte() % std::size(kMdFuzzNames)], kvCodePageUtf8));
    for (int k = in.byte() % 10; k > 0; --k)
      mdFuzzValue(in, w, kMdFuzzKeys[in.byte() % std::size(kMdFuzzKeys)], 3);
    w.exitNode();
  }
  w.exitNode();
  for (int k = in.byte() % 12; k > 0 && in.more(); --k)
    mdFuzzValue(in, w, kMdFuzzKeys[in.byte() % std::size(kMdFuzzKeys)], 3);
}

// The runtime and the attribute classes, once for the process.
void mdFuzzStartOnce() {
  static const bool started = [] {
    static KvFakeSystemServices services;
    kvrxStartRuntime(&services);
    KvMdAttrib::registerClass();
    KvMdUnknownAttrib::registerClass();
    KvMdBxAttrib::registerClass();
    KvMdBxAttribBodyBoolean::registerClass();
    KvMdAcisColorAttrib::registerClass();
    KvMdAcisMaterialAttrib::registerClass();
    KvMdAuxillarySeamEdgeAttrib::registerClass();
    return true;
  }();
  (void)started;
}

template <class Read>
void mdFuzzRead(KvJsonData::JFile& file, Read&& read) {
  KvJsonData::Reader r(file.root());
  try {
    read(r);
  } catch (const KvError&) {
  }
}

}  // namespace kvmdattribreadersfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvmdattribreadersfuzz;
  mdFuzzStartOnce();
  MdFuzzBytes in(data, size);
  KvJsonData::JFile file;
  mdFuzzDocument(in, file);
  mdFuzzRead(file, [](KvJsonData::Reader& r) {
    KvMdAttribList list;
    kvmdReadAttribs(r, list);
    KvMdAttribList copies;
    kvmdCopyAttribs(list, copies);
    KvJsonData::JFile again;
    KvJsonData::Writer w(again);
    kvmdWriteAttribs(w, copies);
  });
  mdFuzzRead(file, [](KvJsonData::Reader& r) {
    KvMdBooleanSettings settings;
    kvmdReadBooleanSettings(r, settings);
    KvJsonData::JFile again;
    KvJsonData::Writer w(again);
    kvmdWriteBooleanSettings(w, settings);
  });
  mdFuzzRead(file, [](KvJsonData::Reader& r) {
    KvMdSweepSettings settings;
    std::unique_ptr<KvGeSurface> surface;
    kvmdReadSweepSettings(r, settings, surface);
    KvJsonData::JFile again;
    KvJsonData::Writer w(again);
    kvmdWriteSweepSettings(w, settings);
  });
  mdFuzzRead(file, [](KvJsonData::Reader& r) {
    KvMdValidatorOptions options;
    kvmdReadValidatorOptions(r, options);
    KvMdGraphValidatorOptions graph;
    kvmdReadGraphValidatorOptions(r, graph);
  });
  return 0;
}
