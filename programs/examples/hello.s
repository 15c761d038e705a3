; A first program for the demo machine: prints a greeting and echoes the keys
; typed on the keyboard device, Return starting a new line. Everything after
; the reset happens in the IRQ handler.
;
;   examples/build.sh hello.s       (examples\build.cmd hello.s on Windows)
;   host.exe --load examples/hello.prg --start
;
; In the source tree: scripts/run-program.sh programs/examples/hello.s

.include "machine.inc"

FIRST_LINE = SCREEN_ADDRESS + SCREEN_COLUMNS * 2
SCREEN_END = SCREEN_ADDRESS + SCREEN_COLUMNS * SCREEN_ROWS

.zeropage
line:   .res 2                      ; first cell of the cursor's row
column: .res 1

.code

reset:
    ldx #$FF
    txs
    cld
    lda #' '                        ; blank the 1000 cells, four pages at a time
    ldx #0
@clear:
    sta SCREEN_ADDRESS,x
    sta SCREEN_ADDRESS + $100,x
    sta SCREEN_ADDRESS + $200,x
    sta SCREEN_END - $100,x
    inx
    bne @clear
@greet:
    lda greeting,x
    beq @greeted
    sta SCREEN_ADDRESS,x
    inx
    bne @greet
@greeted:
    jsr first_line
    cli                             ; the reset left I set
idle:
    jmp idle

; A key press prints its character; releases and the panel's IRQ are ignored.
; The handler is short: the processor latches one request at a time.
irq:
    pha
    tya
    pha
    lda IRQ_SOURCE
    cmp #SOURCE_KEY_PRESSED
    bne @done
    lda KBD_KEY
    cmp #KEY_RETURN
    beq @return
    cmp #' '                        ; codes below space and from $60 up have
    bcc @done                       ; no character on this keyboard
    cmp #$60
    bcs @done
    ldy column
    sta (line),y
    iny
    sty column
    cpy #SCREEN_COLUMNS
    bcc @done
@return:
    jsr next_line
@done:
    pla
    tay
    pla
    rti

nmi:
    rti

; Moves the cursor to the start of the next row; after the last row, back to
; the first text row.
next_line:
    lda #0
    sta column
    clc
    lda line
    adc #SCREEN_COLUMNS
    sta line
    bcc :+
    inc line+1
:   lda line+1
    cmp #>SCREEN_END
    bcc @done
    bne first_line
    lda line
    cmp #<SCREEN_END
    bcs first_line
@done:
    rts

first_line:
    lda #<FIRST_LINE
    sta line
    lda #>FIRST_LINE
    sta line+1
    lda #0
    sta column
    rts

.rodata
greeting: .asciiz "HELLO FROM THE 6502 - TYPE SOMETHING"

.segment "VECTORS"
    .word nmi
    .word reset
    .word irq
