// What the sessions of one role's checks share, as a checker's child runs
// them: the plug-in loaded and given a HostInfo that stays valid, as a host
// gives it (whether the plug-in copies the record is the every-plug-in
// session's to judge), its messages delivered, and the session's stages run
// in the table's order, each one skipped when a stage it needs did not finish.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "checker/check_verdict.h"
#include "plugin_interface.h"
#include "win32/checker/checked_call.h"
#include "win32/checker/checker_memory.h"
#include "win32/checker/checker_windows.h"
#include "win32/checker/child_report.h"
#include "win32/checker/plugin_session.h"
#include "win32/checker/session_stages.h"

class RoleSession {
public:
    RoleSession(std::string_view session, const PluginCheckOptions& options, const ChildReport& report,
                CheckerWindows& windows);
    virtual ~RoleSession() = default;
    RoleSession(const RoleSession&) = delete;
    RoleSession& operator=(const RoleSession&) = delete;

    // Runs every stage not to be skipped; the report ends with `done`.
    void run();

protected:
    virtual StageOutcome runStage(std::string_view stage) = 0;

    // Loads the library and calls InitDll; why not, when it cannot. The
    // range claimed is passed to IOFunc from then on when it is a valid one.
    std::string loadAndInit();
    // InitDll again, with a new record, as a host would make it.
    void initAgain();
    std::uint32_t deliver(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam);
    bool takes(std::uint32_t message) const;

    void judge(std::string_view check, const CheckVerdict& verdict) const { stages_.judge(check, verdict); }
    void skipChecksOf(std::string_view stage, const std::string& why) const { stages_.skipChecksOf(stage, why); }
    void announceCall(const std::string& what) const { stages_.announceCall(what); }

    const ChildReport& report_;
    CheckerWindows& windows_;
    CheckerMemory memory_;
    HMODULE module_ = nullptr;
    PluginRegistration registration_{};
    std::vector<std::uint32_t> subscriptions_;
    bool rangeClaimed_ = false;

private:
    HostInfo liveHostInfo() const;

    SessionStages stages_;
    const PluginCheckOptions& options_;
    const void* ioFunc_ = nullptr;
    const void* initDll_ = nullptr;
    const void* onMessage_ = nullptr;
    ConventionTally ioTally_;
    ConventionTally onMessageTally_;
    HostInfo info_{};
};
