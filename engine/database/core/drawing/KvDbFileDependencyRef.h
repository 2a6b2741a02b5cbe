// An object's reference to an outside file it depends on (a font, a referenced drawing, an
// image, a plot configuration or plot style table), kept in step with the drawing's list of file
// dependencies.
#ifndef KV_DB_FILE_DEPENDENCY_REF_H
#define KV_DB_FILE_DEPENDENCY_REF_H

#include "KvString.h"

class KvDbDatabase;

// The reference owns at most one registration in its database's list, under its feature and its
// file name, and gives back only a registration it took: several objects naming one file share
// the entry, and none of them may take another's registration away.
class KvDbFileDependencyRef {
 public:
  // The feature is fixed by the owning object: "Acad:Text" for font files, "Acad:XRef" for
  // referenced drawings, "Acad:Image" for images, "Acad:PlotConfig" and "Acad:PlotStyle" for
  // plot settings.
  explicit KvDbFileDependencyRef(const KvString& feature = KvString()) : feature_(feature) {}

  const KvString& feature() const { return feature_; }
  void setFeature(const KvString& feature) { feature_ = feature; }
  const KvString& fileName() const { return fileName_; }
  // Set once the file is listed, or once the name was set without updating the list (the
  // caller then lists it itself, or not at all).
  bool isRegistered() const { return registered_; }
  // Whether this reference holds a registration in a database's list.
  bool holdsEntry() const { return listed_; }

  // Stores the name. With a database and updateList, the registration follows the name: the one
  // this reference holds is given back and the new name (unless empty) listed; a name that does
  // not change keeps its one registration. Without updateList the reference only counts as
  // registered; with updateList but no database (an object not in a drawing yet) nothing is
  // listed and the mark stays, so that ensureRegistered lists it later. Nothing happens when
  // both names are empty.
  void setFileName(const KvString& fileName, KvDbDatabase* database, bool updateList = true);
  // Lists the file unless the reference counts as registered already or has no name; a null
  // database lists nothing.
  void ensureRegistered(KvDbDatabase* database);
  // Gives the registration back (remove set, as when the object is erased) or takes it again
  // (as when it is un-erased). Without a database or without a name nothing changes; a
  // reference already in the state asked for neither gives back nor takes twice.
  void setRegistered(bool remove, KvDbDatabase* database);

 private:
  void list(KvDbDatabase* database);
  void unlist(KvDbDatabase* database);

  KvString feature_;
  KvString fileName_;
  bool registered_ = false;
  bool listed_ = false;
};

#endif  // KV_DB_FILE_DEPENDENCY_REF_H
