// What the checker learns about one session of checks from the children that
// run it: the verdicts they report, and the stage in which each child that
// did not finish crashed or hung. Each failed stage is skipped by the next
// child, so that one crash hides no verdict that another child can give.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checker/check_table.h"
#include "checker/check_verdict.h"
#include "checker/child_protocol.h"

struct Registration {
    std::uint32_t ioFirst = 0;
    std::uint32_t ioLast = 0;
    std::vector<std::uint32_t> subscriptions;
};

class SessionOutcome {
public:
    explicit SessionOutcome(std::string_view session) : session_(session) {}

    std::string_view name() const { return session_; }

    void childStarted();
    void take(const ChildLine& line);
    // The running child ended without reporting the session done: `how` it
    // ended ("did not return within 5 s", "ended with exit code 3").
    void childDied(const std::string& how);

    // No more children: the checks not judged yet are skipped for `why`.
    void giveUp(std::string why);

    // Nothing is left that another child could judge.
    bool finished() const;
    std::vector<std::string> stagesToSkip() const;
    // Why the session could not be run at all; empty when it could.
    const std::string& cannotCheck() const { return cannotCheck_; }
    const std::optional<Registration>& registration() const { return registration_; }

    // The check's verdict, settled: reported by a child, or a FAIL of the
    // owner of a stage that crashed or hung, or a SKIP of a check that needed it.
    CheckVerdict verdictOf(const CheckEntry& check) const;

private:
    bool stageFailed(std::string_view stage) const;
    // The failed stage that keeps `stage` from running: itself or one it needs.
    const StageEntry* failedStageBehind(std::string_view stage) const;
    bool anyCheckLeftToJudge() const;

    std::string session_;
    std::map<std::string, CheckVerdict, std::less<>> verdicts_;
    std::map<std::string, std::vector<std::string>, std::less<>> evidence_;  // of the running child, unsettled
    std::map<std::string, std::string, std::less<>> failedStages_;  // stage: what happened there
    std::string stage_;  // of the running child
    std::string call_;
    std::string crash_;
    bool done_ = false;
    bool anyStage_ = false;
    std::string cannotCheck_;
    std::string unjudged_ = "not judged: the checker's child ended before this check";
    std::optional<Registration> registration_;
};
