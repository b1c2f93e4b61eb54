// The floor of a program start: a C++ program linked like the device server that exits at once.
#include <cstdio>

int main()
{
    std::fflush(stdout);
    return 0;
}
