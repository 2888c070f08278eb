// The module's class objects: the root driver object is its only creatable class.
#include "com/server.h"
#include "objects/driver_root.h"

VEK_DEFINE_COM_MODULE()

namespace {
const vek::com::ClassEntry kClasses[] = {{CLSID_QuelmorVek, &vek::com::CreateObject<CQuelmorVek>}};
}  // namespace

VEK_DEFINE_CLASS_OBJECTS(kClasses)
