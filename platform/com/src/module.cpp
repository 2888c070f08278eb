// The lock count of objects that live in this library itself (error objects,
// memory streams) and in programs that host objects without a module of their own.
#include "com/server.h"

VEK_DEFINE_COM_MODULE()
