#include "machine/load_report.h"

#include <optional>

#include "machine/hex_text.h"

namespace {

constexpr std::uint16_t RESET_VECTOR = 0xFFFC;

bool isEmptyMemory(std::uint16_t address, const AddressSet& loaded, const ByteReader& memory)
{
    if (loaded.contains(address)) {
        return false;
    }
    const std::optional<std::uint8_t> value = memory(address);
    return value && *value == 0x00;
}

}  // namespace

LoadReport describeLoad(std::string_view fileName, std::span<const ImageSegment> segments, const AddressSet& loaded,
                        const ByteReader& memory)
{
    std::size_t total = 0;
    std::string ranges;
    for (const ImageSegment& segment : segments) {
        total += segment.bytes.size();
        ranges += ranges.empty() ? "" : ", ";
        ranges += dollarHex(segment.address, 4) + ".." + dollarHex(segment.address + segment.bytes.size() - 1, 4);
    }
    LoadReport report;
    report.summary = "loaded " + std::string(fileName) + ": " + byteCountText(total) + " at " + ranges;

    const std::optional<std::uint8_t> low = memory(RESET_VECTOR);
    const std::optional<std::uint8_t> high = memory(RESET_VECTOR + 1);
    if (!low || !high) {
        report.summary += "; reset vector on a device";
        return report;
    }
    const auto vector = static_cast<std::uint16_t>(*low | *high << 8);
    report.summary += "; reset vector " + dollarHex(vector, 4);
    if (vector == 0x0000 || isEmptyMemory(vector, loaded, memory)) {
        report.warning = NO_RESET_VECTOR_WARNING;
    }
    return report;
}
