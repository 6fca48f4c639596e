; Entry of WIN.COM and the sound card's interrupt handler. The C code is
; built for 16-bit real mode with 32-bit registers, so the stack pointer's
; upper half must be zero and calls push 32-bit return addresses.
bits 16

section .start progbits alloc exec
global _start
extern SaverMain
extern __bss_start, __bss_end
_start:
        cld
        ; The C code expects its uninitialised data zeroed; DOS leaves it as it was.
        mov di, __bss_start
        mov cx, __bss_end
        sub cx, di
        xor al, al
        rep stosb
        movzx esp, sp
        xor ebp, ebp
        call dword SaverMain
        mov ah, 4Ch             ; end with SaverMain's result as the exit code
        int 21h

section .text
global SoundInterrupt
global SoundInterrupts
; IRQ 7: acknowledge the card's 8-bit interrupt, count it, end it at the PIC.
SoundInterrupt:
        push ax
        push dx
        push ds
        mov ax, cs
        mov ds, ax
        mov dx, 22Eh
        in al, dx
        inc word [SoundInterrupts]
        mov al, 20h
        out 20h, al
        pop ds
        pop dx
        pop ax
        iret

global TimerInterrupt
global TimerTicks, TimerEvery, TimerCountdown, BiosTimer
; IRQ 0 while the timer runs faster than the BIOS's rate (retrace.c): count
; the tick, and hand every TimerEvery-th on to the BIOS's handler, which ends
; it at the PIC; end the others here.
TimerInterrupt:
        inc word [cs:TimerTicks]
        dec byte [cs:TimerCountdown]
        jz .bios
        push ax
        mov al, 20h
        out 20h, al
        pop ax
        iret
.bios:
        push ax
        mov al, [cs:TimerEvery]
        mov [cs:TimerCountdown], al
        pop ax
        jmp far [cs:BiosTimer]

global KeyboardInterrupt
global KeyPresses, BiosKeyboard
; IRQ 1 while the scene shows: note any key pressed, Shift, Ctrl and Alt
; alone too, which leave nothing in the BIOS's buffer, then hand the
; interrupt on to the BIOS's handler, which reads the code again and ends it.
; Releases (bit 7) and the 0E0h and 0E1h prefixes do not count; 0 is an
; overrun, not a key.
KeyboardInterrupt:
        push ax
        in al, 60h
        test al, 80h
        jnz .bios
        test al, al
        jz .bios
        mov byte [cs:KeyPresses], 1
.bios:
        pop ax
        jmp far [cs:BiosKeyboard]

section .data
KeyPresses: db 0
BiosKeyboard: dw 0, 0           ; offset, segment
SoundInterrupts: dw 0
TimerTicks: dw 0
TimerEvery: db 0
TimerCountdown: db 0
BiosTimer: dw 0, 0              ; offset, segment
