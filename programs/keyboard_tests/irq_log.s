; Reads RNG_VALUE sixteen times at start-up, then idles with interrupts
; enabled. Each IRQ is logged: the source byte and the key register as the
; handler found them, up to sixteen entries.

.include "machine.inc"

READY      = $0300          ; $A5 once the random values are read and IRQs enabled
COUNT      = $0301          ; IRQs logged
SOURCES    = $0310          ; IRQ_SOURCE at each IRQ
KEYS       = $0320          ; KBD_KEY at each IRQ
RANDOM     = $0340          ; the sixteen random values
LOG_SIZE   = 16
RANDOM_COUNT = 16

.code
reset:
        ldx #$FF
        txs
        cld
        lda #0
        sta COUNT
        ldx #0
draw:   lda RNG_VALUE
        sta RANDOM,x
        inx
        cpx #RANDOM_COUNT
        bne draw
        lda #$A5
        sta READY
        cli
idle:   jmp idle

irq:    pha
        txa
        pha
        ldx COUNT
        cpx #LOG_SIZE
        bcs full
        lda IRQ_SOURCE
        sta SOURCES,x
        lda KBD_KEY
        sta KEYS,x
        inc COUNT
full:   pla
        tax
        pla
nmi:    rti

.segment "VECTORS"
        .word nmi, reset, irq
