; The scene benchmark's floor: a DOS program that stands where WIN.COM does,
; shows one still picture in the scene's video mode and then only halts, so
; the emulator does nothing but keep time and wait for input. The picture is
; light above the middle and blue below, which the benchmark takes for its
; first frame, as it takes the scene's sky and sea.
        org 100h
        mov ax, 13h             ; 320 x 200, 256 colours, as the scene
        int 10h
        mov ax, 0A000h
        mov es, ax
        xor di, di
        cld
        mov cx, 320 * 100
        mov al, 15              ; white
        rep stosb
        mov cx, 320 * 100
        mov al, 1               ; blue
        rep stosb
idle:   sti
        hlt
        jmp idle
