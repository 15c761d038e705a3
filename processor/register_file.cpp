// The register record, the memory callbacks, the stack operations and the
// reset, IRQ and NMI entry sequences.
#include "memory_access.h"

CpuRegisters cpuRegisters{};

namespace core {

namespace {

std::uint32_t PLUGIN_CDECL readNothing(std::uint32_t)
{
    return 0;
}

void PLUGIN_CDECL writeNowhere(std::uint32_t, std::uint32_t) {}

}  // namespace

ReadMemoryCallback readMemory = &readNothing;
WriteMemoryCallback writeMemory = &writeNowhere;

}  // namespace core

namespace {

constexpr std::uint8_t P_AFTER_RESET = FLAG_I | FLAG_UNUSED;

// Steps shared by IRQ and NMI entry: pc and P go onto the stack as they are
// held (B and D included), then I is set and pc comes from the vector.
void enterInterrupt(std::uint32_t vector)
{
    const std::uint32_t pc = cpuRegisters.pc & core::ADDRESS_MASK;
    core::pushStackByte(static_cast<std::uint8_t>(pc >> 8));
    core::pushStackByte(static_cast<std::uint8_t>(pc));
    core::pushStackByte(cpuRegisters.p);
    cpuRegisters.p |= FLAG_I;
    cpuRegisters.pc = core::readVector(vector);
}

}  // namespace

void setMemoryCallbacks(ReadMemoryCallback read, WriteMemoryCallback write)
{
    core::readMemory = read != nullptr ? read : &core::readNothing;
    core::writeMemory = write != nullptr ? write : &core::writeNowhere;
}

void pushByte(std::uint8_t value)
{
    core::pushStackByte(value);
}

std::uint8_t pullByte()
{
    return core::pullStackByte();
}

void resetProcessor()
{
    cpuRegisters.a = 0;
    cpuRegisters.x = 0;
    cpuRegisters.y = 0;
    cpuRegisters.p = P_AFTER_RESET;
    cpuRegisters.sp = 0x1FF;
    cpuRegisters.pc = core::readVector(core::RESET_VECTOR);
}

void enterIrq()
{
    if ((cpuRegisters.p & FLAG_I) != 0) {
        return;
    }
    enterInterrupt(core::IRQ_VECTOR);
}

void enterNmi()
{
    enterInterrupt(core::NMI_VECTOR);
}
