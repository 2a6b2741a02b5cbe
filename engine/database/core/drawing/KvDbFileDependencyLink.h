// An object's reference to an outside file, kept in step with the drawing's list of file
// dependencies.
#pragma once

#include "KvString.h"

class KvDbDatabase;

// The link knows whether it holds a registration in its database's list; every change of name
// or registration goes through it so that each registration is given back exactly once.
class KvDbFileDependencyLink {
 public:
  explicit KvDbFileDependencyLink(const KvString& feature = KvString()) : feature_(feature) {}

  const KvString& feature() const { return feature_; }
  void setFeature(const KvString& feature) { feature_ = feature; }
  const KvString& fileName() const { return fileName_; }
  bool isRegistered() const { return registered_; }

  // Stores the name. With a database and updateList, the registration follows the name: the
  // old name's entry is released, the new one (unless empty) added. A registered link whose
  // name does not change keeps its one registration. Without updateList the link only counts
  // as registered; with updateList but no database registrations stay as they are. Nothing
  // happens when both names are empty.
  void update(const KvString& fileName, KvDbDatabase* database, bool updateList = true);
  // Gives the registration back (remove set, as when the object is erased) or takes it again
  // (as when it is un-erased); a link already in that state, without a database or without a
  // name does nothing.
  void remove(bool remove, KvDbDatabase* database);

 private:
  KvString feature_;
  KvString fileName_;
  bool registered_ = false;
};
