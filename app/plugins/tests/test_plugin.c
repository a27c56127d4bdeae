/* A plug-in for the tests, built twice: with KT_TEST_MODE a benchmark mode
 * that asks for the render window, without it an information panel. It is
 * written in C against the public header, as a plug-in author would. */
#include <dlfcn.h>
#include <stddef.h>

#include "test_plugin.h"

static TestPluginState state = {0, NULL, -1, 0, 0, 0, 0, -1, 0, 0,
                                NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, -1};

KT_PLUGIN_EXPORT TestPluginState* TestPluginRecord(void);

KT_PLUGIN_EXPORT TestPluginState* TestPluginRecord(void) {
    return &state;
}

KT_PLUGIN_EXPORT void InitPlugin(void* host) {
    TPluginVersion version;
    ++state.initCalls;
    state.hostModule = host;
    /* Casting the object pointer of dlsym to a function pointer is what
     * POSIX asks of dlsym's users. */
    *(void**)&state.addStringToLog = dlsym(host, "AddStringToLog");
    *(void**)&state.getPluginVersion = dlsym(host, "GetPluginVersion");
    *(void**)&state.drawInfoText = dlsym(host, "DrawInfoText");
    *(void**)&state.beginBenchmark = dlsym(host, "BeginBenchmark");
    *(void**)&state.getBatteryInfo = dlsym(host, "GetBatteryInfo");
    *(void**)&state.setAutoRun = dlsym(host, "SetAutoRun");
    *(void**)&state.delAutoRun = dlsym(host, "DelAutoRun");
    *(void**)&state.addSessionCondition = dlsym(host, "AddSessionCondition");
    if (state.getPluginVersion != NULL) {
        state.getPluginVersion(&version);
        state.versionCountAtInit = version.PluginCount;
    }
}

KT_PLUGIN_EXPORT void GetPluginInfo(TPluginInfo* info) {
    ++state.infoCalls;
#ifdef KT_TEST_MODE
    info->Name = "Test Mode Plugin";
    info->HasMode = 1;
    info->HasInfoPanel = 0;
    info->ModeName = "Test mode with a render window and a long name";
    info->PanelName = NULL;
    info->UsesRenderWindow = 1;
#else
    info->Name = "Test Panel Plugin";
    info->HasMode = 0;
    info->HasInfoPanel = 1;
    info->ModeName = "";
    info->PanelName = "Test Panel";
    info->UsesRenderWindow = 0;
#endif
}

KT_PLUGIN_EXPORT void PluginAfterStart(uintptr_t window) {
    ++state.afterStartCalls;
    state.afterStartWindow = window;
}

KT_PLUGIN_EXPORT void PluginStartBenchmark(void) {
    ++state.startCalls;
    if (state.addStringToLog != NULL) {
        state.startLogResult = state.addStringToLog("Test plug-in mode begins");
    }
    if (state.addSessionCondition != NULL) {
        state.startConditionResult = state.addSessionCondition("test load", "begins");
    }
}

KT_PLUGIN_EXPORT void PluginEndBenchmark(void) {
    ++state.endCalls;
}

KT_PLUGIN_EXPORT void PluginDrawInfo(void) {
    ++state.drawCalls;
    if (state.drawInfoText != NULL) {
        state.drawInfoText(17, 9, 10, "Test panel text");
    }
}
