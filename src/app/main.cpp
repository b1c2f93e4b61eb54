// Orvandel's entry point.
#include <cstdio>

int main()
{
    std::printf("Orvandel %s\n", VASKORA_VERSION_TEXT);
    return 0;
}
