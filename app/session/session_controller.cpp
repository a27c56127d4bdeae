#include "session_controller.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <optional>

#include "KTbattery_snapshot.h"
#include "autostart.h"
#include "gif_writer.h"
#include "kt/cp1251.h"
#include "paths.h"
#include "power_reaction.h"
#include "results_folder_guard.h"
#include "session_files.h"

namespace kt::session {
namespace {

// Not owned. The controller's destructor clears it, so it does not outlive the object it points
// to.
SessionController* g_active = nullptr;

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string ProgramFile() {
    std::string buf(4096, '\0');
    // readlink writes no terminating zero, so the returned length cuts the buffer. A failure gives
    // an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    return n > 0 ? buf.substr(0, static_cast<std::size_t>(n)) : std::string();
}

std::string ErrorText(std::int32_t code) {
    // The text comes back with its length in the first byte and the characters after it, so 256
    // bytes hold the longest one, 255 characters.
    std::uint8_t text[256] = {};
    KT_GetErrorCode(text, code);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

void SetActiveController(SessionController* controller) {
    g_active = controller;
}

SessionController* ActiveController() {
    return g_active;
}

void SetAutoRun(std::string_view name, std::string_view path, bool once) {
    (void)kt::platform::SetAutoRun(kt::paths::AutostartFolder(), name, path, once);
}

void DelAutoRun(std::string_view name, bool once) {
    (void)kt::platform::DelAutoRun(kt::paths::AutostartFolder(), name, once);
}

SessionController::SessionController(SessionHost& host, kt::ProgramContext& program,
                                     SessionOptions options)
    : host_(host), program_(program), options_(std::move(options)),
      modes_(options_.modes ? options_.modes : &noModes_),
      ticks_(options_.ticks ? options_.ticks : &systemTicks_),
      alive_(std::make_shared<SessionController*>(this)) {
    ResultsFolder = options_.resultsFolderName;
    if (ResultsFolder.empty()) {
        const std::time_t t = std::time(nullptr);
        std::tm today{};
        ::localtime_r(&t, &today);
        ResultsFolder = ChooseResultsFolderName(today, [](const std::string& name) {
            const auto path = kt::paths::ResultsFolder(name);
            return !path || Exists(*path);
        });
    }
    // A Graph exists from the start: it serves a charge-graph recording.
    Graph = std::make_unique<TKTgraph>();
    TickMark = Now();
}

SessionController::~SessionController() {
    *alive_ = nullptr;
    if (SessionLog) {
        // The program ends during a session: as when the power goes, the log
        // keeps its last line and gets no closing lines (the next start
        // recovers the session).
        SessionLog->Abandon();
    }
    // All are told first, so that they wind down together; each is joined
    // as its last reference goes.
    for (auto& t : samplingThreads_) {
        t->Stop();
    }
    load_.reset(); // its threads, without a call to the host, which may be going too
    globalTimer_.reset();
    samplingThreads_.clear();
    if (g_active == this) {
        g_active = nullptr;
    }
}

std::string SessionController::ResultsPath() const {
    return kt::paths::ResultsFolder(ResultsFolder).value_or(std::string());
}

std::string SessionController::FirstRecordPath() const {
    return ResultsPath() + "/" + std::string(kRecordName);
}

std::string SessionController::SecondRecordPath() const {
    return ResultsPath() + "/" + std::string(kSecondRecordName);
}

int SessionController::LiveSamplingThreads() const {
    int n = 0;
    for (const auto& t : samplingThreads_) {
        n += t->RunCount.load() >= 1 ? 1 : 0;
    }
    return n;
}

bool SessionController::Fail(const std::u16string& text) {
    host_.ShowMessage(u"Error", text);
    return false;
}

FlushGroup::Failure SessionController::FlushFailures() {
    return [this](const std::string& path, std::error_code error) {
        LogError("Cannot flush " + kt::cp1251::FromUtf8(path) + ": " + error.message());
    };
}

void SessionController::LogError(const std::string& text) {
    if (SessionLog) {
        (void)SessionLog->AddError(text);
    }
}

void SessionController::StopLoad(bool closeRenderWindow) {
    if (!load_) {
        return;
    }
    const std::unique_ptr<SessionLoad> load = std::move(load_);
    load->Stop();
    if (closeRenderWindow && load->ShowsRenderWindow()) {
        host_.CloseRenderWindow();
    }
}

StartLoadThreads SessionController::LoadThreadStarter() const {
    if (options_.startLoad) {
        return options_.startLoad;
    }
    return [] {
        WorkCounters& counters = SessionCounters();
        std::vector<std::shared_ptr<ThreadControl>> threads;
        threads.push_back(StartDiskThread(counters, kt::paths::DiskScratchFile(),
                                          static_cast<std::uint32_t>(std::time(nullptr))));
        for (int i = 0; i < kCpuThreadCount; ++i) {
            threads.push_back(StartCpuThread(counters));
        }
        return threads;
    };
}

void SessionController::StartGlobalTimer() {
    // From the nearest whole second of the tick source's monotonic clock, as
    // the main window's 30-s save timer counts (Qt puts such long timers on
    // whole seconds), so that every third sample falls on a save.
    LastSampleTick = (Now() + 500u) / 1000u * 1000u;
    endTicks_ = false;
    std::weak_ptr<SessionController*> alive = alive_;
    // The tick runs on the user-interface thread, where the controller is
    // destroyed too, so the check below cannot race with the destruction.
    auto tick = [alive] {
        const auto self = alive.lock();
        return self && *self != nullptr && (*self)->Tick();
    };
    std::shared_ptr<ThreadControl> control;
    if (options_.startSampling) {
        control = options_.startSampling(tick);
    } else {
        UiCall ui =
            options_.ui ? options_.ui : UiCall([](const std::function<void()>& work) { work(); });
        control = StartSamplingThread(std::move(ui), tick);
    }
    // Threads told to stop are forgotten; the list only grows by the idle
    // threads that plug-in sessions leave behind.
    std::erase_if(samplingThreads_, [](const auto& t) { return t->RunCount.load() < 1; });
    samplingThreads_.push_back(control);
    globalTimer_ = control;
}

std::unique_ptr<TLog> SessionController::StartSessionFiles(const std::string& folder,
                                                           std::string& failure) {
    std::error_code logError;
    auto log = TLog::Create(folder, logError);
    if (!log) {
        failure = "Cannot create the session log in " + folder + ": " + logError.message();
        return nullptr;
    }
    // The next start must know a quick session when the power cuts it short,
    // so the length is saved before the marker that lets a start find it.
    const std::string lengthFile = folder + "/" + std::string(kt::estimate::kSessionLengthName);
    if (const auto r =
            kt::WriteFileAtomically(lengthFile, kt::estimate::SessionLengthText(Length), Ops());
        !r) {
        (void)log->AddError("Cannot save " + kt::cp1251::FromUtf8(lengthFile) + ": " + r.message);
    }
    if (const auto marker =
            kt::WriteFileAtomically(kt::paths::SessionMarker(), MarkerText(folder), Ops());
        !marker) {
        (void)Ops().Unlink(lengthFile.c_str());
        failure = marker.message;
        return nullptr; // the log gets its closing lines
    }
    return log;
}

void SessionController::BeginBenchmark() {
    if (Benchmarking) {
        // Beginning anew would throw away the running record.
        (void)RunLog::Instance().Add(ChargeGraphMode
                                         ? "A benchmark was asked for while the charging graph "
                                           "is recorded; ignored."
                                         : "A benchmark was asked for while one runs; ignored.");
        return;
    }
    const std::uint8_t mode = program_.state.TestMode;
    const std::size_t plugin = program_.state.PluginIndex;
    if (mode >= kFirstPluginMode && plugin >= modes_->Count()) {
        (void)RunLog::Instance().Add("The benchmark mode of plug-in " + std::to_string(plugin) +
                                     " was asked for, but no such plug-in is loaded.");
        Fail(u"The plug-in of this benchmark mode is not loaded.");
        return;
    }

    // The folder first: without it there is no log, no record and no marker.
    // Until the begin goes through, the guard removes a folder it made.
    const std::string folder = ResultsPath();
    ResultsFolderGuard folderGuard(folder);
    if (folderGuard.Error()) {
        Fail(u"Cannot create the results folder " +
             kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(folder)) + u": " +
             kt::cp1251::ToUtf16(folderGuard.Error().message()));
        return;
    }

    // The load; the counters start from zero before the first cycle counts.
    SessionCounters().Reset();
    program_.state.DiskWork = 0;
    program_.state.FramesRendered = 0;
    program_.state.CPUWork = 0;
    std::unique_ptr<SessionLoad> load =
        MakeSessionLoad(mode, plugin, host_, *modes_, LoadThreadStarter());
    std::u16string why;
    if (!load->Start(why)) {
        Fail(why);
        return;
    }

    // The log and the marker; without them the session could neither be
    // followed nor recovered, so a failure undoes the load.
    std::string failure;
    std::unique_ptr<TLog> log = StartSessionFiles(folder, failure);
    if (!log) {
        load->Stop();
        if (load->ShowsRenderWindow()) {
            host_.CloseRenderWindow();
        }
        Fail(kt::cp1251::ToUtf16(kt::cp1251::FromUtf8(failure)));
        return;
    }
    folderGuard.Commit();

    // An earlier session of this run saved into the same two files. Its copy
    // would be taken for the newer one by a recovery that comes before this
    // session's second save, since its save counter ran further.
    (void)Ops().Unlink(FirstRecordPath().c_str());
    (void)Ops().Unlink(SecondRecordPath().c_str());

    sessionMode_ = mode;
    load_ = std::move(load);
    timer2Interval_ = load_->RefreshInterval();
    host_.SetTimer2Interval(timer2Interval_);
    SessionLog = std::move(log);
    quickLimitMs_ = Length.quick ? Length.minutes * 60000u : 0;
    Graph = std::make_unique<TKTgraph>();
    Benchmarking = true;
    TickMark = Now();
    SessionTime = 0;
    StartGlobalTimer();
    timer1On_ = true;
    host_.SetTimer1(true);
    RecordToggle = false;
    conditions_ = std::make_unique<ConditionsRecorder>(
        folder, options_.conditions ? options_.conditions() : DefaultConditionsEnvironment(),
        [this](const std::string& line) { LogError(line); });
    conditions_->Begin(ticks_->SuspendedMs());
}

void SessionController::AbortBenchmark() {
    // Nothing to end (also an Escape after the session, or a charge-graph
    // recording, which ends only when charging is complete).
    if (!Benchmarking || ChargeGraphMode) {
        return;
    }
    if (conditions_) {
        conditions_->End(SessionTime);
        conditions_.reset();
    }
    (void)Ops().Unlink(kt::paths::SessionMarker().c_str());
    quickLimitMs_ = 0;
    Graph = std::make_unique<TKTgraph>(); // never null: a queued frame may still ask to save
    SessionTime = 0;
    SessionLog.reset(); // writes the closing lines
    Benchmarking = false;
    timer1On_ = false;
    host_.SetTimer1(false);
    if (sessionMode_ >= kFirstPluginMode) {
        // The sampling thread idles on, as Benchmarking is false.
        StopLoad(false);
        return;
    }
    if (globalTimer_) {
        globalTimer_->Stop();
        // Joined here: it waits between ticks, never for this thread.
        std::erase(samplingThreads_, globalTimer_);
        globalTimer_.reset();
    }
    // The window that ends the session closes itself.
    StopLoad(false);
    host_.ShowMessage(u"Error", program_.lang.BenchAborted);
}

bool SessionController::AddPluginCondition(std::string_view label, std::string_view value) {
    return Benchmarking && !ChargeGraphMode && conditions_ &&
           conditions_->PluginLine(SessionTime, label, value);
}

void SessionController::FinishQuickSession() {
    quickLimitMs_ = 0;
    Timer1Timer(); // the last save holds the last sample
    if (conditions_) {
        // The end line and the brightness put back before the results read them.
        conditions_->End(SessionTime);
        conditions_.reset();
    }
    Benchmarking = false; // before the windows close, whose handlers would abort
    timer1On_ = false;
    host_.SetTimer1(false);
    if (globalTimer_) {
        globalTimer_->RunCount = 0;
    }
    StopLoad(true); // nobody else closes the render window of a session that ends by itself
    (void)Ops().Unlink(kt::paths::SessionMarker().c_str());
    SessionLog.reset(); // the closing lines, as the results at a next start find it
    Graph = std::make_unique<TKTgraph>();
    SessionTime = 0;
    TickMark = Now();
    ProcessResults(FirstRecordPath(), SecondRecordPath(), ResultsPath() + "/", true);
}

void SessionController::Snapshot() {
    const WorkCounters& c = SessionCounters();
    program_.state.CPUWork = c.cpuWork.load();
    program_.state.DiskWork = c.diskWork.load();
    program_.state.FramesRendered = c.framesRendered.load();
}

void SessionController::Timer1Timer() {
    if (!Benchmarking || ChargeGraphMode || !Graph) {
        return;
    }
    try {
        Graph->Compact();
        Graph->Draw(SessionTime);
    } catch (const std::exception&) {
        LogError("[Graph] Cannot create " + std::string(kRecordName));
    }
    RecordToggle = !RecordToggle;
    const std::string target = RecordToggle ? FirstRecordPath() : SecondRecordPath();
    Snapshot();
    // The state holds the size of its last save, as the record file does.
    program_.state.GraphWidth = GraphWidth;
    program_.state.GraphHeight = GraphHeight;
    bool saved = false;
    try {
        saved = static_cast<bool>(
            Graph->SaveRecord(target, program_.state, program_.totalMemoryBytes, Ops()));
    } catch (const std::exception&) {
        saved = false; // an exhausted memory while building the bytes
    }
    if (!saved) {
        LogError("[Graph] Cannot save " + std::string(kRecordName));
    }
    if (SessionLog) {
        (void)SessionLog->AddLine(std::to_string(program_.state.Battery1.Status.Capacity) + "\t" +
                                  std::to_string(program_.state.Battery2.Status.Capacity));
    }
}

void SessionController::Timer2Timer() {
    // The refresh's readings describe one moment, each battery file read
    // once; a power broadcast, which may begin a session, comes after it.
    std::optional<ktb::ReadingSnapshot> snapshot(std::in_place);
    std::uint8_t present = 0;
    KT_GetBatteryPresence(0, &present);
    program_.state.Battery1.Present = present;
    present = 0;
    KT_GetBatteryPresence(1, &present);
    program_.state.Battery2.Present = present;

    TBatteryInfo* batteries[2] = {&program_.state.Battery1, &program_.state.Battery2};
    for (std::uint8_t i = 0; i < 2; ++i) {
        if (batteries[i]->Present == 0) {
            continue;
        }
        TBatteryStatus status;
        std::memcpy(&status, &batteries[i]->Status, sizeof status);
        const std::int32_t code = KT_GetBatteryStatus(i, &status);
        std::memcpy(&batteries[i]->Status, &status, sizeof status);
        if (code != 0 && Benchmarking && SessionLog) {
            LogError("[Bat #" + std::to_string(i + 1) + "] " + ErrorText(code));
        }
    }
    host_.RepaintGauges();

    const auto now = options_.readPowerStatus ? options_.readPowerStatus()
                                              : kt::platform::ReadSystemPowerStatus();
    snapshot.reset();
    if (IsPowerEvent(powerSeen_ ? std::optional(lastSeenPower_) : std::nullopt, now)) {
        PowerBroadcast();
    }
}

std::uint32_t SessionController::PowerBroadcast() {
    PowerStatus = options_.readPowerStatus ? options_.readPowerStatus()
                                           : kt::platform::ReadSystemPowerStatus();
    lastSeenPower_ = PowerStatus;
    powerSeen_ = true;
    std::memcpy(program_.state.PowerFlags, &PowerStatus, 4);
    program_.state.BatteryLifeTime = PowerStatus.BatteryLifeTime;
    program_.state.BatteryFullLifeTime = PowerStatus.BatteryFullLifeTime;
    host_.ShowPowerState();
    if (conditions_ && Benchmarking && !ChargeGraphMode) {
        conditions_->PowerEvent(SessionTime);
    }

    const PowerReaction reaction = ReactToPower(
        PowerStatus, {Benchmarking, ChargeGraphMode, AutoStartOnUnplug, host_.HasRenderWindow()});
    if (reaction == PowerReaction::kBeginSession) {
        BeginBenchmark();
        if (Benchmarking) { // an entry that could recover nothing helps nobody
            const std::string folder = options_.autostartFolder.empty()
                                           ? kt::paths::AutostartFolder()
                                           : options_.autostartFolder;
            const std::string program =
                options_.programPath.empty() ? ProgramFile() : options_.programPath;
            if (const auto r = kt::platform::SetAutoRun(folder, kAutoRunName,
                                                        kt::cp1251::FromUtf8(program), true, Ops());
                !r) {
                (void)RunLog::Instance().Add("Cannot write the autostart entry: " + r.message);
            }
        }
    } else if (reaction == PowerReaction::kCloseRenderWindow) {
        host_.CloseRenderWindow(); // its close handler aborts the session
    }
    host_.RepaintGauges();
    return kBroadcastQueryDeny;
}

void SessionController::SaveOnTimer() {
    FlushGroup group(FlushFailures());
    // Not the sample that ends a quick session: its results may show a
    // message, and the group must not wait for the user.
    const std::uint32_t now = Now();
    const bool ends = quickLimitMs_ != 0 && SessionTime + (now - TickMark) >= quickLimitMs_;
    if (Benchmarking && !ChargeGraphMode && !ends &&
        now - LastSampleTick + kSampleSlack >= kSampleInterval && !Tick()) {
        endTicks_ = true;
    }
    Timer1Timer();
}

bool SessionController::Tick() {
    if (endTicks_) {
        return false;
    }
    if (!Benchmarking) {
        return true;
    }
    const std::uint32_t now = Now();
    PrevTickMark = TickMark;
    TickMark = now;
    TickStep = TickMark - PrevTickMark;
    SessionTime += TickStep;
    host_.SetElapsedLabel(program_.lang.ElapsedTime +
                          kt::cp1251::ToUtf16(FormatDuration(SessionTime)));
    if (now - LastSampleTick + kSampleSlack < kSampleInterval) {
        return true;
    }
    LastSampleTick = now;

    // The sample's estimate, charges and run conditions are of one reading
    // of the batteries; nothing in it waits for the user.
    std::optional<ktb::ReadingSnapshot> snapshot(std::in_place);
    std::int32_t total = -1;
    KT_CalculateResultTime(SessionTime, &total);
    if (!ChargeGraphMode) {
        host_.SetTotalLabel(
            program_.lang.TotalTime +
            (total == -1 ? program_.lang.Unknown
                         : kt::cp1251::ToUtf16(FormatDuration(static_cast<std::uint32_t>(total)))));
    }
    try {
        std::uint8_t percent = 255;
        KT_GetBatteryLifePercent(0, &percent);
        if (program_.state.Battery1.Present != 0) {
            Graph->AddSample1(SessionTime, percent,
                              static_cast<std::uint32_t>(program_.state.Battery1.Status.Rate));
        }
        percent = 255;
        KT_GetBatteryLifePercent(1, &percent);
        if (program_.state.Battery2.Present != 0) {
            Graph->AddSample2(SessionTime, percent,
                              static_cast<std::uint32_t>(program_.state.Battery2.Status.Rate));
        }
    } catch (const std::bad_alloc&) {
        return false; // the thread ends; the record saves go on
    }
    if (conditions_ && !ChargeGraphMode) {
        // The sample's lines (a change, a suspend, the sample) flushed once.
        FlushGroup group(FlushFailures());
        conditions_->Sample(SessionTime, ticks_->SuspendedMs());
    }
    snapshot.reset();
    if (quickLimitMs_ != 0 && !ChargeGraphMode && SessionTime >= quickLimitMs_) {
        FinishQuickSession();
        return false;
    }

    if (ChargeGraphMode) {
        const std::string picture = LastResultsFolder + std::string(kChargePictureName);
        std::string why;
        bool saved = false;
        try {
            Graph->Draw(SessionTime);
            saved = kt::graph::SaveGif(Graph->Bitmap, picture, &why, Ops());
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (!saved) {
            (void)RunLog::Instance().Add("Cannot save the charging graph " + picture + ": " + why);
        }
        if (PowerStatus.BatteryFlag == kt::platform::kFlagHigh) {
            if (globalTimer_) {
                globalTimer_->Stop(); // joined by the next session or the end
            }
            Benchmarking = false;
            ChargeGraphMode = false; // a later session is a discharge session again
            host_.ShowMessage(u"Done", u"Charging complete");
            return false;
        }
    }
    return true;
}

} // namespace kt::session
