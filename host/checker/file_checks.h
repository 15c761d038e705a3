// The checks read from a plug-in's file alone: the machine it was built for,
// the libraries it imports and the entry points it exports.
#pragma once

#include <string>

#include "checker/check_verdict.h"
#include "checker/pe_image.h"

CheckVerdict checkMachine(const PeImage& image);
CheckVerdict checkImports(const PeImage& image);
CheckVerdict checkExports(const PeImage& image);

// Why the file cannot be checked as a plug-in at all (not a DLL, or none of
// the entry points exported in any form); empty when it can.
std::string whyNotAPlugin(const PeImage& image);

// A library of another machine cannot be loaded into the checker's process.
bool loadsIntoThisHost(const PeImage& image);
