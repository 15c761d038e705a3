// The text of the source lines that debug information names, read through a
// small interface: the Windows host reads files by their wide names, tests
// hand over texts of their own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debugger/symbols.h"

class TextFileReader {
public:
    virtual ~TextFileReader() = default;
    // The whole file, or nothing when it cannot be read.
    virtual std::optional<std::string> read(const std::string& path) = 0;
};

class SourceText {
public:
    explicit SourceText(TextFileReader& reader) : reader_(reader) {}

    // The line, without its line end; nothing when the file cannot be read,
    // is not as long, or has changed since it was assembled (its size is not
    // the one the debug information gives). Each file is read once; the view
    // stays valid until forget().
    std::optional<std::string_view> line(const SourceFile& file, std::uint32_t number);

    // After the files may have changed, or other symbols were loaded.
    void forget() { files_.clear(); }

private:
    struct LoadedFile {
        std::optional<std::string> text;  // nothing when unreadable or changed
        std::vector<std::size_t> lineStarts;
    };

    const LoadedFile& load(const SourceFile& file);

    TextFileReader& reader_;
    // By path and the size it should have: two debug files may name one
    // source, assembled at different times.
    std::map<std::pair<std::string, std::optional<std::uint32_t>>, LoadedFile> files_;
};
