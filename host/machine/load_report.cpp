#include "machine/load_report.h"

#include <optional>

#include "machine/hex_text.h"

namespace {

constexpr std::uint16_t RESET_VECTOR = 0xFFFC;

bool setsAddress(std::span<const ImageSegment> segments, std::uint16_t address)
{
    for (const ImageSegment& segment : segments) {
        if (address >= segment.address && std::size_t{address} - segment.address < segment.bytes.size()) {
            return true;
        }
    }
    return false;
}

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
        report.resetVector = ResetVectorSource::Device;
        return report;
    }
    // What memory held before is another program's vector, not this image's.
    if (!setsAddress(segments, RESET_VECTOR) || !setsAddress(segments, RESET_VECTOR + 1)) {
        report.summary += "; no reset vector";
        report.warning = NO_RESET_VECTOR_WARNING;
        return report;
    }
    report.resetVector = ResetVectorSource::Image;
    const auto vector = static_cast<std::uint16_t>(*low | *high << 8);
    report.summary += "; reset vector " + dollarHex(vector, 4);
    if (vector == 0x0000 || isEmptyMemory(vector, loaded, memory)) {
        report.warning = NO_RESET_VECTOR_WARNING;
    }
    return report;
}

std::string_view resetVectorWarning(std::span<const LoadReport> reports)
{
    for (auto report = reports.rbegin(); report != reports.rend(); ++report) {
        if (report->resetVector != ResetVectorSource::NotSet) {
            return report->warning;
        }
    }
    return NO_RESET_VECTOR_WARNING;
}
