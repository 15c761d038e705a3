/*
 * Puts message numbers and register values into words for the checker's lines. One constant table
 * backs the name lookup, and an empty name is the sign for a number it lacks, which both the
 * description and the private-number test rely on.
 */
#include "checker/message_names.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "plugin_interface.h"

namespace {

struct MessageName {
    std::uint32_t message;
    std::string_view name;
};

constexpr std::array<MessageName, 18> MESSAGE_NAMES{{
    {PLUGIN_WM_KEYDOWN, "WM_KEYDOWN"},
    {PLUGIN_WM_KEYUP, "WM_KEYUP"},
    {PLUGIN_WM_COMMAND, "WM_COMMAND"},
    {CPUM_REQUEST_NMI, "CPUM_REQUEST_NMI"},
    {CPUM_REQUEST_IRQ, "CPUM_REQUEST_IRQ"},
    {CPUM_REQUEST_RESET, "CPUM_REQUEST_RESET"},
    {CPUM_SET_SPEED, "CPUM_SET_SPEED"},
    {CPUM_GET_REGISTERS, "CPUM_GET_REGISTERS"},
    {CPUM_RESERVED_1029, "CPUM_RESERVED_1029"},
    {CPUM_STEP, "CPUM_STEP"},
    {CPUM_IRQ_NOW, "CPUM_IRQ_NOW"},
    {CPUM_NMI_NOW, "CPUM_NMI_NOW"},
    {CPUM_RESET_NOW, "CPUM_RESET_NOW"},
    {CPUM_WAIT_STOPPED, "CPUM_WAIT_STOPPED"},
    {CPUM_START, "CPUM_START"},
    {CPUM_STOP, "CPUM_STOP"},
    {CPUM_STARTED, "CPUM_STARTED"},
    {CPUM_STOPPED, "CPUM_STOPPED"},
}};

constexpr std::uint32_t FIRST_PRIVATE_MESSAGE = 0x0400;  // WM_USER
constexpr std::uint32_t LAST_PRIVATE_MESSAGE = 0x7FFF;

}  // namespace

std::string_view interfaceMessageName(std::uint32_t message)
{
    const auto known = std::ranges::find(MESSAGE_NAMES, message, &MessageName::message);
    return known == MESSAGE_NAMES.end() ? std::string_view() : known->name;
}

std::string describeMessage(std::uint32_t message)
{
    const std::string_view name = interfaceMessageName(message);
    std::string text = std::to_string(message);
    return name.empty() ? text : text + " (" + std::string(name) + ")";
}

bool isUnknownPrivateMessage(std::uint32_t message)
{
    // The range is tested first, so a number below it, such as WM_KEYDOWN, is not reported
    // although the table is consulted for private numbers; CPUM_STEP is in range but named, so it
    // gives false.
    return message >= FIRST_PRIVATE_MESSAGE && message <= LAST_PRIVATE_MESSAGE &&
           interfaceMessageName(message).empty();
}

std::string hexWord(std::uint32_t value)
{
    // Room for the longest result: "0x", eight digits for a full 32-bit value, and the terminator
    // make 11 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string hexByte(std::uint32_t value)
{
    // The mask keeps the result at two digits: 0x1FF comes out as "0xFF".
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value & 0xFF));
    return text;
}
