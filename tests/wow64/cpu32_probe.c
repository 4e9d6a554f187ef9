/* Can this machine run 32-bit x86 code? Wine's WoW64 mode runs a 32-bit
 * Windows program inside a 64-bit process by far-calling into the kernel's
 * 32-bit user code segment. Some virtual machines have none: the far call
 * faults and this probe dies of SIGSEGV instead of exiting 0.
 *
 * Built by scripts/deps.sh as a plain x86-64 Linux program (no PIE, so that
 * its code and data lie below 4 GB where 32-bit code can return to).
 * "cpu32_probe 0x33" calls the 64-bit segment instead (a check of the probe
 * itself on any machine). */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>

/* Named by the assembly below: external, kept. */
struct far_pointer {
    uint32_t offset;
    uint16_t selector;
} __attribute__((packed));
__attribute__((used)) struct far_pointer zd_probe_target;
__attribute__((used)) uint64_t zd_probe_saved_rsp;

int main(int argc, char** argv) {
    /* One page below 4 GB: a "retf" at its start, a stack at its end. */
    unsigned char* page = mmap((void*)0x10000000, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (page == MAP_FAILED) return 2;
    page[0] = 0xcb; /* retf: pops EIP then CS */
    zd_probe_target.offset = (uint32_t)(uintptr_t)page;
    zd_probe_target.selector = (uint16_t)(argc > 1 ? strtoul(argv[1], NULL, 0) : 0x23);
    /* 32-bit code uses ESP: the stack must lie below 4 GB too. */
    __asm__ volatile(
        "movq %%rsp, zd_probe_saved_rsp(%%rip)\n\t"
        "leaq 4032(%0), %%rsp\n\t"
        "lcall *zd_probe_target(%%rip)\n\t"
        "movq zd_probe_saved_rsp(%%rip), %%rsp\n\t"
        :
        : "r"(page)
        : "memory", "cc");
    puts("32-bit code ran");
    return 0;
}
