#ifndef KV_DEVELOPER_MODE_H
#define KV_DEVELOPER_MODE_H

// True when the environment variable "KV_DEVELOPER_MODE" holds "TRUE" (in any case) or "1": the
// modeller's operations then let their exceptions escape instead of turning them into result
// codes. Read through the runtime's system services on every call, never cached, so a developer
// may switch it while the process runs; false without system services.
bool kvIsDeveloperMode();

#endif  // KV_DEVELOPER_MODE_H
