// The handles of objects that a save makes for the file and takes back with its undo step. The
// handle tree keeps every stub it made, so those objects stay behind erased and the next free
// handle would climb with every save. When nothing in the drawing names them any more, their
// handles are handed out again, each in a new stub, so that a save leaves the next free handle
// (the HANDSEED a later file gets) as it found it. The old stubs stay with their erased objects:
// an id or an undo record that names one keeps reaching the object it was made for.
#ifndef KV_DB_HANDLE_RECLAIM_H
#define KV_DB_HANDLE_RECLAIM_H

#include "KvDbHandle.h"

class KvDbDatabase;
class KvDbStub;

// The handle the database gives its next new object.
KvDbHandle kvdbNextNewHandle(KvDbDatabase* database);

// The stub a new object takes under the handle: when the handle is the next one to hand out
// again, a new stub that replaces the old one in the handle tree; otherwise a new stub of the
// handle tree (eDuplicateHandle for a handle that is held).
KvDbStub* kvdbStubForNewObject(KvDbDatabase* database, KvDbHandle handle);

// Called after a save's undo step was replayed, with the handle kvdbNextNewHandle gave before the
// save began. The handles from there up to the tree's next free handle are handed out again when
// every stub among them holds an erased object (or none) that nobody else holds, carries no
// redirection or attached value, and no other object of the drawing, the header or the
// database's own remembered ids names one of them by reference or by handle. Otherwise they stay
// spent, as before, and false is returned. An object still naming, as its extension dictionary,
// one the save made and erased (such a dictionary is made outside the object's undo) does not
// keep the handles: the object is left without an extension dictionary, as it came. The check
// files every object in memory through an id-scan filer; it runs only when the save made objects.
bool kvdbReclaimSaveHandles(KvDbDatabase* database, KvDbHandle first);

// Called at the end of a whole load, once its conversions erased the objects of the file that
// stand for what this version keeps in other ways (the round-trip records a save for an older
// version makes). The unbroken run of erased objects at the top of the handles, up to the
// tree's next free handle, is handed out again on the terms of kvdbReclaimSaveHandles (objects
// still in the file are read to be asked), and HANDSEED comes down to the first of them, so that
// reading a file and saving it again gives the file its own handles. Nothing changes, and false
// is returned, when the file's HANDSEED lies beyond its objects or anything names the run.
bool kvdbReclaimLoadHandles(KvDbDatabase* database);

#endif  // KV_DB_HANDLE_RECLAIM_H
