; Three BRKs, each followed by a signature byte, into a handler that saves
; the registers on the stack, logs the pushed P and the signature found
; through the return address, and returns with RTI. The third BRK runs with
; D set: the handler's binary arithmetic only works because BRK clears D.
; Ends in a jump to itself with $A5 at MARKER.

SIGNATURES = $0300          ; the signature byte of each BRK, in order
STATUSES   = $0308          ; P as each BRK pushed it
COUNT      = $0310          ; BRKs handled
FINAL_SP   = $0311          ; stack pointer (low byte) after the last RTI
FINAL_Y    = $0312          ; Y, which the handler must preserve
MARKER     = $0313

.zeropage
pointer: .res 2

.code
reset:
        ldx #$FF
        txs
        lda #0
        sta COUNT
        cli
        ldy #$77
        brk
        .byte $11
        brk
        .byte $22
        sed
        brk
        .byte $33
        cld
        tsx
        stx FINAL_SP
        sty FINAL_Y
        lda #$A5
        sta MARKER
done:   jmp done

; Stack after the three pushes, from X = sp after TSX: $0101,X = Y,
; $0102,X = X, $0103,X = A, $0104,X = P, $0105,X / $0106,X = return address.
irq:    pha
        txa
        pha
        tya
        pha
        tsx
        ldy COUNT
        lda $0104,x
        sta STATUSES,y
        lda $0105,x         ; the signature is the byte before the return address
        sec
        sbc #1
        sta pointer
        lda $0106,x
        sbc #0
        sta pointer+1
        ldy #0
        lda (pointer),y
        ldy COUNT
        sta SIGNATURES,y
        inc COUNT
        pla
        tay
        pla
        tax
        pla
        rti

nmi:    rti

.segment "VECTORS"
        .word nmi, reset, irq
