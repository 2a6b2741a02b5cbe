// The application event reactors' view of one DXF read or write.
#ifndef KV_DB_DXF_RUN_NOTIFICATION_H
#define KV_DB_DXF_RUN_NOTIFICATION_H

class KvDbDatabase;

// Tells the reactors of the application event service that a DXF run begins (the constructor),
// then that it ended (finished() was called first) or was aborted (the run left by an
// exception). Without the event service nothing is told.
class KvDbDxfRunNotification {
 public:
  KvDbDxfRunNotification(KvDbDatabase* database, bool writing);
  ~KvDbDxfRunNotification();
  KvDbDxfRunNotification(const KvDbDxfRunNotification&) = delete;
  KvDbDxfRunNotification& operator=(const KvDbDxfRunNotification&) = delete;

  void finished() { succeeded_ = true; }

 private:
  KvDbDatabase* database_;
  bool writing_;
  bool succeeded_ = false;
};

#endif  // KV_DB_DXF_RUN_NOTIFICATION_H
