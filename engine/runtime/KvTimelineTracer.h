#ifndef KV_TIMELINE_TRACER_H
#define KV_TIMELINE_TRACER_H

// The profiling timeline: named scopes with timestamps, instants and short text notes, written
// into the calling thread's trace buffer. Tracing is off while a thread has no buffer and no
// buffer source is installed; a scope then writes nothing and costs a thread-local read and one
// atomic load.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Nanoseconds of the steady clock.
uint64_t kvTimelineTimestamp();

class TimelineTracer {
 public:
  // A thread's records in chunks of kChunkBytes; a record never straddles two chunks, and a new
  // chunk starts exactly when a record would pass the end of the current one. Owned by whoever
  // installs it; one thread writes it at a time.
  class Buffer {
   public:
    static constexpr size_t kChunkBytes = 16384;
    // The record kind is the tag's high nibble; bit 25 marks a name given as a pointer.
    static constexpr uint32_t kBeginTag = 0x12000000;
    static constexpr uint32_t kEndTag = 0x20000000;
    static constexpr uint32_t kInstantTag = 0x32000000;
    static constexpr uint32_t kNoteTag = 0x40000000;
    // Begin and instant: tag, id, timestamp, name pointer. End: tag, id, timestamp. Note: tag,
    // id, the text and its terminating zero.
    static constexpr size_t kBeginBytes = 4 + 4 + 8 + sizeof(const char*);
    static constexpr size_t kEndBytes = 4 + 4 + 8;
    static constexpr size_t kNoteHeadBytes = 4 + 4;
    // The longest note text one chunk holds; longer ones are cut.
    static constexpr size_t kMaxNoteLength = kChunkBytes - kNoteHeadBytes - 1;

    // One record read back.
    struct Record {
      uint32_t tag = 0;
      uint32_t id = 0;
      uint64_t timestamp = 0;
      // The name of a begin or instant record, the text of a note.
      std::string text;
    };

    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

    // Returns the new scope's id.
    uint32_t writeBegin(const char* name);
    // An instant takes an id of its own from the scope counter.
    uint32_t writeInstant(const char* name);
    void writeNote(uint32_t id, const char* text);
    void writeMessage(uint32_t id, const char* text) { writeNote(id, text); }
    void writeEnd(uint32_t id);
    void newChunk();
    std::vector<Record> records() const;

    size_t chunkCount() const { return chunks_.size(); }
    // Bytes of the current chunk in use.
    size_t writeOffset() const { return used_.empty() ? 0 : used_.back(); }
    // Records refused because every buffer together reached the byte limit.
    uint64_t droppedRecords() const { return dropped_; }

   private:
    uint8_t* reserve(size_t bytes);

    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    std::vector<size_t> used_;
    uint32_t counter_ = 0;
    uint64_t dropped_ = 0;
  };

  // Makes the buffer of a thread that has none, or answers null for no tracing. Called at most
  // once per thread and installation, from the thread's first traced scope.
  using BufferSource = Buffer* (*)();

  // The calling thread's buffer: the one installed, else one from the source; null when
  // tracing is off.
  static Buffer* currentThreadBuffer();
  // Installs (or, with null, removes) the calling thread's buffer; returns the previous one.
  static Buffer* setCurrentThreadBuffer(Buffer* buffer);
  // Installs the source (null: none). Buffers earlier sources made are no longer used by any
  // thread, so their owner may free them after the scopes that hold them ended.
  static void setBufferSource(BufferSource source);
  // The bytes all buffers together may take in chunks (256 MiB at start); records beyond are
  // dropped. Returns the previous limit.
  static size_t setChunkByteLimit(size_t bytes);
};

// A traced scope: a begin record now, an end record when it goes out of scope (on every exit).
// The name must outlive the buffer's use (a literal).
class TimelineScope {
 public:
  explicit TimelineScope(const char* name);
  ~TimelineScope() { end(); }
  TimelineScope(const TimelineScope&) = delete;
  TimelineScope& operator=(const TimelineScope&) = delete;

  void note(const char* text);
  void message(const char* text) { note(text); }
  void instant(const char* name);
  // The end record, once.
  void end();

 private:
  TimelineTracer::Buffer* buffer_ = nullptr;
  uint32_t id_ = 0;
};

#endif  // KV_TIMELINE_TRACER_H
