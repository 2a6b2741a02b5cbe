// The trace-event file of the modeller's timed scopes. With "KV_TRACE_ENABLED" on ("1", or
// "true" in any case) every thread's first traced scope gets a buffer from this writer; at
// shutdown the records are decoded, merged by time and written as one strict JSON array of
// trace events, closed by an instant named "[END]". Without it no buffer is ever made and no
// file written.
#ifndef KV_TRACE_EVENT_WRITER_H
#define KV_TRACE_EVENT_WRITER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KvLocalFile.h"
#include "KvTimelineTracer.h"

class KvString;

// Whether an environment value switches tracing on.
bool kvTraceEnabledValue(const KvString& value);

class KvTraceEventWriter {
 public:
  // One decoded record.
  struct Event {
    char phase = 'i';
    std::string name;
    double microseconds = 0.0;
    int32_t thread = 0;
    std::vector<std::string> notes;
  };

  // The process's writer, made on first use from the environment and ended with the runtime
  // (which writes the file). The program makes it at start.
  static KvTraceEventWriter& instance();

  // An enabled writer becomes the buffer source of every thread until it ends or another
  // enabled writer is made. The file goes into the current folder under fileName.
  explicit KvTraceEventWriter(bool enabled, std::string fileName = "kvtrace.json");
  KvTraceEventWriter(const KvTraceEventWriter&) = delete;
  KvTraceEventWriter& operator=(const KvTraceEventWriter&) = delete;
  // Completes the file (writeEndEvent).
  ~KvTraceEventWriter();

  // "KV_TRACE_ENABLED" read through the system services; off without them.
  static bool enabledByEnvironment();

  bool enabled() const { return enabled_; }
  TimelineTracer::Buffer* createThreadBuffer();

  // The events of every buffer made so far, merged by time; the buffers are retired and each
  // thread's next scope gets a new one.
  std::vector<Event> takeEvents();
  // One list of the events of every thread by ascending time; on equal times the events of the
  // earlier list first, each list in its own order.
  static std::vector<Event> mergeByTime(std::vector<std::vector<Event>> perThread);
  // Appends the events to the file, opened on first need; KvError eGeneralModelingFailure
  // "Failed to write JSON trace file" when it cannot be created or written.
  void writeJsonFile();
  // The last write: the remaining events, the "[END]" event and "]\n"; the file is closed even
  // when a write failed, and tracing is off afterwards.
  void writeEndEvent();

 private:
  KvTraceEventWriter();
  template <class T>
  friend class KvRuntimeSingleton;
  // Writes one whole line at the end of the last whole line; KvError when the system took
  // fewer bytes.
  void put(const std::string& text);
  double microsecondsOf(uint64_t timestamp) const;

  std::mutex lock_;
  bool enabled_ = false;
  bool finished_ = false;
  bool madeBuffer_ = false;
  std::string fileName_;
  uint64_t start_ = 0;
  KvLocalFile file_;
  // Bytes of whole lines in the file, and whether a failed write left part of a line past them.
  uint64_t written_ = 0;
  bool broken_ = false;
  // Where the latest whole lines end, oldest first, a few at most: a full medium gives them up
  // one by one until the ending fits.
  std::vector<uint64_t> lineEnds_;
  std::vector<std::unique_ptr<TimelineTracer::Buffer>> buffers_;
  // Retired buffers stay until the writer goes: a scope that began in one may still end there.
  std::vector<std::unique_ptr<TimelineTracer::Buffer>> retired_;
};

#endif  // KV_TRACE_EVENT_WRITER_H
