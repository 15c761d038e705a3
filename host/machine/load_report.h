// What the host says after it has loaded an image: the file, how many bytes
// went where, and the reset vector the machine will start from.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/address_set.h"
#include "machine/image_formats.h"
#include "machine/memory_reader.h"

// Where the machine's reset vector comes from after a load.
enum class ResetVectorSource : std::uint8_t {
    NotSet,  // this image does not give both bytes
    Image,   // this image gives them
    Device,  // a device claims them and answers there
};

struct LoadReport {
    // "loaded FILE: N bytes at $XXXX..$YYYY; reset vector $ZZZZ"
    std::string summary;
    // NO_RESET_VECTOR_WARNING, or empty.
    std::string warning;
    ResetVectorSource resetVector = ResetVectorSource::NotSet;
    // The ranges of this image that an earlier image had set, as
    // "$F000..$F0FF, $FFFC..$FFFD"; empty when it overwrote none.
    std::string overwritten;
};

inline constexpr std::string_view NO_RESET_VECTOR_WARNING = "the image sets no reset vector: give a start address";

// `loaded` holds every address that the images loaded so far cover, this one
// included; `memory` reads memory as it is after the load.
//
// The reset vector (0xFFFC low, 0xFFFD high) is unset when this image does
// not give both its bytes (whatever memory held there before), when it is
// 0x0000, or when it points at empty memory: an address that no loaded image
// covers and where plain memory holds 0x00, the value memory starts with (a
// BRK that nothing put there). An address a device claims is not empty: the
// device answers there, and the debugger does not ask it what.
LoadReport describeLoad(std::string_view fileName, std::span<const ImageSegment> segments, const AddressSet& loaded,
                        const ByteReader& memory);

// The warning for a run's images loaded one after another: that of the last
// image that gave a reset vector (or found it on a device), and
// NO_RESET_VECTOR_WARNING when none did.
std::string_view resetVectorWarning(std::span<const LoadReport> reports);
// The reset vector (0xFFFC low, 0xFFFD high); nothing when a device claims
// either byte.
std::optional<std::uint16_t> readResetVector(const ByteReader& memory);
// "reset vector $F000", or "reset vector on a device".
std::string resetVectorText(std::optional<std::uint16_t> vector);

// The ranges of `segments` that `earlier` covers, as LoadReport::overwritten.
std::string coveredRanges(std::span<const ImageSegment> segments, const AddressSet& earlier);
