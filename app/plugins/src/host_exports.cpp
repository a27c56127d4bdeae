// The functions that plug-ins find by name in the program: the seven of the
// original contract and the optional ones added since. They are C
// functions with default visibility; the program that links this library
// must export its symbols (CMake ENABLE_EXPORTS) for dlsym to see them.
//
// Each one checks the pointers it is given and lets no C++ exception reach
// the plug-in's C code.
#include <exception>
#include <string>

#include "KTbattery.h"
#include "KTplugin.h"
#include "autostart.h"
#include "kt/cp1251.h"
#include "log.h"
#include "paths.h"
#include "plugin_host.h"

#define KT_HOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Static storage keeps the pointer handed out in GetPluginVersion valid for as long as the program
// runs.
constexpr char kBanner[] = "Kestrolt Pro 2.5 plugin API";

// Has its own catch-all because it is called from Guarded's handlers, where a second exception
// would escape into the plug-in.
void LogFailure(const char* where, const char* what) {
    try {
        (void)kt::session::RunLog::Instance().Add(std::string("Plug-in call ") + where +
                                                   " failed: " + what);
    } catch (...) {
    }
}

// Runs fn and turns an exception into a log line. The caller gets no sign of it, so a function
// with a result must set its failure value beforehand.
template <typename Fn>
void Guarded(const char* where, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        LogFailure(where, e.what());
    } catch (...) {
        LogFailure(where, "unknown error");
    }
}

} // namespace

KT_HOST_EXPORT uint8_t AddStringToLog(const char* Text) {
    bool written = false;
    if (Text != nullptr) {
        Guarded("AddStringToLog", [&] {
            written = kt::session::AddStringToLog(Text);
            // The log of the run keeps what plug-ins say too, also outside
            // a session, where the session log has no file to take it.
            (void)kt::session::RunLog::Instance().Add(std::string("Plug-in: ") + Text);
        });
    }
    return written ? 1 : 0;
}

KT_HOST_EXPORT void GetPluginVersion(TPluginVersion* Version) {
    if (Version == nullptr) {
        return;
    }
    Version->ApiVersion[0] = 0;
    Version->ApiVersion[1] = 6;
    Version->ApiVersion[2] = 1;
    // The field has 16 bits, so a larger count would wrap: 65537 reads as 1.
    Version->PluginCount = static_cast<uint16_t>(kt::plugins::PlugIns().size() & 0xFFFF);
    Version->Banner = kBanner;
}

KT_HOST_EXPORT void DrawInfoText(uint16_t X, uint16_t Y, uint16_t Size, const char* Text) {
    if (Text == nullptr) {
        return;
    }
    Guarded("DrawInfoText", [&] { kt::plugins::CallDrawInfoText(X, Y, Size, Text); });
}

KT_HOST_EXPORT void BeginBenchmark(void) {
    Guarded("BeginBenchmark", [] { kt::plugins::CallBeginBenchmark(); });
}

KT_HOST_EXPORT int32_t GetBatteryInfo(int32_t Index, TPluginBattery* Battery) {
    if (Battery == nullptr) {
        return KT_E_HANDLE;
    }
    // The record gets its "unknown" values before the index check, so a plug-in that ignores the
    // result code still reads defined data.
    Battery->Present = 0;
    Battery->Capacity = 0;
    Battery->Voltage = 0;
    Battery->Percent = 255.0F;
    // The battery library takes a byte; 256 must not turn into battery 0.
    if (Index != 0 && Index != 1) {
        return KT_E_NOT_PRESENT;
    }
    const auto index = static_cast<uint8_t>(Index);
    // Zeroed first because the result of the next call is discarded; fields that it leaves alone
    // then read as 0.
    TBatteryInfo info {};
    (void)KT_GetBatteryInfo(index, &info);
    Battery->Present = info.Present;
    Battery->Capacity = info.Status.Capacity;
    Battery->Voltage = info.Status.Voltage;
    // Starts at the unknown value, which remains if the query does not write a charge.
    float percent = 255.0F;
    const int32_t result = KT_GetBatteryLifePercentEx(index, &percent);
    Battery->Percent = percent;
    return result;
}

KT_HOST_EXPORT void SetAutoRun(const char* Name, const char* Path, uint8_t Once) {
    if (Name == nullptr || Path == nullptr) {
        return;
    }
    Guarded("SetAutoRun", [&] {
        const kt::FileResult result =
            kt::platform::SetAutoRun(kt::paths::AutostartFolder(), Name, Path, Once != 0);
        // The plug-in gets no return value, so the log is the only place where a failed
        // registration shows.
        if (!result) {
            LogFailure("SetAutoRun", result.message.c_str());
        }
    });
}

KT_HOST_EXPORT void DelAutoRun(const uint8_t* Name, uint8_t Once) {
    if (Name == nullptr) {
        return;
    }
    // The first byte is the length and no terminator is needed: the bytes 3, 'a', 'b', 'c' give
    // "abc", and a length of 0 gives an empty name.
    const std::string name(reinterpret_cast<const char*>(Name) + 1, Name[0]);
    Guarded("DelAutoRun",
            [&] { (void)kt::platform::DelAutoRun(kt::paths::AutostartFolder(), name, Once != 0); });
}

KT_HOST_EXPORT uint8_t AddSessionCondition(const char* Label, const char* Value) {
    if (Label == nullptr || Value == nullptr || *Label == '\0') {
        return 0;
    }
    bool written = false;
    // The run conditions are JSON, which is UTF-8; plug-ins hand over the
    // program's 8-bit texts.
    Guarded("AddSessionCondition", [&] {
        written = kt::plugins::CallSessionCondition(kt::cp1251::ToUtf8(Label),
                                                    kt::cp1251::ToUtf8(Value));
    });
    return written ? 1 : 0;
}

namespace kt::plugins {

const void* const* HostExportTable() {
    static const void* const table[] = {
        reinterpret_cast<const void*>(&::AddStringToLog), reinterpret_cast<const void*>(&::GetPluginVersion),
        reinterpret_cast<const void*>(&::DrawInfoText),   reinterpret_cast<const void*>(&::BeginBenchmark),
        reinterpret_cast<const void*>(&::GetBatteryInfo), reinterpret_cast<const void*>(&::SetAutoRun),
        reinterpret_cast<const void*>(&::DelAutoRun),
        reinterpret_cast<const void*>(&::AddSessionCondition),
    };
    return table;
}

} // namespace kt::plugins
