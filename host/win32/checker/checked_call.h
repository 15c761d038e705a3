// Calls into a plug-in's entry points the C way, through a thunk that puts
// the stack pointer back whatever the callee did with it and says how many
// bytes of arguments the callee popped: 0 for the C calling convention, all
// of them for __stdcall.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

struct CheckedCall {
    std::uint32_t result = 0;
    std::int32_t poppedBytes = 0;
};

CheckedCall callTheCWay(const void* entry, std::initializer_list<std::uint32_t> arguments);

// What the calls of one entry point showed, from any thread.
class ConventionTally {
public:
    void note(const CheckedCall& call)
    {
        calls_.fetch_add(1);
        if (call.poppedBytes != 0) {
            wrongCalls_.fetch_add(1);
            poppedBytes_.store(call.poppedBytes);
        }
    }
    std::uint32_t calls() const { return calls_.load(); }
    std::uint32_t wrongCalls() const { return wrongCalls_.load(); }
    std::int32_t poppedBytes() const { return poppedBytes_.load(); }

private:
    std::atomic<std::uint32_t> calls_{0};
    std::atomic<std::uint32_t> wrongCalls_{0};
    std::atomic<std::int32_t> poppedBytes_{0};
};

// A pointer as the 32-bit word a plug-in's argument is.
template <typename T>
std::uint32_t argumentWord(T* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
