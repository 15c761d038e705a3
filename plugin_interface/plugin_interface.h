// The binary interface between the host application and its plug-ins:
// the records that cross the library boundary, the callbacks, the private
// message numbers and the interrupt-source bytes of emulated memory.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define PLUGIN_CDECL __cdecl
#else
#define PLUGIN_CDECL
#endif

// Memory callbacks of the host. Only the low 8 bits of the read result and
// of the written value carry the byte.
using ReadMemoryCallback = std::uint32_t(PLUGIN_CDECL*)(std::uint32_t address);
using WriteMemoryCallback = void(PLUGIN_CDECL*)(std::uint32_t address, std::uint32_t value);

// A plug-in's subscriptions: message numbers ended by MESSAGE_LIST_END.
using MessageList = std::uint32_t*;
constexpr std::uint32_t MESSAGE_LIST_END = 0xBFFF;

// Handles are carried as 32-bit words so that the record keeps its 32-bit
// layout in every build; the Windows layer converts them.
struct HostInfo {
    std::uint32_t reserved0;
    std::uint32_t hostWindow;
    std::uint32_t toolbarWindow;
    std::uint32_t reserved12[7];
    ReadMemoryCallback readMemory;
    WriteMemoryCallback writeMemory;
    std::uint32_t reserved48[5];
};

struct PluginRegistration {
    MessageList messages;
    std::uint32_t ioFirst;
    std::uint32_t ioLast;
};

struct PluginMessage {
    std::uint32_t message;
    std::uint32_t wParam;
    std::uint32_t lParam;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(HostInfo, hostWindow) == 4);
static_assert(offsetof(HostInfo, toolbarWindow) == 8);
static_assert(offsetof(HostInfo, readMemory) == 40);
static_assert(offsetof(HostInfo, writeMemory) == 44);
static_assert(sizeof(HostInfo) == 68);
static_assert(offsetof(PluginRegistration, messages) == 0);
static_assert(offsetof(PluginRegistration, ioFirst) == 4);
static_assert(offsetof(PluginRegistration, ioLast) == 8);
static_assert(sizeof(PluginRegistration) == 12);
#endif
static_assert(offsetof(PluginMessage, message) == 0);
static_assert(offsetof(PluginMessage, wParam) == 4);
static_assert(offsetof(PluginMessage, lParam) == 8);
static_assert(sizeof(PluginMessage) == 12);

// Windows messages the plug-ins subscribe to.
constexpr std::uint32_t PLUGIN_WM_KEYDOWN = 0x0100;
constexpr std::uint32_t PLUGIN_WM_KEYUP = 0x0101;
constexpr std::uint32_t PLUGIN_WM_COMMAND = 0x0111;

// Private messages, WM_USER + 0 .. WM_USER + 14. Requests between plug-ins
// are sent to hostWindow with wParam = lParam = 0.
constexpr std::uint32_t CPUM_REQUEST_NMI = 1024;
constexpr std::uint32_t CPUM_REQUEST_IRQ = 1025;
constexpr std::uint32_t CPUM_REQUEST_RESET = 1026;
constexpr std::uint32_t CPUM_SET_SPEED = 1027;      // lParam: clock in Hz
constexpr std::uint32_t CPUM_GET_REGISTERS = 1028;  // lParam: address of a 32-bit slot
constexpr std::uint32_t CPUM_RESERVED_1029 = 1029;
constexpr std::uint32_t CPUM_STEP = 1030;           // lParam: address of a 32-bit slot
constexpr std::uint32_t CPUM_IRQ_NOW = 1031;
constexpr std::uint32_t CPUM_NMI_NOW = 1032;
constexpr std::uint32_t CPUM_RESET_NOW = 1033;
constexpr std::uint32_t CPUM_WAIT_STOPPED = 1034;
constexpr std::uint32_t CPUM_START = 1035;
constexpr std::uint32_t CPUM_STOP = 1036;
constexpr std::uint32_t CPUM_STARTED = 1037;
constexpr std::uint32_t CPUM_STOPPED = 1038;

// The processor's clock until the host sets another with CPUM_SET_SPEED.
constexpr std::uint32_t DEFAULT_CLOCK_HZ = 1790000;

// The processor's register record. CPUM_GET_REGISTERS hands out its address;
// the host reads and writes it by these offsets, and only while no execution
// thread runs (after CPUM_STOP and CPUM_WAIT_STOPPED).
struct CpuRegisters {
    std::uint32_t pc;
    std::uint8_t x;
    std::uint8_t y;
    std::uint8_t a;
    std::uint8_t p;
    std::uint32_t sp;  // full address of the next free stack byte, 0x100..0x1FF
};
static_assert(offsetof(CpuRegisters, pc) == 0);
static_assert(offsetof(CpuRegisters, x) == 4);
static_assert(offsetof(CpuRegisters, y) == 5);
static_assert(offsetof(CpuRegisters, a) == 6);
static_assert(offsetof(CpuRegisters, p) == 7);
static_assert(offsetof(CpuRegisters, sp) == 8);
static_assert(sizeof(CpuRegisters) == 12);

// Bits of the status register p.
constexpr std::uint8_t FLAG_C = 0x01;
constexpr std::uint8_t FLAG_Z = 0x02;
constexpr std::uint8_t FLAG_I = 0x04;
constexpr std::uint8_t FLAG_D = 0x08;
constexpr std::uint8_t FLAG_B = 0x10;
constexpr std::uint8_t FLAG_UNUSED = 0x20;  // reads 1 from the first reset on
constexpr std::uint8_t FLAG_V = 0x40;
constexpr std::uint8_t FLAG_N = 0x80;

// Interrupt-source bytes: a requester stores its code here before it sends
// the request message.
constexpr std::uint32_t NMI_SOURCE = 0x020A;
constexpr std::uint32_t IRQ_SOURCE = 0x020B;
constexpr std::uint32_t RESET_SOURCE = 0x020C;
constexpr std::uint8_t SOURCE_USER = 0xFF;
constexpr std::uint8_t SOURCE_KEY_PRESSED = 1;
constexpr std::uint8_t SOURCE_KEY_RELEASED = 2;
