/*
 * Converts a MachineState to the bytes of a state file and back, and moves memory between a state
 * and the emulated machine. Encoding appends the fields in order through LittleEndianWriter, then
 * fills in the file size and closes with a CRC. Decoding goes from the outside in: mark and
 * version, header, CRC, and only then the body, so that a damaged file gets the most specific
 * message. The write and read functions mirror each other field by field and must change together,
 * along with the format version. Restoring does not compare devices; describeDeviceDifference does
 * that separately.
 */
#include "machine/machine_state.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "machine/crc32.h"
#include "machine/hex_text.h"

namespace {

constexpr std::array<std::uint8_t, 8> MARK = {'6', '5', '0', '2', 'S', 'T', 'A', 'T'};
constexpr std::size_t VERSION_END = MARK.size() + 2;  // the part every version keeps
constexpr std::size_t HEADER_SIZE = 24;
// The CRC closes the file and is left out of its own calculation, yet the header's file size
// counts it.
constexpr std::size_t CHECK_SIZE = 4;
// The highest kind byte readStopPoint accepts. A Kind added after Access must move this bound, or
// files that use it are refused as corrupted.
constexpr std::uint8_t LAST_KIND = static_cast<std::uint8_t>(SavedStopPoint::Kind::Access);

// Appends fields to a growing buffer, lowest byte first whatever the host's own byte order, with
// no padding between them.
class LittleEndianWriter {
public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16(std::uint16_t value) { unsignedValue(value, 2); }
    void u32(std::uint32_t value) { unsignedValue(value, 4); }
    void u64(std::uint64_t value) { unsignedValue(value, 8); }
    void block(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    // The length goes first because the text has no terminator; readStopPoint reads the same u32
    // and then that many bytes.
    void text(std::string_view text)
    {
        u32(static_cast<std::uint32_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }

    // Handed out as a mutable reference so that encodeMachineState can measure the buffer, run the
    // CRC over it and finally move it out.
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    // The u32 at `offset`, written before its value was known.
    void patchU32(std::size_t offset, std::uint32_t value)
    {
        // Overwrites in place, so the four bytes must already have been written; the buffer does
        // not grow here.
        for (int index = 0; index < 4; ++index) {
            bytes_[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
        }
    }

private:
    void unsignedValue(std::uint64_t value, int size)
    {
        // Each step takes the next higher byte: 0x1234 with size 2 is stored as 0x34, 0x12.
        for (int index = 0; index < size; ++index) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
        }
    }

    std::vector<std::uint8_t> bytes_;
};

// Reads fields in order; a read past the end yields zeros and marks the
// reader failed, so that a parse checks once at the end of each part.
class LittleEndianReader {
public:
    // The offset must not lie past the end of the bytes, or the unsigned subtraction in left()
    // wraps to a huge count and has() lets reads through.
    LittleEndianReader(std::span<const std::uint8_t> bytes, std::size_t offset) : bytes_(bytes), offset_(offset) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(unsignedValue(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(unsignedValue(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(unsignedValue(4)); }
    std::uint64_t u64() { return unsignedValue(8); }
    // Returns a view into the file's bytes, not a copy, so the caller copies what it keeps. On
    // failure the view is empty and the offset stays where it was.
    std::span<const std::uint8_t> block(std::size_t size)
    {
        if (!has(size)) {
            return {};
        }
        const std::span<const std::uint8_t> part = bytes_.subspan(offset_, size);
        offset_ += size;
        return part;
    }

    std::size_t offset() const { return offset_; }
    std::size_t left() const { return bytes_.size() - offset_; }
    bool failed() const { return failed_; }

private:
    bool has(std::size_t size)
    {
        // Comparing the size with what is left, and not adding it to the offset, means a huge size
        // from a file cannot overflow. Failure is permanent: after one read too long, even a
        // shorter one that would fit gives zeros.
        if (failed_ || size > left()) {
            failed_ = true;
            return false;
        }
        return true;
    }

    std::uint64_t unsignedValue(int size)
    {
        if (!has(static_cast<std::size_t>(size))) {
            return 0;
        }
        std::uint64_t value = 0;
        for (int index = 0; index < size; ++index) {
            // Widened to 64 bits before the shift, since shifting an int by 32 or more is
            // undefined and u64 shifts by up to 56.
            value |= std::uint64_t{bytes_[offset_++]} << (8 * index);
        }
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_;
    bool failed_ = false;
};

// The header's fields after the mark, in file order: 2 + 2 + 4 + 4 + 2 + 2 bytes, which with the 8
// of the mark make HEADER_SIZE.
struct Header {
    std::uint16_t version = 0;
    std::uint16_t headerSize = 0;
    std::uint32_t fileSize = 0;
    std::uint32_t memorySize = 0;
    std::uint16_t deviceCount = 0;
    std::uint16_t stopPointCount = 0;
};

// Writes 20 fixed bytes and then the condition. The order is the one readStopPoint expects.
void writeStopPoint(LittleEndianWriter& out, const SavedStopPoint& stop)
{
    out.u8(static_cast<std::uint8_t>(stop.kind));
    out.u8(stop.enabled ? 1 : 0);
    out.u16(stop.first);
    out.u32(stop.length);
    out.u32(stop.stopAfter);
    out.u32(stop.timesMet);
    out.text(stop.condition);
}

std::string truncatedHeaderText(std::size_t size)
{
    return "truncated: " + byteCountText(size) + ", shorter than a state's header of " + std::to_string(HEADER_SIZE);
}

// The checks every version's beginning allows: the mark and the version.
bool checkMarkAndVersion(std::span<const std::uint8_t> file, std::string& error)
{
    // Only as much of the mark as the file has is compared, so a file cut to "6502" counts as
    // truncated and not as foreign. An empty file would match trivially, which is why it is
    // refused first.
    const std::size_t compared = std::min(file.size(), MARK.size());
    if (file.empty()) {
        error = "the file is empty";
        return false;
    }
    if (!std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(compared), MARK.begin())) {
        error = "not a machine state: it does not begin with the state's mark \"6502STAT\"";
        return false;
    }
    if (file.size() < VERSION_END) {
        error = truncatedHeaderText(file.size());
        return false;
    }
    // Read before the rest of the header is looked at, so that a newer state is named as such even
    // if its header has another size or layout.
    const std::uint16_t version = LittleEndianReader(file, MARK.size()).u16();
    if (version == 0) {
        error = "corrupted: its format version is 0";
        return false;
    }
    if (version > MACHINE_STATE_VERSION) {
        error = "written by a newer host: format version " + std::to_string(version) + ", this host reads up to " +
                std::to_string(MACHINE_STATE_VERSION);
        return false;
    }
    return true;
}

// Once this succeeds, the file is exactly as long as its header says and holds at least a header
// and a check value. checkValueMatches and decodeMachineState rely on that when they cut
// CHECK_SIZE bytes off the end.
std::optional<Header> readHeader(std::span<const std::uint8_t> file, std::string& error)
{
    if (!checkMarkAndVersion(file, error)) {
        return std::nullopt;
    }
    if (file.size() < HEADER_SIZE) {
        error = truncatedHeaderText(file.size());
        return std::nullopt;
    }
    LittleEndianReader in(file, MARK.size());
    Header header;
    header.version = in.u16();
    header.headerSize = in.u16();
    header.fileSize = in.u32();
    header.memorySize = in.u32();
    header.deviceCount = in.u16();
    header.stopPointCount = in.u16();
    if (header.headerSize != HEADER_SIZE) {
        error = "corrupted: its header says it is " + byteCountText(header.headerSize) + " long, not " +
                std::to_string(HEADER_SIZE);
        return std::nullopt;
    }
    // Tested before the comparisons with the real size: a header claiming 10 bytes is itself
    // wrong, and should not be reported as a file that goes on too long.
    if (header.fileSize < HEADER_SIZE + CHECK_SIZE) {
        error = "corrupted: its header gives a file size of " + byteCountText(header.fileSize);
        return std::nullopt;
    }
    if (file.size() < header.fileSize) {
        error = "truncated: " + byteCountText(file.size()) + " of the " + std::to_string(header.fileSize) +
                " its header gives";
        return std::nullopt;
    }
    if (file.size() > header.fileSize) {
        error = "corrupted: the file goes on for " + byteCountText(file.size() - header.fileSize) +
                " past the end its header gives";
        return std::nullopt;
    }
    // A state of another memory size is refused outright, so the body's memory block fills the
    // machine exactly.
    if (header.memorySize != MachineState::MEMORY_SIZE) {
        error = "holds " + byteCountText(header.memorySize) + " of memory, this machine has " +
                std::to_string(MachineState::MEMORY_SIZE);
        return std::nullopt;
    }
    return header;
}

bool checkValueMatches(std::span<const std::uint8_t> file, std::string& error)
{
    // The subtraction needs a file of at least CHECK_SIZE bytes, which readHeader has ensured. The
    // stored value starts where the contents end.
    const std::span<const std::uint8_t> contents = file.first(file.size() - CHECK_SIZE);
    const std::uint32_t stored = LittleEndianReader(file, contents.size()).u32();
    const std::uint32_t computed = crc32(contents);
    if (stored != computed) {
        error = "corrupted: its check value is " + dollarHex(stored, 8) + ", its contents give " +
                dollarHex(computed, 8);
        return false;
    }
    return true;
}

// Reads one stop point and validates it before returning it. The reader's failure is tested ahead
// of the values, because a short read gives zeros that would otherwise be reported as a bad
// length.
std::optional<SavedStopPoint> readStopPoint(LittleEndianReader& in, std::string& error)
{
    SavedStopPoint stop;
    const std::uint8_t kind = in.u8();
    const std::uint8_t enabled = in.u8();
    stop.first = in.u16();
    stop.length = in.u32();
    stop.stopAfter = in.u32();
    stop.timesMet = in.u32();
    const std::uint32_t conditionSize = in.u32();
    // The length comes from the file, but the block is empty unless that many bytes are really
    // there, so a false length cannot cause a huge allocation.
    const std::span<const std::uint8_t> condition = in.block(conditionSize);
    if (in.failed()) {
        error = "corrupted: a breakpoint or watchpoint runs past the end of the file";
        return std::nullopt;
    }
    if (kind > LAST_KIND || enabled > 1) {
        error = "corrupted: a breakpoint or watchpoint at " + dollarHex(stop.first, 4) + " has an unknown kind";
        return std::nullopt;
    }
    // The sum is done in 64 bits because a length near 0xFFFFFFFF would wrap in 32 and look valid.
    // First 0xFFFE with length 2 gives 0x10000 and passes; length 3 is refused.
    if (stop.length == 0 || stop.first + std::uint64_t{stop.length} > MachineState::MEMORY_SIZE) {
        error = "corrupted: a breakpoint or watchpoint at " + dollarHex(stop.first, 4) + " reaches past $FFFF";
        return std::nullopt;
    }
    // The cast comes after the check against LAST_KIND, so the enum holds only named values.
    stop.kind = static_cast<SavedStopPoint::Kind>(kind);
    stop.enabled = enabled == 1;
    stop.condition.assign(condition.begin(), condition.end());
    return stop;
}

// Fills the state in file order from a reader that starts after the header and ends before the
// check value. On failure the state is left partly filled, and decodeMachineState discards it.
bool readBody(LittleEndianReader& in, const Header& header, MachineState& state, std::string& error)
{
    state.registers.pc = in.u32();
    state.registers.sp = in.u32();
    state.registers.a = in.u8();
    state.registers.x = in.u8();
    state.registers.y = in.u8();
    state.registers.p = in.u8();
    const std::uint8_t cyclesKnown = in.u8();
    // The count is read even when it is marked unknown, since its eight bytes are in the file
    // either way and the clock follows them.
    const std::uint64_t cycles = in.u64();
    state.cycles = cyclesKnown == 1 ? std::optional<std::uint64_t>(cycles) : std::nullopt;
    state.clockHz = in.u32();
    const std::span<const std::uint8_t> memory = in.block(header.memorySize);
    state.memory.assign(memory.begin(), memory.end());
    state.devices.clear();
    for (std::uint16_t index = 0; index < header.deviceCount; ++index) {
        const std::uint16_t first = in.u16();
        state.devices.push_back({first, in.u16()});
    }
    // One check covers all the reads above. It has to come before the flag and the stop points are
    // judged, as those would otherwise be judged on zeros.
    if (in.failed()) {
        error = "corrupted: its parts run past the end of the file";
        return false;
    }
    if (cyclesKnown > 1) {
        error = "corrupted: whether the cycle count is known reads " + std::to_string(cyclesKnown);
        return false;
    }
    state.stopPoints.clear();
    for (std::uint16_t index = 0; index < header.stopPointCount; ++index) {
        std::optional<SavedStopPoint> stop = readStopPoint(in, error);
        if (!stop) {
            return false;
        }
        state.stopPoints.push_back(std::move(*stop));
    }
    // The parts must use up the contents exactly; bytes left over mean that the counts and the
    // data disagree, even though the CRC matched.
    if (in.left() != 0) {
        error = "corrupted: " + byteCountText(in.left()) + " lie between its parts and its check value";
        return false;
    }
    return true;
}

std::string rangesText(const std::vector<EmulatedMemory::ClaimedRange>& ranges)
{
    if (ranges.empty()) {
        return "none";
    }
    std::string text;
    for (const EmulatedMemory::ClaimedRange& range : ranges) {
        if (!text.empty()) {
            text += ", ";
        }
        text += dollarHex(range.first, 4) + ".." + dollarHex(range.last, 4);
    }
    return text;
}

}  // namespace

// The state's memory must hold MEMORY_SIZE bytes, because the size is written as found and
// decodeMachineState refuses any other. With no devices or stop points the file has 24 + 12 + 9 +
// 4 + 65536 + 4 = 65589 bytes.
std::vector<std::uint8_t> encodeMachineState(const MachineState& state)
{
    LittleEndianWriter out;
    out.block(MARK);
    out.u16(MACHINE_STATE_VERSION);
    out.u16(HEADER_SIZE);
    const std::size_t fileSizeOffset = out.bytes().size();
    // A placeholder at offset 12, since the total is not known until the devices and stop points
    // are written.
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(state.memory.size()));
    out.u16(static_cast<std::uint16_t>(state.devices.size()));
    out.u16(static_cast<std::uint16_t>(state.stopPoints.size()));

    out.u32(state.registers.pc);
    out.u32(state.registers.sp);
    out.u8(state.registers.a);
    out.u8(state.registers.x);
    out.u8(state.registers.y);
    out.u8(state.registers.p);
    out.u8(state.cycles ? 1 : 0);
    out.u64(state.cycles.value_or(0));
    out.u32(state.clockHz);
    out.block(state.memory);
    for (const EmulatedMemory::ClaimedRange& range : state.devices) {
        out.u16(range.first);
        out.u16(range.last);
    }
    for (const SavedStopPoint& stop : state.stopPoints) {
        writeStopPoint(out, stop);
    }
    // CHECK_SIZE is added for the CRC that is still to come. The patch must precede the CRC, which
    // covers the size field too.
    out.patchU32(fileSizeOffset, static_cast<std::uint32_t>(out.bytes().size() + CHECK_SIZE));
    out.u32(crc32(out.bytes()));
    return std::move(out.bytes());
}

// The error is written only on failure, so the missing result, not the text, is what tells the two
// apart. Conditions come back as plain text, unparsed.
std::optional<MachineState> decodeMachineState(std::span<const std::uint8_t> file, std::string& error)
{
    const std::optional<Header> header = readHeader(file, error);
    if (!header || !checkValueMatches(file, error)) {
        return std::nullopt;
    }
    MachineState state;
    // Leaves the check value out of the reader's span, so that readBody can demand that nothing is
    // left.
    LittleEndianReader in(file.first(file.size() - CHECK_SIZE), HEADER_SIZE);
    if (!readBody(in, *header, state, error)) {
        return std::nullopt;
    }
    return state;
}

void captureMemory(const EmulatedMemory& memory, MachineState& state)
{
    // Sets the size first, so the loop's writes stay in bounds whatever the state held before.
    state.memory.resize(MachineState::MEMORY_SIZE);
    for (std::uint32_t address = 0; address < MachineState::MEMORY_SIZE; ++address) {
        state.memory[address] = memory.peek(address);
    }
    state.devices = memory.claimedRanges();
}

// Writes from address 0 and touches neither the registers nor the clock, which the caller has to
// restore from the state.
void restoreMemory(const MachineState& state, EmulatedMemory& memory)
{
    memory.pokeBlock(0, state.memory);
}

std::string describeDeviceDifference(const MachineState& state, const EmulatedMemory& memory)
{
    const std::vector<EmulatedMemory::ClaimedRange> now = memory.claimedRanges();
    // The lists are compared element by element, so the same ranges in another order count as a
    // difference.
    if (now == state.devices) {
        return {};
    }
    return "the devices differ: the state's machine had " + rangesText(state.devices) + ", this one has " +
           rangesText(now);
}
