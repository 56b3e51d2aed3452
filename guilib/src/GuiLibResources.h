#pragma once

// The library's resource collection "GuiLib" (images, the group box style
// sheet and the preferences navigation text). It is registered when the
// library is loaded; these functions register and unregister it on request
// and return 1. They are generated from GuiLib.qrc, outside any namespace.
int qInitResources_GuiLib();
int qCleanupResources_GuiLib();
