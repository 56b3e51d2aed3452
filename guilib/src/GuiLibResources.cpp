#include "GuiLibResources.h"

namespace {

// Referencing the generated functions keeps the collection's object in the
// link even when the library is built statically, so the ":/images/..."
// paths work without a call by the application. Registering twice is a
// no-op for Qt, and unregistering an absent collection does nothing.
struct GuiLibRegistration {
    GuiLibRegistration() { qInitResources_GuiLib(); }
    ~GuiLibRegistration() { qCleanupResources_GuiLib(); }
} registration;

} // namespace
