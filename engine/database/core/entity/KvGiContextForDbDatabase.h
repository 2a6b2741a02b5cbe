// The drawing context of a database: ids are the database's objects, opened for read when a
// drawable asks for one. Everything that needs a display or a font answers neutrally.
#pragma once

#include <cstdint>
#include <memory>

#include "KvGiContext.h"
#include "KvRxObject.h"

class KvDbDatabase;

// A context lives on the stack of one drawing job, or counted
// (KvRxObjectImpl<KvGiContextForDbDatabase>) when it is handed out and may outlive its database.
class KvGiContextForDbDatabase : public KvStaticRxObject<KvGiDummyContext<KvGiContext>> {
 public:
  KvGiContextForDbDatabase();
  ~KvGiContextForDbDatabase() override;
  KvGiContextForDbDatabase(const KvGiContextForDbDatabase&) = delete;
  KvGiContextForDbDatabase& operator=(const KvGiContextForDbDatabase&) = delete;

  // Null detaches. With watch set the context listens to the database and forgets it when the
  // database goes away, so that it may outlive it; without, the database must outlive the
  // context (or the next attachDatabase).
  void attachDatabase(KvDbDatabase* database, bool watch);
  bool hasReactor() const { return (flags_ & kWatching) != 0; }

  KvDbDatabase* database() const override { return database_; }
  KvSmartPtr<KvGiDrawable> openDrawable(KvGiObjectId id) const override;
  KvDbDatabase* databaseOf(KvGiObjectId id) const override;

  // Whether the drawing is made for plotting rather than for the screen.
  bool plotGenerationMode() const { return (flags_ & kPlotGeneration) != 0; }
  void setPlotGenerationMode(bool on);
  // The background the drawing is made on, packed with red in the low byte.
  uint32_t backgroundColour() const { return background_; }
  void setBackgroundColour(uint32_t colour) { background_ = colour; }

 private:
  class Watch;
  static constexpr uint32_t kPlotGeneration = 0x1;
  static constexpr uint32_t kWatching = 0x20;

  KvDbDatabase* database_ = nullptr;
  uint32_t flags_ = 0;
  uint32_t background_ = 0;
  KvSmartPtr<Watch> watch_;
};
