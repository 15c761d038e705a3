// Each binary of the release carries a version resource that says which
// binary it is, of which product and version, as Windows' file properties
// read it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "release_binaries.h"
#include "test_machine.h"

namespace {

// Converts from the ANSI code page, so the directory of the test binary can be joined to the wide
// file names of the release table.
std::wstring widened(const std::string& text)
{
    // One element more than the byte count leaves room for the terminator, which the length of -1
    // makes the call convert as well.
    std::wstring wide(text.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    // The returned length counts the terminator: "abc" gives 4 and is cut to 3 characters. A
    // failed conversion gives 0 and so an empty text.
    wide.resize(length > 0 ? length - 1 : 0);
    return wide;
}

bool endsWith(const std::wstring& text, const std::wstring& end)
{
    // The sizes are compared first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Holds a copy of a file's version block, which the queries search. Check present() before calling
// fixed() or string(), since both expect a loaded block.
class VersionResource {
public:
    explicit VersionResource(const std::wstring& path)
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size != 0) {
            data_.resize(size);
            if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) {
                // A failed read leaves the block empty, so present() answers as it does for a file
                // without a resource.
                data_.clear();
            }
        }
    }

    bool present() const { return !data_.empty(); }

    // The result points into data_, so it is valid only as long as this object lives.
    const VS_FIXEDFILEINFO* fixed()
    {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
            return nullptr;
        }
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // A string of the first language the resource lists, as Explorer reads it.
    std::wstring string(const wchar_t* name)
    {
        struct Translation {
            WORD language;
            WORD codePage;
        };
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
            length < sizeof(Translation)) {
            return L"(no translation)";
        }
        // The value is an array of language and code page pairs, and only the first is used.
        const Translation translation = *static_cast<const Translation*>(value);
        wchar_t path[64];
        // Language 0x0409 with code page 0x04B0 gives "\StringFileInfo\040904b0\FileVersion". The
        // fixed part takes 25 characters, which leaves 38 for the name and one for the terminator.
        std::swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translation.language, translation.codePage, name);
        if (!VerQueryValueW(data_.data(), path, &value, &length) || length == 0) {
            // The placeholder makes a failed comparison show which string is missing.
            return std::wstring(L"(no ") + name + L")";
        }
        return static_cast<const wchar_t*>(value);
    }

private:
    std::vector<unsigned char> data_;
};

TEST(VersionResource, EveryBinarySaysWhatItIsAndTheProjectsVersion)
{
    // MAKELONG takes the low word first. Version 2.5.1 gives 0x00020005 here and 0x00010000 for
    // the low half, whose last part is always 0.
    const DWORD versionHigh = MAKELONG(RELEASE_VERSION_NUMBERS[1], RELEASE_VERSION_NUMBERS[0]);
    const DWORD versionLow = MAKELONG(0, RELEASE_VERSION_NUMBERS[2]);
    for (const ReleaseBinary& binary : RELEASE_BINARIES) {
        SCOPED_TRACE(testing::Message() << "file " << binary.fileName);
        const std::wstring fileName = binary.fileName;
        VersionResource resource(widened(binaryDirectory()) + L"\\" + fileName);
        // A missing resource ends the whole test here, as the checks below need the block; the
        // EXPECT checks let the remaining ones run.
        ASSERT_TRUE(resource.present()) << "no version resource";

        const VS_FIXEDFILEINFO* fixed = resource.fixed();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, versionHigh);
        EXPECT_EQ(fixed->dwFileVersionLS, versionLow);
        EXPECT_EQ(fixed->dwProductVersionMS, versionHigh);
        EXPECT_EQ(fixed->dwProductVersionLS, versionLow);
        EXPECT_EQ(fixed->dwFileType, endsWith(fileName, L".dll") ? DWORD{VFT_DLL} : DWORD{VFT_APP});

        EXPECT_EQ(resource.string(L"FileDescription"), binary.description);
        EXPECT_EQ(resource.string(L"OriginalFilename"), fileName);
        EXPECT_EQ(resource.string(L"FileVersion"), RELEASE_VERSION);
        EXPECT_EQ(resource.string(L"ProductVersion"), RELEASE_VERSION);
        EXPECT_EQ(resource.string(L"ProductName"), RELEASE_PRODUCT_NAME);
    }
}

}  // namespace
