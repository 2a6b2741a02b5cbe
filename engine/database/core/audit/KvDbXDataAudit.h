// The audit of an object's extended data, the last step of every object's base audit.
#pragma once

class KvAuditInfo;
class KvDbObject;
class KvDbObjectImpl;

// Checks each application block of the object's extended data: its application must be
// registered in the drawing; its items must have known group codes, reals and point coordinates
// below 1e100 in magnitude, handles that name objects of the drawing, and balanced braces. Each
// finding is reported and counted; when fixing, the application is registered (a block without
// a name is removed), bad values become 0, and a block with a bad item or unbalanced braces is
// cut back to the items before it (removed when none remain). self must be open (for write when
// fixing).
void kvdbAuditXData(KvDbObject* self, KvDbObjectImpl& impl, KvAuditInfo& info);
