// A stand-in for the host: records, in order, every byte the device stores in
// emulated memory and every message it sends to the host window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keyboard_device.h"

struct SinkEvent {
    enum class Kind { Write, Send };
    Kind kind;
    std::uint32_t addressOrMessage;
    std::uint8_t value;  // Write only

    bool operator==(const SinkEvent&) const = default;
};

class RecordingSink final : public DeviceSink {
public:
    void writeMemory(std::uint32_t address, std::uint8_t value) override
    {
        events.push_back({SinkEvent::Kind::Write, address, value});
    }
    void sendToHost(std::uint32_t message) override { events.push_back({SinkEvent::Kind::Send, message, 0}); }

    std::vector<SinkEvent> events;
};

// The events one key IRQ produces: the source byte first, then the request.
inline std::vector<SinkEvent> irqRequestsWithSources(const std::vector<std::uint8_t>& sources)
{
    std::vector<SinkEvent> events;
    for (std::uint8_t source : sources) {
        events.push_back({SinkEvent::Kind::Write, IRQ_SOURCE, source});
        events.push_back({SinkEvent::Kind::Send, CPUM_REQUEST_IRQ, 0});
    }
    return events;
}

inline std::string describe(const std::vector<SinkEvent>& events)
{
    std::string text;
    for (const SinkEvent& event : events) {
        if (event.kind == SinkEvent::Kind::Write) {
            text += "write(" + std::to_string(event.addressOrMessage) + ", " + std::to_string(event.value) + ") ";
        } else {
            text += "send(" + std::to_string(event.addressOrMessage) + ") ";
        }
    }
    return text.empty() ? "nothing" : text;
}

inline std::uint8_t readRegister(KeyboardDevice& device, std::uint32_t address)
{
    std::uint8_t value = 0xA5;
    device.accessRegister(address, &value, 0);
    return value;
}
