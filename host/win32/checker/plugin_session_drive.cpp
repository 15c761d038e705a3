// The stages of the session every plug-in gets that drive the plug-in: its
// messages delivered, its I/O range read and written, its use of the stale
// HostInfo judged, and a second InitDll.
#include <algorithm>
#include <chrono>

#include "checker/child_protocol.h"
#include "checker/drive_plan.h"
#include "checker/message_names.h"
#include "win32/checker/plugin_session.h"

namespace {

// A processor started by the drive runs this long, its window's messages
// handled, before it is stopped.
constexpr std::chrono::milliseconds RUN_WHILE_DRIVEN(100);
// IOFunc's calls are announced a block of addresses at a time.
constexpr std::uint32_t IO_BLOCK = 256;
// How many of the bytes read are shown.
constexpr std::uint32_t IO_BYTES_SHOWN = 32;

// "1 message", "3 calls".
std::string count(std::uint32_t number, const std::string& thing)
{
    // Zero takes the plural as well: count(0, "call") gives "0 calls".
    return std::to_string(number) + " " + thing + (number == 1 ? "" : "s");
}

}  // namespace

// Delivers the planned messages one by one and writes what came of each as it happens, so that the
// evidence survives a crash in a later one. The verdicts follow once the whole plan has been
// delivered.
StageOutcome PluginSession::drive()
{
    std::string why;
    // The order matters: with the field unfilled, firstList_ was not read and says nothing about
    // an end.
    if (!messagesFilled_) {
        why = "InitDll did not fill the messages field (see registration)";
    } else if (!firstList_.ended()) {
        why = "the MessageList has no end (see list-end)";
    } else if (subscriptions_.empty()) {
        why = "the plug-in subscribes to no message";
    }
    if (!why.empty()) {
        skipChecksOf("drive", why);
        // Finished, not notRun, so the stages that need this one can still go ahead. stop() does
        // nothing in this case, because subscriptions_ is empty.
        return StageOutcome::finished();
    }
    const std::size_t seenBefore = windows_.hostRecord().seen().size();
    std::uint32_t slot = 0;
    for (const PlannedMessage& planned : planDrive(subscriptions_, commands_)) {
        const std::string what = describeDelivery(planned);
        announceCall(what);
        // One slot serves the whole plan, so it is cleared before each delivery; otherwise a value
        // left by an earlier message would be reported as this one's answer.
        slot = 0;
        const std::uint32_t lParam =
            planned.parameter == PlannedMessage::Parameter::Slot ? argumentWord(&slot) : planned.lParam;
        const ULONGLONG begun = GetTickCount64();
        const std::uint32_t result = deliver(planned.message, planned.wParam, lParam);
        std::string seen = what + " returned " + std::to_string(result) + " after " +
                           milliseconds(GetTickCount64() - begun);
        if (planned.parameter == PlannedMessage::Parameter::Slot) {
            seen += ", slot " + hexWord(slot);
        }
        report_.write(evidenceLine("on-message", seen));
        if (planned.letRunAfter) {
            // The processor runs on while this thread handles window messages; without the
            // pumping, whatever it sends to the host window would wait unanswered.
            windows_.pump(RUN_WHILE_DRIVEN);
            report_.write(evidenceLine("on-message", "the window's messages handled for " +
                                                         milliseconds(RUN_WHILE_DRIVEN.count())));
        }
    }
    const std::vector<SeenMessage>& seen = windows_.hostRecord().seen();
    // Starts at the count taken before the first delivery, so messages from InitDll are not listed
    // again, while those that came in during the pumping are.
    for (std::size_t i = seenBefore; i < seen.size(); ++i) {
        report_.write(evidenceLine("on-message", "hostWindow got " + describeSeen(seen[i])));
    }
    for (const ClosedBox& box : windows_.closedBoxes()) {
        report_.write(evidenceLine("on-message", "closed its message box \"" + box.caption + ": " + box.text + "\""));
    }

    // Reads the plug-in's own memory again at the address InitDll gave. The deliveries worked from
    // subscriptions_, a copy, so a change to the list shows up here and not in what was delivered.
    judge("list-stable", checkListUnchanged(firstList_, readList(firstList_.address),
                                            "after the messages were delivered", "InitDll handed over"));
    const std::string calls = std::to_string(onMessageTally_.calls()) + " calls";
    // OnMessage takes a single pointer, hence the 4 bytes. With 3 wrong calls in 12 the failure
    // ends in "(3 of 12 calls)".
    judge("on-message-cdecl",
          onMessageTally_.wrongCalls() == 0
              ? CheckVerdict::pass({"OnMessage popped no argument in " + calls})
              : CheckVerdict::fail(popText("OnMessage", onMessageTally_.poppedBytes(), 4) + " (" +
                                   std::to_string(onMessageTally_.wrongCalls()) + " of " + calls + ")"));
    // Passes by being reached: a crash or hang in a delivery would have ended the session before
    // this line.
    judge("on-message", CheckVerdict::pass());
    return StageOutcome::finished();
}

StageOutcome PluginSession::io()
{
    const std::uint32_t first = registration_.ioFirst;
    const std::uint32_t last = registration_.ioLast;
    // A range of 0..0 means that nothing is claimed, but 0..5 is driven like any other. An invalid
    // range is told apart so that the skip names the right reason.
    if (!rangeValid_ || (first == 0 && last == 0)) {
        skipChecksOf("io", rangeValid_ ? "the plug-in claims no I/O range, so the host never calls IOFunc"
                                       : "the I/O range is not a valid one (see registration)");
        return StageOutcome::finished();
    }
    std::string bytes;
    // Ends because a valid range has its last address at 0xFFFF or below; with a bound of
    // 0xFFFFFFFF the counter would wrap to 0 and go on for ever.
    for (std::uint32_t address = first; address <= last; ++address) {
        // Blocks are counted from `first`, not from multiples of 256: 0xC010..0xC1FF is announced
        // as 0xC010..0xC10F and then 0xC110..0xC1FF, the second one cut off at `last`.
        if ((address - first) % IO_BLOCK == 0) {
            announceCall("IOFunc(address, data, isWrite) on " + hexWord(address) + ".." +
                         hexWord(std::min(address + IO_BLOCK - 1, last)));
        }
        // What was read is written back, as a program that copies a register to itself would.
        const std::uint8_t value = memory_.callDevice(address, 0, false);
        memory_.callDevice(address, value, true);
        if (address - first < IO_BYTES_SHOWN) {
            // Drops the 0x prefix, so that the bytes read as a plain dump.
            bytes += " " + hexByte(value).substr(2);
        }
    }
    // IOFunc has three arguments of 4 bytes each on the stack, which makes 12 for a __stdcall one.
    judge("io-func-cdecl",
          ioTally_.wrongCalls() == 0
              ? CheckVerdict::pass({"IOFunc popped no argument in " + std::to_string(ioTally_.calls()) + " calls"})
              : CheckVerdict::fail(popText("IOFunc", ioTally_.poppedBytes(), 12)));
    // The dots appear when addresses were left out: a range of 40 shows 32 bytes and " ...", one
    // of exactly 32 shows them all without dots.
    judge("io-func", CheckVerdict::pass({"read and wrote back each address of " + hexWord(first) + ".." +
                                             hexWord(last) + " (the checker passes IOFunc no other address)",
                                         "reads gave" + bytes + (last - first + 1 > IO_BYTES_SHOWN ? " ..." : "")}));
    return StageOutcome::finished();
}

// Makes no call into the plug-in; it weighs the counts gathered since InitDll returned. Use of the
// live windows and functions means the plug-in copied them, use of the stale ones means it went
// back to the record.
StageOutcome PluginSession::hostInfo()
{
    const AccessCounts counts = memory_.counts();
    const std::uint32_t liveSends =
        static_cast<std::uint32_t>(windows_.hostRecord().seen().size() - hostMessagesAfterInit_);
    // Needs no baseline, unlike the live counts: the stale windows are put into the record after
    // InitDll has returned, so the plug-in could not learn of them earlier.
    const std::uint32_t staleSends = static_cast<std::uint32_t>(windows_.staleRecord().seen().size());
    const std::uint32_t liveCalls = counts.live() - afterInit_.live();
    const std::vector<std::string> evidence = {
        "the copies: " + count(liveSends, "message") + " to hostWindow, " + count(liveCalls, "call") +
            " of readMemory and writeMemory",
        "the stale record: " + count(staleSends, "message") + " to its windows, " + count(counts.staleReads, "call") +
            " of its readMemory, " + count(counts.staleWrites, "call") + " of its writeMemory"};
    // A single stale use fails the check however many live ones there are: 5 live calls and 1
    // stale read is a failure, as one field was still taken from the record.
    if (staleSends + counts.stale() > 0) {
        std::vector<std::string> uses;
        if (staleSends > 0) {
            uses.push_back("sent " + describeMessage(windows_.staleRecord().seen().front().message) +
                           " to the window the record named by then");
        }
        if (counts.staleReads > 0) {
            uses.push_back("called the readMemory it held by then");
        }
        if (counts.staleWrites > 0) {
            uses.push_back("called the writeMemory it held by then");
        }
        std::string used;
        for (const std::string& use : uses) {
            used += (used.empty() ? "" : ", ") + use;
        }
        judge("host-info-copied", CheckVerdict::fail("the plug-in read the HostInfo record after InitDll had returned "
                                                         "(it " + used + "), where it must copy what it keeps "
                                                         "during InitDll",
                                                     evidence));
    } else if (liveSends + liveCalls == 0) {
        judge("host-info-copied",
              CheckVerdict::skip("the plug-in used none of hostWindow, toolbarWindow, readMemory and writeMemory "
                                 "once InitDll had returned, so whether it copied them cannot be seen",
                                 evidence));
    } else {
        judge("host-info-copied", CheckVerdict::pass(evidence));
    }
    return StageOutcome::finished();
}

StageOutcome PluginSession::secondInit()
{
    if (!messagesFilled_) {
        skipChecksOf("second-init", "InitDll did not fill the messages field (see registration)");
        return StageOutcome::finished();
    }
    // Against the list as it stands now: a change the messages made is list-stable's.
    const ListReading before = readList(firstList_.address);
    // A record of its own, so info_ stays stale and a plug-in still holding the first pointer does
    // not find live values there again.
    secondInfo_ = liveHostInfo();
    PluginRegistration second{};
    // The returned call is not looked at, since init() has judged the calling convention.
    callInitDll(secondInfo_, second, "second-init", "InitDll(info, registration) a second time");
    const ListReading firstAgain = readList(firstList_.address);
    const auto handedAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(second.messages));
    // The same address means the same list, so the reading just made serves for both.
    const ListReading handed = handedAddress == firstList_.address ? firstAgain : readList(handedAddress);
    const std::string when = "after a second InitDll";
    const CheckVerdict handedVerdict = checkListUnchanged(before, handed, when, "it held before");
    // One verdict per check: if the list handed over differs, that is reported and the first list
    // is not compared. With the same address one comparison has covered both.
    if (handedVerdict.kind != VerdictKind::Pass || handedAddress == firstList_.address) {
        judge("second-init", handedVerdict);
        return StageOutcome::finished();
    }
    // A new list: the first one, which the host may still hold, must not have changed either.
    judge("second-init", checkListUnchanged(before, firstAgain, when + ", the first list", "it held before"));
    return StageOutcome::finished();
}
