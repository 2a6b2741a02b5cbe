// libFuzzer target for streams of several documents and bodies: arbitrary bytes, or edits of a
// stream made here (three bodies in one document, then a second document, SAT or SAB). Every
// document read is split per body, each part walked and written, and all merged into one that is
// written too; the first part and the merged document are also taken apart by the document
// operations; never a crash or a hang.
#include <memory>
#include <string>
#include <vector>

#include "AcisDocumentFuzzSupport.h"
#include "KvFuzzEdits.h"
#include "KvGeCurve3d.h"
#include "KvGePoint3d.h"

namespace acisbodiesfuzz {

namespace {

// Three single-lump boxes as one document whose bodies lead its records, as files of several
// bodies hold them.
std::string bodiesSeed(bool binary) {
  std::vector<std::unique_ptr<ACIS::File>> boxes;
  std::vector<ACIS::File*> sources;
  for (int i = 0; i < 3; ++i) {
    const std::string sat = kvacisfixtures::boxesSat(1, i == 0);
    boxes.push_back(std::make_unique<ACIS::File>());
    boxes.back()->readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr,
                                1, nullptr, false);
    sources.push_back(boxes.back().get());
  }
  ACIS::File merged;
  merged.clock = acisfuzz::fixedClock;
  merged.mergeFiles(sources);
  std::string out;
  merged.writeToBytes(out, (binary ? ACIS::kWordBinary : ACIS::kWordText) | 700, 1, nullptr);
  return out + kvacisfixtures::boxesSat(2, false);
}

void writeQuietly(ACIS::File& file, int32_t word) {
  try {
    std::string out;
    file.writeToBytes(out, word, 1, nullptr);
  } catch (const ACIS::ABException&) {
  } catch (const KvError&) {
  }
}

// The document operations on whatever was read: split, explode, faces extracted, names made and
// looked up, the audit repair. Exceptions they pass on are the document's own codes.
void takeApart(ACIS::File& file) {
  try {
    std::vector<std::unique_ptr<ACIS::File>> extracted;
    file.splitIntoBodies(extracted);
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    std::vector<KvGePoint3d> points;
    if (file.faceIds().size() <= 8) file.explode(extracted, curves, points);
    for (int32_t id = 1; id <= 3; ++id) {
      std::unique_ptr<ACIS::File> face;
      file.extractFaceBySubentId({1, id}, face);
      std::vector<int32_t> list;
      file.ensurePersistentNameOfSubentity(file.entityOfSubentId(2, id), 55, 0, list);
      file.ensurePersistentName(file.entityOfSubentId(1, id), list);
      std::unique_ptr<KvGeCurve3d> curve;
      file.curveOfPersistentPath({0, 55, 1, 0, 1, 10}, curve);
      file.curveOfPersistentPath({0, 61, 1, 0}, curve);
    }
    ACIS::ABAuditInfo sink;
    sink.fixErrors = true;
    file.auditAndFix(sink);
    writeQuietly(file, ACIS::kWordText | 700);
  } catch (const ACIS::ABException&) {
  } catch (const KvError&) {
  }
}

void split(const uint8_t* data, size_t size) {
  std::vector<std::unique_ptr<ACIS::File>> parts;
  size_t at = 0;
  // Each document read takes at least one byte.
  while (at < size) {
    size_t taken = 0;
    try {
      if (!ACIS::readDocumentsPerBody(data + at, size - at, 1, nullptr, parts, &taken)) break;
    } catch (const ACIS::ABException&) {
      break;
    }
    if (taken == 0) break;
    at += taken;
  }
  std::vector<ACIS::File*> sources;
  for (auto& part : parts) {
    part->clock = acisfuzz::fixedClock;
    acisfuzz::walkDocument(*part);
    writeQuietly(*part, ACIS::kWordText | 700);
    if (sources.empty()) takeApart(*part);
    sources.push_back(part.get());
  }
  ACIS::File merged;
  merged.clock = acisfuzz::fixedClock;
  if (!merged.mergeFiles(sources)) abort();
  acisfuzz::walkDocument(merged);
  writeQuietly(merged, ACIS::kWordBinary | 700);
  takeApart(merged);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] % 2 == 0) {
    static const std::string seeds[2] = {bodiesSeed(false), bodiesSeed(true)};
    const std::string edited = kvApplyFuzzEdits(seeds[(data[0] / 2) % 2], data, size);
    split(reinterpret_cast<const uint8_t*>(edited.data()), edited.size());
    return 0;
  }
  split(data + (size ? 1 : 0), size ? size - 1 : 0);
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "0123456789 .-$@#\r\nbodylumpshellfaceEnd-of-ACIS-data";
}

}  // namespace acisbodiesfuzz
