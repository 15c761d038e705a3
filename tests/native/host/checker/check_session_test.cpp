// The verdicts of a session settled over its children: what they report,
// the FAIL of the check that owns the stage a child crashed or hung in, the
// SKIPs of what needed that stage, and which stages the next child skips.
#include <gtest/gtest.h>

#include "checker/check_session.h"

namespace {

class PluginSession : public testing::Test {
protected:
    // One child's lines, as it writes them.
    void child(std::initializer_list<std::string> lines)
    {
        // Starting a child keeps what earlier children settled, so a test can call this helper
        // again to play the next one. The helper does not end the child: lines without a done line
        // are followed by childDied in the test.
        outcome.childStarted();
        for (const std::string& line : lines) {
            outcome.take(parseChildLine(line));
        }
    }
    // The lookup result is dereferenced unchecked, so the name must be one in the check table.
    CheckVerdict verdict(std::string_view check) const { return outcome.verdictOf(*findCheck(check)); }

    // googletest builds a new fixture for each test, so no verdict carries over from one test to
    // another.
    SessionOutcome outcome{"plugin"};
};

TEST_F(PluginSession, AChildThatRunsToTheEndGivesEveryVerdict)
{
    child({stageLine("load"), evidenceLine("loads", "LoadLibrary took 2 ms"), verdictLine("loads", CheckVerdict::pass()),
           stageLine("init"), verdictLine("init-cdecl", CheckVerdict::fail("InitDll popped 8 bytes")),
           registrationLine(0, 0, std::vector<std::uint32_t>{273}), doneLine()});
    EXPECT_TRUE(outcome.finished());
    EXPECT_EQ(verdict("loads").kind, VerdictKind::Pass);
    EXPECT_EQ(verdict("loads").evidence, (std::vector<std::string>{"LoadLibrary took 2 ms"}));
    EXPECT_EQ(verdict("init-cdecl").text, "InitDll popped 8 bytes");
    // Asserted because the next line dereferences the registration.
    ASSERT_TRUE(outcome.registration());
    EXPECT_EQ(outcome.registration()->subscriptions, (std::vector<std::uint32_t>{273}));
    EXPECT_EQ(verdict("second-init").kind, VerdictKind::Skip) << "a check its child never judged";
}

TEST_F(PluginSession, ACrashInInitDllFailsItsOwnerAndTheNextChildStillUnloads)
{
    // The call line comes before the crash line because the failure text joins them: the last call
    // announced, then "crashed with" and the exception.
    child({stageLine("load"), verdictLine("loads", CheckVerdict::pass()), stageLine("init"),
           callLine("InitDll(info, registration)"),
           crashLine("exception 0xC0000005 (access violation) at 0x6A281234 in bad.dll+0x1234")});
    // With a crash line already taken, the exception is reported and this exit code does not
    // appear in the text.
    outcome.childDied("ended with exit code 3");
    EXPECT_EQ(verdict("init-returns").kind, VerdictKind::Fail);
    EXPECT_EQ(verdict("init-returns").text, "InitDll(info, registration) crashed with exception 0xC0000005 (access "
                                            "violation) at 0x6A281234 in bad.dll+0x1234");
    // The owner of the stage gets the failure, and checks that depend on the stage get a text
    // pointing to that owner, so one crash is not reported as several faults.
    EXPECT_EQ(verdict("init-cdecl").text, "InitDll did not return (see init-returns)");
    EXPECT_EQ(verdict("on-message").text, "InitDll did not return (see init-returns)")
        << "a later stage that needs InitDll";
    EXPECT_EQ(outcome.stagesToSkip(), (std::vector<std::string>{"init"}));
    ASSERT_FALSE(outcome.finished()) << "unloading needs only the library loaded";

    // The second child has to load the library again before it can unload it, so it judges "loads"
    // a second time; the first verdict is kept.
    child({stageLine("load"), verdictLine("loads", CheckVerdict::fail("a second opinion")), stageLine("unload"),
           verdictLine("unload", CheckVerdict::pass()), doneLine()});
    EXPECT_TRUE(outcome.finished());
    EXPECT_EQ(verdict("loads").kind, VerdictKind::Pass) << "the first child's verdict stands";
    EXPECT_EQ(verdict("unload").kind, VerdictKind::Pass);
}

TEST_F(PluginSession, AHangNamesTheCallAndKeepsTheEvidenceSeenSoFar)
{
    // InitDll has already passed here, so the hang belongs to the drive stage and its owner,
    // on-message. No crash line follows the call, so the text is the call plus the reason given to
    // childDied.
    child({stageLine("load"), verdictLine("loads", CheckVerdict::pass()), stageLine("init"),
           verdictLine("init-returns", CheckVerdict::pass()), stageLine("drive"),
           evidenceLine("on-message", "1036 (CPUM_STOP): returned"),
           callLine("OnMessage(1034 (CPUM_WAIT_STOPPED), 0, 0)")});
    outcome.childDied("did not return within 5 s");
    const CheckVerdict hang = verdict("on-message");
    EXPECT_EQ(hang.kind, VerdictKind::Fail);
    EXPECT_EQ(hang.text, "OnMessage(1034 (CPUM_WAIT_STOPPED), 0, 0) did not return within 5 s");
    EXPECT_EQ(hang.evidence, (std::vector<std::string>{"1036 (CPUM_STOP): returned"}));
    EXPECT_EQ(verdict("list-stable").text, "not every message was delivered (see on-message)");
    // Unloading is still to be judged by another child.
    EXPECT_FALSE(outcome.finished());
}

TEST_F(PluginSession, AStopThatHangsBeforeUnloadingIsTheUnloadsFailure)
{
    outcome.childStarted();
    // Passing every other check of the session leaves unload as the one open verdict, so its
    // failure alone must finish the session.
    for (const CheckEntry& check : checkTable()) {
        if (check.session == "plugin" && check.name != "unload") {
            outcome.take(parseChildLine(stageLine(check.stage)));
            outcome.take(parseChildLine(verdictLine(check.name, CheckVerdict::pass())));
        }
    }
    // No call is announced in this stage, so the text names the stage itself. The failure goes to
    // unload although the unload stage was never reached.
    outcome.take(parseChildLine(stageLine("stop")));
    outcome.childDied("did not return within 5 s");
    EXPECT_EQ(verdict("unload").kind, VerdictKind::Fail);
    EXPECT_EQ(verdict("unload").text, "the stop stage did not return within 5 s");
    EXPECT_TRUE(outcome.finished()) << "every other check had its chance";
}

TEST_F(PluginSession, ASessionGivenUpSkipsWhatNoChildJudged)
{
    child({stageLine("load"), verdictLine("loads", CheckVerdict::pass()), stageLine("init")});
    outcome.childDied("did not return within 5 s");
    // Giving up fills in what is still open. second-init was already settled by the death in init,
    // so it keeps that reason, while unload gets the text given here.
    outcome.giveUp("not judged: the check's 170.0 s ran out");
    EXPECT_TRUE(outcome.finished());
    EXPECT_EQ(verdict("unload").text, "not judged: the check's 170.0 s ran out");
    EXPECT_EQ(verdict("second-init").text, "InitDll did not return (see init-returns)");
    EXPECT_EQ(verdict("loads").kind, VerdictKind::Pass);
}

TEST_F(PluginSession, AChildThatDiesBeforeItsFirstStageCannotCheck)
{
    // A child that dies without announcing a stage leaves no check to blame, so the session ends
    // with a reason why it cannot check instead of a failure.
    child({});
    outcome.childDied("ended with exit code 1");
    EXPECT_TRUE(outcome.finished());
    EXPECT_EQ(outcome.cannotCheck(), "the checker's child process ended with exit code 1 before it began to check");

    SessionOutcome noDisplay("plugin");
    noDisplay.childStarted();
    // This line finishes the session by itself, with no childDied after it, and its text is
    // reported without a prefix.
    noDisplay.take(parseChildLine(cannotCheckLine("no display: cannot create the host's windows")));
    EXPECT_TRUE(noDisplay.finished());
    EXPECT_EQ(noDisplay.cannotCheck(), "no display: cannot create the host's windows");
}

TEST_F(PluginSession, ASecondDeathInTheSameChildPositionEndsTheSession)
{
    child({stageLine("load"), stageLine("init")});
    outcome.childDied("did not return within 5 s");
    // Unlike a first child that dies this early, this one follows a child that had reached its
    // stages. The session still ends, and unload gets a text saying it was not judged.
    child({});
    outcome.childDied("ended with exit code 3");
    EXPECT_TRUE(outcome.finished()) << "another child would die the same way";
    EXPECT_EQ(verdict("unload").text, "not judged: the checker's child ended before this check");
}

}  // namespace
