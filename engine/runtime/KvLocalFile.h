#ifndef KV_LOCAL_FILE_H
#define KV_LOCAL_FILE_H

// A file of the process's current folder that diagnostics write (replay records, the trace
// file). Its name is one path component, and it is created or replaced in place, never through
// a symbolic link, so a prepared link cannot turn the write onto another file.

#include <cstddef>

class KvLocalFile {
 public:
  KvLocalFile() = default;
  KvLocalFile(const KvLocalFile&) = delete;
  KvLocalFile& operator=(const KvLocalFile&) = delete;
  ~KvLocalFile() { close(); }

  // False, nothing opened, for an empty name, one holding '/' or a zero byte, "." and "..",
  // a symbolic link of that name, or a file the system refuses. An open file is closed first.
  bool create(const char* name);
  bool isOpen() const { return descriptor_ >= 0; }
  // Writes all bytes; false when the system took fewer.
  bool write(const void* data, size_t length);
  // Drops everything past length bytes; the next write goes there. False when the file is not
  // open or the system refused.
  bool cutTo(size_t length);
  // False when the file was not open or its last data could not be stored.
  bool close();

  // Whether the name is one component of the current folder.
  static bool isLocalName(const char* name);

 private:
  int descriptor_ = -1;
};

#endif  // KV_LOCAL_FILE_H
