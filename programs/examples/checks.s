; A test program as a CI job runs one: it makes its checks, prints what it
; found through the host port (HOST_PUTC, a byte to the host's standard
; output) and ends the run with the result as the host's exit code
; (HOST_EXIT): 0 when every check passed, else 10 + the number of the first
; one that failed (1 to 5 are the host's own codes).
;
;   examples/build.sh checks.s
;   host.exe --load examples/checks.prg --headless --start

.include "machine.inc"

NEWLINE = $0A

.zeropage
check:  .res 1                      ; the number of the check under way
saved:  .res 2

.code

reset:
    ldx #$FF
    txs
    cld
    ; 1: decimal mode adds in BCD, $19 + $28 = $47
    lda #1
    sta check
    sed
    clc
    lda #$19
    adc #$28
    cld
    cmp #$47
    bne failed
    ; 2: a carry out of the low byte reaches the high one, $12FF + 1 = $1300
    inc check
    lda #$FF
    sta saved
    lda #$12
    sta saved+1
    inc saved
    bne failed
    inc saved+1
    lda saved+1
    cmp #$13
    bne failed
    ; 3: a pushed byte comes back, and the stack pointer with it
    inc check
    tsx
    stx saved
    lda #$5A
    pha
    lda #0
    pla
    cmp #$5A
    bne failed
    tsx
    cpx saved
    bne failed

    jsr print_check                 ; "3 CHECKS PASSED"
    ldx #passed_text - texts
    jsr print
    lda #0
    sta HOST_EXIT                   ; the run ends here
    jmp *                           ; (a trap, for a host without the port)

failed:
    ldx #check_text - texts         ; "CHECK 2 FAILED"
    jsr print
    jsr print_check
    ldx #failed_text - texts
    jsr print
    lda check
    clc
    adc #10
    sta HOST_EXIT
    jmp *

; Prints the number of the check as one digit: there are fewer than ten.
print_check:
    lda check
    ora #'0'
    sta HOST_PUTC
    rts

; Prints the text at texts + X up to its zero byte.
print:
    lda texts,x
    beq @end
    sta HOST_PUTC
    inx
    bne print
@end:
    rts

nmi:
irq:
    rti

.rodata
texts:
passed_text: .byte " CHECKS PASSED", NEWLINE, 0
check_text:  .asciiz "CHECK "
failed_text: .byte " FAILED", NEWLINE, 0

.segment "VECTORS"
    .word nmi
    .word reset
    .word irq
