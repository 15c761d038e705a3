// The table of checks holds together: every check of a child runs in a stage
// of its session, every stage's owner is a check, and a stage needs only
// stages its child runs before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "checker/check_table.h"

namespace {

TEST(CheckTable, EveryCheckHasAUniqueNameAndAStageOfItsSession)
{
    std::set<std::string_view> names;
    for (const CheckEntry& check : checkTable()) {
        EXPECT_TRUE(names.insert(check.name).second) << check.name;
        EXPECT_FALSE(check.rule.empty()) << check.name;
        if (check.source == CheckSource::Child) {
            EXPECT_NE(findStage(check.session, check.stage), nullptr) << check.name << " in " << check.stage;
        } else {
            EXPECT_TRUE(check.session.empty() && check.stage.empty()) << check.name;
        }
    }
}

TEST(CheckTable, StagesNeedEarlierStagesAndAreOwnedByChecksOfTheirSession)
{
    std::set<std::pair<std::string_view, std::string_view>> earlier;
    for (const StageEntry& stage : stageTable()) {
        for (std::string_view need : stage.needs) {
            if (!need.empty()) {
                EXPECT_TRUE(earlier.contains({stage.session, need})) << stage.name << " needs " << need;
            }
        }
        if (!stage.owner.empty()) {
            const CheckEntry* owner = findCheck(stage.owner);
            ASSERT_NE(owner, nullptr) << stage.name;
            EXPECT_EQ(owner->session, stage.session) << stage.name;
        }
        EXPECT_FALSE(stage.notDone.empty()) << stage.name;
        earlier.insert({stage.session, stage.name});
    }
}

TEST(CheckTable, EveryRoleGetsTheChecksEveryPluginGets)
{
    for (PluginRole role : {PluginRole::Processor, PluginRole::Panel, PluginRole::Keyboard, PluginRole::Device}) {
        const std::vector<std::string_view> sessions = sessionsFor(role);
        EXPECT_NE(std::ranges::find(sessions, "plugin"), sessions.end()) << pluginRoleName(role);
    }
}

}  // namespace
