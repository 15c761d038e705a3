/*
 * Holds the two constant tables that SessionOutcome works from, and the searches over them. A
 * check names its session and stage as text, and a stage names its owner and its needs the same
 * way, so a misspelt name still compiles and shows only when a search finds nothing. At run time
 * the path goes from a check to its stage, through the needs to a failed stage, and from there to
 * the check that answers for it. The searches keep the tables' order, and what they return refers
 * to constant data that lasts as long as the program.
 */
#include "checker/check_table.h"

#include <algorithm>
#include <iterator>

namespace {

// Marks the checks that apply to a plug-in of any role. Those run by a child share the one
// EVERY_PLUGIN session, so a panel or a keyboard goes through that session as well as its own.
constexpr RoleSet EVERY_ROLE = RoleSet::every();
// The session is compared as text by findStage and checksOfStage, so CHECKS and STAGES both take
// it from this constant. Stage names have no such constant: they are typed out in both tables and
// must match letter for letter, or a failed stage cannot account for the checks that ran in it.
constexpr std::string_view EVERY_PLUGIN = "plugin";

// With a single role in the set, sessionsFor passes these rows over for a processor or a device,
// which get no session beyond "plugin".
constexpr RoleSet PANEL{PluginRole::Panel};
constexpr RoleSet KEYBOARD{PluginRole::Keyboard};
// The checks of a role run in a session apart from the common one. A SessionOutcome knows one
// session only, so a crash recorded in "panel" skips nothing in "plugin", and a stage name has to
// be unique only within its session.
constexpr std::string_view PANEL_SESSION = "panel";
constexpr std::string_view KEYBOARD_SESSION = "keyboard";

// The rules every plug-in keeps, whatever its role, in the report's order,
// and then those of each role.
constexpr CheckEntry CHECKS[] = {
    {"machine", "a 32-bit Windows DLL (PE32, machine i386), as the host's process is", EVERY_ROLE,
     CheckSource::FileBytes, "", ""},
    {"imports", "imports only Windows system libraries: a stock Windows has no compiler runtime DLLs",
     EVERY_ROLE, CheckSource::FileBytes, "", ""},
    {"exports", "exports IOFunc, InitDll and OnMessage by undecorated name at ordinals 1, 2 and 3, and nothing else",
     EVERY_ROLE, CheckSource::FileBytes, "", ""},

    {"loads", "LoadLibrary loads it within 5 s and its library entry point reports success", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "load"},
    {"init-returns", "InitDll(info, registration) returns within 5 s on the host's window thread", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"init-cdecl", "InitDll uses the C calling convention: it pops none of its 2 arguments", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"registration",
     "InitDll fills all three fields of PluginRegistration: messages, and ioFirst..ioLast within "
     "0x0000..0xFFFF (0..0 for no range)",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "init"},
    {"init-no-memory", "InitDll makes no memory access: no readMemory or writeMemory while it runs", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"init-no-sends",
     "InitDll sends nothing to hostWindow while it runs: no WM_COMMAND, WM_KEYDOWN, WM_KEYUP or private message",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "init"},
    {"list-end", "the MessageList ends with MESSAGE_LIST_END (0xBFFF) within 1024 entries, or is null", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"list-unique", "the MessageList holds no message twice (the host would deliver it twice)", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "init"},
    {"list-known", "the MessageList holds no private number (WM_USER..0x7FFF) but the interface's 1024..1038",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "init"},
    {"on-message", "OnMessage returns within 5 s for each message of its MessageList", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "drive"},
    {"on-message-cdecl", "OnMessage uses the C calling convention: it pops none of its argument", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "drive"},
    {"list-stable", "the MessageList does not change once messages were delivered (the host reads it once)",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "drive"},
    {"io-func",
     "IOFunc tolerates a read and a write of every address of ioFirst..ioLast, each returning within 5 s (the "
     "host passes it no other address)",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "io"},
    {"io-func-cdecl", "IOFunc uses the C calling convention: it pops none of its 3 arguments", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "io"},
    {"host-info-copied",
     "InitDll copies the HostInfo fields it keeps: once InitDll has returned the plug-in reads the record no more",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "host-info"},
    {"second-init", "a second InitDll leaves the MessageList as it was: it does not grow", EVERY_ROLE,
     CheckSource::Child, EVERY_PLUGIN, "second-init"},
    {"unload",
     "FreeLibrary returns within 5 s (a processor stopped first with CPUM_STOP and CPUM_WAIT_STOPPED) and no "
     "thread started in the library remains",
     EVERY_ROLE, CheckSource::Child, EVERY_PLUGIN, "unload"},

    // A panel's: its menu and toolbar as InitDll builds them, its displays and its commands.
    {"panel-registration",
     "the MessageList holds WM_COMMAND, CPUM_STARTED and CPUM_STOPPED, and the panel claims no I/O range (0..0)",
     PANEL, CheckSource::Child, PANEL_SESSION, "build"},
    {"panel-menu",
     "InitDll appends to hostWindow's menu bar, after the host's items, one popup \"&CPU\" holding ID_CPU_RESUME, "
     "ID_CPU_PAUSE, a separator, ID_CPU_RESET, ID_CPU_NMI, ID_CPU_IRQ, a separator and ID_ABOUT with their texts",
     PANEL, CheckSource::Child, PANEL_SESSION, "build"},
    {"panel-menu-at-start", "after InitDll only ID_CPU_RESUME and ID_ABOUT are enabled in the \"&CPU\" popup", PANEL,
     CheckSource::Child, PANEL_SESSION, "build"},
    {"panel-buttons",
     "InitDll adds five buttons after the host's: ID_CPU_RESUME, ID_CPU_PAUSE, ID_CPU_NMI, ID_CPU_IRQ, "
     "ID_CPU_RESET, each TBSTYLE_AUTOSIZE with no text",
     PANEL, CheckSource::Child, PANEL_SESSION, "build"},
    {"panel-images",
     "the buttons show the library's own bitmap IDB_CPU_TOOLBAR (102, 80 x 15 pixels at 4 bits per pixel), added "
     "once with TB_ADDBITMAP: button i shows the image TB_ADDBITMAP returned plus i",
     PANEL, CheckSource::Child, PANEL_SESSION, "build"},
    {"panel-toolbar-setup",
     "InitDll sends TB_AUTOSIZE after TB_ADDBUTTONS, and neither TB_BUTTONSTRUCTSIZE nor TB_SETBITMAPSIZE (the "
     "host's toolbar is set up)",
     PANEL, CheckSource::Child, PANEL_SESSION, "build"},
    {"panel-buttons-at-start", "after InitDll only the ID_CPU_RESUME button is enabled", PANEL, CheckSource::Child,
     PANEL_SESSION, "build"},
    {"panel-started",
     "CPUM_STARTED brings the Running display (ID_CPU_RESUME grayed; ID_CPU_PAUSE, the three interrupts and "
     "ID_ABOUT enabled, in the menu and on the toolbar) and sends nothing",
     PANEL, CheckSource::Child, PANEL_SESSION, "started"},
    {"panel-stopped",
     "CPUM_STOPPED brings the Stopped display (only ID_CPU_RESUME and ID_ABOUT enabled) and sends nothing", PANEL,
     CheckSource::Child, PANEL_SESSION, "stopped"},
    {"panel-resume",
     "WM_COMMAND ID_CPU_RESUME shows the Running display and then sends CPUM_START (0, 0) to hostWindow; the "
     "processor's CPUM_STARTED, handed on inside that send, changes nothing",
     PANEL, CheckSource::Child, PANEL_SESSION, "resume"},
    {"panel-pause",
     "WM_COMMAND ID_CPU_PAUSE shows the Stopped display and then sends CPUM_STOP (0, 0) to hostWindow; the "
     "processor's CPUM_STOPPED, handed on inside that send, changes nothing",
     PANEL, CheckSource::Child, PANEL_SESSION, "pause"},
    {"panel-interrupts",
     "ID_CPU_NMI, ID_CPU_IRQ and ID_CPU_RESET write 0xFF through writeMemory to NMI_SOURCE (0x020A), IRQ_SOURCE "
     "(0x020B) or RESET_SOURCE (0x020C) and then send CPUM_REQUEST_NMI, CPUM_REQUEST_IRQ or CPUM_REQUEST_RESET "
     "(0, 0), in either display, which they leave as it was",
     PANEL, CheckSource::Child, PANEL_SESSION, "interrupts"},
    {"panel-command-id",
     "WM_COMMAND is read by the low 16 bits of wParam: a notification code in the high 16 bits changes nothing, "
     "and an id that is not the panel's does nothing",
     PANEL, CheckSource::Child, PANEL_SESSION, "command-id"},
    {"panel-about",
     "WM_COMMAND ID_ABOUT shows a message box owned by hostWindow, captioned \"About\", MB_OK (one OK button, no "
     "icon), with two lines of text, and does nothing else",
     PANEL, CheckSource::Child, PANEL_SESSION, "about"},

    // A keyboard's: its registers, its key table and key protocol, and the random register.
    {"keyboard-registration", "the MessageList holds WM_KEYDOWN and WM_KEYUP, and the I/O range is 0xD015..0xD01E",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "init"},
    {"keyboard-key-table",
     "while a key is down KBD_KEY (0xD015) reads its code from the key table, for every virtual key but Shift and "
     "Control; KEY_NONE (0xFF) for a key the table does not map",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "keys"},
    {"keyboard-shifted-keys", "with Shift held every key reads the same code at KBD_KEY as without it", KEYBOARD,
     CheckSource::Child, KEYBOARD_SESSION, "keys"},
    {"keyboard-press",
     "WM_KEYDOWN of a key in the table puts its code at KBD_KEY, writes 1 to IRQ_SOURCE (0x020B) and then sends one "
     "CPUM_REQUEST_IRQ (0, 0) to hostWindow; a key not in the table raises nothing",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "keys"},
    {"keyboard-release",
     "WM_KEYUP of the key down writes 2 to IRQ_SOURCE and then sends one CPUM_REQUEST_IRQ (0, 0) when the key is in "
     "the table, nothing when it is not; KBD_KEY reads KEY_NONE afterwards",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "keys"},
    {"keyboard-repeat", "each repeated WM_KEYDOWN of a held key (lParam's previous-state bit set) raises another press IRQ",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "repeat"},
    {"keyboard-one-key",
     "the device holds one key: a press replaces the key down, a key not in the table too, and the release of any "
     "key ends it",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "one-key"},
    {"keyboard-modifiers",
     "Shift and Control set and clear bits 0 and 1 of KBD_MODIFIERS (0xD016) and raise no IRQ; the key down stays "
     "down (its release raises the release IRQ)",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "modifiers"},
    {"keyboard-registers",
     "IOFunc ignores writes to 0xD015..0xD01E and reads of 0xD018..0xD01E, leaving the byte at data as it was; "
     "reading KBD_KEY or KBD_MODIFIERS changes nothing",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "registers"},
    {"keyboard-random-range",
     "RNG_VALUE (0xD017) reads 0..254, never 255, over 100000 reads (a generator of all 256 values gets through "
     "them without a 255 once in 10^169 runs)",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "random"},
    {"keyboard-random-draws",
     "each read of RNG_VALUE draws anew: over 100000 reads the values and the differences of successive reads are "
     "even over 0..254 (two chi-square tests, each failing a good generator once in a million runs)",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "random"},
    {"keyboard-random-threads",
     "the device has one generator for every thread: two new threads do not read the same 32 values of RNG_VALUE, "
     "and reads from two threads at once are safe",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "random-threads"},
    {"keyboard-random-seed",
     "InitDll seeds the generator from the clock: after a second InitDll 50 ms later RNG_VALUE does not read the "
     "same 32 values again",
     KEYBOARD, CheckSource::Child, KEYBOARD_SESSION, "random-seed"},
};

// Each row gives the session, the stage, the check that takes the FAIL when a child dies there,
// the words for the checks skipped because of it, and the stages it needs. If "io" hangs, io-func
// fails, and io-func-cdecl, if not yet reported, is skipped with "IOFunc was not called on every
// claimed address (see io-func)". Needs are looked up in the same session and must not form a
// circle, which failedStageBehind would follow without end. Indirect needs may be left out:
// "drive" names "init" and reaches "load" through it.
constexpr StageEntry STAGES[] = {
    {EVERY_PLUGIN, "load", "loads", "the library did not load", {}},
    {EVERY_PLUGIN, "init", "init-returns", "InitDll did not return", {"load"}},
    {EVERY_PLUGIN, "drive", "on-message", "not every message was delivered", {"init"}},
    {EVERY_PLUGIN, "io", "io-func", "IOFunc was not called on every claimed address", {"init"}},
    {EVERY_PLUGIN, "host-info", "host-info-copied", "the plug-in was not driven", {"init"}},
    {EVERY_PLUGIN, "second-init", "second-init", "the second InitDll did not return", {"init"}},
    // Sends CPUM_STOP and CPUM_WAIT_STOPPED to a processor before it is freed.
    {EVERY_PLUGIN, "stop", "unload", "the processor could not be stopped, so its library is not freed", {"load"}},
    {EVERY_PLUGIN, "unload", "unload", "the library was not freed", {"load", "stop"}},

    // Loads the panel, builds it with InitDll and reads back what it built.
    {PANEL_SESSION, "build", "panel-menu", "the panel was not built", {}},
    {PANEL_SESSION, "started", "panel-started", "CPUM_STARTED did not return", {"build"}},
    {PANEL_SESSION, "stopped", "panel-stopped", "CPUM_STOPPED did not return", {"build"}},
    {PANEL_SESSION, "resume", "panel-resume", "ID_CPU_RESUME did not return", {"build"}},
    {PANEL_SESSION, "pause", "panel-pause", "ID_CPU_PAUSE did not return", {"build"}},
    {PANEL_SESSION, "interrupts", "panel-interrupts", "an interrupt command did not return", {"build"}},
    {PANEL_SESSION, "command-id", "panel-command-id", "a WM_COMMAND did not return", {"build"}},
    {PANEL_SESSION, "about", "panel-about", "ID_ABOUT did not return", {"build"}},

    // Loads the keyboard and calls InitDll; the rest reads its registers through IOFunc.
    {KEYBOARD_SESSION, "init", "keyboard-registration", "the keyboard was not initialised", {}},
    {KEYBOARD_SESSION, "keys", "keyboard-key-table", "not every key was pressed and released", {"init"}},
    {KEYBOARD_SESSION, "repeat", "keyboard-repeat", "the repeated key messages did not return", {"init"}},
    {KEYBOARD_SESSION, "one-key", "keyboard-one-key", "the key messages did not return", {"init"}},
    {KEYBOARD_SESSION, "modifiers", "keyboard-modifiers", "the modifier key messages did not return", {"init"}},
    {KEYBOARD_SESSION, "registers", "keyboard-registers", "IOFunc did not return", {"init"}},
    {KEYBOARD_SESSION, "random", "keyboard-random-range", "RNG_VALUE was not read", {"init"}},
    {KEYBOARD_SESSION, "random-threads", "keyboard-random-threads", "the threads' reads did not return", {"init"}},
    {KEYBOARD_SESSION, "random-seed", "keyboard-random-seed", "the second InitDll did not return", {"init"}},
};

}  // namespace

// The checks of all sessions together, those read from the file's bytes included, so a caller has
// to pick out its own: SessionOutcome compares the session before it asks whether a check is still
// to be judged. The span copies nothing, and references to its entries may be kept.
std::span<const CheckEntry> checkTable()
{
    return CHECKS;
}

// The stages of all sessions in one list. Each stage stands below the ones it needs, and its owner
// is a check of the same session, which is where SessionOutcome records the FAIL. A new row has to
// keep to both.
std::span<const StageEntry> stageTable()
{
    return STAGES;
}

// Goes by the name alone, so a check's name has to be unique across all sessions; of two equal
// names only the first would be found. SessionOutcome keys its verdicts by the same name, and two
// checks sharing one would share a verdict. An unknown name gives null, which the caller has to
// test for.
const CheckEntry* findCheck(std::string_view name)
{
    const auto entry = std::ranges::find(CHECKS, name, &CheckEntry::name);
    return entry == std::end(CHECKS) ? nullptr : &*entry;
}

// Takes the session as well because stage names repeat: "init" of "plugin" is owned by
// init-returns and needs "load", while "init" of "keyboard" is owned by keyboard-registration and
// needs nothing. An unknown pair gives null. SessionOutcome takes that as no failed stage behind a
// check, and when a child dies in such a stage it notes the failure but fails no check for it.
const StageEntry* findStage(std::string_view session, std::string_view stage)
{
    const auto entry = std::ranges::find_if(
        STAGES, [&](const StageEntry& candidate) { return candidate.session == session && candidate.name == stage; });
    return entry == std::end(STAGES) ? nullptr : &*entry;
}

// Keeps the table's order, in which a stage follows its needs: "plugin" gives load, init, drive,
// io, host-info, second-init, stop, unload. The last place matters, since the library is gone once
// it was freed. An unknown session gives an empty list.
std::vector<const StageEntry*> stagesOf(std::string_view session)
{
    std::vector<const StageEntry*> stages;
    for (const StageEntry& stage : STAGES) {
        if (stage.session == session) {
            stages.push_back(&stage);
        }
    }
    return stages;
}

// The checks one stage has to judge, in the report's order: "plugin" with "drive" gives
// on-message, on-message-cdecl and list-stable. An empty list need not mean an unknown stage.
// "plugin" with "stop" gives one too, because no check names that stage; its failure falls to its
// owner, unload.
std::vector<const CheckEntry*> checksOfStage(std::string_view session, std::string_view stage)
{
    std::vector<const CheckEntry*> checks;
    for (const CheckEntry& check : CHECKS) {
        if (check.session == session && check.stage == stage) {
            checks.push_back(&check);
        }
    }
    return checks;
}

// Reads the sessions off the checks themselves, so a new session needs no list of its own here,
// only rows in the tables. They come in the order of their first check: a panel gets "plugin" and
// then "panel", a device "plugin" alone.
std::vector<std::string_view> sessionsFor(PluginRole role)
{
    std::vector<std::string_view> sessions;
    for (const CheckEntry& check : CHECKS) {
        // A check that no child runs must not add a session, hence the test of the source. Many
        // checks share a session, so it is added only where it is first met; the list stays so
        // short that a plain search will do.
        if (check.source == CheckSource::Child && check.roles.has(role) &&
            std::ranges::find(sessions, check.session) == sessions.end()) {
            sessions.push_back(check.session);
        }
    }
    return sessions;
}
