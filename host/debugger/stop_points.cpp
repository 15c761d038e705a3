/*
 * Keeps breakpoints and watchpoints in one list and derives from it the address sets that a run
 * checks on its steps. Changes to an entry's place or enabled state end in rebuildSets(), so the
 * sets match the list again before the call returns. The sets only say that an address is of
 * interest; breakpointStops() and watchHit() then go back to the entries, where stopsOn() weighs
 * condition and count. Those two calls raise counts, so each should be made once per arrival or
 * instruction.
 */
#include "debugger/stop_points.h"

#include <algorithm>

#include "machine/hex_text.h"

namespace {

bool isWatch(StopPointKind kind)
{
    return kind != StopPointKind::Execute;
}

bool watchesReads(StopPointKind kind)
{
    return kind == StopPointKind::Read || kind == StopPointKind::Access;
}

bool watchesWrites(StopPointKind kind)
{
    return kind == StopPointKind::Write || kind == StopPointKind::Access;
}

// The first test keeps the subtraction from going below zero. A range at $0200 of length 2 covers
// $0200 and $0201, and no range wraps past $FFFF to address 0.
bool covers(const MemoryRange& range, std::uint16_t address)
{
    return address >= range.first && address - range.first < range.length;
}

}  // namespace

std::string_view stopPointKindName(StopPointKind kind)
{
    switch (kind) {
    case StopPointKind::Execute:
        return "breakpoint";
    case StopPointKind::Read:
        return "watch read";
    case StopPointKind::Write:
        return "watch write";
    case StopPointKind::Access:
        return "watch";
    }
    return "";
}

std::optional<std::uint32_t> StopPoints::add(StopPointKind kind, const std::string& text, NumberStyle style,
                                             const SymbolTable* symbols, std::string& error)
{
    ParsedStopPoint parsed =
        parseStopPoint(text, isWatch(kind) ? StopKind::Watchpoint : StopKind::Breakpoint, style, symbols);
    if (!parsed.ok()) {
        error = parsed.error;
        return std::nullopt;
    }
    // Ids only go up, and neither remove() nor clear() sets nextId_ back, so an old id cannot come
    // to mean a newer entry. A refused text uses up no id.
    entries_.push_back({nextId_++, kind, std::move(parsed.point), text, true, 0});
    rebuildSets();
    return entries_.back().id;
}

// Does not look for an existing entry: a second call with the same address adds a second entry
// with its own id and count.
std::uint32_t StopPoints::addBreakpoint(std::uint16_t address)
{
    StopPoint point;
    point.range = {address, 1};
    entries_.push_back({nextId_++, StopPointKind::Execute, std::move(point), dollarHex(address, 4), true, 0});
    rebuildSets();
    return entries_.back().id;
}

bool StopPoints::remove(std::uint32_t id)
{
    const auto found = std::ranges::find(entries_, id, &StopPointEntry::id);
    if (found == entries_.end()) {
        return false;
    }
    entries_.erase(found);
    rebuildSets();
    return true;
}

void StopPoints::clear()
{
    entries_.clear();
    rebuildSets();
}

// Leaves timesMet alone, so an entry switched off and on again continues its count.
bool StopPoints::setEnabled(std::uint32_t id, bool enabled)
{
    StopPointEntry* found = entry(id);
    if (found == nullptr) {
        return false;
    }
    found->enabled = enabled;
    rebuildSets();
    return true;
}

bool StopPoints::setTimesMet(std::uint32_t id, std::uint32_t timesMet)
{
    StopPointEntry* found = entry(id);
    if (found == nullptr) {
        return false;
    }
    found->timesMet = timesMet;
    return true;
}

// Parses before it touches the entry, so a refused text leaves the old one working. On success the
// id, kind and enabled state stay, while the count starts again, having belonged to the old
// condition.
bool StopPoints::edit(std::uint32_t id, const std::string& text, NumberStyle style, const SymbolTable* symbols,
                      std::string& error)
{
    StopPointEntry* found = entry(id);
    if (found == nullptr) {
        error = "no such breakpoint or watchpoint";
        return false;
    }
    ParsedStopPoint parsed =
        parseStopPoint(text, isWatch(found->kind) ? StopKind::Watchpoint : StopKind::Breakpoint, style, symbols);
    if (!parsed.ok()) {
        error = parsed.error;
        return false;
    }
    found->point = std::move(parsed.point);
    found->text = text;
    found->timesMet = 0;
    rebuildSets();
    return true;
}

// The pointer goes into the entries_ vector, so adding or removing an entry can leave it dangling;
// keep the id instead.
const StopPointEntry* StopPoints::find(std::uint32_t id) const
{
    const auto found = std::ranges::find(entries_, id, &StopPointEntry::id);
    return found == entries_.end() ? nullptr : &*found;
}

StopPointEntry* StopPoints::entry(std::uint32_t id)
{
    const auto found = std::ranges::find(entries_, id, &StopPointEntry::id);
    return found == entries_.end() ? nullptr : &*found;
}

// Lists disabled entries too, unlike breakpointAddresses().
std::vector<std::uint32_t> StopPoints::breakpointsAt(std::uint16_t address) const
{
    std::vector<std::uint32_t> ids;
    for (const StopPointEntry& entry : entries_) {
        if (entry.kind == StopPointKind::Execute && entry.point.range.first == address) {
            ids.push_back(entry.id);
        }
    }
    return ids;
}

// Starts from empty sets because entries may share addresses: taking one entry's addresses out of
// a set would also lose those another entry still needs.
void StopPoints::rebuildSets()
{
    breakpoints_.clear();
    readWatches_.clear();
    writeWatches_.clear();
    watchCount_ = 0;
    for (const StopPointEntry& entry : entries_) {
        if (!entry.enabled) {
            continue;
        }
        const MemoryRange& range = entry.point.range;
        if (entry.kind == StopPointKind::Execute) {
            breakpoints_.insert(static_cast<std::uint16_t>(range.first));
            continue;
        }
        ++watchCount_;
        if (watchesReads(entry.kind)) {
            readWatches_.insertRange(static_cast<std::uint16_t>(range.first), range.length);
        }
        if (watchesWrites(entry.kind)) {
            writeWatches_.insertRange(static_cast<std::uint16_t>(range.first), range.length);
        }
    }
}

bool StopPoints::stopsOn(StopPointEntry& entry, const ConditionInputs& inputs, std::string& fault)
{
    if (entry.point.condition) {
        const Evaluation evaluation = entry.point.condition->evaluate(inputs);
        // A condition that fails to evaluate stops at once, whatever the count says, and does not
        // raise the count.
        if (!evaluation.ok()) {
            fault = std::string(stopPointKindName(entry.kind)) + " " + entry.text + ": " + evaluation.error();
            return true;
        }
        if (!evaluation.holds()) {
            return false;
        }
    }
    // With "after 3" the first two meetings return false, the third returns true, and so does each
    // later one until the count is reset.
    ++entry.timesMet;
    return entry.timesMet >= std::max<std::uint32_t>(entry.point.stopOnHit, 1);
}

bool StopPoints::breakpointStops(std::uint16_t pc, const CpuRegisters& registers, const ByteReader& memory,
                                 std::string& fault)
{
    const ConditionInputs inputs{registers, memory, 0};
    bool stops = false;
    // Every breakpoint at pc counts its meeting, even once one stops.
    for (StopPointEntry& entry : entries_) {
        if (entry.enabled && entry.kind == StopPointKind::Execute && entry.point.range.first == pc) {
            // stopsOn() stands left of the || because short-circuiting would otherwise skip it,
            // and its counting, once stops is true. If several conditions fail, fault keeps the
            // last message.
            stops = stopsOn(entry, inputs, fault) || stops;
        }
    }
    return stops;
}

// Goes through the accesses in log order and returns at the first stop, so later accesses and
// entries are not counted for that instruction. An entry still short of its count lets the search
// go on, and can be counted once for each access it covers.
std::optional<WatchHit> StopPoints::watchHit(const MemoryAccessLog& log, std::uint16_t instruction,
                                             std::uint8_t length, const CpuRegisters& registers,
                                             const ByteReader& memory, std::string& fault)
{
    for (const MemoryAccess& access : log.accesses()) {
        const AddressSet& watched = access.isWrite ? writeWatches_ : readWatches_;
        if (!watched.contains(access.address)) {
            continue;
        }
        // The cast makes the distance wrap at 16 bits. For a 3-byte instruction at $FFFF, a read
        // of $0001 is at distance 2 and counts as fetch; for one at $3469, a read of $0200 gives
        // $CD97 and is data. Writes to the instruction's own bytes still count.
        const bool fetch = !access.isWrite && static_cast<std::uint16_t>(access.address - instruction) < length;
        if (fetch) {
            continue;
        }
        const ConditionInputs inputs{registers, memory, access.value};
        for (StopPointEntry& entry : entries_) {
            const bool kindMatches = access.isWrite ? watchesWrites(entry.kind) : watchesReads(entry.kind);
            if (entry.enabled && isWatch(entry.kind) && kindMatches && covers(entry.point.range, access.address) &&
                stopsOn(entry, inputs, fault)) {
                return WatchHit{access.isWrite ? StopPointKind::Write : StopPointKind::Read, access.address,
                                access.value, instruction, access.device};
            }
        }
    }
    return std::nullopt;
}

void StopPoints::resetCounts()
{
    for (StopPointEntry& entry : entries_) {
        entry.timesMet = 0;
    }
}
