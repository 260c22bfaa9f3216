/* Preloaded into a program under test: once the file named by
 * KE_HEAP_FAIL_FILE exists, the next zero-filled allocation that the
 * executable asks for (a call of calloc from it, as the toolkit's heap makes;
 * not a plain malloc, which the C++ run-time's operator new makes, linked
 * into the executable or not) fails, and the file is removed. A test can so
 * run the program into an exhausted heap at a moment it chooses. Every other
 * allocation is the C library's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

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

/* The C library's own calloc, named directly: looking it up with dlsym
 * could itself allocate. */
extern void* __libc_calloc(size_t count, size_t size);

void* calloc(size_t count, size_t size) {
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
    return __libc_calloc(count, size);
}
