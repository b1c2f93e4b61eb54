/* A program of another maker that uses the trend interface: built only against
 * vytrend.h, it loads the library at run time and binds the functions by name.
 *   vytrend_client <library> fill <handle file>  creates and fills a block, writes its
 *       handle to the file, waits until a reader sets the id to 4242, destroys it
 *   vytrend_client <library> orphan <handle file> <go file> creates a block, waits
 *       until the go file exists and ends without destroying the block
 *   vytrend_client <library> read <handle>       opens a block by handle and checks the
 *       three samples the test stored (exit 0 when they are there)
 *   vytrend_client <library> viewer -            shows a named block in the viewer, waits
 *       until the viewer has registered, laid out and drawn new samples, closes it, then
 *       runs the settings and ends the viewer it started (exit 0 when all went so)
 */
#define _POSIX_C_SOURCE 200809L

#include "online/vytrend.h"

#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef VYTREND_HANDLE (*CreateFn)(uint32_t, uint16_t, uint32_t, uint32_t, int, int, int);
typedef int (*CycleFn)(VYTREND_HANDLE, const float*, const uint8_t*, int);
typedef void* (*LockFn)(VYTREND_HANDLE);
typedef int (*HandleFn)(VYTREND_HANDLE);
typedef int (*TitleFn)(VYTREND_HANDLE, const char*);

static void* Bind(void* lib, const char* name)
{
    void* p = dlsym(lib, name);
    if (!p) {
        fprintf(stderr, "missing %s\n", name);
        exit(10);
    }
    return p;
}

static float AnalogAt(const VyTrendBlock* b, unsigned channel, unsigned slot)
{
    float v;
    memcpy(&v, (const uint8_t*)b + b->analogOffset[channel] + 4 * slot, 4);
    return v;
}

static void Sleep10ms(void)
{
    const struct timespec ts = {0, 10000000};
    nanosleep(&ts, NULL);
}

/* A process started by this one that runs the viewer's settings; 0 when none. */
static pid_t ViewerChild(void)
{
    DIR* dir = opendir("/proc");
    struct dirent* e;
    pid_t found = 0;
    while (dir && !found && (e = readdir(dir)) != NULL) {
        char path[300], line[512];
        snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        FILE* f = fopen(path, "r");
        if (!f)
            continue;
        if (fgets(line, sizeof line, f)) {
            const char* close = strrchr(line, ')');
            int ppid = 0;
            char state;
            if (strstr(line, "(Selvitra)") && close && sscanf(close + 1, " %c %d", &state, &ppid) == 2 &&
                ppid == (int)getpid() && state != 'Z') {
                /* Its arguments: the earlier viewer may still be on its way out. */
                char args[512] = {0};
                snprintf(path, sizeof path, "/proc/%s/cmdline", e->d_name);
                FILE* c = fopen(path, "r");
                const size_t n = c ? fread(args, 1, sizeof args - 1, c) : 0;
                if (c)
                    fclose(c);
                size_t i;
                for (i = 0; i + 1 < n; ++i)
                    if (args[i] == '\0')
                        args[i] = ' ';
                if (strstr(args, "/hConfig="))
                    found = (pid_t)atoi(e->d_name);
            }
        }
        fclose(f);
    }
    if (dir)
        closedir(dir);
    return found;
}

typedef int (*ShowFn)(VYTREND_HANDLE, int);
static HandleFn g_configDialog;
static volatile int g_configResult = 99;
static volatile int g_configDone = 0;

static void* RunConfig(void* arg)
{
    g_configResult = g_configDialog(*(VYTREND_HANDLE*)arg);
    g_configDone = 1;
    return NULL;
}

static int Viewer(void* lib, VYTREND_HANDLE h, LockFn lock, HandleFn unlock, CycleFn cycle)
{
    ShowFn show = (ShowFn)Bind(lib, "VyTrendShowFrame");
    HandleFn visible = (HandleFn)Bind(lib, "VyTrendIsVisible");
    g_configDialog = (HandleFn)Bind(lib, "VyTrendChannelConfigDialog");
    VyTrendBlock* b = (VyTrendBlock*)lock(h);
    snprintf(b->name, sizeof b->name, "Viewer test %d", (int)getpid());
    unlock(h);
    int k;
    for (k = 0; k < 20; ++k) {
        const float values[2] = {(float)(k * 5), 50.0f};
        const uint8_t states[1] = {(uint8_t)(k & 1)};
        cycle(h, values, states, 1);
    }
    if (show(h, 5) != 0)
        return 30;
    int wait;
    for (wait = 0; wait < 3000 && visible(h) != 1; ++wait)
        Sleep10ms();
    if (visible(h) != 1)
        return 31;
    for (wait = 0; wait < 3000; ++wait) {
        b = (VyTrendBlock*)lock(h);
        const int laidOut = b->visibleAnalog == 2 && b->visibleDigital == 1;
        unlock(h);
        if (laidOut)
            break;
        Sleep10ms();
    }
    if (wait == 3000)
        return 32;
    /* New samples: the viewer draws each and takes it from the new-samples count. */
    for (k = 0; k < 5; ++k) {
        const float values[2] = {(float)(k * 7), 20.0f};
        const uint8_t states[1] = {1};
        cycle(h, values, states, 1);
    }
    for (wait = 0; wait < 3000; ++wait) {
        b = (VyTrendBlock*)lock(h);
        const int drawn = b->newSamples == 0;
        unlock(h);
        if (drawn)
            break;
        Sleep10ms();
    }
    if (wait == 3000)
        return 33;
    if (show(h, 0) != 0)
        return 34;
    for (wait = 0; wait < 3000; ++wait) {
        b = (VyTrendBlock*)lock(h);
        const int gone = b->displayWindow == 0;
        unlock(h);
        if (gone && visible(h) == 0)
            break;
        Sleep10ms();
    }
    if (wait == 3000)
        return 35;
    /* The settings: the call returns once the viewer has ended. */
    pthread_t thread;
    if (pthread_create(&thread, NULL, RunConfig, &h) != 0)
        return 36;
    pid_t viewer = 0;
    for (wait = 0; wait < 3000 && !(viewer = ViewerChild()); ++wait)
        Sleep10ms();
    if (!viewer || g_configDone)
        return 37;
    for (wait = 0; wait < 50; ++wait)
        Sleep10ms(); /* the dialog is up: the call still waits */
    if (g_configDone)
        return 38;
    kill(viewer, SIGTERM);
    for (wait = 0; wait < 3000 && !g_configDone; ++wait)
        Sleep10ms();
    if (!g_configDone) {
        kill(viewer, SIGKILL);
        return 40;
    }
    pthread_join(thread, NULL);
    return g_configResult == 0 ? 0 : 39;
}

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 11;
    }
    CreateFn create = (CreateFn)Bind(lib, "VyTrendCreate");
    CycleFn cycle = (CycleFn)Bind(lib, "VyTrendCycle");
    LockFn lock = (LockFn)Bind(lib, "VyTrendLock");
    HandleFn unlock = (HandleFn)Bind(lib, "VyTrendUnlock");
    HandleFn destroy = (HandleFn)Bind(lib, "VyTrendDestroy");
    TitleFn title = (TitleFn)Bind(lib, "VyTrendSetTitle");

    if (strcmp(argv[2], "fill") == 0 || strcmp(argv[2], "orphan") == 0) {
        VYTREND_HANDLE h = create(0, 7, 100, 10, 1, 2, 1);
        if (!h)
            return 12;
        for (int k = 0; k < 3; ++k) {
            const float values[2] = {1.5f * (float)k, -2.0f * (float)k};
            const uint8_t states[1] = {(uint8_t)(k & 1)};
            if (cycle(h, values, states, 1) != 0)
                return 13;
        }
        if (title(h, "Written by a C client") != 0)
            return 14;
        FILE* f = fopen(argv[3], "w");
        if (!f)
            return 15;
        fprintf(f, "%u\n", (unsigned)h);
        fclose(f);
        if (strcmp(argv[2], "orphan") == 0) {
            for (int wait = 0; wait < 1000 && argc > 4 && access(argv[4], F_OK) != 0; ++wait) {
                const struct timespec ts = {0, 10000000};
                nanosleep(&ts, NULL);
            }
            _exit(0); /* leaves the block behind */
        }
        for (int wait = 0; wait < 1000; ++wait) {
            VyTrendBlock* b = (VyTrendBlock*)lock(h);
            const int seen = b && b->id == 4242;
            unlock(h);
            if (seen) {
                destroy(h);
                return 0;
            }
            const struct timespec ts = {0, 10000000};
            nanosleep(&ts, NULL);
        }
        destroy(h);
        return 16;
    }
    if (strcmp(argv[2], "viewer") == 0) {
        VYTREND_HANDLE h = create(0, 9, 100, 100, 1, 2, 1);
        if (!h)
            return 12;
        const int rc = Viewer(lib, h, lock, unlock, cycle);
        destroy(h);
        return rc;
    }
    if (strcmp(argv[2], "read") == 0) {
        const VYTREND_HANDLE h = (VYTREND_HANDLE)strtoul(argv[3], NULL, 10);
        VyTrendBlock* b = (VyTrendBlock*)lock(h);
        if (!b)
            return 20;
        int ok = b->magic == VYTREND_MAGIC && b->handle == h && b->stored == 3 && b->ringIndex == 3 &&
                 b->nAnalog == 1 && b->nDigital == 2 && strcmp(b->title, "Filled in process") == 0;
        for (unsigned k = 0; ok && k < 3; ++k)
            ok = AnalogAt(b, 0, k) == 10.0f + (float)k &&
                 ((const uint8_t*)b)[b->digitalOffset[1] + k] == (uint8_t)(k == 1);
        unlock(h);
        return ok ? 0 : 21;
    }
    return 3;
}
