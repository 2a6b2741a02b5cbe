// The render module's interface: a module loaded under the name "VZ_Ave" that derives from this
// class lists the render-environment objects of a drawing (its lights, backgrounds and render
// settings) for the layout views. This program ships no such module; the class is registered so
// that one loaded beside it is recognised.
#ifndef KV_AVE_MODULE_H
#define KV_AVE_MODULE_H

#include "KvArray.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"

class KvDbDatabase;

class KvAveModule : public KvRxModule {
  KV_RX_DECLARE_MEMBERS(KvAveModule)
 public:
  // Appends the drawing's render-environment objects to objects.
  virtual void renderEnvironmentObjects(KvDbDatabase* database,
                                        KvArray<KvRxObjectPtr>& objects) = 0;
};

// The name the render module is loaded under.
inline constexpr const char16_t* kvAveModuleName = u"VZ_Ave";

// The render module's render-environment objects of the drawing, as an iterator (a KvRxIterator
// over them in the module's order); null when the module is not there (it is asked for quietly),
// is not a KvAveModule, or lists nothing.
KvRxObjectPtr kvdbAveRenderEnvironment(KvDbDatabase* database);

#endif  // KV_AVE_MODULE_H
