#include "KvArray.h"

// Starts at 10000 so that the references of all the empty arrays never bring it to 0.
constinit KvArrayBuffer KvArrayBuffer::empty{KvInterlockedCounter(10000), -200, 0, 0};
