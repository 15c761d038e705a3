// The random register's statistical checks on sequences whose nature is
// known: a good generator passes both, and each way of not drawing on every
// read, or of drawing outside 0..254, fails the test that stands for it.
#include <gtest/gtest.h>

#include <functional>

#include "checker/keyboard_rules.h"
#include "shared_random_generator.h"

namespace {

struct SequenceCase {
    const char* name;
    std::function<std::uint8_t(std::uint32_t read, SharedRandomGenerator& generator)> value;
    VerdictKind range;
    VerdictKind draws;
};

std::vector<std::uint8_t> sequenceOf(const SequenceCase& c)
{
    SharedRandomGenerator generator;
    generator.seed(0x1234'5678);
    std::vector<std::uint8_t> values;
    for (std::uint32_t read = 0; read < RANDOM_SAMPLES; ++read) {
        values.push_back(c.value(read, generator));
    }
    return values;
}

class RandomSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(RandomSequence, IsJudgedByTheTestThatStandsForWhatItDoes)
{
    const std::vector<std::uint8_t> values = sequenceOf(GetParam());
    const CheckVerdict range = checkRandomRange(values);
    const CheckVerdict draws = checkRandomDraws(values);
    EXPECT_EQ(range.kind, GetParam().range) << range.text;
    EXPECT_EQ(draws.kind, GetParam().draws) << draws.text;
}

std::uint8_t fresh(SharedRandomGenerator& generator)
{
    return static_cast<std::uint8_t>(generator.next() % 255);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomSequence,
    testing::Values(
        SequenceCase{"a_draw_at_every_read", [](std::uint32_t, SharedRandomGenerator& g) { return fresh(g); },
                     VerdictKind::Pass, VerdictKind::Pass},
        SequenceCase{"all_256_byte_values",
                     [](std::uint32_t, SharedRandomGenerator& g) { return static_cast<std::uint8_t>(g.next()); },
                     VerdictKind::Fail, VerdictKind::Pass},
        SequenceCase{"a_counter", [](std::uint32_t read, SharedRandomGenerator&) {
                         return static_cast<std::uint8_t>(read % 255);
                     },
                     VerdictKind::Pass, VerdictKind::Fail},
        SequenceCase{"one_value", [](std::uint32_t, SharedRandomGenerator&) { return std::uint8_t{42}; },
                     VerdictKind::Pass, VerdictKind::Fail},
        SequenceCase{"half_the_values",
                     [](std::uint32_t, SharedRandomGenerator& g) { return static_cast<std::uint8_t>(g.next() % 128); },
                     VerdictKind::Pass, VerdictKind::Fail},
        SequenceCase{"a_draw_every_16_reads",
                     [](std::uint32_t read, SharedRandomGenerator&) {
                         return static_cast<std::uint8_t>(SharedRandomGenerator::mix(read / 16) % 255);
                     },
                     VerdictKind::Pass, VerdictKind::Fail}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// The limit a uniform draw exceeds once in a million runs: for 254 degrees
// of freedom the chi-square distribution's upper 1e-6 quantile is 375.87
// (from its incomplete gamma function); the checker's approximation stays
// on the safe side of it, and within half a unit.
TEST(RandomStatistics, TheLimitIsTheOneInAMillionQuantile)
{
    const std::vector<std::uint8_t> values(1000, 7);
    for (const ChiSquare& test : {valueUniformity(values), successionUniformity(values)}) {
        EXPECT_EQ(test.degreesOfFreedom, 254u);
        EXPECT_GE(test.limit, 375.87);
        EXPECT_LT(test.limit, 375.87 + 0.5);
    }
}

}  // namespace
