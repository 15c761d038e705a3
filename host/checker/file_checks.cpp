/*
 * Judges a plug-in from its parsed PE image alone, without running any of it. checkMachine,
 * checkImports and checkExports each return a verdict; the last two collect all problems first and
 * join them into one text, so that a single run shows everything there is to mend. whyNotAPlugin
 * and loadsIntoThisHost answer the broader questions of whether the file is a plug-in at all and
 * whether a 32-bit i386 process can load it. Library names are compared in lower case, export
 * names exactly as they are written.
 */
#include "checker/file_checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

// Libraries every Windows has, or that are part of the system (the API sets).
constexpr std::array<std::string_view, 62> SYSTEM_LIBRARIES = {
    "kernel32.dll", "user32.dll",   "gdi32.dll",    "comctl32.dll", "comdlg32.dll", "advapi32.dll",
    "shell32.dll",  "shlwapi.dll",  "ole32.dll",    "oleaut32.dll", "msvcrt.dll",   "ucrtbase.dll",
    "ntdll.dll",    "winmm.dll",    "version.dll",  "ws2_32.dll",   "wsock32.dll",  "mswsock.dll",
    "winspool.drv", "imm32.dll",    "uxtheme.dll",  "dwmapi.dll",   "setupapi.dll", "crypt32.dll",
    "bcrypt.dll",   "secur32.dll",  "rpcrt4.dll",   "psapi.dll",    "dbghelp.dll",  "winhttp.dll",
    "wininet.dll",  "iphlpapi.dll", "mpr.dll",      "netapi32.dll", "userenv.dll",  "wtsapi32.dll",
    "powrprof.dll", "opengl32.dll", "glu32.dll",    "ddraw.dll",    "dsound.dll",   "d3d9.dll",
    "d3d11.dll",    "dxgi.dll",     "dinput8.dll",  "hid.dll",      "avrt.dll",     "cfgmgr32.dll",
    "usp10.dll",    "msimg32.dll",  "oleacc.dll",   "urlmon.dll",   "shfolder.dll", "gdiplus.dll",
    "msacm32.dll",  "winusb.dll",   "wintrust.dll", "imagehlp.dll", "credui.dll",   "cabinet.dll",
    "dnsapi.dll",   "normaliz.dll",
};

// How the names of the runtime DLLs of compilers begin (msvcrt.dll, the
// system's own C library, is allowed above before these are looked at).
constexpr std::array<std::string_view, 16> COMPILER_RUNTIME_PREFIXES = {
    "libgcc_s",  "libstdc++", "libwinpthread", "libgomp",    "libssp",   "libatomic", "libquadmath", "libgfortran",
    "libobjc",   "msvcp",     "msvcr",         "vcruntime", "ucrtbased", "concrt",   "cygwin1",   "msys-",
};

// The order matters: an entry's place plus one is the ordinal it must have, so IOFunc is 1,
// InitDll 2 and OnMessage 3.
constexpr std::array<std::string_view, 3> ENTRY_POINTS = {"IOFunc", "InitDll", "OnMessage"};

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool isSystemLibrary(const std::string& lower)
{
    // `lower` must already be in lower case, as the table is. The API sets are matched by prefix
    // because their names go on with a part that varies.
    return std::ranges::find(SYSTEM_LIBRARIES, lower) != SYSTEM_LIBRARIES.end() ||
           lower.starts_with("api-ms-win-") || lower.starts_with("ext-ms-win-");
}

bool isCompilerRuntime(const std::string& lower)
{
    // Ask this only after isSystemLibrary has said no: msvcrt.dll also begins with "msvcr" and
    // would be taken for a compiler's runtime.
    return std::ranges::any_of(COMPILER_RUNTIME_PREFIXES,
                               [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

// Appends to both lists and clears neither, so that the ordinary and the delayed imports can be
// gathered by two calls. Every library becomes evidence under its original spelling; only those
// outside the system also become problems.
void judgeLibraries(const std::vector<std::string>& libraries, std::string_view how,
                    std::vector<std::string>& problems, std::vector<std::string>& evidence)
{
    for (const std::string& library : libraries) {
        const std::string lower = lowerCase(library);
        evidence.push_back(std::string(how) + " " + library);
        if (isSystemLibrary(lower)) {
            continue;
        }
        problems.push_back(std::string(how) + " " + library +
                           (isCompilerRuntime(lower) ? ", a compiler runtime DLL (link the runtime statically)"
                                                     : ", which is not a Windows system library"));
    }
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : std::string(separator)) + part;
    }
    return text;
}

// The name under the decorations compilers add: _InitDll@8, InitDll@8 and
// _InitDll all stand for InitDll.
std::string_view undecorated(std::string_view name)
{
    // At most one leading character goes. _InitDll@8 becomes InitDll@8 here, and the step below
    // then cuts the @8.
    if (name.starts_with('_') || name.starts_with('@')) {
        name.remove_prefix(1);
    }
    const std::size_t at = name.rfind('@');
    // The part after the last @ must be digits to its end and not empty, so a name such as Init@x
    // keeps its tail.
    if (at != std::string_view::npos && at + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at) + 1, name.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        name = name.substr(0, at);
    }
    return name;
}

const PeExport* exportNamed(const PeImage& image, std::string_view name)
{
    const auto found = std::ranges::find(image.exports, name, &PeExport::name);
    // The pointer is into `image.exports` and is valid only as long as that list is unchanged.
    return found == image.exports.end() ? nullptr : &*found;
}

const PeExport* decoratedExport(const PeImage& image, std::string_view entryPoint)
{
    const auto found = std::ranges::find_if(image.exports, [&](const PeExport& entry) {
        // The plain name undecorates to itself, so it has to be ruled out first.
        return entry.name != entryPoint && undecorated(entry.name) == entryPoint;
    });
    return found == image.exports.end() ? nullptr : &*found;
}

void judgeEntryPoint(const PeImage& image, std::size_t index, std::vector<std::string>& problems)
{
    const std::string_view name = ENTRY_POINTS[index];
    const std::uint32_t ordinal = static_cast<std::uint32_t>(index + 1);
    const PeExport* entry = exportNamed(image, name);
    if (entry == nullptr) {
        // Looked up only to word the problem better: a decorated export does not count as the
        // entry point, since the host binds by the plain name.
        const PeExport* decorated = decoratedExport(image, name);
        problems.push_back(decorated != nullptr ? std::string(name) + " is exported only as the decorated " +
                                                      decorated->name + " (a host binds it by the plain name)"
                                                : "it does not export " + std::string(name));
        // There is no export to look at further. When there is one, a wrong ordinal and a
        // forwarding are reported independently, so one entry point can give two problems.
        return;
    }
    if (entry->ordinal != ordinal) {
        problems.push_back(std::string(name) + " is at ordinal " + std::to_string(entry->ordinal) + ", not " +
                           std::to_string(ordinal));
    }
    if (entry->forwarded) {
        problems.push_back(std::string(name) + " is forwarded to another library");
    }
}

bool isEntryPointName(std::string_view name)
{
    return std::ranges::find(ENTRY_POINTS, name) != ENTRY_POINTS.end();
}

// Anything but the three; a decorated entry point counts as the entry point
// when the plain name is missing, and was named for that already.
bool isExtraExport(const PeImage& image, const PeExport& entry)
{
    if (isEntryPointName(entry.name)) {
        return false;
    }
    const std::string_view plain = undecorated(entry.name);
    // With InitDll present, _InitDll@8 is an extra export; with InitDll missing it is not, so that
    // it is not reported twice. An export without a name undecorates to an empty string and so
    // counts as extra.
    return !isEntryPointName(plain) || exportNamed(image, plain) != nullptr;
}

}  // namespace

CheckVerdict checkMachine(const PeImage& image)
{
    const std::string seen = std::string(image.pe32Plus ? "PE32+" : "PE32") + ", machine " +
                             peMachineName(image.machine);
    // Both halves are needed: the machine field and the PE32+ format are separate facts in the
    // image. loadsIntoThisHost tests the same condition, so the two must change together.
    if (image.machine == PE_MACHINE_I386 && !image.pe32Plus) {
        return CheckVerdict::pass({seen});
    }
    return CheckVerdict::fail("the library is " + seen + " (" + (image.pe32Plus ? "64-bit" : "not for i386") +
                                  "), where the host's 32-bit process loads only PE32 for i386",
                              {seen});
}

CheckVerdict checkImports(const PeImage& image)
{
    std::vector<std::string> problems;
    std::vector<std::string> evidence;
    judgeLibraries(image.imports, "imports", problems, evidence);
    judgeLibraries(image.delayImports, "delay-imports", problems, evidence);
    // Every import adds evidence, so an empty list means that there were no imports of either
    // kind, which passes.
    if (evidence.empty()) {
        evidence.push_back("imports no library");
    }
    if (problems.empty()) {
        return CheckVerdict::pass(evidence);
    }
    return CheckVerdict::fail(joined(problems, "; ") + ": it would not load on a stock Windows", evidence);
}

CheckVerdict checkExports(const PeImage& image)
{
    std::vector<std::string> problems;
    // The entry points are judged before the extra exports, so their problems come first in the
    // text; isExtraExport relies on a decorated name having been reported here.
    for (std::size_t i = 0; i < ENTRY_POINTS.size(); ++i) {
        judgeEntryPoint(image, i, problems);
    }
    std::vector<std::string> evidence;
    for (const PeExport& entry : image.exports) {
        evidence.push_back("ordinal " + std::to_string(entry.ordinal) + ": " +
                           (entry.name.empty() ? std::string("(no name)") : entry.name));
        // The evidence above lists every export, including the expected ones; only the extra ones
        // add a problem.
        if (isExtraExport(image, entry)) {
            problems.push_back(entry.name.empty() ? "it also exports ordinal " + std::to_string(entry.ordinal) +
                                                        " without a name"
                                                  : "it also exports " + entry.name + " (ordinal " +
                                                        std::to_string(entry.ordinal) + ")");
        }
    }
    if (problems.empty()) {
        return CheckVerdict::pass(evidence);
    }
    return CheckVerdict::fail(joined(problems, "; "), evidence);
}

// An empty result means that the file may be checked as a plug-in. The DLL flag is tested first,
// so a program is called a program whatever it exports.
std::string whyNotAPlugin(const PeImage& image)
{
    if (!image.isDll) {
        return "not a DLL: the file is a Windows program, not a library";
    }
    // Decorated names count here, so a library that exports only _InitDll@8 gets as far as
    // checkExports, which can then name the decoration as the problem. One entry point out of the
    // three is enough.
    const bool anyEntryPoint = std::ranges::any_of(
        image.exports, [](const PeExport& entry) { return isEntryPointName(undecorated(entry.name)); });
    return anyEntryPoint ? "" : "not a plug-in: the library exports none of IOFunc, InitDll and OnMessage";
}

bool loadsIntoThisHost(const PeImage& image)
{
    return image.machine == PE_MACHINE_I386 && !image.pe32Plus;
}
