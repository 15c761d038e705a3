// The stages of the processor's first start, of its controls while stopped
// and while running, of its notifications and of its request latch.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "checker/message_names.h"
#include "checker/processor_rules.h"
#include "win32/checker/processor_session.h"

namespace {

using Milliseconds = std::chrono::milliseconds;
using P = CheckerProgram;

// Left in a slot, it shows that the plug-in wrote no answer there.
constexpr std::uint32_t SENTINEL = 0xDEADBEEF;
constexpr std::uint8_t P_AFTER_RESET = FLAG_I | FLAG_UNUSED;
constexpr std::uint8_t P_IRQ_ENABLED = FLAG_UNUSED;
// A wait that returns at once, with room for a busy machine.
constexpr ULONGLONG AT_ONCE_MS = 1000;
constexpr std::size_t ACCESSES_SHOWN = 12;

// Where registers-record writes the record and steps from.
constexpr std::uint32_t RECORD_PROGRAM = 0x0500;
// The program that stoppedControls places has this address written out in its operand bytes, so
// the two must change together.
constexpr std::uint32_t RECORD_STORES = 0x0600;
// Each register gets a value of its own, so that two fields swapped by the plug-in would show in
// what the program stores.
constexpr CpuRegisters RECORD_STATE = {RECORD_PROGRAM, 0x11, 0x22, 0x33, 0xE3, 0x1C0};

std::string join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}


bool writableRecord(std::uint32_t address)
{
    MEMORY_BASIC_INFORMATION region{};
    const auto* at = reinterpret_cast<const BYTE*>(static_cast<std::uintptr_t>(address));
    // VirtualQuery describes the pages without touching them, so any number the plug-in gives can
    // be tested here before it is used as a pointer.
    if (address == 0 || VirtualQuery(at, &region, sizeof region) != sizeof region || region.State != MEM_COMMIT) {
        return false;
    }
    constexpr DWORD WRITABLE = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    const auto* end = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
    // The whole record must lie in the one region: if that ends at 0x5000, a record of 12 bytes at
    // 0x4FF8 would end at 0x5004 and is refused.
    return (region.Protect & WRITABLE) != 0 && at + sizeof(CpuRegisters) <= end;
}

std::string recordText(const CpuRegisters& registers)
{
    return "pc " + hexWord(registers.pc) + ", x " + hexByte(registers.x) + ", y " + hexByte(registers.y) + ", a " +
           hexByte(registers.a) + ", p " + hexByte(registers.p) + ", sp " + hexWord(registers.sp);
}

bool isVectorRead(const BusAccess& access)
{
    // Covers all three vectors, 0xFFFA to 0xFFFF, without telling them apart.
    return !access.isWrite && access.address >= 0xFFFA;
}

}  // namespace

StageOutcome ProcessorSession::waitBeforeStart()
{
    if (!takes(CPUM_WAIT_STOPPED)) {
        return StageOutcome::finished();
    }
    const ULONGLONG begun = GetTickCount64();
    deliverNamed(CPUM_WAIT_STOPPED, "before any CPUM_START");
    const ULONGLONG took = GetTickCount64() - begun;
    waitBeforeStartSeen_ = "before any CPUM_START, CPUM_WAIT_STOPPED returned after " + std::to_string(took) + " ms";
    // Three outcomes are kept here without a verdict: no value when the plug-in does not take the
    // message, an empty text when the wait was right, and otherwise the problem.
    waitBeforeStart_ = took <= AT_ONCE_MS ? "" : waitBeforeStartSeen_ + ", where it returns at once";
    return StageOutcome::finished();
}

StageOutcome ProcessorSession::firstStart()
{
    if (const std::string why = missing({CPUM_START, CPUM_STOP, CPUM_WAIT_STOPPED}); !why.empty()) {
        stages_.skipChecksOf("first-start", why);
        return StageOutcome::finished();
    }
    // The run is judged twice over: by the order of the first accesses in the trace, and by the
    // registers that the routine behind the vectors left in memory.
    placeProgram();
    // Filled with a value that a right start does not leave, so a byte the routine never wrote
    // cannot pass for a result. The byte at 0x01FF gets the same, as the first push after a reset
    // lands there.
    memory_.place(P::NOTED, {0xEE, 0xEE, 0xEE, 0xEE});
    memory_.poke(0x01FF, 0xEE);
    // Marked before the start, so that the trace begins with the very first access of the
    // execution thread.
    memory_.markTrace();
    // The result is not needed: a processor that never ran leaves the trace empty, which is judged
    // below.
    startAndAwait(20, "for the first time");
    stopAndWait("after the first start");
    const std::vector<BusAccess> trace = memory_.trace();
    std::vector<std::string> evidence = {"the execution thread's first accesses: " +
                                         describeAccesses(trace, ACCESSES_SHOWN)};
    // The vector reads ahead of the first other access are counted by its position. A right start
    // reads 0xFFFC and 0xFFFD and then 0x0400, so first stands at index 2.
    const auto first = std::ranges::find_if(trace, [](const BusAccess& access) { return !isVectorRead(access); });
    const auto vectorReads = static_cast<std::size_t>(first - trace.begin());
    // In the order A, X, Y, P, sp: the pushed P comes from the stack, which is why it stands
    // between two bytes of NOTED.
    const std::uint8_t noted[] = {memory_.peek(P::NOTED), memory_.peek(P::NOTED + 1), memory_.peek(P::NOTED + 2),
                                  memory_.peek(0x01FF), memory_.peek(P::NOTED + 3)};
    const std::string found = "A " + hexByte(noted[0]) + ", X " + hexByte(noted[1]) + ", Y " + hexByte(noted[2]) +
                              ", P " + hexByte(noted[3]) + " pushed at 0x01FF and sp 0x01" +
                              hexByte(noted[4]).substr(2) + " after the push";
    evidence.push_back("the program behind the vectors noted " + found);
    std::vector<std::string> problems;
    // Only the first problem is reported, because each later test means something only when the
    // ones before it passed. The order also keeps first from being dereferenced at the end of the
    // trace.
    if (trace.empty()) {
        problems.push_back("no thread touched memory within 2 s of the first CPUM_START: the processor did not run");
    } else if (first == trace.end() || first->isWrite || first->address != P::NOTE_REGISTERS || vectorReads != 2) {
        const std::string firstOther =
            first == trace.end() ? std::string("none") : describeAccesses(std::span(&*first, 1), 1);
        problems.push_back("the execution thread's first access that is no vector read was " + firstOther + " after " +
                           std::to_string(vectorReads) + " vector reads, where the first slice resets (two vector "
                           "reads) and then reads its first opcode where the vectors point, " +
                           hexWord(P::NOTE_REGISTERS));
    } else if (noted[0] != 0 || noted[1] != 0 || noted[2] != 0 || noted[3] != P_AFTER_RESET || noted[4] != 0xFE) {
        problems.push_back("after the first start the program found " + found +
                           ", where a reset leaves A, X and Y 0, P 0x24 and sp 0x1FF");
    }
    stages_.judge("first-start-resets", verdictFrom(problems, evidence));
    return StageOutcome::finished();
}

StageOutcome ProcessorSession::stoppedControls()
{
    if (const std::string why = missing({CPUM_GET_REGISTERS, CPUM_STEP}); !why.empty()) {
        stages_.skipChecksOf("stopped-controls", why);
        return StageOutcome::finished();
    }
    stages_.announceCall("OnMessage(" + describeMessage(CPUM_GET_REGISTERS) + ", 0, slot) while stopped");
    // A slot left unwritten reads as address 0 here and as the sentinel in the next question, so a
    // plug-in that answers neither is caught by the first test and one that answers only once by
    // the comparison.
    const std::uint32_t address = askSlot(CPUM_GET_REGISTERS, 0);
    const std::uint32_t again = askSlot(CPUM_GET_REGISTERS, SENTINEL);
    std::vector<std::string> evidence = {"CPUM_GET_REGISTERS put " + hexWord(firstRecordAddress_) +
                                         " in its slot after InitDll, " + hexWord(address) + " after a start and "
                                         "a stop, " + hexWord(again) + " once more"};
    std::vector<std::string> problems;
    if (address == 0 || !writableRecord(address)) {
        problems.push_back("CPUM_GET_REGISTERS while stopped put " + hexWord(address) +
                           " in its slot, which is no writable memory of 12 bytes, where it puts the address of "
                           "CpuRegisters");
    } else if (address != firstRecordAddress_ || address != again) {
        problems.push_back("CPUM_GET_REGISTERS gave " + hexWord(firstRecordAddress_) + ", " + hexWord(address) +
                           " and " + hexWord(again) + ", where the record is one static object whose address "
                           "stays the same");
    }
    if (problems.empty()) {
        // Set for the time being, as readRecord and writeRecord work through it; it is taken back
        // below if a check fails.
        record_ = reinterpret_cast<CpuRegisters*>(static_cast<std::uintptr_t>(address));
        stages_.announceCall("CPUM_STEP from a state written into the record at " + hexWord(address));
        // STX, STY and STA into RECORD_STORES, then PHP: each shows one register the record set.
        memory_.place(RECORD_PROGRAM, {0x8E, 0x00, 0x06, 0x8C, 0x01, 0x06, 0x8D, 0x02, 0x06, 0x08});
        writeRecord(RECORD_STATE);
        std::vector<BusAccess> writes;
        for (int step = 0; step < 4; ++step) {
            // The list is cleared for each step, so the writes are gathered in a vector of their
            // own across all four.
            memory_.beginStep();
            askSlot(CPUM_STEP, 0);
            for (const BusAccess& access : memory_.stepAccesses()) {
                // Opcode and operand reads are left out; only the stores show which registers the
                // step used.
                if (access.isWrite) {
                    writes.push_back(access);
                }
            }
        }
        const CpuRegisters after = readRecord();
        // Compared in order. PHP must push p unchanged, 0xE3, at the sp that was written, and that
        // leaves sp one lower at 0x1BF.
        const std::vector<BusAccess> expected = {{RECORD_STORES, 0x11, true}, {RECORD_STORES + 1, 0x22, true},
                                                    {RECORD_STORES + 2, 0x33, true}, {0x01C0, 0xE3, true}};
        evidence.push_back("wrote " + recordText(RECORD_STATE) + " into it; STX, STY, STA and PHP stepped from "
                           "there made " + describeAccesses(writes, 8) + " and left " + recordText(after));
        // Only the low 16 bits of pc are compared; what the plug-in keeps above them does not
        // count as a fault.
        if (writes != expected || (after.pc & 0xFFFF) != RECORD_PROGRAM + 10 || after.sp != 0x1BF) {
            problems.push_back("the steps after writing " + recordText(RECORD_STATE) + " into the record made " +
                               describeAccesses(writes, 8) + " and left " + recordText(after) +
                               ", where they store x, y, a and p at 0x0600..0x0602 and 0x01C0 and leave pc 0x050A "
                               "and sp 0x01BF: the processor does not step from the record it hands out");
        }
    }
    // Needs a record already found right, because it compares the record before and after the
    // message.
    if (problems.empty() && takes(CPUM_RESERVED_1029)) {
        const CpuRegisters before = readRecord();
        // Both counts are added, so that an access shows whichever thread makes it.
        const std::uint32_t accesses = memory_.windowAccesses() + memory_.threadAccesses();
        deliverNamed(CPUM_RESERVED_1029, "while stopped");
        const CpuRegisters after = readRecord();
        if (std::memcmp(&before, &after, sizeof before) != 0 ||
            memory_.windowAccesses() + memory_.threadAccesses() != accesses) {
            problems.push_back("CPUM_RESERVED_1029 changed the record to " + recordText(after) + " or touched "
                               "memory, where it does nothing");
        }
    }
    if (!problems.empty()) {
        // After any problem the record is given up for the rest of the session. recordUsable() is
        // then false, and readyAtLoop relies on the reset alone.
        record_ = nullptr;
    }
    stages_.judge("registers-record", verdictFrom(problems, evidence));
    return StageOutcome::finished();
}

// One START or STOP and the notifications that came with it: sent, so
// nested inside the call, or posted, so handled by the messages pumped after.
struct ProcessorSession::NotifiedCall {
    std::uint32_t message = 0;
    std::string when;
    std::vector<HostNotification> nested;
    std::vector<HostNotification> later;
    // What CPUM_GET_REGISTERS gave right after the call returned, to hold
    // against what it gave from inside the notification.
    std::optional<std::uint32_t> registersAfter;
};

ProcessorSession::NotifiedCall ProcessorSession::callAndCollect(std::uint32_t message, const std::string& when)
{
    NotifiedCall call{message, when, {}, {}, std::nullopt};
    const std::size_t before = notifications_.size();
    // The number that deliver will give the next call. No other delivery may come between this
    // line and deliverNamed, or the notifications would be matched with the wrong call.
    const std::uint32_t delivery = deliveries_ + 1;
    deliverNamed(message, when);
    // Taken before the question below, so that a notification arriving during that question is not
    // mistaken for one sent inside the call.
    const std::size_t afterCall = notifications_.size();
    if (takes(CPUM_GET_REGISTERS)) {
        // Asked before any message is pumped, so the answer describes the state in which the call
        // left the processor.
        call.registersAfter = askSlot(CPUM_GET_REGISTERS, SENTINEL);
    }
    pump(Milliseconds(20));
    for (std::size_t i = before; i < notifications_.size(); ++i) {
        const HostNotification& seen = notifications_[i];
        if (seen.message == CPUM_STARTED || seen.message == CPUM_STOPPED) {
            (i < afterCall && seen.delivery == delivery ? call.nested : call.later).push_back(seen);
        }
    }
    return call;
}

namespace {

std::string seenText(const HostNotification& seen)
{
    std::string text = describeMessage(seen.message) + " (" + std::to_string(seen.wParam) + ", " +
                       std::to_string(seen.lParam) + ")";
    if (seen.registersInside) {
        text += ", CPUM_GET_REGISTERS from inside it put " + hexWord(*seen.registersInside) + " in its slot";
    }
    return text;
}

// What is wrong with the notifications of `call`, which must be one `answer`
// sent from inside it, with the processor `running` or not by then.
std::optional<std::string> notificationProblem(const ProcessorSession::NotifiedCall& call, std::uint32_t answer,
                                               bool running)
{
    const std::string what = "OnMessage(" + describeMessage(call.message) + ") " + call.when;
    std::vector<std::string> nested;
    for (const HostNotification& seen : call.nested) {
        nested.push_back(seenText(seen));
    }
    // The tests run from a missing answer to wrong details, and the first that fails is the one
    // reported.
    const auto answers = std::ranges::count(call.nested, answer, &HostNotification::message);
    if (answers == 0) {
        const bool posted = std::ranges::count(call.later, answer, &HostNotification::message) != 0;
        return what + " sent no " + describeMessage(answer) + " to hostWindow before it returned" +
               (posted ? " (one came later, posted)" : "");
    }
    // The size test catches other notifications mixed in: one CPUM_STARTED and one CPUM_STOPPED
    // make two entries for one answer.
    if (answers > 1 || call.nested.size() != static_cast<std::size_t>(answers)) {
        return what + " sent " + join(nested, ", ") + ", where it sends one " + describeMessage(answer);
    }
    // Exactly one entry is left at this point, so front() is valid and is the expected message.
    const HostNotification& seen = call.nested.front();
    if (seen.wParam != 0 || seen.lParam != 0) {
        return what + " sent " + seenText(seen) + ", where wParam and lParam are 0";
    }
    // Judged against the answer right after the call: whether the processor
    // refuses while running at all is registers-refused-running's rule.
    if (seen.registersInside && call.registersAfter &&
        (*seen.registersInside == 0) != (*call.registersAfter == 0)) {
        return what + " sent " + seenText(seen) + " and CPUM_GET_REGISTERS put " + hexWord(*call.registersAfter) +
               " in its slot right after the call, where the notification is sent once the processor counts as " +
               (running ? "running" : "stopped");
    }
    return std::nullopt;
}

CheckVerdict judgeNotifications(std::initializer_list<const ProcessorSession::NotifiedCall*> calls,
                                std::uint32_t answer, bool running)
{
    std::vector<std::string> evidence;
    std::vector<std::string> problems;
    for (const ProcessorSession::NotifiedCall* call : calls) {
        // The evidence lists what came inside the calls; a posted notification appears only in the
        // text of a problem.
        for (const HostNotification& seen : call->nested) {
            evidence.push_back("OnMessage(" + describeMessage(call->message) + ") " + call->when + " sent " +
                               seenText(seen));
        }
        if (auto problem = notificationProblem(*call, answer, running)) {
            problems.push_back(*problem);
        }
    }
    return verdictFrom(problems, evidence);
}

}  // namespace

StageOutcome ProcessorSession::notifications()
{
    if (const std::string why = missing({CPUM_START, CPUM_STOP, CPUM_WAIT_STOPPED}); !why.empty()) {
        stages_.skipChecksOf("notifications", why);
        return StageOutcome::finished();
    }
    readyAtLoop(P_AFTER_RESET);
    // Switched on for this stage alone: each question is one more delivery to the plug-in, made
    // from inside its own send.
    askInsideNotifications_ = true;
    // Four calls, because a start or a stop is to be answered also when it changes nothing: a stop
    // while stopped and a start while running each need their notification.
    const NotifiedCall stopWhileStopped = callAndCollect(CPUM_STOP, "while stopped");
    const NotifiedCall start = callAndCollect(CPUM_START, "while stopped");
    // Lets the loop run first, so that the next start really meets a running processor.
    awaitIterations(20);
    const NotifiedCall startAgain = callAndCollect(CPUM_START, "while running");
    const NotifiedCall stop = callAndCollect(CPUM_STOP, "while running");
    // The stop's notification is already collected; this wait makes sure that the stage leaves the
    // processor stopped.
    deliverNamed(CPUM_WAIT_STOPPED, "after CPUM_STOP");
    askInsideNotifications_ = false;

    stages_.judge("started-notification", judgeNotifications({&start, &startAgain}, CPUM_STARTED, true));
    stages_.judge("stopped-notification", judgeNotifications({&stopWhileStopped, &stop}, CPUM_STOPPED, false));
    return StageOutcome::finished();
}

StageOutcome ProcessorSession::refusals()
{
    if (const std::string why = missing({CPUM_START, CPUM_STOP, CPUM_WAIT_STOPPED}); !why.empty()) {
        stages_.skipChecksOf("refusals", why);
        return StageOutcome::finished();
    }
    readyAtLoop(P_IRQ_ENABLED);
    if (!startAndAwait(50, "to see the controls refused while running")) {
        // The start was given even though no loop was seen, so the processor must still be stopped
        // before the stage ends.
        stopAndWait("after a start that did not run");
        stages_.skipChecksOf("refusals", "the loop did not run within 2 s of CPUM_START (see first-start-resets)");
        return StageOutcome::finished();
    }
    // Each control while running: its slot, and what the window thread touched during it.
    struct Seen {
        std::uint32_t slot;
        std::uint32_t windowAccesses;
    };
    const auto control = [this](std::uint32_t message, bool slot) {
        // The running total is compared by difference, while beginStep empties the list, so both
        // describe this one control and not the ones before it.
        const std::uint32_t before = memory_.windowAccesses();
        memory_.beginStep();
        stages_.announceCall("OnMessage(" + describeMessage(message) + ", 0, " + (slot ? "slot" : "0") +
                             ") while running");
        // Without a slot the message is delivered with lParam 0 and the answer is taken as 0.
        const std::uint32_t answer = slot ? askSlot(message, SENTINEL) : (deliver(message), 0u);
        return Seen{answer, memory_.windowAccesses() - before};
    };
    std::vector<std::string> registersEvidence;
    std::vector<std::string> registersProblems;
    if (takes(CPUM_GET_REGISTERS)) {
        const Seen seen = control(CPUM_GET_REGISTERS, true);
        registersEvidence.push_back("CPUM_GET_REGISTERS while running put " + hexWord(seen.slot) + " in its slot");
        // A plug-in that writes nothing leaves the sentinel, which is not 0 either, so staying
        // silent is reported as well as handing out an address.
        if (seen.slot != 0) {
            registersProblems.push_back("CPUM_GET_REGISTERS while running put " + hexWord(seen.slot) +
                                        " in its slot, where a running processor answers 0");
        }
    }
    std::vector<std::string> stepEvidence;
    std::vector<std::string> stepProblems;
    if (takes(CPUM_STEP)) {
        const Seen seen = control(CPUM_STEP, true);
        // A copy, because the next control empties the list.
        const std::vector<BusAccess> made(memory_.stepAccesses().begin(), memory_.stepAccesses().end());
        stepEvidence.push_back("CPUM_STEP while running put " + hexWord(seen.slot) + " in its slot; the window "
                               "thread made " + describeAccesses(made, 8));
        // Two ways to fail: a cycle count in the slot, or memory touched on the window thread,
        // even if the slot says 0.
        if (seen.slot != 0 || seen.windowAccesses != 0) {
            stepProblems.push_back("CPUM_STEP while running put " + hexWord(seen.slot) + " in its slot and the "
                                   "window thread made " + describeAccesses(made, 8) + ", where a running "
                                   "processor answers 0 and runs nothing");
        }
    }
    std::vector<std::string> nowEvidence;
    std::vector<std::string> nowProblems;
    for (std::uint32_t message : {CPUM_IRQ_NOW, CPUM_NMI_NOW, CPUM_RESET_NOW}) {
        if (!takes(message)) {
            continue;
        }
        const Seen seen = control(message, false);
        const std::vector<BusAccess> made(memory_.stepAccesses().begin(), memory_.stepAccesses().end());
        nowEvidence.push_back(describeMessage(message) + " while running: the window thread made " +
                              describeAccesses(made, 8));
        // Accesses of the execution thread are left out, as the loop keeps making them during the
        // call.
        if (seen.windowAccesses != 0) {
            nowProblems.push_back(describeMessage(message) + " while running made " + describeAccesses(made, 8) +
                                  " on the window thread");
        }
    }
    if (!nowProblems.empty()) {
        // The explanation is the same for all three messages, so it is added once, at the end of
        // the last problem.
        nowProblems.back() += ", where while running they leave the registers to the execution thread";
    }
    // This goes into the evidence of all three verdicts and decides none of them. It is asked
    // before the stop, while the loop can still run.
    const std::string ranOn = awaitIterations(20) ? "the loop ran on" : "the loop did not run on";
    stopAndWait("after the controls while running");
    for (auto* evidence : {&registersEvidence, &stepEvidence, &nowEvidence}) {
        evidence->push_back(ranOn);
    }
    stages_.judge("registers-refused-running", verdictFrom(registersProblems, registersEvidence));
    stages_.judge("step-refused-running", verdictFrom(stepProblems, stepEvidence));
    stages_.judge("now-ignored-running", verdictFrom(nowProblems, nowEvidence));
    return StageOutcome::finished();
}

namespace {

std::string entriesText(const std::vector<TracedEntry>& entries)
{
    std::vector<std::string> texts;
    for (const TracedEntry& entry : entries) {
        // The return address is named only for an entry that has one recorded.
        texts.push_back(entryName(entry.kind) + (entry.pushedPc ? " returning to " + hexWord(*entry.pushedPc) : ""));
    }
    return texts.empty() ? "no entry" : join(texts, ", ");
}

bool anyEntry(const std::vector<TracedEntry>& entries, EntryKind kind)
{
    return std::ranges::count(entries, kind, &TracedEntry::kind) != 0;
}

}  // namespace

// Two requests while stopped, the newer replacing the older; a step that
// leaves them; the first slice of the start taking the one left before any
// instruction. Then one request while running, taken between instructions.
std::vector<std::string> ProcessorSession::checkLatchedRequests(std::vector<std::string>& evidence)
{
    std::vector<std::string> problems;
    readyAtLoop(P_IRQ_ENABLED);
    const std::uint32_t accessesBefore = memory_.windowAccesses() + memory_.threadAccesses();
    deliverNamed(CPUM_REQUEST_IRQ, "while stopped");
    deliverNamed(CPUM_REQUEST_NMI, "while stopped, after CPUM_REQUEST_IRQ");
    // A request that entered its interrupt at once would push on the stack and read a vector, and
    // so raise one of the two counts.
    if (memory_.windowAccesses() + memory_.threadAccesses() != accessesBefore) {
        problems.push_back("the requests while stopped touched memory at once, where they only latch");
    }
    // Steps the LDA at the loop's start with the request still latched; the accesses of this step
    // must hold no interrupt entry.
    memory_.beginStep();
    const std::uint32_t cycles = askSlot(CPUM_STEP, 0);
    const std::vector<BusAccess> stepped(memory_.stepAccesses().begin(), memory_.stepAccesses().end());
    evidence.push_back("CPUM_STEP with a request latched put " + std::to_string(cycles) + " in its slot and made " +
                       describeAccesses(stepped, 8));
    if (!entriesIn(stepped).empty()) {
        problems.push_back("CPUM_STEP took the latched request: it made " + describeAccesses(stepped, 8) +
                           ", where a step never takes it");
    }
    // Where the entry returns to, when the record tells.
    const bool nextKnown = recordUsable();
    // Read before the start, since running moves pc. After the LDA stepped from 0x0300 it is
    // 0x0303, the address that the NMI should push.
    const auto next = static_cast<std::uint16_t>(nextKnown ? readRecord().pc & 0xFFFF : 0);
    // A fresh trace, so that its first entries belong to the slice that finds the latched request.
    memory_.markTrace();
    startAndAwait(20, "with CPUM_REQUEST_NMI latched after CPUM_REQUEST_IRQ");
    stopAndWait("after the latched requests");
    std::vector<BusAccess> trace = memory_.trace();
    std::vector<TracedEntry> entries = entriesIn(trace);
    evidence.push_back("the first slice made " + describeAccesses(trace, 8) + ": " + entriesText(entries));
    // The first entry decides: an IRQ in front would mean that the older request was kept.
    if (entries.empty() || entries.front().kind != EntryKind::Nmi) {
        problems.push_back("the start with CPUM_REQUEST_IRQ and then CPUM_REQUEST_NMI latched made " +
                           entriesText(entries) + ", where the newest request replaces one not yet taken: only "
                           "the NMI is entered");
    } else if (entries.front().at != 3 || (nextKnown && entries.front().pushedPc != next)) {
        problems.push_back("the first slice made " + describeAccesses(trace, 6) + ", where it enters the NMI "
                           "before any instruction" + (nextKnown ? ", returning to " + hexWord(next) : std::string()));
    }

    // No readyAtLoop here: the run goes on from where the stop left it.
    startAndAwait(20, "to request an NMI while running");
    // Marked just before the request, because the trace keeps only the first accesses after a mark
    // and the loop would use them up.
    memory_.markTrace();
    deliverNamed(CPUM_REQUEST_NMI, "while running");
    awaitIterations(20);
    stopAndWait("after an NMI requested while running");
    trace = memory_.trace();
    entries = entriesIn(trace);
    evidence.push_back("after CPUM_REQUEST_NMI while running: " + entriesText(entries));
    if (entries.empty() || entries.front().kind != EntryKind::Nmi) {
        problems.push_back("CPUM_REQUEST_NMI while running led to " + entriesText(entries) +
                           ", where the execution thread enters the NMI before its next instruction");
    } else if (entries.front().pushedPc != P::LOOP && entries.front().pushedPc != P::LOOP + 3) {
        problems.push_back("the NMI requested while running was entered from " + entriesText(entries) +
                           ", which is not between two instructions of the loop at " + hexWord(P::LOOP));
    }
    return problems;
}

StageOutcome ProcessorSession::latch()
{
    if (const std::string why = missing({CPUM_START, CPUM_STOP, CPUM_WAIT_STOPPED, CPUM_REQUEST_IRQ,
                                         CPUM_REQUEST_NMI, CPUM_STEP});
        !why.empty()) {
        stages_.skipChecksOf("latch", why);
        return StageOutcome::finished();
    }
    std::vector<std::string> latchEvidence;
    // Called before the verdict is made, because it fills latchEvidence as it goes.
    const std::vector<std::string> latchProblems = checkLatchedRequests(latchEvidence);
    stages_.judge("request-latch", verdictFrom(latchProblems, latchEvidence));

    if (!recordUsable()) {
        stages_.judge("irq-masked-lost", CheckVerdict::skip("I cannot be cleared without the register record (see "
                                                            "registers-record)"));
        return StageOutcome::finished();
    }
    readyAtLoop(P_AFTER_RESET);
    memory_.markTrace();
    startAndAwait(20, "with I set, to request an IRQ");
    deliverNamed(CPUM_REQUEST_IRQ, "while running with I set");
    awaitIterations(50);
    stopAndWait("after an IRQ requested with I set");
    const std::vector<TracedEntry> masked = entriesIn(memory_.trace());
    CpuRegisters registers = readRecord();
    registers.p = static_cast<std::uint8_t>(registers.p & ~FLAG_I);
    writeRecord(registers);
    memory_.markTrace();
    startAndAwait(50, "with I cleared after the IRQ was requested");
    stopAndWait("after the run with I clear");
    const std::vector<TracedEntry> cleared = entriesIn(memory_.trace());
    const std::vector<std::string> evidence = {"with I set after CPUM_REQUEST_IRQ: " + entriesText(masked),
                                               "then with I cleared through the record: " + entriesText(cleared)};
    std::vector<std::string> problems;
    if (anyEntry(masked, EntryKind::Irq)) {
        problems.push_back("the IRQ requested while I was set was entered then (" + entriesText(masked) +
                           "), where an IRQ entry with I set does nothing");
    }
    if (anyEntry(cleared, EntryKind::Irq)) {
        problems.push_back("the IRQ requested while I was set was entered once I was clear (" +
                           entriesText(cleared) + "), where a request taken with I set is gone");
    }
    stages_.judge("irq-masked-lost", verdictFrom(problems, evidence));
    return StageOutcome::finished();
}
