; A loop of fixed length that counts its iterations, for measuring the pace
; of execution, and interrupt handlers that count what they are given.
;
; Every iteration takes 41 cycles whatever the counter holds, and reads
; LOOP_READ once, so that a device claiming that address sees which thread
; runs the processor. The reset routine starts the loop with IRQs enabled and
; leaves the counters alone, so a reset in mid-run only counts itself.

ITERATIONS      = $10       ; 32-bit, little-endian
IRQ_COUNT       = $14
NMI_COUNT       = $15
RESET_COUNT     = $16
LAST_IRQ_SOURCE = $17       ; IRQ_SOURCE as the IRQ handler found it
LAST_NMI_SOURCE = $18       ; NMI_SOURCE as the NMI handler found it

.include "machine.inc"

LOOP_READ       = $D0F0

.segment "ENTRIES"          ; for the tests: where the loop and handlers lie
        .addr loop, irq, nmi

.code
reset:  ldx #$FF
        txs
        cld
        inc RESET_COUNT
        cli

loop:   lda LOOP_READ           ; 4
        clc                     ; 2
        lda ITERATIONS          ; 3
        adc #1                  ; 2
        sta ITERATIONS          ; 3
        lda ITERATIONS+1        ; 3 + 2 + 3, three times
        adc #0
        sta ITERATIONS+1
        lda ITERATIONS+2
        adc #0
        sta ITERATIONS+2
        lda ITERATIONS+3
        adc #0
        sta ITERATIONS+3
        jmp loop                ; 3

irq:    pha
        inc IRQ_COUNT
        lda IRQ_SOURCE
        sta LAST_IRQ_SOURCE
        pla
        rti

nmi:    pha
        inc NMI_COUNT
        lda NMI_SOURCE
        sta LAST_NMI_SOURCE
        pla
        rti

.segment "VECTORS"
        .addr nmi, reset, irq
