// Binding a device to a layout: a layout helper over the device with one view per viewport of
// the layout. Lives with the viewport entity, whose layout steps (the sun and cameras of the
// main viewport) it runs.
#ifndef KV_DB_LAYOUT_VIEWS_SETUP_H
#define KV_DB_LAYOUT_VIEWS_SETUP_H

#include "KvDbObjectId.h"
#include "KvRxObject.h"

class KvGiContext;
class KvGsDevice;

class KvDbDatabase;
class KvGsLayoutHelper;
class KvGsModelLayoutHelper;
class KvGsPaperLayoutHelper;

// Binds the device to a layout: the device takes the context (a KvGiContextForDbDatabase) as its
// user context, a helper is made over it with one view per viewport of the layout, the main
// viewport's view becomes active and the helper starts following the database. Ids that do not
// open as the class wanted raise KvError_NotThatKindOfClass.
KvSmartPtr<KvGsLayoutHelper> kvdbSetupActiveLayoutViews(KvGsDevice* device, KvGiContext* context);
KvSmartPtr<KvGsLayoutHelper> kvdbSetupLayoutViews(KvDbObjectId layoutId, KvGsDevice* device,
                                                  KvGiContext* context);
// One view per "*Active" viewport record (only the first in plot generation, covering the whole
// device), showing the model space block.
KvSmartPtr<KvGsModelLayoutHelper> kvdbSetupModelLayoutViews(KvGsDevice* device,
                                                            KvGiContext* context);
// The paper view of the overall viewport (made first when the layout has none, unless the
// database is being undone), then a view per viewport with a view and a frame.
KvSmartPtr<KvGsPaperLayoutHelper> kvdbSetupPaperLayoutViews(KvGsDevice* device,
                                                            KvDbObjectId layoutId,
                                                            KvGiContext* context);
// The render-environment objects of a render module ("VZ_Ave"); this system has none, so the
// answer is null.
KvRxObjectPtr kvdbRenderEnvironmentIterator(KvDbDatabase* database);

#endif  // KV_DB_LAYOUT_VIEWS_SETUP_H
