/*
 * Finds single source lines by number for the debugger. A request goes through load(), which reads
 * the file the first time and keeps its text and line starts, failures too, so a file that was
 * refused stays refused until forget().
 */
#include "debugger/source_text.h"

const SourceText::LoadedFile& SourceText::load(const SourceFile& file)
{
    auto key = std::make_pair(file.path(), file.size);
    if (const auto known = files_.find(key); known != files_.end()) {
        return known->second;
    }
    LoadedFile& loaded = files_[key];
    loaded.text = reader_.read(key.first);
    if (loaded.text && file.size && loaded.text->size() != *file.size) {
        loaded.text.reset();
    }
    if (loaded.text) {
        loaded.lineStarts.push_back(0);
        for (std::size_t at = loaded.text->find('\n'); at != std::string::npos; at = loaded.text->find('\n', at + 1)) {
            loaded.lineStarts.push_back(at + 1);
        }
    }
    return loaded;
}

std::optional<std::string_view> SourceText::line(const SourceFile& file, std::uint32_t number)
{
    const LoadedFile& loaded = load(file);
    if (!loaded.text || number == 0 || number > loaded.lineStarts.size()) {
        return std::nullopt;
    }
    const std::size_t start = loaded.lineStarts[number - 1];
    if (start == loaded.text->size() && number > 1) {
        return std::nullopt;  // past the line end that closes the last line
    }
    std::string_view line = std::string_view(*loaded.text).substr(start);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}
