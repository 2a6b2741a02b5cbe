#include "KvTraceEventWriter.h"

#include <atomic>
#include <cstdio>
#include <unordered_map>

#include "KvError.h"
#include "KvFormatDouble.h"
#include "KvJsonWriter.h"
#include "KvRxDynamicLinker.h"
#include "KvRxSystemServices.h"
#include "KvSingletonRegistry.h"
#include "KvString.h"

namespace {

std::atomic<KvTraceEventWriter*> gActiveWriter{nullptr};

TimelineTracer::Buffer* bufferOfActiveWriter() {
  KvTraceEventWriter* writer = gActiveWriter.load(std::memory_order_acquire);
  return writer ? writer->createThreadBuffer() : nullptr;
}

}  // namespace

bool KvTraceEventWriter::enabledByEnvironment() {
  KvRxSystemServices* services = kvrxSystemServices();
  if (!services) return false;
  KvString value;
  if (services->getEnvVar(KvString(u"KV_TRACE_ENABLED"), value) != eOk) return false;
  // A value no switch spells is ignored, whatever its length.
  if (value.length() > 4096) return false;
  return kvTraceEnabledValue(value);
}

namespace {

constinit KvRuntimeSingleton<KvTraceEventWriter> gWriter("TimelineTracer");

// The "[END]" line is shorter than two event lines of a scope, so a few suffice.
constexpr size_t kTraceLinesGivenUp = 16;
// The opening "[\n".
constexpr uint64_t kTraceHeaderBytes = 2;

std::string fixed3(double value) {
  char text[kvrxFormatDoubleBufferSize];
  const size_t n = kvrxFormatDoubleNarrow(text, sizeof text, value, 'f', 3, 0);
  return std::string(text, std::min(n, sizeof text - 1));
}

}  // namespace

bool kvTraceEnabledValue(const KvString& value) {
  if (value.compareOrdinal(u"1") == 0) return true;
  return value.compareIgnoringCase(u"TRUE") == 0;
}

KvTraceEventWriter& KvTraceEventWriter::instance() { return gWriter.get(); }

KvTraceEventWriter::KvTraceEventWriter() : KvTraceEventWriter(enabledByEnvironment()) {}

KvTraceEventWriter::KvTraceEventWriter(bool enabled, std::string fileName)
    : enabled_(enabled), fileName_(std::move(fileName)), start_(kvTimelineTimestamp()) {
  if (!enabled_) return;
  gActiveWriter.store(this, std::memory_order_release);
  TimelineTracer::setBufferSource(&bufferOfActiveWriter);
}

KvTraceEventWriter::~KvTraceEventWriter() {
  writeEndEvent();
  KvTraceEventWriter* self = this;
  if (gActiveWriter.compare_exchange_strong(self, nullptr))
    TimelineTracer::setBufferSource(nullptr);
}

TimelineTracer::Buffer* KvTraceEventWriter::createThreadBuffer() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!enabled_) return nullptr;
  buffers_.push_back(std::make_unique<TimelineTracer::Buffer>());
  madeBuffer_ = true;
  return buffers_.back().get();
}

double KvTraceEventWriter::microsecondsOf(uint64_t timestamp) const {
  return double(int64_t(timestamp - start_)) / 1000.0;
}

std::vector<KvTraceEventWriter::Event> KvTraceEventWriter::takeEvents() {
  std::vector<std::unique_ptr<TimelineTracer::Buffer>> taken;
  {
    std::lock_guard<std::mutex> guard(lock_);
    taken.swap(buffers_);
  }
  // Threads holding a retired buffer take a new one at their next scope.
  if (enabled_ && !taken.empty()) TimelineTracer::setBufferSource(&bufferOfActiveWriter);

  std::vector<std::vector<Event>> perBuffer(taken.size());
  for (size_t b = 0; b < taken.size(); ++b) {
    std::unordered_map<uint32_t, size_t> eventOfScope;
    std::vector<Event>& events = perBuffer[b];
    for (TimelineTracer::Buffer::Record& r : taken[b]->records()) {
      const int32_t thread = int32_t(b + 1);
      switch (r.tag) {
        case TimelineTracer::Buffer::kBeginTag:
        case TimelineTracer::Buffer::kInstantTag:
          eventOfScope[r.id] = events.size();
          events.push_back({r.tag == TimelineTracer::Buffer::kBeginTag ? 'B' : 'i',
                            std::move(r.text),
                            microsecondsOf(r.timestamp),
                            thread,
                            {}});
          break;
        case TimelineTracer::Buffer::kEndTag:
          events.push_back({'E', {}, microsecondsOf(r.timestamp), thread, {}});
          break;
        case TimelineTracer::Buffer::kNoteTag: {
          // A note whose scope was dropped at the byte limit has nothing to join.
          auto at = eventOfScope.find(r.id);
          if (at != eventOfScope.end()) events[at->second].notes.push_back(std::move(r.text));
          break;
        }
        default:
          break;
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& buffer : taken)
      retired_.push_back(std::move(buffer));
  }

  return mergeByTime(std::move(perBuffer));
}

std::vector<KvTraceEventWriter::Event> KvTraceEventWriter::mergeByTime(
    std::vector<std::vector<Event>> perBuffer) {
  std::vector<Event> merged;
  std::vector<size_t> next(perBuffer.size(), 0);
  for (;;) {
    size_t best = perBuffer.size();
    for (size_t b = 0; b < perBuffer.size(); ++b) {
      if (next[b] >= perBuffer[b].size()) continue;
      if (best == perBuffer.size() ||
          perBuffer[b][next[b]].microseconds < perBuffer[best][next[best]].microseconds)
        best = b;
    }
    if (best == perBuffer.size()) break;
    merged.push_back(std::move(perBuffer[best][next[best]++]));
  }
  return merged;
}

void KvTraceEventWriter::put(const std::string& text) {
  // A line never follows the remains of one the system took only in part.
  if (broken_) {
    if (!file_.cutTo(size_t(written_)))
      throw KvError(eGeneralModelingFailure, "Failed to write JSON trace file");
    broken_ = false;
  }
  if (!file_.write(text.data(), text.size())) {
    broken_ = true;
    throw KvError(eGeneralModelingFailure, "Failed to write JSON trace file");
  }
  written_ += text.size();
  if (lineEnds_.size() == kTraceLinesGivenUp) lineEnds_.erase(lineEnds_.begin());
  lineEnds_.push_back(written_);
}

void KvTraceEventWriter::writeJsonFile() {
  if (!enabled_ || finished_) return;
  std::vector<Event> events = takeEvents();
  // No traced scope ever ran: no file.
  if (!file_.isOpen() && !madeBuffer_) return;
  if (!file_.isOpen()) {
    if (!file_.create(fileName_.c_str()))
      throw KvError(eGeneralModelingFailure, "Failed to write JSON trace file");
    put("[\n");
  }
  std::string line;
  for (Event& e : events) {
    if (e.phase == 'i') {
      for (const std::string& note : e.notes) {
        if (!e.name.empty()) e.name += "\\n";
        e.name += note;
      }
      e.notes.clear();
    }
    line = "{ \"ts\": " + fixed3(e.microseconds) +
           ", \"pid\": 0, \"tid\": " + std::to_string(e.thread) + ", \"ph\": \"" + e.phase + "\"";
    if (e.phase != 'E') line += ", \"name\": \"" + kvJsonEscapeString(e.name) + "\"";
    if (!e.notes.empty()) {
      line += ", \"args\": { ";
      for (size_t k = 0; k < e.notes.size(); ++k) {
        if (k) line += ", ";
        line += "\"_" + std::to_string(k) + "\": \"" + kvJsonEscapeString(e.notes[k]) + "\"";
      }
      line += " }";
    }
    line += " },\n";
    put(line);
  }
}

void KvTraceEventWriter::writeEndEvent() {
  if (finished_) return;
  try {
    writeJsonFile();
  } catch (...) {
    // The whole lines written stay; the file is still ended and closed below.
  }
  if (file_.isOpen()) {
    const std::string ending =
        "{ \"ts\": " + fixed3(microsecondsOf(kvTimelineTimestamp())) +
        ", \"pid\": 0, \"tid\": -1, \"ph\": \"i\", \"name\": \"[END]\" }\n]\n";
    bool ended = false;
    try {
      put(ending);
      ended = true;
    } catch (...) {
    }
    // A medium that is full keeps the file a whole array: the latest events make room for the
    // ending, down to the opening bracket at most.
    std::vector<uint64_t> backTo(lineEnds_.rbegin(), lineEnds_.rend());
    backTo.push_back(kTraceHeaderBytes);
    for (const uint64_t at : backTo) {
      if (ended) break;
      if (at >= written_ && !broken_) continue;
      if (at > written_ || at < kTraceHeaderBytes) continue;
      if (!file_.cutTo(size_t(at))) break;
      written_ = at;
      broken_ = false;
      ended = file_.write(ending.data(), ending.size());
      broken_ = !ended;
    }
    file_.close();
  }
  std::lock_guard<std::mutex> guard(lock_);
  finished_ = true;
  enabled_ = false;
}
