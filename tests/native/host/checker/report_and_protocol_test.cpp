// The checker's report lines and exit code, and the lines its child
// processes write and it reads back.
#include <gtest/gtest.h>

#include "checker/check_report.h"
#include "checker/child_protocol.h"

namespace {

// Pins two text formats by exact text. A sample of three report entries, one of each verdict, goes
// through the report formatter, the exit code and the summary line, while records made by the
// child protocol's line functions go back through parseChildLine and are compared field by field.
// A last test gives the parser lines that only resemble records. The tests share no state: the
// sample is built anew on each call, so a test may remove entries from its own copy.
std::vector<ReportEntry> sampleReport()
{
    return {
        {"machine", "a 32-bit Windows DLL", CheckVerdict::pass({"PE32, machine i386"})},
        {"imports", "imports only system libraries",
         CheckVerdict::fail("imports libstdc++-6.dll, a compiler runtime DLL", {"imports KERNEL32.dll",
                                                                                 "imports libstdc++-6.dll"})},
        {"io-func", "IOFunc tolerates every address", CheckVerdict::skip("the plug-in claims no I/O range")},
    };
}

TEST(CheckReport, OneLinePerCheckThenTheCountAloneOnTheLastLine)
{
    // A PASS line shows the entry's title, while FAIL and SKIP show the verdict's text in its
    // place. A skip has a line but no share in the count: three entries give "1 passed, 1 failed".
    EXPECT_EQ(formatReport(sampleReport(), false),
              "PASS machine: a 32-bit Windows DLL\n"
              "FAIL imports: imports libstdc++-6.dll, a compiler runtime DLL\n"
              "SKIP io-func: the plug-in claims no I/O range\n"
              "1 passed, 1 failed\n");
    // With the flag set, each line of evidence follows its own entry, indented by four spaces.
    EXPECT_EQ(formatReport(sampleReport(), true),
              "PASS machine: a 32-bit Windows DLL\n"
              "    PE32, machine i386\n"
              "FAIL imports: imports libstdc++-6.dll, a compiler runtime DLL\n"
              "    imports KERNEL32.dll\n"
              "    imports libstdc++-6.dll\n"
              "SKIP io-func: the plug-in claims no I/O range\n"
              "1 passed, 1 failed\n");
}

TEST(CheckReport, ExitsOneWhenAnythingFailedAndZeroOtherwise)
{
    std::vector<ReportEntry> entries = sampleReport();
    EXPECT_EQ(exitFor(entries), CheckExit::SomethingFailed);
    // Index 1 is the failed entry, so a pass and a skip remain. Reordering the sample would break
    // this.
    entries.erase(entries.begin() + 1);
    EXPECT_EQ(exitFor(entries), CheckExit::NothingFailed) << "a SKIP is no failure";
    EXPECT_EQ(summaryLine(entries), "1 passed, 0 failed");
}

TEST(ChildProtocol, EveryLineReadsBackAsItWasWritten)
{
    const ChildLine stage = parseChildLine(stageLine("second-init"));
    EXPECT_EQ(stage.kind, ChildLineKind::Stage);
    EXPECT_EQ(stage.name, "second-init");

    // The one change a round trip makes is to a line break inside the text, which comes back as a
    // space.
    const ChildLine verdict =
        parseChildLine(verdictLine("init-cdecl", CheckVerdict::fail("InitDll popped 8 bytes\nof arguments")));
    EXPECT_EQ(verdict.kind, ChildLineKind::Verdict);
    EXPECT_EQ(verdict.name, "init-cdecl");
    EXPECT_EQ(verdict.verdict, VerdictKind::Fail);
    EXPECT_EQ(verdict.text, "InitDll popped 8 bytes of arguments") << "a line break would end the record";

    const ChildLine passed = parseChildLine(verdictLine("loads", CheckVerdict::pass()));
    EXPECT_EQ(passed.verdict, VerdictKind::Pass);
    EXPECT_EQ(passed.text, "");

    // The text has a colon, brackets and spaces of its own, so the parser must take everything
    // after the name as it stands.
    const ChildLine evidence = parseChildLine(evidenceLine("on-message", "1030 (CPUM_STEP): returned in 0.1 ms"));
    EXPECT_EQ(evidence.kind, ChildLineKind::Evidence);
    EXPECT_EQ(evidence.name, "on-message");
    EXPECT_EQ(evidence.text, "1030 (CPUM_STEP): returned in 0.1 ms");

    const std::vector<std::uint32_t> messages = {256, 257};
    const ChildLine registration = parseChildLine(registrationLine(0xD015, 0xD01E, messages));
    EXPECT_EQ(registration.kind, ChildLineKind::Registration);
    EXPECT_EQ(registration.ioFirst, 0xD015u);
    EXPECT_EQ(registration.ioLast, 0xD01Eu);
    EXPECT_EQ(registration.subscriptions, messages);
    EXPECT_TRUE(parseChildLine(registrationLine(0, 0, {})).subscriptions.empty());

    // The last row ends in a carriage return, as a line written with CR LF does when it is split
    // at the LF. It must still count as done.
    for (const auto& [line, kind] : std::vector<std::pair<std::string, ChildLineKind>>{
             {callLine("OnMessage(1034 (CPUM_WAIT_STOPPED), 0, 0)"), ChildLineKind::Call},
             {crashLine("exception 0xC0000005 (access violation) at 0x6A281234"), ChildLineKind::Crash},
             {cannotCheckLine("no display"), ChildLineKind::CannotCheck},
             {doneLine(), ChildLineKind::Done},
             {doneLine() + "\r", ChildLineKind::Done}}) {
        EXPECT_EQ(parseChildLine(line).kind, kind) << line;
    }
    EXPECT_EQ(parseChildLine("crash exception 0xC0000005").text, "exception 0xC0000005");
}

TEST(ChildProtocol, ALineOfAnythingElseIsNoRecord)
{
    // Near misses: an unknown first word, a verdict outside the known set, missing fields, a
    // subscription that is no number, and extra text after a word that stands alone.
    for (const char* line : {"", "PASS loads: fake", "verdict loads MAYBE text", "verdict", "registration 1",
                             "registration 1 2 x", "done already", "evidence"}) {
        EXPECT_EQ(parseChildLine(line).kind, ChildLineKind::Other) << line;
    }
}

}  // namespace
