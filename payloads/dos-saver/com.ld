/* A flat .COM: one segment, loaded at offset 100h, entry first. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS
{
    Psp = 0;
    . = 0x100;
    .start : { *(.start) }
    .text : { *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __bss_start = .;
    .bss : { *(.bss .bss.* COMMON) }
    __bss_end = .;
    /* Code, data and a stack of at least 4 KB must share the 64 KB. */
    ASSERT(__bss_end <= 0xF000, "WIN.COM is too large for one segment")
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
