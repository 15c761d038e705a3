; Prints through the host's port and ends the run with a code it computed:
; the sum of 1..N for the N at $0200 (put there by --poke), modulo 256.
.include "machine.inc"

.code
reset:
    ldx #0
@print:
    lda greeting,x
    beq @printed
    sta HOST_PUTC
    inx
    bne @print
@printed:
    lda #0
    ldx N
@sum:
    beq @summed
    clc
    stx $00
    adc $00
    dex
    jmp @sum
@summed:
    sta HOST_EXIT
@stay:
    jmp @stay

.rodata
greeting: .byte "SUMMING FROM THE PORT", 10, "DONE", 10, 0

N = $0200

.segment "VECTORS"
    .word reset, reset, reset
