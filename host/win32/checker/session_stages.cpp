/*
 * Walks the stages of a session in table order and writes their progress and verdicts to the
 * report. The outcome of each stage is kept by name, and unmetNeed() looks there before a later
 * stage may run, so a stage has to stand after those it needs.
 */
#include "win32/checker/session_stages.h"

#include <algorithm>

#include "checker/check_table.h"
#include "checker/child_protocol.h"

void SessionStages::run(const std::function<StageOutcome(std::string_view stage)>& runStage)
{
    for (const StageEntry* stage : stagesOf(session_)) {
        if (std::ranges::find(options_.skipStages, stage->name) != options_.skipStages.end()) {
            const std::string see = stage->owner.empty() ? "" : " (see " + std::string(stage->owner) + ")";
            // Recorded as failed without any verdict written here; stages that need this one are
            // skipped with this reason.
            outcomes_[std::string(stage->name)] = {StageOutcome::State::Failed, std::string(stage->notDone) + see};
            continue;
        }
        if (const std::string need = unmetNeed(stage->name); !need.empty()) {
            skipChecksOf(stage->name, need);
            // The reason is handed on unchanged: if A failed, B needs A and C needs B, then C is
            // skipped with the reason of A.
            outcomes_[std::string(stage->name)] = StageOutcome::notRun(need);
            continue;
        }
        // Written before the stage runs, so the report already names it if the child dies inside.
        report_.write(stageLine(stage->name));
        outcomes_[std::string(stage->name)] = runStage(stage->name);
    }
    report_.write(doneLine());
}

std::string SessionStages::unmetNeed(std::string_view stage) const
{
    for (std::string_view need : findStage(session_, stage)->needs) {
        // An empty name stands for no need.
        if (need.empty()) {
            continue;
        }
        const auto outcome = outcomes_.find(need);
        if (outcome == outcomes_.end()) {
            return "the " + std::string(need) + " stage did not run";
        }
        if (outcome->second.state != StageOutcome::State::Finished) {
            return outcome->second.reason;
        }
    }
    return "";
}

void SessionStages::judge(std::string_view check, const CheckVerdict& verdict) const
{
    for (const std::string& text : verdict.evidence) {
        report_.write(evidenceLine(check, text));
    }
    report_.write(verdictLine(check, verdict));
}

void SessionStages::skipChecksOf(std::string_view stage, const std::string& why) const
{
    for (const CheckEntry* check : checksOfStage(session_, stage)) {
        judge(check->name, CheckVerdict::skip(why));
    }
}

void SessionStages::announceCall(const std::string& what) const
{
    report_.write(callLine(what));
}

void SessionStages::evidence(std::string_view check, const std::string& text) const
{
    report_.write(evidenceLine(check, text));
}

bool SessionStages::finished(std::string_view stage) const
{
    const auto outcome = outcomes_.find(stage);
    return outcome != outcomes_.end() && outcome->second.state == StageOutcome::State::Finished;
}
