// The line the host says when a plug-in faults: the call it was in and the
// fault in words.
#include <gtest/gtest.h>

#include "app/fault_text.h"

namespace {

// The facts are, in order, the exception code, how many of its parameters count, the parameters
// themselves and the place of the fault. The count matters on its own: for 0xC0000005 with a count
// of 0, the text leaves out the access and its address instead of printing zeros.
struct ExceptionCase {
    const char* name;
    ExceptionFacts facts;
    const char* expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExceptionCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ExceptionCase& c, std::ostream* out)
{
    *out << c.expected;
}

class FaultTextOfAnException : public testing::TestWithParam<ExceptionCase> {};

TEST_P(FaultTextOfAnException, SaysWhatWentWrongAndWhere)
{
    // In the access cases the first parameter picks the verb (0 reading, 1 writing, 8 executing,
    // while 3 falls back to accessing) and the second is the address padded to eight digits, so
    // {3, 0x10} gives "accessing 0x00000010". An empty place drops the "at" part.
    EXPECT_EQ(exceptionText(GetParam().facts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultTextOfAnException,
    testing::Values(
        ExceptionCase{"read_of_null",
                      {0xC0000005, 2, {0, 0}, "plugin.dll+0x1530"},
                      "access violation reading 0x00000000 (code 0xC0000005) at plugin.dll+0x1530"},
        ExceptionCase{"write", {0xC0000005, 2, {1, 0xDEADBEEF}, ""},
                      "access violation writing 0xDEADBEEF (code 0xC0000005)"},
        ExceptionCase{"execution_of_data", {0xC0000005, 2, {8, 0x00401000}, ""},
                      "access violation executing 0x00401000 (code 0xC0000005)"},
        ExceptionCase{"unknown_kind_of_access", {0xC0000005, 2, {3, 0x10}, ""},
                      "access violation accessing 0x00000010 (code 0xC0000005)"},
        ExceptionCase{"access_violation_without_its_parameters", {0xC0000005, 0, {}, ""},
                      "access violation (code 0xC0000005)"},
        ExceptionCase{"page_not_read_in", {0xC0000006, 3, {0, 0x7FFE0000}, ""},
                      "page that could not be read in reading 0x7FFE0000 (code 0xC0000006)"},
        ExceptionCase{"seh_cpp_exception",
                      {0xE06D7363, 3, {0x19930520, 0}, "kernelbase.dll+0x12866"},
                      "C++ exception (code 0xE06D7363) at kernelbase.dll+0x12866"},
        ExceptionCase{"division_by_zero_ignores_parameters", {0xC0000094, 2, {1, 2}, ""},
                      "integer division by zero (code 0xC0000094)"},
        ExceptionCase{"stack_overflow", {0xC00000FD, 0, {}, ""}, "stack overflow (code 0xC00000FD)"},
        ExceptionCase{"unknown_code", {0x12345678, 0, {}, "0x00000004"}, "exception (code 0x12345678) at 0x00000004"}),
    [](const testing::TestParamInfo<ExceptionCase>& info) { return info.param.name; });

// The number beside the kind is read according to that kind: a message printed in decimal for
// OnMessage, an address printed as four hex digits for IOFunc, so 0xFF becomes 0x00FF. The other
// kinds carry 0, and it is not printed.
struct CallCase {
    const char* name;
    PluginCall call;
    const char* expected;
};

void PrintTo(const CallCase& c, std::ostream* out)
{
    *out << c.expected;
}

class FaultTextOfACall : public testing::TestWithParam<CallCase> {};

TEST_P(FaultTextOfACall, NamesTheEntryPointWithItsMessageOrAddress)
{
    // The expected text is just the middle of the line; the path before it and the fault's words
    // after it are the same for every case. For InitDll the whole line ends in "faulted in
    // InitDll: WHAT".
    EXPECT_EQ(pluginFaultLine("C:\\m\\p.dll", GetParam().call, "WHAT"),
              std::string("plug-in 'C:\\m\\p.dll' faulted in ") + GetParam().expected + ": WHAT");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultTextOfACall,
    testing::Values(CallCase{"loading", {PluginCallKind::Loading, 0}, "DllMain, as the library was loaded"},
                    CallCase{"unloading", {PluginCallKind::Unloading, 0}, "DllMain, as the library was unloaded"},
                    CallCase{"init_dll", {PluginCallKind::InitDll, 0}, "InitDll"},
                    CallCase{"message", {PluginCallKind::OnMessage, 1035}, "OnMessage (message 1035)"},
                    CallCase{"device_read", {PluginCallKind::IOFuncRead, 0xD000}, "IOFunc reading 0xD000"},
                    CallCase{"device_write_low", {PluginCallKind::IOFuncWrite, 0xFF}, "IOFunc writing 0x00FF"},
                    CallCase{"outside_calls", {PluginCallKind::OutsideHostCalls, 0},
                             "its own code, outside any call of the host's"}),
    [](const testing::TestParamInfo<CallCase>& info) { return info.param.name; });

}  // namespace
