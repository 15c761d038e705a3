// The frame of the session every plug-in gets, and its stages around the
// plug-in's life: loading, InitDll, stopping a processor and unloading. The
// stages that drive the plug-in are in plugin_session_drive.cpp.
#include "win32/checker/plugin_session.h"

#include <algorithm>
#include <cstdio>

#include "checker/check_table.h"
#include "checker/child_protocol.h"
#include "checker/message_names.h"
#include "win32/checker/module_threads.h"
#include "win32/windows_errors.h"
#include "win32/windows_text.h"

namespace {

// Runs the stages of one session in the order the stage table gives and turns what the plug-in
// does into evidence and verdict lines. run() finds the member function for a stage, calls it and
// keeps its outcome; a later stage starts once the outcomes it needs are Finished. load() yields
// the module and its entry points, init() calls InitDll and fills in the range, the subscriptions
// and the baselines that later stages compare with, and unload() gives the module up. Stages
// announce their calls into the plug-in before making them, so the report names the call in which
// a crash or hang happened.
constexpr std::string_view SESSION = "plugin";

// What the host's record holds before InitDll: a field still holding it
// afterwards was not filled.
constexpr std::uint32_t UNFILLED = 0xA5A5A5A5;
// The reserved words of HostInfo, and what they hold once the record is stale.
constexpr std::uint32_t RESERVED_WORD = 0x5EED0000;
constexpr std::uint32_t STALE_WORD = 0xDEAD0000;

// A thread that is ending is given this long to be gone after FreeLibrary.
constexpr DWORD THREAD_END_WAIT_MS = 500;

// Windows keeps the significant part of a window handle in its low 32 bits, so the cast loses
// nothing even where HWND is wider.
std::uint32_t handleWord(HWND window)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

// Keeps the low 32 bits, which is the whole address just in a 32-bit process or for memory below 4
// GB.
std::uint32_t pointerWord(const void* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace

std::string milliseconds(ULONGLONG count)
{
    return std::to_string(count) + " ms";
}

// A callee that popped exactly the size of its arguments followed __stdcall: popText("InitDll", 8,
// 8) adds that remark, while 4 of 8 bytes is reported without it. The cast is there because
// `popped` is signed, so a negative count becomes a large number that matches no argument size.
std::string popText(const std::string& entryPoint, std::int32_t popped, std::uint32_t argumentBytes)
{
    return entryPoint + " popped " + std::to_string(popped) + " bytes of its arguments" +
           (static_cast<std::uint32_t>(popped) == argumentBytes ? " (the __stdcall convention)" : "") +
           ", where the C calling convention leaves them to the caller";
}

std::string describeSeen(const SeenMessage& seen)
{
    return describeMessage(seen.message) + " (" + std::to_string(seen.wParam) + ", " + std::to_string(seen.lParam) +
           ")";
}

// Ties stage names to member functions. The order here has no effect, as run() follows stagesOf();
// the names must match that table's exactly.
const PluginSession::StageFunction PluginSession::STAGE_FUNCTIONS[] = {
    {"load", &PluginSession::load},          {"init", &PluginSession::init},
    {"drive", &PluginSession::drive},        {"io", &PluginSession::io},
    {"host-info", &PluginSession::hostInfo}, {"second-init", &PluginSession::secondInit},
    {"stop", &PluginSession::stop},          {"unload", &PluginSession::unload},
};

PluginSession::PluginSession(const PluginCheckOptions& options, const ChildReport& report, CheckerWindows& windows)
    : options_(options), report_(report), windows_(windows)
{
}

// A stage ends up in outcomes_ as Failed, NotRun or whatever its function returned. Since
// unmetNeed() looks at outcomes already stored, a stage has to come after the ones it needs.
void PluginSession::run()
{
    for (const StageEntry* stage : stagesOf(SESSION)) {
        if (std::ranges::find(options_.skipStages, stage->name) != options_.skipStages.end()) {
            // It crashed or hung in an earlier child, which named the owner's failure.
            const std::string see = stage->owner.empty() ? "" : " (see " + std::string(stage->owner) + ")";
            // No verdict is written here for a skipped stage; just the reason is stored, which
            // unmetNeed() then hands to the stages that depend on it.
            outcomes_[std::string(stage->name)] = {StageOutcome::State::Failed, std::string(stage->notDone) + see};
            continue;
        }
        if (const std::string need = unmetNeed(stage->name); !need.empty()) {
            skipChecksOf(stage->name, need);
            // Storing the same reason passes it down the chain: when load fails, a stage that
            // needs init still reports the load failure and not merely that init did not run.
            outcomes_[std::string(stage->name)] = StageOutcome::notRun(need);
            continue;
        }
        const auto function = std::ranges::find(STAGE_FUNCTIONS, stage->name, &StageFunction::name);
        // No outcome is stored for a name without a function, so a stage that needs it is told
        // that it did not run.
        if (function == std::end(STAGE_FUNCTIONS)) {
            continue;
        }
        // The stage line goes out before the stage runs, so the report shows which stage was under
        // way if the process ends inside it.
        report_.write(stageLine(stage->name));
        outcomes_[std::string(stage->name)] = (this->*function->run)();
    }
    report_.write(doneLine());
}

// Returns the reason of the first need that is not met, in table order. `stage` must be a name in
// the session's table, because the result of findStage() is dereferenced unchecked; run() passes
// names taken from that table.
std::string PluginSession::unmetNeed(std::string_view stage) const
{
    for (std::string_view need : findStage(SESSION, stage)->needs) {
        // An empty name is an unused place in the list of needs.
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

// Finished means that the stage's function came to its end, not that its checks passed: drive()
// also returns finished when it had nothing to deliver.
bool PluginSession::ran(std::string_view stage) const
{
    const auto outcome = outcomes_.find(stage);
    return outcome != outcomes_.end() && outcome->second.state == StageOutcome::State::Finished;
}

// Evidence is written ahead of the verdict, so the verdict line closes what is reported for a
// check.
void PluginSession::judge(std::string_view check, const CheckVerdict& verdict) const
{
    for (const std::string& evidence : verdict.evidence) {
        report_.write(evidenceLine(check, evidence));
    }
    report_.write(verdictLine(check, verdict));
}

void PluginSession::skipChecksOf(std::string_view stage, const std::string& why) const
{
    for (const CheckEntry* check : checksOfStage(SESSION, stage)) {
        judge(check->name, CheckVerdict::skip(why));
    }
}

void PluginSession::announceCall(const std::string& what) const
{
    report_.write(callLine(what));
}

StageOutcome PluginSession::load()
{
    // LOAD_WITH_ALTERED_SEARCH_PATH needs an absolute path. With it, the libraries the plug-in
    // depends on are looked for in the plug-in's own folder instead of the checker's.
    const std::wstring path = fullPathOf(toWide(options_.path));
    announceCall("LoadLibrary(" + toUtf8(path) + ")");
    const ULONGLONG begun = GetTickCount64();
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const ULONGLONG took = GetTickCount64() - begun;
    if (module_ == nullptr) {
        judge("loads", CheckVerdict::fail("LoadLibrary failed: " + loadFailureText(GetLastError())));
        return StageOutcome::notRun("the library did not load (see loads)");
    }
    const auto entry = [this](const char* name) {
        return reinterpret_cast<const void*>(GetProcAddress(module_, name));
    };
    // A missing export leaves a null pointer here and does not fail the load; init() is where the
    // three pointers are tested before any of them is called.
    ioFunc_ = entry("IOFunc");
    initDll_ = entry("InitDll");
    onMessage_ = entry("OnMessage");
    char base[16];
    std::snprintf(base, sizeof base, "0x%08X", static_cast<unsigned>(pointerWord(module_)));
    judge("loads", CheckVerdict::pass({"LoadLibrary returned after " + milliseconds(took) + "; the library is at " + base}));
    return StageOutcome::finished();
}

// Builds the record as InitDll is meant to see it. Each reserved word holds RESERVED_WORD plus its
// own byte offset, so no two are alike: reserved12[0] is 0x5EED000C, reserved12[6] is 0x5EED0024
// and reserved48[4] is 0x5EED0040.
HostInfo PluginSession::liveHostInfo() const
{
    HostInfo info{};
    info.reserved0 = RESERVED_WORD;
    for (std::uint32_t i = 0; i < 7; ++i) {
        info.reserved12[i] = RESERVED_WORD + 12 + 4 * i;
    }
    for (std::uint32_t i = 0; i < 5; ++i) {
        info.reserved48[i] = RESERVED_WORD + 48 + 4 * i;
    }
    info.hostWindow = handleWord(windows_.host());
    info.toolbarWindow = handleWord(windows_.toolbar());
    info.readMemory = CheckerMemory::read;
    info.writeMemory = CheckerMemory::write;
    return info;
}

// Swaps in other windows and other memory functions that belong to the checker. A plug-in still
// reading the record then acts on these, and hostInfo() finds the traces in the stale record and
// the stale counts.
void PluginSession::makeStale(HostInfo& info) const
{
    info.reserved0 = STALE_WORD;
    std::ranges::fill(info.reserved12, STALE_WORD);
    std::ranges::fill(info.reserved48, STALE_WORD);
    info.hostWindow = handleWord(windows_.staleHost());
    info.toolbarWindow = handleWord(windows_.staleToolbar());
    info.readMemory = CheckerMemory::staleRead;
    info.writeMemory = CheckerMemory::staleWrite;
}

// Both InitDll calls go through here. `info` has to outlive the call by far, since a plug-in that
// kept its address reads it during later stages; the callers therefore pass members, not locals.
CheckedCall PluginSession::callInitDll(HostInfo& info, PluginRegistration& registration, std::string_view check,
                                       const std::string& what)
{
    registration.messages = reinterpret_cast<MessageList>(static_cast<std::uintptr_t>(UNFILLED));
    registration.ioFirst = UNFILLED;
    registration.ioLast = UNFILLED;
    announceCall(what);
    const ULONGLONG begun = GetTickCount64();
    const CheckedCall call = callTheCWay(initDll_, {argumentWord(&info), argumentWord(&registration)});
    // The record is the host's again: a plug-in that kept the pointer reads stale values from now on.
    makeStale(info);
    report_.write(evidenceLine(check, what + " returned after " + milliseconds(GetTickCount64() - begun)));
    return call;
}

StageOutcome PluginSession::init()
{
    if (initDll_ == nullptr || onMessage_ == nullptr || ioFunc_ == nullptr) {
        const std::string why = "the entry points cannot all be bound by name (see exports)";
        skipChecksOf("init", why);
        return StageOutcome::notRun(why);
    }
    // These three marks must be taken before the call, because what InitDll did is worked out as
    // the difference from them.
    const BarMark bars = windows_.mark();
    const std::size_t seenBefore = windows_.hostRecord().seen().size();
    const AccessCounts before = memory_.counts();
    info_ = liveHostInfo();
    const CheckedCall call = callInitDll(info_, registration_, "init-returns", "InitDll(info, registration)");
    afterInit_ = memory_.counts();
    const std::vector<SeenMessage>& seen = windows_.hostRecord().seen();
    // Takes just the messages that arrived during InitDll: with 2 seen before and 5 now, the last
    // 3 are copied. Posted messages are fetched separately and added behind them.
    std::vector<SeenMessage> sent(seen.begin() + static_cast<std::ptrdiff_t>(seenBefore), seen.end());
    for (const SeenMessage& posted : windows_.postedToHost()) {
        sent.push_back(posted);
    }
    // The baseline from which hostInfo() counts the messages sent after InitDll.
    hostMessagesAfterInit_ = seen.size();
    commands_ = windows_.commandsAddedSince(bars);

    // Under the C convention the caller removes the arguments, so 0 is the right count. InitDll
    // takes two 4-byte pointers, hence 8 for a __stdcall one.
    judge("init-cdecl", call.poppedBytes == 0 ? CheckVerdict::pass({"InitDll popped no argument"})
                                              : CheckVerdict::fail(popText("InitDll", call.poppedBytes, 8)));
    // Has to come first: it sets messagesFilled_, which judgeList() tests, and rangeValid_, which
    // decides on the claim below.
    judgeRegistration();
    judgeInitQuiet(before, sent);
    judgeList();

    if (rangeValid_) {
        memory_.claim(registration_.ioFirst, registration_.ioLast, ioFunc_, ioTally_);
    }
    // Set after the judging, so from here on a message that reaches the host window is handed back
    // to OnMessage if the plug-in subscribed to it.
    windows_.hostRecord().setForward([this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (takes(message)) {
            deliver(message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
        }
    });
    // Getting this far is the proof that InitDll returned; its time was already written as
    // evidence by callInitDll().
    judge("init-returns", CheckVerdict::pass());
    return StageOutcome::finished();
}

void PluginSession::judgeRegistration()
{
    const std::uint32_t messages = pointerWord(registration_.messages);
    const std::uint32_t first = registration_.ioFirst;
    const std::uint32_t last = registration_.ioLast;
    std::vector<std::string> unfilled;
    for (const auto& [name, value] : {std::pair<const char*, std::uint32_t>{"messages", messages},
                                      {"ioFirst", first},
                                      {"ioLast", last}}) {
        if (value == UNFILLED) {
            unfilled.push_back(name);
        }
    }
    messagesFilled_ = messages != UNFILLED;
    const bool rangeFilled = first != UNFILLED && last != UNFILLED;
    const std::vector<std::string> evidence = {"messages " + hexWord(messages) + ", ioFirst " + hexWord(first) +
                                               ", ioLast " + hexWord(last)};
    std::string problem;
    // Tested before the range, because an unfilled ioLast of 0xA5A5A5A5 would otherwise be
    // reported as an address past 0xFFFF.
    if (!unfilled.empty()) {
        std::string names;
        for (const std::string& name : unfilled) {
            names += (names.empty() ? "" : ", ") + name;
        }
        problem = "InitDll left " + names + " as the host's record held " + (unfilled.size() == 1 ? "it" : "them") +
                  " (" + hexWord(UNFILLED) + "), where it fills all three fields";
    } else if (last > 0xFFFF) {
        problem = "ioLast " + hexWord(last) + " lies past 0xFFFF, the last emulated address";
    } else if (first > last) {
        // Equal bounds are accepted as a range of one address. The range 0..0 passes as well, and
        // io() takes it to mean that nothing is claimed.
        problem = "ioFirst " + hexWord(first) + " lies past ioLast " + hexWord(last);
    }
    // Any problem clears this, so an unfilled messages field also keeps a good range from being
    // claimed and driven.
    rangeValid_ = rangeFilled && problem.empty();
    judge("registration", problem.empty() ? CheckVerdict::pass(evidence) : CheckVerdict::fail(problem, evidence));
}

void PluginSession::judgeInitQuiet(const AccessCounts& before, const std::vector<SeenMessage>& sent)
{
    // The count decides the verdict; the list of accesses merely illustrates it, so the text below
    // copes with an empty list.
    const std::uint32_t accesses = afterInit_.live() - before.live();
    const std::vector<std::string> made = memory_.accessesSince(before);
    if (accesses == 0) {
        judge("init-no-memory", CheckVerdict::pass({"no readMemory or writeMemory while InitDll ran"}));
    } else {
        std::string first = made.empty() ? "" : ", first " + made.front();
        judge("init-no-memory", CheckVerdict::fail("InitDll made " + std::to_string(accesses) +
                                                       " memory access" + (accesses == 1 ? "" : "es") + first +
                                                       ", where InitDll may make none",
                                                   made));
    }
    std::vector<std::string> evidence;
    for (const SeenMessage& message : sent) {
        evidence.push_back((message.posted ? "posted " : "sent ") + describeSeen(message));
    }
    if (sent.empty()) {
        judge("init-no-sends", CheckVerdict::pass({"hostWindow got none of WM_COMMAND, WM_KEYDOWN, WM_KEYUP or a "
                                                   "private message while InitDll ran"}));
    } else {
        // The first evidence line already starts with "sent" or "posted", so it completes the
        // sentence: "InitDll sent 1025 (CPUM_REQUEST_IRQ) (0, 0) to hostWindow, ...".
        judge("init-no-sends", CheckVerdict::fail("InitDll " + evidence.front() +
                                                      (sent.size() > 1 ? " and more" : "") +
                                                      " to hostWindow, where it may send nothing while it runs",
                                                  evidence));
    }
}

void PluginSession::judgeList()
{
    if (!messagesFilled_) {
        for (const char* check : {"list-end", "list-unique", "list-known"}) {
            judge(check, CheckVerdict::skip("InitDll did not fill the messages field (see registration)"));
        }
        // Written even without a list, with zeros and no entries, so the report has a registration
        // line on either path.
        report_.write(registrationLine(0, 0, {}));
        return;
    }
    firstList_ = readList(pointerWord(registration_.messages));
    judge("list-end", checkListEnd(firstList_));
    judge("list-unique", checkListUnique(firstList_));
    judge("list-known", checkListKnown(firstList_));
    // A list without an end leaves subscriptions_ empty: takes() then answers false for every
    // message, and nothing is delivered.
    if (firstList_.ended()) {
        subscriptions_ = firstList_.entries;
    }
    report_.write(registrationLine(rangeValid_ ? registration_.ioFirst : 0, rangeValid_ ? registration_.ioLast : 0,
                                   firstList_.entries));
}

ListReading readPluginList(std::uint32_t address)
{
    return readMessageList(address, [](std::uint32_t at) -> std::optional<std::uint32_t> {
        std::uint32_t word = 0;
        SIZE_T read = 0;
        // A read that returns fewer than four bytes counts as no word at all, so half a word at
        // the edge of a page is not taken for a message.
        if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(at)),
                               &word, sizeof word, &read) ||
            read != sizeof word) {
            return std::nullopt;
        }
        return word;
    });
}

ListReading PluginSession::readList(std::uint32_t address) const
{
    return readPluginList(address);
}

bool PluginSession::takes(std::uint32_t message) const
{
    return std::ranges::find(subscriptions_, message) != subscriptions_.end();
}

// Used by the stages and by the host window's forwarding, so onMessageTally_ covers both. The
// message lives on this stack frame, and its address is good just until OnMessage returns.
std::uint32_t PluginSession::deliver(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam)
{
    PluginMessage pluginMessage{message, wParam, lParam};
    const CheckedCall call = callTheCWay(onMessage_, {argumentWord(&pluginMessage)});
    onMessageTally_.note(call);
    return call.result;
}

StageOutcome PluginSession::stop()
{
    // Only a processor that this child started may still run.
    if (!ran("init") || !ran("drive") || !takes(CPUM_STOP) || !takes(CPUM_WAIT_STOPPED)) {
        // Finished although nothing was done, so that a stage needing this one is not held back by
        // a processor that was not started.
        return StageOutcome::finished();
    }
    const ULONGLONG begun = GetTickCount64();
    announceCall("OnMessage(" + describeMessage(CPUM_STOP) + ", 0, 0) before unloading");
    deliver(CPUM_STOP, 0, 0);
    // Announced separately from the stop, so that a hang can be pinned on one of the two messages.
    announceCall("OnMessage(" + describeMessage(CPUM_WAIT_STOPPED) + ", 0, 0) before unloading");
    deliver(CPUM_WAIT_STOPPED, 0, 0);
    report_.write(evidenceLine("unload", "stopped first: CPUM_STOP and CPUM_WAIT_STOPPED returned after " +
                                             milliseconds(GetTickCount64() - begun)));
    return StageOutcome::finished();
}

StageOutcome PluginSession::unload()
{
    // Extent and threads must be collected while the library is still mapped; afterwards there is
    // no module to measure or to match start addresses with.
    const ModuleExtent extent = extentOf(module_);
    const std::vector<ModuleThread> threads = threadsStartedIn(extent);
    announceCall("FreeLibrary(the library)");
    const ULONGLONG begun = GetTickCount64();
    const BOOL freed = FreeLibrary(module_);
    // Read at once, before another call can replace the error code. It has a meaning just when
    // `freed` is false.
    const DWORD error = GetLastError();
    const ULONGLONG took = GetTickCount64() - begun;
    module_ = nullptr;
    rememberUnloadedLibrary(extent.begin, extent.end);
    // A thread left running now runs code that is gone, and crashes.
    announceCall("FreeLibrary returned, but a thread of the library");
    std::vector<std::string> evidence = {"FreeLibrary returned after " + milliseconds(took),
                                         std::to_string(threads.size()) + " thread(s) started in the library ran "
                                                                          "before it"};
    std::string remaining;
    for (const ModuleThread& thread : threads) {
        // The waits follow one another, so three threads that do not end cost up to 1.5 seconds. A
        // thread counts as remaining if its wait times out.
        if (WaitForSingleObject(thread.handle, THREAD_END_WAIT_MS) == WAIT_TIMEOUT) {
            char text[96];
            std::snprintf(text, sizeof text, "thread %lu (started at the library's +0x%X)", thread.id,
                          static_cast<unsigned>(thread.startOffset));
            remaining += (remaining.empty() ? "" : ", ") + std::string(text);
        }
        CloseHandle(thread.handle);
    }
    HMODULE still = nullptr;
    // Asks whether a module still lies at the old address. UNCHANGED_REFCOUNT takes no reference,
    // so there is nothing to release, and a library that is still there is noted as evidence
    // without failing the check.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(extent.begin), &still)) {
        evidence.push_back("the library stays loaded: it holds a reference to itself");
    }
    // Comes before the threads: if FreeLibrary itself failed, threads that go on running are no
    // finding of their own.
    if (!freed) {
        judge("unload", CheckVerdict::fail("FreeLibrary failed: " + windowsErrorText(error), evidence));
    } else if (!remaining.empty()) {
        judge("unload", CheckVerdict::fail(remaining + " still runs after FreeLibrary returned, where no thread of "
                                                       "the library may outlive it",
                                           evidence));
    } else {
        judge("unload", CheckVerdict::pass(evidence));
    }
    return StageOutcome::finished();
}
