; A program far from the top of memory, without vectors: it runs where its
; image says only if it is loaded there.
.include "machine.inc"

.code
start:
    ldx #0
@copy:
    lda text,x
    beq @done
    sta SCREEN_ADDRESS,x
    inx
    bne @copy
@done:
    jmp @done

.rodata
text: .asciiz "LOADED AT $0800"
