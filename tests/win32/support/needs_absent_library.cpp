// A library that imports from one that does not exist, so that loading it
// fails on its missing dependency.
extern "C" __declspec(dllimport) int AbsentFunction();

extern "C" __declspec(dllexport) int UseAbsentFunction()
{
    return AbsentFunction();
}
