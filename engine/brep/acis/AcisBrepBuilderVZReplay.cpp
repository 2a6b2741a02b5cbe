#include "AcisBrepBuilderVZReplay.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvBrepBuilderHandle.h"
#include "KvError.h"
#include "KvJsonData.h"
#include "KvMemoryStream.h"
#include "KvModelerGeometry.h"
#include "KvRaise.h"
#include "KvRxServices.h"
#include "KvTextConversion.h"

namespace {

// SAT text whose records carry their extra integers: what the modeller writes for replay.
constexpr int32_t kReplayBodyWord = int32_t(0x81000000u);
constexpr uint32_t kReplayStreamPage = 2048;

std::string replayUtf8(const KvString& text) {
  const std::u16string_view units = text.view();
  if (units.empty()) return std::string();
  KvArray<char> bytes;
  kvrxWideToUtf8(units.data(), int32_t(units.size()), bytes);
  return std::string(bytes.data(), size_t(bytes.length()));
}

KvString replayWide(const std::string& text) {
  if (text.empty()) return KvString();
  KvArray<KvChar> units;
  kvrxUtf8ToWide(text.data(), int32_t(text.size()), units);
  return KvString(units.data(), units.length());
}

}  // namespace

AcisBrepBuilderVZReplay::AcisBrepBuilderVZReplay(const KvBrepBuilderBase* builder,
                                                 const KvString& modeler)
    : modeler_(modeler) {
  if (builder) captureInput(*builder);
}

AcisBrepBuilderVZReplay::~AcisBrepBuilderVZReplay() = default;

void AcisBrepBuilderVZReplay::readInput(KvJsonData::JNode* input) {
  KvBrepBuilderBaseReplay::readInput(input);
  KvJsonData::Reader r(input);
  modeler_ = r.getString("modeler");
}

// The JSON documents' own writer and reader name and type each property (an integer read back
// also from a whole real), so the operators share them rather than helpers of their own.
KvJsonData::JNode* AcisBrepBuilderVZReplay::writeInput(KvJsonData::JFile& file) const {
  KvJsonData::JNode* node = KvBrepBuilderBaseReplay::writeInput(file);
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addString("modeler", modeler_);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* AcisBrepBuilderVZReplay::writeOutput(KvJsonData::JFile& file, bool) const {
  std::string body;
  if (result_) {
    // Any modeller geometry of the interface is written: its implementation class lives in a
    // module above this library. The bytes go to a vector in place of a memory stream.
    auto* geometry = dynamic_cast<KvModelerGeometry*>(result_.get());
    if (!geometry)
      kvrxThrowNotThatKindOfClass(result_->dynamicClass(), KvModelerGeometry::staticClass());
    std::vector<uint8_t> bytes;
    geometry->writeAcis(bytes, kReplayBodyWord, 1);
    body.assign(bytes.begin(), bytes.end());
  }
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addString("body", replayWide(body));
  w.addArray("errors");
  for (const BrepBuilderError& record : errors_) {
    w.addObject(nullptr);
    w.addInt("code", int32_t(record.code));
    w.addString("description", KvError(record.code).fullText());
    w.addString("message", record.message);
    w.exitNode();
  }
  w.exitNode();
  w.finishWriting();
  return node;
}

void AcisBrepBuilderVZReplay::readOutput(KvJsonData::JNode* output) {
  KvJsonData::Reader r(output);
  const std::string body = replayUtf8(r.getString("body"));
  if (!body.empty()) {
    const KvRxObjectPtr service = kvrxFindServiceObject(kvModelerGeometryCreatorService);
    if (service) {
      auto* creatorClass = dynamic_cast<KvRxClass*>(service.get());
      if (!creatorClass)
        kvrxThrowNotThatKindOfClass(service->dynamicClass(), KvRxClass::staticClass());
      const KvRxObjectPtr made = creatorClass->newInstance();
      auto* creator = dynamic_cast<KvModelerGeometryCreator*>(made.get());
      if (!creator)
        kvrxThrowNotThatKindOfClass(made ? made->dynamicClass() : nullptr,
                                    KvModelerGeometryCreator::staticClass());
      KvMemoryStreamPtr stream = KvMemoryStream::createNew(kReplayStreamPage);
      for (size_t at = 0; at < body.size();) {
        const auto count = uint32_t(std::min<size_t>(body.size() - at, UINT32_MAX));
        stream->writeBytes(body.data() + at, count);
        at += count;
      }
      // The creator reads from the stream's position on: from the start, not from behind what
      // was just written.
      stream->toStart();
      std::vector<KvModelerGeometryPtr> geometries;
      if (creator->readAcisBodies(geometries, stream.get(), nullptr, true, false,
                                  KvModelerGeometryCreator::kNoColourPass) == eOk &&
          !geometries.empty())
        result_ = geometries.front();
    }
  }
  const int32_t count = r.enterArray("errors");
  KvArray<BrepBuilderError> records;
  for (int32_t i = 0; i < count; ++i) {
    r.enterObject(nullptr);
    BrepBuilderError record;
    record.code = KvResult(r.getInt("code"));
    r.getString("description");
    record.message = r.getString("message");
    records.pushBack(record);
    r.exitNode();
  }
  r.exitNode();
  r.finishReading();
  errors_ = records;
}

void AcisBrepBuilderVZReplay::setOutput(const KvRxObjectPtr& result,
                                        const KvArray<BrepBuilderError>* errors) {
  result_ = result;
  if (errors)
    for (const BrepBuilderError& record : *errors)
      errors_.pushBack(record);
}

BrepBuilderError AcisBrepBuilderVZReplay::errorOfCurrentException() {
  BrepBuilderError record;
  try {
    throw;
  } catch (const KvError& e) {
    record.code = e.resultCode();
    record.message = e.fullText();
  } catch (...) {
    record.code = eInvalidInput;
    record.message = KvString(u"Unhandled exeption");
  }
  return record;
}

void AcisBrepBuilderVZReplay::run() { runRecorded(); }

KvReplay::Verdict AcisBrepBuilderVZReplay::validate() { return KvReplay::Verdict{false, KvString()}; }

bool AcisBrepBuilderVZReplay::validate(std::string& message) {
  message.clear();
  return false;
}

bool AcisBrepBuilderVZReplay::runRecorded() {
  errors_.clear();
  KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderVZ>(constructionFlag()));
  if (rebuildInto(handle, false) != eOk) return false;
  try {
    setOutput(handle.build(), nullptr);
    return true;
  } catch (...) {
    KvArray<BrepBuilderError> first;
    first.pushBack(errorOfCurrentException());
    setOutput(KvRxObjectPtr(), &first);
    setOutput(KvRxObjectPtr(), handle.validationErrors());
    return false;
  }
}
