// The rows of the variable dictionary: which header variables it holds, in the order of the full
// list, how each is written as text and read back. The writers and readers walk the same table,
// so a text written by one side reads back to the same value on the other.
#ifndef KV_DB_VARIABLE_DICTIONARY_ROWS_H
#define KV_DB_VARIABLE_DICTIONARY_ROWS_H

#include <cstdint>
#include <span>

#include "KvString.h"

class KvDbDatabase;
class KvDbDictionary;
class KvDbDictionaryVar;
template <class T>
class KvSmartPtr;

struct KvDbVariableRow {
  enum : uint8_t {
    // Written by the full writer (saves older than R2004) and read by the pre-2004 reader.
    kFull = 0x1,
    // Written before every save of R2004 or later, read by the R2004-and-later reader and
    // removed by kvdbRemoveVariableDictionaryEntries.
    kLater = 0x2,
    kBoth = kFull | kLater,
    // Read only: the before-save conversion writes this variable itself.
    kNotWritten = 0x4,
    // Read and removed only while the multileader style class is registered.
    kNeedsMLeaderStyles = 0x8,
  };

  const KvChar* key;
  uint8_t lists;
  // Puts the header's value under the key through the form's row writer (null for kNotWritten).
  void (*write)(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                const KvString& key);
  // Converts the stored text and calls the variable's setter. A text the form cannot read as a
  // value (empty, for numbers, flags and points) sets nothing. A KvError means the text could
  // not be converted or the setter refused the value; the header keeps its value.
  void (*read)(KvDbDatabase* database, const KvDbDictionaryVar& stored);
};

// 78 rows: "CTABLESTYLE", "CMLEADERSTYLE", "CANNOSCALE", then "ANNOALLVISIBLE" to
// "CENTERMARKEXE". "OBSCUREDCOLOR" and "OBSCUREDLTYPE" appear under those names; the full list
// stores them under the short keys below.
std::span<const KvDbVariableRow> kvdbVariableRows();

inline constexpr const KvChar* kvdbObscuredColorKey = u"OBSCUREDCOLOR";
inline constexpr const KvChar* kvdbObscuredColorStoredKey = u"OBSCOLOR";
inline constexpr const KvChar* kvdbObscuredLtypeKey = u"OBSCUREDLTYPE";
inline constexpr const KvChar* kvdbObscuredLtypeStoredKey = u"OBSLTYPE";

// Whether a runtime class named "AcDbMLeaderStyle" is registered.
bool kvdbMLeaderStyleClassRegistered();

#endif  // KV_DB_VARIABLE_DICTIONARY_ROWS_H
