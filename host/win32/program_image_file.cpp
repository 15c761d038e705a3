/*
 * Wraps a Windows file handle as an ImageSource, from which the portable image reader pulls its
 * bytes. Both public readers go through readImageFile: one takes the format from the path, the
 * other forces a raw image and moves its bytes out. Writing hands the whole block to
 * writeWholeFile.
 */
#include "win32/program_image_file.h"

#include <windows.h>

#include <algorithm>

#include "win32/windows_errors.h"
#include "win32/whole_files.h"
#include "win32/windows_text.h"

namespace {

// Owns the handle for its lifetime. Copying is deleted because two destructors would otherwise
// close the same handle.
class ImageFile final : public ImageSource {
public:
    explicit ImageFile(const std::string& path)
        : handle_(CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~ImageFile() override
    {
        if (isOpen()) {
            CloseHandle(handle_);
        }
    }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

    std::optional<std::uint64_t> size() override
    {
        LARGE_INTEGER size{};
        // Only a disk file has a length to report; a pipe or a console gives nullopt, as does a
        // failed query.
        if (GetFileType(handle_) != FILE_TYPE_DISK || !GetFileSizeEx(handle_, &size)) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    std::optional<std::size_t> read(std::uint8_t* into, std::size_t count) override
    {
        DWORD done = 0;
        // ReadFile counts in 32 bits. Without the clamp a 64-bit count of 0x100000000 would be
        // cast to 0 and look like the end of the file; with it the call just reads fewer bytes
        // than asked.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
        if (!ReadFile(handle_, into, wanted, &done, nullptr)) {
            // A pipe whose writer has gone is at its end, not broken.
            return GetLastError() == ERROR_BROKEN_PIPE ? std::optional<std::size_t>(0) : std::nullopt;
        }
        return done;
    }

private:
    HANDLE handle_;
};

ParsedImage readImageFile(const std::string& path, ImageFormat format, std::optional<std::uint32_t> address)
{
    ImageFile file(path);
    if (!file.isOpen()) {
        return imageError("cannot open " + programImageName(path));
    }
    return readProgramImage(file, path, format, address);
}

}  // namespace

ParsedImage readProgramImage(const std::string& path, std::optional<std::uint32_t> address)
{
    return readImageFile(path, imageFormatForPath(path), address);
}

bool readProgramImage(const std::string& path, std::uint32_t address, std::vector<std::uint8_t>& bytes,
                      std::string& error)
{
    ParsedImage image = readImageFile(path, ImageFormat::Raw, address);
    if (!image.ok()) {
        error = image.error;
        return false;
    }
    // front() relies on a successful raw read yielding a segment. On the failure path above,
    // `bytes` is left as it was.
    bytes = std::move(image.segments.front().bytes);
    return true;
}

bool writeProgramImage(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    return writeWholeFile(path, bytes, error);
}
