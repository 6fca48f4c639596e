// The few BIOS, DOS and port calls the program makes, one line each. The
// program is a tiny-model .COM: CS, DS, ES and SS hold its one segment.
#ifndef BRIMWATER_DOS_H
#define BRIMWATER_DOS_H

#include <stdint.h>

static inline uint8_t InPort(uint16_t port) {
    uint8_t v;
    __asm__ volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

static inline void OutPort(uint16_t port, uint8_t v) {
    __asm__ volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}

// Count bytes to one port, as the card's palette takes them.
static inline void OutPortBytes(uint16_t port, const uint8_t* bytes, uint16_t count) {
    uint32_t from = (uint32_t)(uintptr_t)bytes;
    __asm__ volatile("rep outsb" : "+S"(from), "+c"(count) : "d"(port) : "memory");
}

static inline void SetVideoMode(uint8_t mode) {
    __asm__ volatile("int $0x10" : : "a"((uint16_t)mode) : "bx", "cx", "dx", "si", "di", "memory");
}

// The next key from the BIOS buffer, or 0 when none waits.
static inline int TakeKey(void) {
    uint16_t ax = 0x0100;
    uint8_t none;
    __asm__ volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "memory");
    if (none) return 0;
    ax = 0;
    __asm__ volatile("int $0x16" : "+a"(ax) : : "memory");
    return 1;
}

// Mouse driver (int 33h): 0 when there is none.
static inline int ResetMouse(void) {
    uint16_t ax = 0;
    __asm__ volatile("int $0x33" : "+a"(ax) : : "bx", "cx", "dx", "memory");
    return ax == 0xFFFF;
}

// The buttons held now, one bit each.
static inline uint16_t MouseButtons(void) {
    uint16_t ax = 3, bx, cx, dx;
    __asm__ volatile("int $0x33" : "+a"(ax), "=b"(bx), "=c"(cx), "=d"(dx) : : "memory");
    return bx;
}

// How far the mouse has moved since the last call, in the driver's mickeys
// (here about one to a pixel of the emulator's window), whatever its position.
static inline void MouseMotion(int16_t* x, int16_t* y) {
    uint16_t ax = 0x0B, bx, cx, dx;
    __asm__ volatile("int $0x33" : "+a"(ax), "=b"(bx), "=c"(cx), "=d"(dx) : : "memory");
    *x = (int16_t)cx;
    *y = (int16_t)dx;
}

// Presses of the button since the last call.
static inline uint16_t MousePresses(uint16_t button) {
    uint16_t ax = 5, bx = button, cx, dx;
    __asm__ volatile("int $0x33" : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx) : : "memory");
    return bx;
}

// DOS file calls: a handle, or -1.
static inline int OpenForReading(const char* path) {
    uint16_t ax = 0x3D00;
    uint8_t failed;
    __asm__ volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(path) : "memory");
    return failed ? -1 : ax;
}

static inline int ReadFile(int handle, void* buffer, uint16_t count) {
    uint16_t ax = 0x3F00;
    uint8_t failed;
    __asm__ volatile("int $0x21"
                     : "+a"(ax), "=@ccc"(failed)
                     : "b"((uint16_t)handle), "c"(count), "d"(buffer)
                     : "memory");
    return failed ? -1 : ax;
}

static inline void CloseFile(int handle) {
    uint16_t ax = 0x3E00;
    __asm__ volatile("int $0x21" : "+a"(ax) : "b"((uint16_t)handle) : "memory");
}

static inline void WriteOut(const char* text, uint16_t count) {
    uint16_t ax = 0x4000;
    __asm__ volatile("int $0x21" : "+a"(ax) : "b"(1), "c"(count), "d"(text) : "memory");
}

static inline void GetVector(uint8_t n, uint16_t* segment, uint16_t* offset) {
    uint16_t ax = (uint16_t)(0x3500 | n), es, bx;
    __asm__ volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %1\n\tpopw %%es"
                     : "+a"(ax), "=c"(es), "=b"(bx)
                     :
                     : "memory");
    *segment = es;
    *offset = bx;
}

static inline void SetVector(uint8_t n, uint16_t segment, uint16_t offset) {
    uint16_t ax = (uint16_t)(0x2500 | n);
    __asm__ volatile("pushw %%ds\n\tmov %2, %%ds\n\tint $0x21\n\tpopw %%ds"
                     : "+a"(ax)
                     : "d"(offset), "c"(segment)
                     : "memory");
}

static inline uint16_t CodeSegment(void) {
    uint16_t cs;
    __asm__("mov %%cs, %0" : "=r"(cs));
    return cs;
}

static inline void SetFs(uint16_t segment) {
    __asm__ volatile("mov %0, %%fs" : : "r"(segment) : "memory");
}
static inline void SetGs(uint16_t segment) {
    __asm__ volatile("mov %0, %%gs" : : "r"(segment) : "memory");
}

// The BIOS's count of its 18.2 Hz ticks since midnight (0040:006C), low word.
static inline uint16_t BiosTicks(void) {
    uint16_t ticks;
    __asm__ volatile("pushw %%es\n\tmov %1, %%es\n\tmovw %%es:0x6C, %0\n\tpopw %%es"
                     : "=&r"(ticks)
                     : "r"((uint16_t)0x40)
                     : "memory");
    return ticks;
}

// The program segment prefix, at offset 0 of the segment (com.ld).
extern volatile const uint8_t Psp[256];

static inline void DisableInterrupts(void) { __asm__ volatile("cli" ::: "memory"); }
static inline void EnableInterrupts(void) { __asm__ volatile("sti" ::: "memory"); }
// Sleeps until the next interrupt.
static inline void Halt(void) { __asm__ volatile("sti\n\thlt" ::: "memory"); }

#endif
