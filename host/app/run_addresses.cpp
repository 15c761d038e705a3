/*
 * Turns the address texts of the command line into numbers, with the loaded symbols at hand for
 * names. One error string runs through the whole lookup: the first failure fills it and the
 * lookups after it do nothing. The user therefore gets one message, for the earliest bad option in
 * the order --run-at, --expect-trap, --dump.
 */
#include "app/run_addresses.h"

#include "debugger/address_text.h"

namespace {

std::optional<std::uint16_t> resolveAddress(const char* option, const std::optional<std::string>& text,
                                            const SymbolTable& symbols, std::string& error)
{
    // An option that was not given is no error: it gives nothing and leaves the error string
    // empty.
    if (!text || !error.empty()) {
        return std::nullopt;
    }
    const ParsedAddress parsed = parseAddress(*text, NumberStyle::Prefixed, &symbols);
    if (!parsed.ok()) {
        error = std::string(option) + ": " + parsed.error;
        return std::nullopt;
    }
    return parsed.address;
}

}  // namespace

RunAddresses resolveRunAddresses(const HostOptions& options, const SymbolTable& symbols)
{
    RunAddresses addresses;
    addresses.runAt = resolveAddress("--run-at", options.runAt, symbols, addresses.error);
    addresses.expectTrap = resolveAddress("--expect-trap", options.expectTrap, symbols, addresses.error);
    for (const std::string& dump : options.dumps) {
        if (!addresses.error.empty()) {
            break;
        }
        const ParsedRange parsed = parseAddressRange(dump, NumberStyle::Prefixed, &symbols);
        // A range can parse and still lack a length; such a dump is refused with the text as
        // typed.
        if (!parsed.ok() || !parsed.lengthGiven) {
            addresses.error = "--dump: " + (parsed.ok() ? "'" + dump + "' gives no length: ADDRESS:LENGTH" : parsed.error);
            break;
        }
        addresses.dumps.push_back(parsed.range);
    }
    return addresses;
}
