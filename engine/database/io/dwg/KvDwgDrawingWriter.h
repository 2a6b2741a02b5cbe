// What every DWG writer is, whichever container family it writes: the I/O module above the formats
// picks one by version and calls it through this.
#ifndef KV_DWG_DRAWING_WRITER_H
#define KV_DWG_DRAWING_WRITER_H

class KvDbDatabase;

// A writer of one DWG container family, beside its filer controller (KvDwgFileController for
// Release 13 and later, the Release 12 writer's own). Writers are created through the runtime
// class registered under the name the I/O module gives for a version; each is used for one save.
class KvDwgDrawingWriter {
 public:
  // Writes the whole database to the controller's stream in the controller's version.
  virtual void writeFile(KvDbDatabase* database) = 0;

 protected:
  ~KvDwgDrawingWriter() = default;
};

#endif  // KV_DWG_DRAWING_WRITER_H
