// The programmer's guide's first program, run on the processor core with a
// fake keyboard device.
#include "program_machine.h"

namespace {

constexpr int FIRST_TEXT_ROW = 2;

class HelloProgram : public ProgramMachine {
protected:
    void SetUp() override { loadImage(HELLO_PROGRAM); }
};

TEST_F(HelloProgram, ResetBlanksTheWholeScreenAndGreets)
{
    // Filling the screen after the load and before the reset shows that the program itself writes
    // the blanks.
    std::fill_n(programBus.bytes.begin() + SCREEN_ADDRESS, SCREEN_COLUMNS * SCREEN_ROWS, 'X');
    reset();
    EXPECT_EQ(row(0), padded("HELLO FROM THE 6502 - TYPE SOMETHING"));
    for (int index = 1; index < SCREEN_ROWS; ++index) {
        EXPECT_EQ(row(index), padded("")) << "row " << index;
    }
    EXPECT_EQ(cpuRegisters.p & FLAG_I, 0);
}

TEST_F(HelloProgram, EchoesKeyPressesOnlyAndReturnStartsANewLine)
{
    reset();
    // Each typed key raises a press and a release interrupt with its code readable in both, so a
    // program that ignored the source byte would print HHII.
    typeText("HI");
    irq(SOURCE_USER);
    type(keyTable[0x26]);  // the up arrow: no character
    type(KEY_RETURN);
    typeText("THERE 42");
    EXPECT_EQ(row(FIRST_TEXT_ROW), padded("HI"));
    EXPECT_EQ(row(FIRST_TEXT_ROW + 1), padded("THERE 42"));
}

TEST_F(HelloProgram, AFullRowWrapsAndTheLastRowIsFollowedByTheFirstTextRow)
{
    reset();
    typeText(std::string(SCREEN_COLUMNS, 'A') + "B");
    EXPECT_EQ(row(FIRST_TEXT_ROW), std::string(SCREEN_COLUMNS, 'A'));
    EXPECT_EQ(row(FIRST_TEXT_ROW + 1), padded("B"));
    // The cursor is on row 3 after the B. One Return for each row from there to the last carries
    // it past the end, back to row 2.
    for (int index = FIRST_TEXT_ROW + 1; index < SCREEN_ROWS; ++index) {
        type(KEY_RETURN);
    }
    typeText("C");
    // C replaces just the first A, so coming back to a row does not clear it.
    EXPECT_EQ(row(FIRST_TEXT_ROW), "C" + std::string(SCREEN_COLUMNS - 1, 'A'));
    EXPECT_EQ(row(0).substr(0, 5), "HELLO") << "the greeting row is not text";
}

}  // namespace
