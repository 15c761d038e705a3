// The command line's options, one entry each: its name, the forms --help
// shows, and how it applies its value. Parsing, refusals and --help all come
// from this one list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

// What an option does with its value (an empty one for a flag): stores it in
// the options, or says in one line what is wrong with it.
using ApplyOption = std::string (*)(HostOptions& options, const std::string& value);

// Their places in --help: the machine, the debugger, the plug-in check, and
// --help itself last. The check's child options are never shown.
enum class OptionGroup : std::uint8_t { Machine, Debugging, Checking, CheckChild, Help };

// One form of an option as --help shows it: its value's name, empty for a
// flag, and what it does, its lines split at '\n'.
struct OptionForm {
    std::string_view value;
    std::string text;
};

struct OptionEntry {
    std::string_view name;
    OptionGroup group;
    std::vector<OptionForm> forms;
    ApplyOption apply;

    bool takesValue() const { return !forms.front().value.empty(); }
};

const std::vector<OptionEntry>& optionTable();

// The entry of an option as typed (-h is --help); null for none.
const OptionEntry* findOption(std::string_view argument);
