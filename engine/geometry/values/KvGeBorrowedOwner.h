#ifndef KV_GE_BORROWED_OWNER_H
#define KV_GE_BORROWED_OWNER_H

// A public object of class Public over an implementation it does not own, for the length of one
// call. The implementation's queries take the public object that holds them, but a caller may
// hold the implementation in a plain base-class object (copy() makes those), which must not be
// cast to Public; this object is a real Public and hands the implementation back when it goes.
template <class Public, class Impl>
class KvGeBorrowedOwner final : public Public {
 public:
  explicit KvGeBorrowedOwner(const Impl& impl) : Public(const_cast<Impl*>(&impl)) {}
  KvGeBorrowedOwner(const KvGeBorrowedOwner&) = delete;
  KvGeBorrowedOwner& operator=(const KvGeBorrowedOwner&) = delete;
  // Runs before the holder's destructor, also while an exception unwinds.
  ~KvGeBorrowedOwner() { this->releaseImpl(); }
};

#endif  // KV_GE_BORROWED_OWNER_H
