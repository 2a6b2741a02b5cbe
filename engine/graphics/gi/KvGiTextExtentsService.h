#ifndef KV_GI_TEXT_EXTENTS_SERVICE_H
#define KV_GI_TEXT_EXTENTS_SERVICE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGiTextExtentsCache.h"
#include "KvGiTextExtentsKey.h"
#include "KvMutex.h"
#include "KvRuntimeTypes.h"

class KvGeExtents3d;
class KvGiCommonDraw;
class KvGiContext;
class KvGiTextStyle;
class KvString;

// What measuring a text needs of an extents calculator: a draw for the context to draw the text
// through, and the box that the draw's geometry widened. The base vectorizer's extents
// calculator provides it; a service whose factory is null has no calculator and measures every
// text as the empty box.
class KvGiTextExtentsCalculator {
 public:
  virtual ~KvGiTextExtentsCalculator() = default;
  virtual void bindContext(KvGiContext* context) = 0;
  virtual void resetExtents() = 0;
  // Widens box by what was drawn since the last reset; leaves it as it is when nothing was.
  virtual void accumulatedExtents(KvGeExtents3d& box) const = 0;
  virtual KvGiCommonDraw* draw() = 0;
};
using KvGiTextExtentsCalculatorFactory = std::unique_ptr<KvGiTextExtentsCalculator> (*)();

// Measures a text: binds the context to the calculator and has the context draw the text into
// it with a copy of the style that is mirrored in neither direction. An empty or unmeasurable
// text gives the corners (0, 0); the end point is the one the context wrote (0, 0 when none).
// A null calculator measures nothing.
KvGiTextExtentsValue kvgiComputeTextExtents(KvGiContext& context,
                                            KvGiTextExtentsCalculator* calculator,
                                            const KvGiTextStyle& style, const KvChar* text,
                                            int32_t length, int32_t rawFlags);

// The process-wide memory of text boxes behind the default drawing context. While one thread
// works, everything goes through the main entry without a lock. While several do, each announced
// thread has an entry of its own (a cache and a calculator) that only it uses, and threads never
// announced share one locked cache.
class KvGiTextExtentsService {
 public:
  static constexpr int32_t kEntryLimit = 2000;
  static constexpr int32_t kSharedLimit = 1000;

  struct Entry {
    explicit Entry(std::unique_ptr<KvGiTextExtentsCalculator> c)
        : cache(kEntryLimit), calculator(std::move(c)) {}
    KvGiTextExtentsCache cache;
    std::unique_ptr<KvGiTextExtentsCalculator> calculator;
  };

  explicit KvGiTextExtentsService(KvGiTextExtentsCalculatorFactory factory);
  ~KvGiTextExtentsService();
  KvGiTextExtentsService(const KvGiTextExtentsService&) = delete;
  KvGiTextExtentsService& operator=(const KvGiTextExtentsService&) = delete;

  // The cached measurement, measuring on a miss; textCopy (may be null) receives the key's text.
  void textExtents(KvGiContext& context, const KvGiTextStyle& style, const KvChar* text,
                   int32_t length, int32_t rawFlags, KvGiTextExtentsValue& value,
                   KvString* textCopy);

  // Gives each new thread an entry: from the pool when it has one, else a new one. The first
  // thread announced to an empty service takes the main entry over. ids may be null with count 0.
  void addThreads(uint32_t count, const uint32_t* threadIds);
  // Each listed thread's entry goes back to the pool, its cache kept.
  void removeThreads(uint32_t count, const uint32_t* threadIds);
  // The entry of an announced thread, or null.
  Entry* entryOfThread(uint32_t threadId);

  // The thread table, kept in descending order of thread id. find answers the entry of the id or
  // null, and where the id belongs in the table. insertAt raises eInvalidIndex beyond the count.
  Entry* find(uint32_t threadId, int32_t& insertIndex) const;
  void insertAt(int32_t index, uint32_t threadId, Entry* entry);
  int32_t threadCount() const { return threads_.length(); }
  uint32_t threadIdAt(int32_t index) const { return threads_.checkedAt(index).threadId; }
  int32_t poolSize() const { return pool_.length(); }
  Entry* poolEntryAt(int32_t index) const { return pool_.checkedAt(index); }

  Entry& mainEntry() { return main_; }
  bool hasCalculatorFactory() const { return factory_ != nullptr; }
  KvGiTextExtentsCache& sharedCache() { return shared_; }

 private:
  struct ThreadEntry {
    uint32_t threadId;
    Entry* entry;
  };
  std::unique_ptr<KvGiTextExtentsCalculator> newCalculator() const;

  KvGiTextExtentsCalculatorFactory factory_;
  KvArray<ThreadEntry> threads_;
  KvArray<Entry*> pool_;
  // Owns every entry but the main one; they live as long as the service.
  std::vector<std::unique_ptr<Entry>> entries_;
  KvMutex lock_;
  Entry main_;
  KvGiTextExtentsCache shared_;
};

// The process-wide service. Creating it is not locked: the graphics interface module creates it
// while it loads, before worker threads run. Created with a factory, it replaces one made on first
// use without a calculator, keeping the threads announced to that one.
void kvgiTextExtentsServiceCreate(KvGiTextExtentsCalculatorFactory factory);
void kvgiTextExtentsServiceDestroy();
// Null while there is none.
KvGiTextExtentsService* kvgiTextExtentsService();
// These create the service (without a calculator factory) when there is none.
void kvgiTextExtents(KvGiContext& context, const KvGiTextStyle& style, const KvChar* text,
                     int32_t length, int32_t rawFlags, KvGiTextExtentsValue& value,
                     KvString* textCopy);
void kvgiTextExtentsAddThreads(uint32_t count, const uint32_t* threadIds);
void kvgiTextExtentsRemoveThreads(uint32_t count, const uint32_t* threadIds);

#endif  // KV_GI_TEXT_EXTENTS_SERVICE_H
