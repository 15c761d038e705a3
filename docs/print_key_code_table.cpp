// Prints the guide's key table from keyTable, to paste into
// docs/programming-guide.md between its key-table markers.
#include <cstdio>

#include "key_code_table.h"

int main()
{
    std::fputs(keyCodeTableMarkdown().c_str(), stdout);
    return 0;
}
