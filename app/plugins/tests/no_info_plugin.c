/* A library with plug-in entries but without GetPluginInfo: the host must
 * not register it, nor call its InitPlugin. */
#include "KTplugin.h"

static int initCalls;

KT_PLUGIN_EXPORT int NoInfoInitCalls(void);

KT_PLUGIN_EXPORT int NoInfoInitCalls(void) {
    return initCalls;
}

KT_PLUGIN_EXPORT void InitPlugin(void* host) {
    (void)host;
    ++initCalls;
}
