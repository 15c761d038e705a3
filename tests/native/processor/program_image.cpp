/*
 * Loads a raw binary image from the programs directory into the upper half of the emulated memory,
 * and reports an unopened file or a wrong size as a failed assertion before any byte is copied.
 */
#include "program_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr std::uint32_t IMAGE_ADDRESS = 0x8000;

}  // namespace

testing::AssertionResult loadProgram(RecordingMemory& memory, const std::string& name)
{
    const std::string path = std::string(CORE_PROGRAMS_DIR) + "/" + name + ".bin";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return testing::AssertionFailure() << "cannot open " << path;
    }
    const std::vector<char> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Only an image of exactly 0x10000 - 0x8000 = 32768 bytes puts its last bytes on the vectors.
    if (image.size() != memory.bytes.size() - IMAGE_ADDRESS) {
        return testing::AssertionFailure() << path << " holds " << image.size() << " bytes";
    }
    std::copy(image.begin(), image.end(), memory.bytes.begin() + IMAGE_ADDRESS);
    return testing::AssertionSuccess();
}
