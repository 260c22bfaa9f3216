/* Preloaded into a program under test: once the file named by
 * KE_HEAP_FAIL_FILE exists, the next allocation that the program's own code
 * asks for directly (a call of malloc from the executable, not from a
 * library such as the C++ run-time or curses) fails, and the file is
 * removed. A test can so run the program into an exhausted heap at a moment
 * it chooses. Every other allocation is the C library's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

static void* (*realMalloc)(size_t);
static int failed;

struct Probe {
    uintptr_t addr;
    int inProgram;
};

/* The first object dl_iterate_phdr reports is the executable itself. */
static int inExecutable(struct dl_phdr_info* info, size_t size, void* data) {
    struct Probe* p = (struct Probe*)data;
    (void)size;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* ph = &info->dlpi_phdr[i];
        if (ph->p_type != PT_LOAD) continue;
        uintptr_t start = info->dlpi_addr + ph->p_vaddr;
        if (p->addr >= start && p->addr < start + ph->p_memsz) p->inProgram = 1;
    }
    return 1;
}

void* malloc(size_t n) {
    if (realMalloc == NULL) realMalloc = (void* (*)(size_t))dlsym(RTLD_NEXT, "malloc");
    if (!failed) {
        const char* trigger = getenv("KE_HEAP_FAIL_FILE");
        if (trigger != NULL && access(trigger, F_OK) == 0) {
            struct Probe p = {(uintptr_t)__builtin_return_address(0), 0};
            dl_iterate_phdr(inExecutable, &p);
            if (p.inProgram) {
                failed = 1;
                unlink(trigger);
                return NULL;
            }
        }
    }
    return realMalloc(n);
}
