// A second process that holds relay addresses: loads the relay library given as the first
// argument, adds the addresses that follow, prints "held" (or "refused") and waits until
// it is killed or its input ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    void* lib = dlopen(argv[1], RTLD_NOW);
    if (!lib)
        return 2;
    auto create = reinterpret_cast<void* (*)(intptr_t)>(dlsym(lib, "PrvCreate"));
    auto add = reinterpret_cast<int32_t (*)(void*, int32_t)>(dlsym(lib, "PrvAddPort"));
    if (!create || !add)
        return 2;
    void* relay = create(0);
    if (!relay)
        return 3;
    bool all = true;
    for (int i = 2; i < argc; ++i)
        all = add(relay, std::atoi(argv[i])) == 0 && all;
    std::printf(all ? "held\n" : "refused\n");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
