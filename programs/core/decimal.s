; Decimal arithmetic: the BCD sum of 1..99 with a decimal carry into the
; high byte, a two-byte decimal subtraction, and a countdown by 7 that ends
; in a borrow. Ends in a jump to itself with $A5 at MARKER.

SUM        = $0300          ; 1 + 2 + ... + 99 = 4950, BCD, low byte first
DIFFERENCE = $0302          ; 4950 - 1234 = 3716, BCD, low byte first
STEPS      = $0304          ; subtractions of 7 from 50 up to the first borrow
REMAINDER  = $0305          ; A after the borrowing subtraction
FINAL_P    = $0306          ; P after CLD, pushed and pulled
MARKER     = $0307

.zeropage
n: .res 1

.code
reset:
        ldx #$FF
        txs
        sed
        lda #0
        sta SUM
        sta SUM+1
        sta n
next:   clc
        lda n
        adc #1
        sta n
        clc
        lda SUM
        adc n
        sta SUM
        lda SUM+1
        adc #0
        sta SUM+1
        lda n
        cmp #$99
        bne next

        sec
        lda SUM
        sbc #$34
        sta DIFFERENCE
        lda SUM+1
        sbc #$12
        sta DIFFERENCE+1

        ldx #0
        lda #$50
countdown:
        sec
        sbc #7
        inx
        bcs countdown
        stx STEPS
        sta REMAINDER

        cld
        php
        pla
        sta FINAL_P
        lda #$A5
        sta MARKER
done:   jmp done

nmi:
irq:    rti

.segment "VECTORS"
        .word nmi, reset, irq
