/* What the test plug-ins record, read by the tests through dlsym of the
 * plug-in's own handle ("TestPluginRecord"). */
#ifndef KT_TEST_PLUGIN_H
#define KT_TEST_PLUGIN_H

#include "KTplugin.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TestPluginState {
    int initCalls;
    void* hostModule;
    int versionCountAtInit; /* PluginCount as GetPluginVersion gave it in InitPlugin */
    int infoCalls;
    int afterStartCalls;
    uintptr_t afterStartWindow;
    int startCalls;
    int startLogResult; /* AddStringToLog inside PluginStartBenchmark; -1 before */
    int endCalls;
    int drawCalls;
    /* The host functions as dlsym found them in InitPlugin. */
    TAddStringToLog addStringToLog;
    TGetPluginVersion getPluginVersion;
    TDrawInfoText drawInfoText;
    TBeginBenchmark beginBenchmark;
    TGetBatteryInfo getBatteryInfo;
    TSetAutoRun setAutoRun;
    TDelAutoRun delAutoRun;
    /* The optional ones, null where the host lacks them. */
    TAddSessionCondition addSessionCondition;
    int startConditionResult; /* AddSessionCondition inside PluginStartBenchmark; -1 before */
} TestPluginState;

typedef TestPluginState* (*TTestPluginRecord)(void);

#ifdef __cplusplus
}
#endif

#endif
