// The host keeps its text in UTF-8, so that the platform-free parts (the
// command line, image checks, scripts) see file names whole; Windows is
// spoken to in UTF-16, converted at each call.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// The full path of a loaded module (nullptr: the program itself).
std::string moduleFileName(HMODULE module);

// The full path of `path` as the current folder makes it; `path` itself when
// Windows cannot tell (a check of the file then names what was given).
std::wstring fullPathOf(const std::wstring& path);

// One argument of a CreateProcess command line: in quotes, a quote in it escaped.
std::string quotedArgument(const std::string& argument);
