#include "win32/checker/role_session.h"

#include <algorithm>

#include "checker/check_table.h"
#include "checker/child_protocol.h"
#include "win32/windows_text.h"

RoleSession::RoleSession(std::string_view session, const PluginCheckOptions& options, const ChildReport& report,
                         CheckerWindows& windows)
    : report_(report), windows_(windows), session_(session), options_(options)
{
}

void RoleSession::run()
{
    for (const StageEntry* stage : stagesOf(session_)) {
        if (std::ranges::find(options_.skipStages, stage->name) != options_.skipStages.end()) {
            // It crashed or hung in an earlier child, which named the owner's failure.
            const std::string see = stage->owner.empty() ? "" : " (see " + std::string(stage->owner) + ")";
            outcomes_[std::string(stage->name)] = {StageOutcome::State::Failed, std::string(stage->notDone) + see};
            continue;
        }
        if (const std::string need = unmetNeed(stage->name); !need.empty()) {
            skipChecksOf(stage->name, need);
            outcomes_[std::string(stage->name)] = StageOutcome::notRun(need);
            continue;
        }
        report_.write(stageLine(stage->name));
        outcomes_[std::string(stage->name)] = runStage(stage->name);
    }
    report_.write(doneLine());
}

std::string RoleSession::unmetNeed(std::string_view stage) const
{
    for (std::string_view need : findStage(session_, stage)->needs) {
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

void RoleSession::judge(std::string_view check, const CheckVerdict& verdict) const
{
    for (const std::string& evidence : verdict.evidence) {
        report_.write(evidenceLine(check, evidence));
    }
    report_.write(verdictLine(check, verdict));
}

void RoleSession::skipChecksOf(std::string_view stage, const std::string& why) const
{
    for (const CheckEntry* check : checksOfStage(session_, stage)) {
        judge(check->name, CheckVerdict::skip(why));
    }
}

void RoleSession::announceCall(const std::string& what) const
{
    report_.write(callLine(what));
}

HostInfo RoleSession::liveHostInfo() const
{
    HostInfo info{};
    info.hostWindow = argumentWord(windows_.host());
    info.toolbarWindow = argumentWord(windows_.toolbar());
    info.readMemory = CheckerMemory::read;
    info.writeMemory = CheckerMemory::write;
    return info;
}

std::string RoleSession::loadAndInit()
{
    const std::wstring path = fullPathOf(toWide(options_.path));
    announceCall("LoadLibrary(" + toUtf8(path) + ")");
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module_ == nullptr) {
        return "the library did not load (see loads)";
    }
    ioFunc_ = reinterpret_cast<const void*>(GetProcAddress(module_, "IOFunc"));
    initDll_ = reinterpret_cast<const void*>(GetProcAddress(module_, "InitDll"));
    onMessage_ = reinterpret_cast<const void*>(GetProcAddress(module_, "OnMessage"));
    if (ioFunc_ == nullptr || initDll_ == nullptr || onMessage_ == nullptr) {
        return "the entry points cannot all be bound by name (see exports)";
    }
    info_ = liveHostInfo();
    registration_ = {};
    announceCall("InitDll(info, registration)");
    callTheCWay(initDll_, {argumentWord(&info_), argumentWord(&registration_)});
    const ListReading list = readPluginList(argumentWord(registration_.messages));
    if (list.ended()) {
        subscriptions_ = list.entries;
    }
    rangeClaimed_ = registration_.ioLast <= 0xFFFF && registration_.ioFirst <= registration_.ioLast &&
                    registration_.ioLast != 0;
    if (rangeClaimed_) {
        memory_.claim(registration_.ioFirst, registration_.ioLast, ioFunc_, ioTally_);
    }
    return "";
}

void RoleSession::initAgain()
{
    info_ = liveHostInfo();
    PluginRegistration again{};
    announceCall("InitDll(info, registration) a second time");
    callTheCWay(initDll_, {argumentWord(&info_), argumentWord(&again)});
}

std::uint32_t RoleSession::deliver(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam)
{
    PluginMessage pluginMessage{message, wParam, lParam};
    const CheckedCall call = callTheCWay(onMessage_, {argumentWord(&pluginMessage)});
    onMessageTally_.note(call);
    return call.result;
}

bool RoleSession::takes(std::uint32_t message) const
{
    return std::ranges::find(subscriptions_, message) != subscriptions_.end();
}
