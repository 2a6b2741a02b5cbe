// The font name mapper: the host's font map file names, for a font name, the font to use in its
// place ("TXT;SIMPLEX" maps txt and txt.shx to simplex). One mapper serves the process; it is read
// on the first mapping after the host names a file it can open, and dropped when the database
// root module ends so that the next start reads the file again.
#ifndef KV_FONT_MAPPER_H
#define KV_FONT_MAPPER_H

#include <map>

#include "KvRxObject.h"
#include "KvString.h"

class KvDbBaseHostAppServices;
class KvStreamBuf;

class KvFontMapper : public KvRxObject {
 public:
  // Reads the map: lines of key ';' value ended by '\n' or '\r', UTF-8. A line without ';' is
  // dropped; the first entry of a key stays; a last line without a line break counts only when
  // both its key and its value are not empty. The mapper is loaded afterwards, even when empty.
  // The file is outside input: it is read no further than the stream's size.
  void load(KvStreamBuf* stream);
  bool isLoaded() const { return loaded_; }

  // The value stored for the name (case ignored); empty when absent or not loaded.
  KvString lookup(const KvString& name) const;
  // The name the map finally leads to, following values that are keys themselves (a value
  // without extension is tried with ".SHX"; ".TTF" values stay as they are); a path is tried by
  // its file name, "name__.ext" by "name". Empty when nothing maps or when not loaded. Chains
  // that come back to a name end after a bounded number of steps, with the last name reached.
  KvString resolve(const KvString& name) const;

 private:
  KvString resolveAt(const KvString& name, int depth) const;

  std::map<KvString, KvString> entries_;
  bool loaded_ = false;
};

// The mapped name of the font under the process's mapper, which is read from the host's
// fontMapFileName when it is not yet loaded; empty without a map or an entry. Thread-safe.
KvString kvMapFontName(const KvString& fontName, KvDbBaseHostAppServices* host);
// Drops the process's mapper (the database root module's end).
void kvFontMapperRelease();

#endif  // KV_FONT_MAPPER_H
