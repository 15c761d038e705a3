; A mixed workload that never ends, for the benchmark and its test: each
; round copies a 64-byte block with absolute,X loads and stores, sums it
; through a (zp),Y pointer, multiplies in a subroutine, counts rounds in BCD
; and in binary, and shifts a 16-bit pattern in page zero.

SOURCE      = $0400         ; 64 bytes: index EOR $5A
COPY        = $0500         ; the copy made in every round
CHECKSUM    = $0600         ; 8-bit sum of COPY
PRODUCT     = $0601         ; 16-bit: (round number, low byte) * 3, low byte first
BCD_ROUNDS  = $0603         ; rounds completed, 4 BCD digits, low byte first
ROUNDS      = $0605         ; rounds completed, binary, low byte first
PATTERN     = $0607         ; 16-bit value rotated left once per round

.zeropage
pointer:      .res 2
multiplicand: .res 1
multiplier:   .res 1
product:      .res 2

.code
reset:
        ldx #$FF
        txs
        ldx #0
fill:   txa
        eor #$5A
        sta SOURCE,x
        inx
        cpx #64
        bne fill
        lda #0
        sta BCD_ROUNDS
        sta BCD_ROUNDS+1
        sta ROUNDS
        sta ROUNDS+1
        lda #$81
        sta PATTERN
        lda #$00
        sta PATTERN+1
        lda #<COPY
        sta pointer
        lda #>COPY
        sta pointer+1

round:  ldx #63
copy:   lda SOURCE,x
        sta COPY,x
        dex
        bpl copy

        lda #0
        ldy #63
sum:    clc
        adc (pointer),y
        dey
        bpl sum
        sta CHECKSUM

        lda ROUNDS
        ldx #3
        jsr multiply
        lda product
        sta PRODUCT
        lda product+1
        sta PRODUCT+1

        sed
        clc
        lda BCD_ROUNDS
        adc #1
        sta BCD_ROUNDS
        lda BCD_ROUNDS+1
        adc #0
        sta BCD_ROUNDS+1
        cld

        asl PATTERN
        rol PATTERN+1
        bcc no_wrap
        inc PATTERN
no_wrap:
        inc ROUNDS
        bne round
        inc ROUNDS+1
        jmp round

        .include "core/multiply.inc"

nmi:
irq:    rti

.segment "VECTORS"
        .word nmi, reset, irq
