// Moves a database's data storage (solid-model data, thumbnails, their schemas) between the
// database and one data-storage stream, the section "AcDb:AcDsPrototype_1b" of 2013-and-later
// files. The stream's layouts are kvdsReadDataStorage's and kvdsWriteDataStorage's.
#ifndef KV_DS_FILE_CONTROLLER_H
#define KV_DS_FILE_CONTROLLER_H

#include "KvRxClass.h"

class KvDbDatabase;
class KvStreamBuf;

namespace KvDs {

struct DecomposedIds;

// Made for one read or one write; the database and the section must outlive it. The runtime
// class "KvDs::FileController" is registered with the 2004 container's classes.
class FileController : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(FileController)

 public:
  // A controller through the registered class (eNotInitializedYet while it is not registered)
  // for the database and the section; a null one raises eInvalidInput.
  static KvSmartPtr<FileController> createObject(KvDbDatabase* database, KvStreamBuf* section);
  // The class's creation function: a controller given neither a database nor a section yet.
  static KvRxObjectPtr createInstance();

  // Reads the section into the database's records, each record's bytes read now. Errors of
  // the stream raise eDwgObjectImproperlyRead or eInvalidIndex and end the read; the records
  // read before stay. What the drawing does not keep is named on the host's warning channel.
  void read();
  // Reads the section's indexes and leaves the records in the file behind locators, each read
  // when an object takes it. The section is opened again from the file for that: the database
  // keeps the file stream, its page and section maps and the section (its pages decoded when a
  // record in them is read), not the loader nor any other section. The file is only read. A
  // file whose container does not open again gives the errors of read().
  void readLeavingRecordsInFile(KvStreamBuf* file);
  // Rebuilds the schema side (prepareSchemas), then writes it and the database's records into
  // the section at its position.
  void write();
  // Rebuilds the database's built-in schemas, attribute instances and search list before a
  // write (kvdsPrepareSchemas).
  static void prepareSchemas(KvDbDatabase* database, const DecomposedIds* decomposed = nullptr);

 protected:
  FileController() = default;

 private:
  void readInto(KvStreamBuf& section, bool leaveInFile);

  KvDbDatabase* database_ = nullptr;
  KvStreamBuf* section_ = nullptr;
};

}  // namespace KvDs

#endif  // KV_DS_FILE_CONTROLLER_H
