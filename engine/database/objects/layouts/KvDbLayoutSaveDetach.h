// Layouts before a save for R13 or R14 DXF, which know one paper space and no layout objects.
#ifndef KV_DB_LAYOUT_SAVE_DETACH_H
#define KV_DB_LAYOUT_SAVE_DETACH_H

class KvDbDatabase;

// Takes every entry out of "ACAD_LAYOUT" (the layout objects stay, unerased) and erases the
// block of each layout that is neither the model nor the paper space. Nothing happens without a
// layout dictionary. An entry that is no layout, or a dictionary of another class under the key,
// raises KvError_NotThatKindOfClass.
void kvdbDetachLayoutsForSave(KvDbDatabase* database);

// The operation as the load step kvdbDetachLayoutsForSaveStep, while the module is loaded.
void kvdbProvideLayoutSaveDetach();
void kvdbWithdrawLayoutSaveDetach();

#endif  // KV_DB_LAYOUT_SAVE_DETACH_H
