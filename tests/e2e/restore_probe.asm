; A DOS probe for the end-to-end tests: run from the emulator's start-up
; lines before and after WIN.COM, it writes to the file named on its command
; line what a program leaves behind for the next one: the video mode, the
; vectors of the timer (08h), the keyboard (09h) and the sound card's IRQ 7
; (0Fh), the interrupt controller's mask, and whether the timer still runs
; at the BIOS's rate. One line: "mode=03 int08=F000:FEA5 ... timer=bios"
; ("faster", or "stopped" when no tick comes).
; Assembled with nasm -f bin as a .COM.
bits 16
org 100h

start:
        cld
        ; The file name: the command tail without its leading blanks.
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        lea dx, [si - 1]
.name:  cmp al, 0Dh
        je .named
        lodsb
        jmp .name
.named: mov byte [si - 1], 0
        mov [file_name], dx

        mov di, line
        mov si, text_mode
        call put_text
        mov ah, 0Fh
        int 10h
        call put_byte

        mov bl, 08h
        mov si, text_int08
        call put_vector
        mov bl, 09h
        mov si, text_int09
        call put_vector
        mov bl, 0Fh
        mov si, text_int0f
        call put_vector

        mov si, text_mask
        call put_text
        in al, 21h
        call put_byte

        ; The timer's count over two of the BIOS's ticks: at the BIOS's rate
        ; it runs down from 65535, far above anything a faster timer reaches.
        mov si, text_timer
        call put_text
        sti
        xor bx, bx              ; the highest count seen
        push ds
        mov ax, 40h
        mov ds, ax
        mov cx, [6Ch]
        add cx, 3
        mov edx, 400000         ; bounded: a masked timer brings no ticks
.sample:
        dec edx
        jz .stopped
        mov al, 0               ; latch channel 0
        out 43h, al
        in al, 40h
        mov ah, al
        in al, 40h
        xchg al, ah
        cmp ax, bx
        jbe .lower
        mov bx, ax
.lower: cmp [6Ch], cx
        jne .sample
        pop ds
        mov si, text_bios
        cmp bx, 8000h
        jae .rate
        mov si, text_faster
        jmp .rate
.stopped:
        pop ds
        mov si, text_stopped
.rate:  call put_text
        mov ax, 0A0Dh
        stosw

        mov ah, 3Ch             ; create the file
        xor cx, cx
        mov dx, [file_name]
        int 21h
        jc .failed
        mov bx, ax
        mov ah, 40h
        mov cx, di
        sub cx, line
        mov dx, line
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
.failed:
        mov ax, 4C01h
        int 21h

; Copies the text at si (ending in 0) to di.
put_text:
        lodsb
        test al, al
        jz .done
        stosb
        jmp put_text
.done:  ret

; The label at si, then the vector of interrupt bl as segment:offset.
put_vector:
        call put_text
        mov ah, 35h
        mov al, bl
        push es
        int 21h
        mov dx, es
        pop es
        mov ax, dx
        call put_word
        mov al, ':'
        stosb
        mov ax, bx
        jmp put_word

put_word:
        push ax
        mov al, ah
        call put_byte
        pop ax
put_byte:
        push ax
        shr al, 4
        call put_digit
        pop ax
put_digit:
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .digit
        add al, 'A' - '9' - 1
.digit: stosb
        ret

text_mode:   db "mode=", 0
text_int08:  db " int08=", 0
text_int09:  db " int09=", 0
text_int0f:  db " int0F=", 0
text_mask:   db " mask=", 0
text_timer:  db " timer=", 0
text_bios:   db "bios", 0
text_faster: db "faster", 0
text_stopped: db "stopped", 0
file_name:   dw 0
line:
