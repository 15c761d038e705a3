; Sorts a table in place, sums it with 16-bit additions, multiplies through
; a shift-and-add subroutine and computes 5! by recursion on the stack.
; Ends in a jump to itself with $A5 at MARKER.

TABLE      = $0300          ; 16 bytes, sorted ascending in place
SUM        = $0310          ; 16-bit sum of the table, low byte first
PRODUCT    = $0312          ; 13 * 11, low byte first
FACTORIAL  = $0314          ; 5! = 120
DEEPEST_SP = $0315          ; lowest stack pointer seen inside the recursion
MARKER     = $0316

.zeropage
swapped:      .res 1
multiplicand: .res 1
multiplier:   .res 1
product:      .res 2

.code
reset:
        ldx #$FF
        txs
        stx DEEPEST_SP
        ldx #15
copy:   lda initial,x
        sta TABLE,x
        dex
        bpl copy

        jsr sort
        jsr sum

        lda #13
        ldx #11
        jsr multiply
        lda product
        sta PRODUCT
        lda product+1
        sta PRODUCT+1

        lda #5
        jsr factorial
        sta FACTORIAL

        lda #$A5
        sta MARKER
done:   jmp done

; Bubble sort of the 16 bytes at TABLE.
sort:   lda #0
        sta swapped
        ldx #0
compare:
        lda TABLE,x
        cmp TABLE+1,x
        bcc in_order
        beq in_order
        tay
        lda TABLE+1,x
        sta TABLE,x
        tya
        sta TABLE+1,x
        inc swapped
in_order:
        inx
        cpx #15
        bne compare
        lda swapped
        bne sort
        rts

sum:    lda #0
        sta SUM
        sta SUM+1
        ldy #0
add:    clc
        lda SUM
        adc TABLE,y
        sta SUM
        lda SUM+1
        adc #0
        sta SUM+1
        iny
        cpy #16
        bne add
        rts

        .include "core/multiply.inc"

; A = A! for A up to 5; each level keeps its n on the stack.
factorial:
        cmp #2
        bcs recurse
        lda #1
        rts
recurse:
        pha
        tsx
        cpx DEEPEST_SP
        bcs not_deeper
        stx DEEPEST_SP
not_deeper:
        sec
        sbc #1
        jsr factorial
        tay
        pla
        tax
        tya
        jsr multiply
        lda product
        rts

nmi:
irq:    rti

.rodata
initial:
        .byte $5A, $03, $F0, $21, $99, $00, $7F, $80, $42, $42, $C3, $11, $E8, $01, $64, $37

.segment "VECTORS"
        .word nmi, reset, irq
