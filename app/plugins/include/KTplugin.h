/*
 * KTplugin.h: the contract between the program and its plug-ins.
 *
 * A plug-in is a shared library below the program's plugins/ folder whose
 * file name contains ".so" anywhere. The program loads it at start-up, calls
 * InitPlugin with its own module handle (a dlopen(NULL) handle) and then
 * GetPluginInfo; the plug-in finds the host functions below with
 * dlsym(HostModule, "name"). Every call in both directions runs on the
 * program's user-interface thread, with the platform's C calling convention.
 *
 * Records are packed and little-endian. Texts are pointers to zero-terminated
 * Windows-1251 characters, owned by the side that hands them over and valid
 * while the plug-in stays loaded. Because the text fields are native
 * pointers, TPluginInfo and TPluginVersion are wider on a 64-bit build
 * (27 and 13 bytes) than on a 32-bit one (15 and 9 bytes); the checks at the
 * end of this header hold the layout for the build's pointer width.
 *
 * Booleans are one byte: 0 false, anything else true.
 */
#ifndef KTPLUGIN_H
#define KTPLUGIN_H

#include <stddef.h>
#include <stdint.h>

/* Plug-in authors mark their six entries with KT_PLUGIN_EXPORT, so that
 * they stay visible in a library built with hidden symbols. */
#define KT_PLUGIN_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* Filled by the plug-in's GetPluginInfo. */
typedef struct TPluginInfo {
    const char* Name;        /* the plug-in's name; kept, shown nowhere */
    uint8_t HasMode;         /* non-zero: adds a benchmark mode */
    uint8_t HasInfoPanel;    /* non-zero: adds an information panel */
    const char* ModeName;    /* the mode's entry in the options window's list */
    const char* PanelName;   /* the panel's entry in the information window's tree */
    uint8_t UsesRenderWindow; /* non-zero: the render window opens when the mode begins */
} TPluginInfo;

/* Filled by the host's GetPluginVersion. */
typedef struct TPluginVersion {
    uint8_t ApiVersion[3]; /* 0, 6, 1 */
    uint16_t PluginCount;  /* plug-ins registered so far; during InitPlugin,
                              those loaded before this one */
    const char* Banner;    /* "Kestrolt Pro 2.5 plugin API", owned by the host */
} TPluginVersion;

/* Filled by the host's GetBatteryInfo. */
typedef struct TPluginBattery {
    uint8_t Present;   /* 1 when the battery is there */
    uint32_t Capacity; /* remaining capacity, mWh (percent for relative batteries) */
    uint32_t Voltage;  /* present voltage, mV; 0 unknown */
    float Percent;     /* charge in percent; 255.0 unknown */
} TPluginBattery;

#pragma pack(pop)

#if defined(__cplusplus)
#define KT_PLUGIN_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define KT_PLUGIN_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#define KT_PLUGIN_PTR ((int)sizeof(void*))
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginInfo, HasMode) == KT_PLUGIN_PTR, "TPluginInfo.HasMode");
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginInfo, HasInfoPanel) == KT_PLUGIN_PTR + 1,
                        "TPluginInfo.HasInfoPanel");
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginInfo, ModeName) == KT_PLUGIN_PTR + 2,
                        "TPluginInfo.ModeName");
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginInfo, PanelName) == 2 * KT_PLUGIN_PTR + 2,
                        "TPluginInfo.PanelName");
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginInfo, UsesRenderWindow) == 3 * KT_PLUGIN_PTR + 2,
                        "TPluginInfo.UsesRenderWindow");
KT_PLUGIN_STATIC_ASSERT(sizeof(TPluginInfo) == 3 * KT_PLUGIN_PTR + 3, "TPluginInfo size");
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginVersion, PluginCount) == 3, "TPluginVersion.PluginCount");
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginVersion, Banner) == 5, "TPluginVersion.Banner");
KT_PLUGIN_STATIC_ASSERT(sizeof(TPluginVersion) == KT_PLUGIN_PTR + 5, "TPluginVersion size");
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginBattery, Capacity) == 1, "TPluginBattery.Capacity");
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginBattery, Voltage) == 5, "TPluginBattery.Voltage");
KT_PLUGIN_STATIC_ASSERT(offsetof(TPluginBattery, Percent) == 9, "TPluginBattery.Percent");
KT_PLUGIN_STATIC_ASSERT(sizeof(TPluginBattery) == 13, "TPluginBattery size");
KT_PLUGIN_STATIC_ASSERT(sizeof(float) == 4, "TPluginBattery.Percent is a 32-bit float");

/* ---- Entries of a plug-in (the host looks them up by these names) ----- */

/* Required. Fills *Info once at load, after InitPlugin. */
typedef void (*TGetPluginInfo)(TPluginInfo* Info);
/* Optional. The first call into the plug-in; HostModule is what dlsym
 * takes to find the host functions. */
typedef void (*TInitPlugin)(void* HostModule);
/* Optional. The main window exists (its native window id; 0 when it has
 * none) and no interrupted session is being processed. */
typedef void (*TPluginAfterStart)(uintptr_t MainWindow);
/* Optional. A session begins in this plug-in's mode: after the render
 * window (if asked for) is open, before the session log exists. */
typedef void (*TPluginStartBenchmark)(void);
/* Optional. Such a session was aborted, after its log was closed. Not called
 * when the machine switches itself off during the session. */
typedef void (*TPluginEndBenchmark)(void);
/* Optional. The information window paints this plug-in's panel; the plug-in
 * draws with DrawInfoText. */
typedef void (*TPluginDrawInfo)(void);

/* ---- Functions of the host (found with dlsym(HostModule, name)) ------- */

/* Appends "[" time "]  " Text to the latest session log of this run; 0 when
 * no session has made a log yet or the line could not be written. Text is a
 * plain zero-terminated text. */
typedef uint8_t (*TAddStringToLog)(const char* Text);
/* Fills *Version. */
typedef void (*TGetPluginVersion)(TPluginVersion* Version);
/* Writes Text in Arial, white, Size points, top-left corner at (X, Y) in
 * panel pixels; meant for calls from inside PluginDrawInfo. */
typedef void (*TDrawInfoText)(uint16_t X, uint16_t Y, uint16_t Size, const char* Text);
/* Begins a session in the mode chosen in the options window. */
typedef void (*TBeginBenchmark)(void);
/* Fills *Battery for battery Index (0 or 1); gives the result code of the
 * charge query (0 success, the battery library's negative codes otherwise). */
typedef int32_t (*TGetBatteryInfo)(int32_t Index, TPluginBattery* Battery);
/* Adds a per-user autostart entry Name that starts Path at the next log-on;
 * Once: only at the next one. */
typedef void (*TSetAutoRun)(const char* Name, const char* Path, uint8_t Once);
/* Deletes the autostart entry Name (a counted string: one length byte, then
 * up to 255 characters) of the kind Once says. */
typedef void (*TDelAutoRun)(const uint8_t* Name, uint8_t Once);

/* ---- Optional functions of the host ------------------------------------
 * Added after the seven above. A host that predates one does not export it:
 * look it up with dlsym and do without it when it is null. */

/* Adds one line of the plug-in's own to the run conditions of the session
 * that is running (its Session.jsonl, and from there the report's "Run
 * conditions" section and Result.json's conditions object). Label says
 * what the line is about ("video decoder"), Value what it was ("software
 * H.264 (avdec_h264)"); both are Windows-1251 texts like every other text
 * here, and Label must not be empty. A fact of the session is given once; a
 * count per 10-s sample ("frames shown", a number in decimal) is given again
 * at every sample, and the report sums it up. 0 when no session is running
 * (before its begin, for instance from inside PluginStartBenchmark, or after
 * its end), Label is empty, or the line could not be written. */
typedef uint8_t (*TAddSessionCondition)(const char* Label, const char* Value);

#ifdef __cplusplus
}
#endif

#endif /* KTPLUGIN_H */
