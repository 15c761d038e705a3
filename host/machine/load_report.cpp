/*
 * Builds the line reported after an image is loaded and decides whether the machine has a usable
 * reset vector. describeLoad lists the segments, reads the vector back through the memory reader
 * and classifies it as a device's, the image's or not set. Across several images,
 * resetVectorWarning picks from those reports the verdict that counts. The image must already be
 * in memory when describeLoad runs, since the vector's value comes from there and not from the
 * segments.
 */
#include "machine/load_report.h"

#include <optional>

#include "machine/hex_text.h"

namespace {

constexpr std::uint16_t RESET_VECTOR = 0xFFFC;

bool setsAddress(std::span<const ImageSegment> segments, std::uint16_t address)
{
    for (const ImageSegment& segment : segments) {
        // The first test keeps the subtraction from wrapping. A segment at 0xF000 with 0x1000
        // bytes contains 0xFFFC, as 0x0FFC is less than 0x1000.
        if (address >= segment.address && std::size_t{address} - segment.address < segment.bytes.size()) {
            return true;
        }
    }
    return false;
}

bool isEmptyMemory(std::uint16_t address, const AddressSet& loaded, const ByteReader& memory)
{
    // A 0x00 that an image loaded is content, so covered addresses count as filled whatever they
    // hold.
    if (loaded.contains(address)) {
        return false;
    }
    const std::optional<std::uint8_t> value = memory(address);
    return value && *value == 0x00;
}

void appendRange(std::string& ranges, std::uint32_t first, std::uint32_t last)
{
    ranges += ranges.empty() ? "" : ", ";
    ranges += dollarHex(first, 4) + ".." + dollarHex(last, 4);
}

}  // namespace

LoadReport describeLoad(std::string_view fileName, std::span<const ImageSegment> segments, const AddressSet& loaded,
                        const ByteReader& memory)
{
    std::size_t total = 0;
    std::string ranges;
    for (const ImageSegment& segment : segments) {
        total += segment.bytes.size();
        appendRange(ranges, segment.address, segment.address + segment.bytes.size() - 1);
    }
    LoadReport report;
    report.summary = "loaded " + std::string(fileName) + ": " + byteCountText(total) + " at " + ranges;

    const std::optional<std::uint16_t> vector = readResetVector(memory);
    if (!vector) {
        report.summary += "; " + resetVectorText(vector);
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
    report.summary += "; " + resetVectorText(vector);
    // The source stays Image even when the warning is set, so a bad vector here still outranks a
    // good one from an earlier image in resetVectorWarning.
    if (*vector == 0x0000 || isEmptyMemory(*vector, loaded, memory)) {
        report.warning = NO_RESET_VECTOR_WARNING;
    }
    return report;
}

// The view may point into the chosen report's own string, so the reports must outlive it.
std::string_view resetVectorWarning(std::span<const LoadReport> reports)
{
    for (auto report = reports.rbegin(); report != reports.rend(); ++report) {
        if (report->resetVector != ResetVectorSource::NotSet) {
            return report->warning;
        }
    }
    return NO_RESET_VECTOR_WARNING;
}

std::optional<std::uint16_t> readResetVector(const ByteReader& memory)
{
    const std::optional<std::uint8_t> low = memory(RESET_VECTOR);
    const std::optional<std::uint8_t> high = memory(RESET_VECTOR + 1);
    if (!low || !high) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*low | *high << 8);
}

std::string resetVectorText(std::optional<std::uint16_t> vector)
{
    return vector ? "reset vector " + dollarHex(*vector, 4) : std::string("reset vector on a device");
}

// The earlier set must not yet include this image, or each segment comes back whole.
std::string coveredRanges(std::span<const ImageSegment> segments, const AddressSet& earlier)
{
    std::string ranges;
    for (const ImageSegment& segment : segments) {
        // Held in 32 bits because a segment ending at 0xFFFF has the end 0x10000, which would wrap
        // to 0 in 16 bits and skip the loop.
        const std::uint32_t end = segment.address + segment.bytes.size();
        for (std::uint32_t address = segment.address; address < end;) {
            if (!earlier.contains(static_cast<std::uint16_t>(address))) {
                ++address;
                continue;
            }
            const std::uint32_t first = address;
            while (address < end && earlier.contains(static_cast<std::uint16_t>(address))) {
                ++address;
            }
            appendRange(ranges, first, address - 1);
        }
    }
    return ranges;
}
