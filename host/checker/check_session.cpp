/*
 * Gathers what the children of one session report and works out what the next child should skip
 * and how each check is settled. The order of calls is childStarted, take for each line, then
 * childDied if the child ended without a Done line, and so on until finished is true; giveUp ends
 * the series early. Stage, call, crash and unsettled evidence belong to the running child and are
 * dropped at the next start, while verdicts, failed stages and the registration last.
 */
#include "checker/check_session.h"

#include <algorithm>

void SessionOutcome::childStarted()
{
    evidence_.clear();
    stage_.clear();
    call_.clear();
    crash_.clear();
}

void SessionOutcome::take(const ChildLine& line)
{
    switch (line.kind) {
    case ChildLineKind::Stage:
        stage_ = line.name;
        // Forgets the last stage's call, so that a crash before this stage's first call is put
        // down to the stage.
        call_.clear();
        anyStage_ = true;
        break;
    case ChildLineKind::Call:
        call_ = line.text;
        break;
    case ChildLineKind::Evidence:
        evidence_[line.name].push_back(line.text);
        break;
    case ChildLineKind::Verdict:
        // A later child repeats the stages before a failed one; their first
        // verdicts stand.
        if (!verdicts_.contains(line.name)) {
            verdicts_[line.name] = {line.verdict, line.text, std::move(evidence_[line.name])};
        }
        // Drops the evidence of a repeated verdict too, which was not moved out above.
        evidence_.erase(line.name);
        break;
    case ChildLineKind::Registration:
        if (!registration_) {
            registration_ = Registration{line.ioFirst, line.ioLast, line.subscriptions};
        }
        break;
    case ChildLineKind::Crash:
        crash_ = line.text;
        break;
    case ChildLineKind::CannotCheck:
        cannotCheck_ = line.text;
        break;
    case ChildLineKind::Done:
        done_ = true;
        break;
    case ChildLineKind::Other:
        break;
    }
}

void SessionOutcome::childDied(const std::string& how)
{
    if (!anyStage_ && cannotCheck_.empty()) {
        cannotCheck_ = "the checker's child process " + (crash_.empty() ? how : "crashed with " + crash_) +
                       " before it began to check";
        return;
    }
    // An empty stage here means that this child died before its first stage although an earlier
    // one got further. Past this test each death adds a new failed stage, so the children come to
    // an end.
    if (stage_.empty() || stageFailed(stage_)) {
        done_ = true;  // nothing new was learnt: another child would end the same way
        return;
    }
    const std::string what = crash_.empty() ? how : "crashed with " + crash_;
    failedStages_[stage_] = call_.empty() ? "the " + stage_ + " stage " + what : call_ + " " + what;
    // What the dead child saw in its stage belongs to the stage's owner.
    const StageEntry* stage = findStage(session_, stage_);
    if (stage != nullptr && !stage->owner.empty() && !verdicts_.contains(stage->owner)) {
        verdicts_[std::string(stage->owner)] =
            CheckVerdict::fail(failedStages_[stage_], std::move(evidence_[std::string(stage->owner)]));
    }
}

bool SessionOutcome::stageFailed(std::string_view stage) const
{
    return failedStages_.find(stage) != failedStages_.end();
}

// Looks at the stage itself and then, depth first, at its needs. With "load" failed, "drive" leads
// to "init" and on to "load", so its checks are skipped with "the library did not load (see
// loads)".
const StageEntry* SessionOutcome::failedStageBehind(std::string_view stage) const
{
    const StageEntry* entry = findStage(session_, stage);
    if (entry == nullptr) {
        return nullptr;
    }
    if (stageFailed(stage)) {
        return entry;
    }
    for (std::string_view need : entry->needs) {
        if (!need.empty()) {
            if (const StageEntry* behind = failedStageBehind(need)) {
                return behind;
            }
        }
    }
    return nullptr;
}

bool SessionOutcome::anyCheckLeftToJudge() const
{
    return std::ranges::any_of(checkTable(), [this](const CheckEntry& check) {
        return check.session == session_ && !verdicts_.contains(check.name) &&
               failedStageBehind(check.stage) == nullptr;
    });
}

void SessionOutcome::giveUp(std::string why)
{
    done_ = true;
    unjudged_ = std::move(why);
}

bool SessionOutcome::finished() const
{
    return done_ || !cannotCheck_.empty() || !anyCheckLeftToJudge();
}

std::vector<std::string> SessionOutcome::stagesToSkip() const
{
    std::vector<std::string> stages;
    for (const auto& [stage, what] : failedStages_) {
        stages.push_back(stage);
    }
    return stages;
}

CheckVerdict SessionOutcome::verdictOf(const CheckEntry& check) const
{
    // Looked up before the failed stages, so that a verdict given before its stage crashed stands
    // and does not become a SKIP.
    if (const auto reported = verdicts_.find(check.name); reported != verdicts_.end()) {
        return reported->second;
    }
    if (const StageEntry* failed = failedStageBehind(check.stage)) {
        return CheckVerdict::skip(std::string(failed->notDone) +
                                  (failed->owner.empty() ? "" : " (see " + std::string(failed->owner) + ")"));
    }
    return CheckVerdict::skip(unjudged_);
}
