// The debugger window's object, shared by its two halves: the frame
// (debugger_window.cpp: creation, layout, messages and keys) and its commands
// (debugger_window_commands.cpp: what each control does, and the refresh of
// every pane from the model). Not for use outside the window.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "debugger/debugger_model.h"
#include "win32/debugger_window/breakpoints_pane.h"
#include "win32/debugger_window/command_bar.h"
#include "win32/debugger_window/debugger_window.h"
#include "win32/debugger_window/disassembly_pane.h"
#include "win32/debugger_window/history_pane.h"
#include "win32/debugger_window/memory_pane.h"
#include "win32/debugger_window/memory_tools_pane.h"
#include "win32/debugger_window/registers_pane.h"
#include "win32/debugger_window/stack_pane.h"
#include "win32/debugger_window/window_fonts.h"
#include "win32/window_class.h"

std::optional<std::string> askForTraceFile(HWND window);

// "stopped: breakpoint at $F006 (main+5)": the stop line with a name after
// each address that has one near.
std::string withNames(const std::string& text, const SymbolTable& symbols);

class DebuggerWindow final : public WindowObject {
public:
    DebuggerWindow(HINSTANCE instance, DebuggerModel& model);
    ~DebuggerWindow() override;
    DebuggerWindow(const DebuggerWindow&) = delete;
    DebuggerWindow& operator=(const DebuggerWindow&) = delete;

    static DebuggerWindow* open(HINSTANCE instance, HWND owner, DebuggerModel& model);
    static DebuggerWindow* of(HWND window) { return dynamic_cast<DebuggerWindow*>(windowObjectOf(window)); }

    HWND window() const { return window_; }
    void setTraceFileChooser(TraceFileChooser chooser) { chooseTraceFile_ = std::move(chooser); }

private:
    // While a tool writes memory byte by byte, the model's change calls wait
    // for one refresh at the end.
    class QuietRefresh {
    public:
        explicit QuietRefresh(DebuggerWindow& window) : window_(window) { ++window_.quiet_; }
        ~QuietRefresh() { --window_.quiet_; }
        QuietRefresh(const QuietRefresh&) = delete;
        QuietRefresh& operator=(const QuietRefresh&) = delete;

    private:
        DebuggerWindow& window_;
    };

    // debugger_window.cpp
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void windowGone() override;
    static LRESULT CALLBACK messageHook(int code, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool preTranslate(MSG& message);
    std::optional<LRESULT> colourOfControl(UINT message, HDC dc, HWND control);

    bool create(HWND owner);
    RECT layoutPanes(const PaneBuilder& builder);
    void placeWindow(HWND owner, int clientWidth, int clientHeight);

    ScrollingPane* paneOfList(HWND list);
    ScrollingPane* paneOfScrollBar(HWND scrollBar);
    LRESULT listKey(HWND list, UINT key, int caret);
    void scrollBarMoved(HWND scrollBar, WORD request);

    // debugger_window_commands.cpp
    HWND control(int id) const { return GetDlgItem(window_, id); }
    void refresh();
    void showRunningState(bool running, const CpuRegisters* registers);
    void showTraceState();
    void rescueFocus();
    void setStatus(const std::string& text);
    // Why the processor last stopped, named.
    void showStopText();

    void command(int id, int notification);
    bool paneCommand(int id, int notification);
    // A pane's answer to a command: false when the command is not the pane's.
    bool breakpointsAnswered(const std::optional<std::string>& status);
    bool toolsAnswered(const std::function<std::optional<std::string>()>& command);
    // Gives the model a command; the status line says why when it refuses,
    // and once the processor stopped, why it stopped.
    using ModelCommand = std::function<bool(DebuggerModel&, std::string&)>;
    void give(const ModelCommand& command, bool stops = true);
    void runToCursor();
    void toggleBreakpoint();
    void toggleTrace();
    void stepBackToChosen();
    void listReturnAddress();
    void showChosenResult();
    void commitRegister(RegisterName name);
    void setRegister(RegisterName name, std::uint32_t value);
    void toggleFlag(int bit);
    void writeMemory();
    void enterPressed();

    HINSTANCE instance_;
    DebuggerModel& model_;
    TraceFileChooser chooseTraceFile_ = askForTraceFile;
    WindowFonts fonts_;
    PaneMetrics metrics_ = paneMetricsFor(fonts_);
    HBRUSH changedBrush_ = CreateSolidBrush(CHANGED_BACKGROUND);
    CommandBar commands_;
    DisassemblyPane disassembly_;
    RegistersPane registers_;
    MemoryPane memory_;
    BreakpointsPane breakpoints_;
    StackPane stack_;
    HistoryPane history_;
    MemoryToolsPane tools_;
    HWND window_ = nullptr;
    HHOOK hook_ = nullptr;
    HWND lastFocus_ = nullptr;
    bool creating_ = false;
    bool closing_ = false;
    bool wasRunning_ = true;  // so that the first stop seen moves the listing to pc
    bool traceTimer_ = false;
    std::string shownStopText_;
    int quiet_ = 0;
};
