// A host's store of older undo pages. The undo filer keeps its newest top-level step in memory;
// with a controller, every older step is handed over as a page when the next top-level step
// starts, and brought back when an undo reaches past the page in memory. Without one (this
// program's host gives none) only the steps in memory can be undone.
#ifndef KV_DB_UNDO_CONTROLLER_H
#define KV_DB_UNDO_CONTROLLER_H

#include <cstdint>

#include "KvRxObject.h"

class KvStreamBuf;

class KvDbUndoController : public KvRxObject {
 public:
  // Takes a copy of length bytes of the stream from its current position, with the tag the
  // filer gives the page (KvDbUndoFiler::StepKind). The stream stays the filer's.
  virtual void storePage(KvStreamBuf* stream, uint64_t length, int32_t tag) = 0;
  virtual bool hasPages() const = 0;
  // Writes the newest page into the stream at its current position, forgets it and returns
  // its tag. Called only while hasPages is true.
  virtual int32_t restoreNewestPage(KvStreamBuf* stream) = 0;
  // The tags of the stored pages, oldest first.
  virtual int32_t pageCount() const = 0;
  virtual int32_t pageTag(int32_t index) const = 0;
};

#endif  // KV_DB_UNDO_CONTROLLER_H
