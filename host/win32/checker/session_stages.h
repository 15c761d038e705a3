// The stages of one session of checks as its child runs them, in the
// table's order: a stage that crashed or hung in an earlier child (which
// named the failure of its owner) is passed over, and so is one whose needs
// did not finish, its checks skipped with why; every other stage runs, its
// checks judged before the next begins.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "checker/check_verdict.h"
#include "win32/checker/child_report.h"

struct StageOutcome {
    enum class State : std::uint8_t { Finished, Failed, NotRun };
    State state = State::NotRun;
    std::string reason;  // why what needs the stage cannot run

    static StageOutcome finished() { return {State::Finished, ""}; }
    static StageOutcome notRun(std::string reason) { return {State::NotRun, std::move(reason)}; }
};

class SessionStages {
public:
    SessionStages(std::string_view session, const PluginCheckOptions& options, const ChildReport& report)
        : session_(session), options_(options), report_(report)
    {
    }

    // Runs each stage to run; the report ends with `done`.
    void run(const std::function<StageOutcome(std::string_view stage)>& runStage);

    void judge(std::string_view check, const CheckVerdict& verdict) const;
    void skipChecksOf(std::string_view stage, const std::string& why) const;
    void announceCall(const std::string& what) const;
    void evidence(std::string_view check, const std::string& text) const;
    // Whether `stage` ran to its end in this child.
    bool finished(std::string_view stage) const;

private:
    // Why `stage` cannot run now; empty when everything it needs finished.
    std::string unmetNeed(std::string_view stage) const;

    std::string_view session_;
    const PluginCheckOptions& options_;
    const ChildReport& report_;
    std::map<std::string, StageOutcome, std::less<>> outcomes_;
};
