// Objects made by name from a registry: each object answers the name it was made under, and the
// registry is searched in its order, names compared exactly.
#ifndef ACIS_NAMED_OBJECT_FACTORY_H
#define ACIS_NAMED_OBJECT_FACTORY_H

#include <memory>
#include <span>
#include <utility>

namespace ACIS {

class File;

template <class Object, class Name, class Key>
class NamedObjectFactory {
 public:
  struct Entry {
    Key name;
    // Null when the object cannot be made; the search then ends as if no name matched.
    std::unique_ptr<Object> (*make)(File* document);
  };

  explicit NamedObjectFactory(Name name) : name_(std::move(name)) {}
  virtual ~NamedObjectFactory() = default;

  const Name& name() const { return name_; }

  // The object of the first entry named exactly `name`; null when none is, or its maker gives
  // none.
  template <class Text>
  static std::unique_ptr<Object> create(std::span<const Entry> registry, const Text& name,
                                        File* document) {
    for (const Entry& entry : registry)
      if (name == entry.name) return entry.make(document);
    return nullptr;
  }

 private:
  Name name_;
};

}  // namespace ACIS

#endif  // ACIS_NAMED_OBJECT_FACTORY_H
