/*
 * Loads the plug-in, binds its three entry points and calls them for the stages of a derived
 * session. run() hands each stage to runStage(); loadAndInit() has to succeed before initAgain()
 * or deliver(), since these call through the pointers it binds. The registration from the first
 * InitDll gives the subscriptions that takes() searches and the range claimed in memory.
 */
#include "win32/checker/role_session.h"

#include <algorithm>

#include "win32/windows_text.h"

RoleSession::RoleSession(std::string_view session, const PluginCheckOptions& options, const ChildReport& report,
                         CheckerWindows& windows)
    : report_(report), windows_(windows), stages_(session, options, report), options_(options)
{
}

void RoleSession::run()
{
    stages_.run([this](std::string_view stage) { return runStage(stage); });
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
    // The altered search path needs a full path; with it, the library's own dependencies are
    // looked for beside the library.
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
    // An untouched record of zeros counts as no claim, hence the test against 0; a range of D000
    // to D00F is valid, one with its ends reversed is not.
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
    // The second answer goes into a record of its own, so the range and subscriptions of the first
    // stay in force.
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
