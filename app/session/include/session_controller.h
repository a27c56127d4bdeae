// The session controller: begins and ends benchmark sessions, saves the
// discharge record every 30 seconds alternately into two files, refreshes
// the battery status, reacts to power events, runs the sampling thread's
// tick, turns a record into the results and recovers an interrupted session
// at start-up.
//
// It needs no widget: it talks to the windows through SessionHost, to the
// plug-ins through PluginModes, reads time from a TickSource and writes its
// files through FileOps, so that tests run whole sessions with fakes. Every
// method runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "conditions_recorder.h"
#include "ktgraph.h"
#include "load_threads.h"
#include "log.h"
#include "plugin_modes.h"
#include "power_status.h"
#include "program_context.h"
#include "sampling_thread.h"
#include "session_host.h"
#include "session_length.h"
#include "session_load.h"
#include "tick_source.h"

namespace kt::session {

inline constexpr const char* kRenderCaption = "Kestrolt '05 - OpenGL Render";
inline constexpr const char* kAutoRunName = "Kestrolt '05";

inline constexpr int kRecordSaveInterval = 30000; // Timer1, ms
inline constexpr std::uint32_t kSampleInterval = 10000;
// How much earlier than kSampleInterval a tick may still take the sample:
// ticks come at whole seconds, a few milliseconds late at times, and such a
// delay must not put the sample off by a second.
inline constexpr std::uint32_t kSampleSlack = 50;
inline constexpr int kClassicRefresh = 2500; // Timer2 per mode, ms
inline constexpr int kReaderRefresh = 10000;
inline constexpr int kIdleRefresh = 30000;
inline constexpr int kCpuThreadCount = 5;

// What a power broadcast answers: every request to suspend is refused.
inline constexpr std::uint32_t kBroadcastQueryDeny = 0x424D5144;

enum TestMode : std::uint8_t { kClassic = 0, kReader = 1, kIdle = 2, kFirstPluginMode = 3 };

// Writes "Report.html", "Discharge.gif" and "Discharge.csv" of one loaded
// record into `folder` (with a trailing slash); the first failure ends it and
// says why. Every file is replaced whole. The program's results processing
// and `ktpro-cli results` both write their results through it.
kt::FileResult WriteRecordResults(const kt::LoadedRecord& rec, const std::string& folder,
                                  const TLanguage& lang, kt::FileOps& ops = kt::SystemFileOps());

struct SessionOptions {
    TickSource* ticks = nullptr;    // the system tick count when null
    kt::FileOps* fileOps = nullptr; // record, marker and results; the system's when null
    PluginModes* modes = nullptr;   // none when null
    UiCall ui;                      // the sampling thread's hand-off; a direct call when empty
    // Starts a sampling thread running `tick` (the main window's: the
    // interface thread's own timer); the real thread when empty.
    std::function<std::shared_ptr<ThreadControl>(std::function<bool()> tick)> startSampling;
    // Starts the Classic mode's disk and processor threads; the real ones
    // when empty. Returns their controls.
    std::function<std::vector<std::shared_ptr<ThreadControl>>()> startLoad;
    // The power status; ReadSystemPowerStatus when empty.
    std::function<kt::platform::SystemPowerStatus()> readPowerStatus;
    std::string programPath;       // written into the autostart entry; /proc/self/exe when empty
    std::string autostartFolder;   // paths::AutostartFolder() when empty
    std::string resultsFolderName; // chosen by today's date when empty
    // Where and how each session's run conditions are read, asked at every
    // begin; DefaultConditionsEnvironment when empty.
    std::function<ConditionsEnvironment()> conditions;
};

class SessionController {
public:
    // `program` is the state and texts that the sessions read and fill in;
    // it outlives the controller.
    SessionController(SessionHost& host, kt::ProgramContext& program, SessionOptions options = {});
    // Stops every thread this controller started (they end after their
    // current cycle); a running session's marker stays for the next start,
    // and its log gets no closing lines.
    ~SessionController();
    SessionController(const SessionController&) = delete;
    SessionController& operator=(const SessionController&) = delete;

    // --- Sessions --------------------------------------------------------

    // Begins a session in the state's TestMode, whole or not at all: the
    // results folder first, then the load, the log and the marker; when the
    // log or the marker cannot be written, what was started is stopped and
    // one "Error" message is shown. Ignored (with a line in the log of the
    // run) while a session or a charge-graph recording runs.
    void BeginBenchmark();
    // Ends the running session; nothing when none runs.
    void AbortBenchmark();
    // A line about the mode's load in the running session's run conditions
    // (UTF-8); false when no session runs.
    bool AddPluginCondition(std::string_view label, std::string_view value);

    // Timer1: the periodic record save. Also run by the render frame every
    // ten seconds; does nothing when no session runs.
    void Timer1Timer();
    // Timer1 as the main window's timer runs it: a sample that falls due in
    // this same second (samples and saves fall on the same whole seconds) is
    // taken first, by the tick, and its run-conditions line, the record and
    // the log line go to the disk in one flush group. The tick that follows
    // in the same wake-up finds the sample taken.
    void SaveOnTimer();
    // Timer2: battery presence and status, gauges; a change of the AC line
    // or the battery flag runs the power handler, for trees that send no
    // events.
    void Timer2Timer();
    int Timer2Interval() const { return timer2Interval_; }
    bool Timer1Enabled() const { return timer1On_; }

    // A power event (the udev monitor, or a change seen by Timer2): reads
    // the power status, may begin a session (AutoStartOnUnplug) or end one
    // (mains return with a render window). Answers kBroadcastQueryDeny.
    std::uint32_t PowerBroadcast();

    // The sampling thread's step (GlobalTimer's Tick). False when the
    // thread must end.
    bool Tick();

    // --- Results and start-up --------------------------------------------

    // The results of a record file pair into outputFolder (ends with "/").
    // keepProgram: the program stays open afterwards (a quick session's own
    // results) where it would end.
    void ProcessResults(const std::string& firstFile, const std::string& secondFile,
                        const std::string& outputFolder, bool keepProgram = false);

    // The start-up's recovery: the once-entries of the autostart folder are
    // deleted; then a session marker is read, deleted and processed. Without
    // a marker `afterStart` runs (the plug-ins' after-start entries) and a
    // command line's record is processed into the writable root. True when a
    // marker was found.
    bool Recover(const std::vector<std::string>& arguments,
                 const std::function<void()>& afterStart = {});

    // --- State (read by the main window and the tests) --------------------

    // The program's state and texts that this controller was given.
    kt::ProgramContext& Program() { return program_; }

    bool Benchmarking = false;
    std::uint32_t SessionTime = 0;
    bool ChargeGraphMode = false;
    bool AutoStartOnUnplug = false;
    bool RecordToggle = false;
    // The length of the sessions begun from now on: until the battery is
    // empty, or N minutes after which the session ends by itself and its
    // results and estimate are made at once.
    kt::estimate::SessionLength Length;
    std::string ResultsFolder;     // this run's folder name, no slash
    std::string LastResultsFolder; // output folder of the latest results, with "/"
    kt::platform::SystemPowerStatus PowerStatus;
    // Whether PowerStatus holds a reading yet (its defaults say "unknown").
    bool PowerStatusRead() const { return powerSeen_; }
    std::unique_ptr<TKTgraph> Graph;
    std::unique_ptr<TLog> SessionLog;

    std::uint32_t TickMark = 0;
    std::uint32_t PrevTickMark = 0;
    std::uint32_t TickStep = 0;
    std::uint32_t LastSampleTick = 0;

    // The full path of this run's results folder and its record files.
    std::string ResultsPath() const;
    std::string FirstRecordPath() const;
    std::string SecondRecordPath() const;

    // Sampling threads started by this controller that have not been told
    // to stop (a plug-in mode leaves its thread idling after the session).
    int LiveSamplingThreads() const;

private:
    bool Fail(const std::u16string& text);
    void FinishQuickSession();
    // Stops the session's load and forgets it; closeRenderWindow: also the
    // render window the load showed.
    void StopLoad(bool closeRenderWindow);
    StartLoadThreads LoadThreadStarter() const;
    // The session's log, its length file and the marker, in that order; null
    // with the reason when the log or the marker cannot be written.
    std::unique_ptr<TLog> StartSessionFiles(const std::string& folder, std::string& failure);
    void StartGlobalTimer();
    bool WriteResults(const std::string& file, const std::string& outputFolder);
    void LogError(const std::string& text);
    // A flush group's failures, into the session log.
    FlushGroup::Failure FlushFailures();
    void Snapshot();
    kt::FileOps& Ops() { return options_.fileOps ? *options_.fileOps : kt::SystemFileOps(); }
    std::uint32_t Now() { return ticks_->NowMs(); }

    SessionHost& host_;
    kt::ProgramContext& program_;
    SessionOptions options_;
    NoPluginModes noModes_;
    PluginModes* modes_;
    SystemTickSource systemTicks_;
    TickSource* ticks_;
    std::shared_ptr<SessionController*> alive_;

    bool timer1On_ = false;
    int timer2Interval_ = kClassicRefresh;
    kt::platform::SystemPowerStatus lastSeenPower_;
    bool powerSeen_ = false;
    std::uint8_t sessionMode_ = kIdle;
    std::uint32_t quickLimitMs_ = 0; // 0: the session runs until it is ended

    bool endTicks_ = false; // a tick run by SaveOnTimer asked the thread to end
    std::shared_ptr<ThreadControl> globalTimer_;
    std::vector<std::shared_ptr<ThreadControl>> samplingThreads_;
    std::unique_ptr<SessionLoad> load_; // the running session's, chosen at its begin
    std::unique_ptr<ConditionsRecorder> conditions_;
};

// The autostart entries of the plug-in exports (Windows-1251 texts), in the
// desktop's autostart folder. Failures are silent, as the exports report
// nothing; the entry's name is reduced to a safe file name.
void SetAutoRun(std::string_view name, std::string_view path, bool once);
void DelAutoRun(std::string_view name, bool once);

// The controller that the plug-in exports (BeginBenchmark) reach; set by
// the main window, null when none exists.
void SetActiveController(SessionController* controller);
SessionController* ActiveController();

} // namespace kt::session
