// The session of checks every plug-in gets, as a child process of the checker
// runs it: the plug-in loaded, initialised, driven with its messages and its
// I/O range, initialised again and unloaded, one stage after another, each
// stage's findings written to the report before the next begins.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "checker/check_verdict.h"
#include "checker/subscription_checks.h"
#include "plugin_interface.h"
#include "win32/checker/checked_call.h"
#include "win32/checker/checker_memory.h"
#include "win32/checker/checker_windows.h"
#include "win32/checker/child_report.h"

// Texts both halves of the session write.
std::string milliseconds(ULONGLONG count);
// "OnMessage popped 4 bytes of its arguments (the __stdcall convention), where ...".
std::string popText(const std::string& entryPoint, std::int32_t popped, std::uint32_t argumentBytes);
// "1025 (CPUM_REQUEST_IRQ) (0, 0)".
std::string describeSeen(const SeenMessage& seen);

// The MessageList at `address` as the plug-in holds it now, read through the
// process's own memory access, which fails rather than faults where a broken
// list runs into unmapped pages.
ListReading readPluginList(std::uint32_t address);

struct StageOutcome {
    enum class State : std::uint8_t { Finished, Failed, NotRun };
    State state = State::NotRun;
    std::string reason;  // why what needs the stage cannot run

    static StageOutcome finished() { return {State::Finished, ""}; }
    static StageOutcome notRun(std::string reason) { return {State::NotRun, std::move(reason)}; }
};

class PluginSession {
public:
    PluginSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows);

    // Runs every stage not to be skipped; the report ends with `done`.
    void run();

private:
    using Stage = StageOutcome (PluginSession::*)();
    struct StageFunction {
        std::string_view name;
        Stage run;
    };
    static const StageFunction STAGE_FUNCTIONS[8];

    // Why `stage` cannot run now; empty when everything it needs finished.
    std::string unmetNeed(std::string_view stage) const;
    void judge(std::string_view check, const CheckVerdict& verdict) const;
    void skipChecksOf(std::string_view stage, const std::string& why) const;
    void announceCall(const std::string& what) const;
    bool ran(std::string_view stage) const;

    StageOutcome load();
    StageOutcome init();
    StageOutcome drive();
    StageOutcome io();
    StageOutcome hostInfo();
    StageOutcome secondInit();
    StageOutcome stop();
    StageOutcome unload();

    // The init stage's parts.
    HostInfo liveHostInfo() const;
    // Calls InitDll with a registration prefilled as unfilled, then makes the record stale.
    CheckedCall callInitDll(HostInfo& info, PluginRegistration& registration, std::string_view check,
                            const std::string& what);
    void judgeRegistration();
    void judgeInitQuiet(const AccessCounts& before, const std::vector<SeenMessage>& sent);
    void judgeList();
    void makeStale(HostInfo& info) const;

    // One message delivered to OnMessage as the host hands it on.
    std::uint32_t deliver(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam);
    bool takes(std::uint32_t message) const;
    // The plug-in's list as it stands now, at the address InitDll gave.
    ListReading readList(std::uint32_t address) const;

    const PluginCheckOptions& options_;
    const ChildReport& report_;
    CheckerWindows& windows_;
    CheckerMemory memory_;
    std::map<std::string, StageOutcome, std::less<>> outcomes_;

    HMODULE module_ = nullptr;
    const void* ioFunc_ = nullptr;
    const void* initDll_ = nullptr;
    const void* onMessage_ = nullptr;
    ConventionTally ioTally_;
    ConventionTally onMessageTally_;

    HostInfo info_{};        // overwritten with stale values once InitDll has returned
    HostInfo secondInfo_{};  // the second InitDll's, likewise
    PluginRegistration registration_{};
    bool rangeValid_ = false;
    bool messagesFilled_ = false;
    ListReading firstList_;
    std::vector<std::uint32_t> subscriptions_;  // what the host delivers: the list read after InitDll
    std::vector<std::uint32_t> commands_;       // of the menu items and buttons InitDll added
    AccessCounts afterInit_;
    std::size_t hostMessagesAfterInit_ = 0;
};
