// Our 6502 programs as the programs tree assembles them: images that run
// from 0x8000 to the vectors at the top of memory.
#pragma once

#include <string>

#include "recording_memory.h"

// Copies the image of the named program into memory.
testing::AssertionResult loadProgram(RecordingMemory& memory, const std::string& name);
