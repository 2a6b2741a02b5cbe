#ifndef KV_TIMELINE_TRACER_H
#define KV_TIMELINE_TRACER_H

// The profiling timeline: named scopes with timestamps and short text notes, written into the
// calling thread's trace buffer. Tracing is off while a thread has no buffer, and then a scope
// writes nothing and costs one thread-local read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

uint64_t kvTimelineTimestamp();

class TimelineTracer {
 public:
  // A thread's records in chunks of kChunkBytes; a record never straddles two chunks. Owned by
  // whoever installs it; one thread writes it at a time.
  class Buffer {
   public:
    static constexpr size_t kChunkBytes = 16384;
    static constexpr uint32_t kBeginTag = 0x12000000;
    static constexpr uint32_t kEndTag = 0x20000000;
    static constexpr uint32_t kMessageTag = 0x30000000;

    // One record read back.
    struct Record {
      uint32_t tag = 0;
      uint32_t id = 0;
      uint64_t timestamp = 0;
      // The scope name of a begin record, the text of a message.
      std::string text;
    };

    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Returns the new scope's id.
    uint32_t writeBegin(const char* name);
    // The text is cut to what one chunk can hold.
    void writeMessage(uint32_t id, const char* text);
    void writeEnd(uint32_t id);
    void newChunk();
    std::vector<Record> records() const;

   private:
    uint8_t* reserve(size_t bytes);

    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    std::vector<size_t> used_;
    uint32_t counter_ = 0;
  };

  // The calling thread's buffer; null when tracing is off.
  static Buffer* currentThreadBuffer();
  // Installs (or, with null, removes) the calling thread's buffer; returns the previous one.
  static Buffer* setCurrentThreadBuffer(Buffer* buffer);
};

// A traced scope: a begin record now, an end record when it goes out of scope (on every exit).
// The name must outlive the buffer's use (a literal).
class TimelineScope {
 public:
  explicit TimelineScope(const char* name);
  ~TimelineScope();
  TimelineScope(const TimelineScope&) = delete;
  TimelineScope& operator=(const TimelineScope&) = delete;

  void message(const char* text);

 private:
  TimelineTracer::Buffer* buffer_ = nullptr;
  uint32_t id_ = 0;
};

#endif  // KV_TIMELINE_TRACER_H
