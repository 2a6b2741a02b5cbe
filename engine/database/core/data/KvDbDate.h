// The date value of the database layer: creation and update times of a drawing, editing times
// (as durations: days and milliseconds) and time stamps that objects keep.
#ifndef KV_DB_DATE_H
#define KV_DB_DATE_H

#include "KvTimeStamp.h"

class KvDbDwgFiler;

class KvDbDate : public KvTimeStamp {
 public:
  // The empty date: day 0 and 0 milliseconds.
  KvDbDate() : KvTimeStamp(kZero) {}
  // kLocalNow and kUniversalNow give the current time; any other kind the empty date.
  explicit KvDbDate(int kind)
      : KvTimeStamp(kind == kLocalNow || kind == kUniversalNow ? kind : kZero) {}

  // Two 32-bit values, the day first. Files may hold a milliseconds value past the last of a
  // day; it is kept as the last millisecond of that day.
  void readDwg(KvDbDwgFiler& filer);
  void writeDwg(KvDbDwgFiler& filer) const;
};

#endif  // KV_DB_DATE_H
