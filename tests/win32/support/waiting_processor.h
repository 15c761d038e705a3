// A stand-in processor plug-in for the host's stop-and-wait: it keeps the
// start/stop protocol and the register record of the real one, but its
// CPUM_WAIT_STOPPED lets in messages that other threads send to the window
// thread, and its execution thread, as it finishes after a stop, sends the
// host window the messages it is told (as a memory handler on that thread
// may). It notes each time the host touches the registers while a thread
// still runs.
#pragma once

#include <cstdint>

#include "plugin_interface.h"

struct WaitingProcessorConfig {
    static constexpr std::uint32_t MAX_SENDS = 4;
    // Sent to hostWindow by the first thread to finish (by every thread when
    // everyThreadSends is set), in this order; a WM_SETTEXT carries a text
    // of its own.
    std::uint32_t sendCount;
    std::uint32_t sends[MAX_SENDS];
    bool everyThreadSends;
};

// Written on the window thread only.
struct WaitingProcessorReport {
    std::uint32_t threadsStarted;
    std::uint32_t requestsLetInDuringWait;  // CPUM_REQUEST_IRQ handled inside CPUM_WAIT_STOPPED
    std::uint32_t touchedWhileRunning;      // registers handed out or reset while a thread ran
    std::uint32_t resets;
    std::uint32_t waitsGivenUp;             // a thread that did not end within the bound
};

constexpr wchar_t WAITING_PROCESSOR_TEXT[] = L"set from the execution thread";

using WaitingProcessorConfigureEntry = void(PLUGIN_CDECL*)(const WaitingProcessorConfig*);
using WaitingProcessorGetReportEntry = const WaitingProcessorReport*(PLUGIN_CDECL*)();
using WaitingProcessorThreadsEntry = std::uint32_t(PLUGIN_CDECL*)();  // threads not yet ended
using WaitingProcessorHaltEntry = void(PLUGIN_CDECL*)();               // stops and waits, for clean-up
