; The demo machine's program. Reset clears the screen and prints a banner
; with a random number; the IRQ handler prints the keys typed on the
; keyboard device, shifted as a US keyboard shifts them while Shift is held,
; and reports IRQs raised from the control panel; the NMI handler counts NMIs.
; The main loop shows Shift and Control, which raise no interrupt of their
; own; Control changes nothing else.

.include "machine.inc"

TEXT_TOP        = 3                 ; rows 3..22 take the typed text
TEXT_BOTTOM     = 22
MESSAGE_ROW     = 23
STATUS_ROW      = SCREEN_ROWS - 1

CURSOR_CHARACTER = '_'

TEXT_TOP_ADDRESS = SCREEN_ADDRESS + SCREEN_COLUMNS * TEXT_TOP

; Copies a zero-ended string to the screen. Uses A and X only, so the
; interrupt handlers may use it on any row.
.macro PRINT_AT text_row, text_column, text
    ldx #0
:   lda text,x
    beq :+
    sta SCREEN_ADDRESS + SCREEN_COLUMNS * (text_row) + (text_column),x
    inx
    bne :-
:
.endmacro

.zeropage
line:           .res 2              ; first cell of the cursor's row
column:         .res 1
row:            .res 1
source:         .res 2
rows_left:      .res 1
nmi_count:      .res 2              ; four BCD digits
panel_irq_count: .res 2             ; four BCD digits
shown_modifiers: .res 1

.code

reset:
    cld
    ldx #$FF
    txs
    jsr clear_screen
    PRINT_AT 0, 0, banner_text
    PRINT_AT 1, 0, random_text
    jsr print_random_number
    jsr draw_rule
    PRINT_AT STATUS_ROW, 0, nmi_text
    lda RESET_SOURCE
    cmp #SOURCE_USER
    bne @counters
    PRINT_AT MESSAGE_ROW, 0, reset_text
    lda #0
    sta RESET_SOURCE
@counters:
    lda #0
    sta nmi_count
    sta nmi_count+1
    sta panel_irq_count
    sta panel_irq_count+1
    jsr show_nmi_count
    lda #$FF
    sta shown_modifiers
    jsr home_cursor
    jsr show_cursor
    cli                             ; reset left I set: interrupts are ours to allow

main_loop:
    lda KBD_MODIFIERS
    cmp shown_modifiers
    beq main_loop
    sta shown_modifiers
    jsr show_modifiers
    jmp main_loop

; ---- interrupts ---------------------------------------------------------

irq:
    pha
    txa
    pha
    tya
    pha
    cld
    lda IRQ_SOURCE
    cmp #SOURCE_KEY_PRESSED
    beq @key_pressed
    cmp #SOURCE_USER
    bne @done                       ; a release: nothing to show
    jsr report_panel_irq
    jmp @done
@key_pressed:
    jsr erase_cursor
    lda KBD_KEY
    jsr handle_key
    jsr show_cursor
@done:
    pla
    tay
    pla
    tax
    pla
    rti

nmi:
    pha
    txa
    pha
    cld
    sed
    clc
    lda nmi_count
    adc #1
    sta nmi_count
    lda nmi_count+1
    adc #0
    sta nmi_count+1
    cld
    jsr show_nmi_count
    pla
    tax
    pla
    rti

; ---- keys ---------------------------------------------------------------

; A: the key code read at KBD_KEY.
handle_key:
    cmp #KEY_RETURN
    beq new_line
    cmp #KEY_BACKSPACE
    beq backspace
    cmp #' '
    bcc @ignored                    ; cursor keys and other control codes
    cmp #$60
    bcs @ignored
    jsr shift_if_held
    jmp put_character
@ignored:
    rts

; A: the key code of a character key. Returns the character it types, the
; shifted one while Shift is held; letters are capitals either way. Uses X.
shift_if_held:
    pha
    lda KBD_MODIFIERS
    and #MODIFIER_SHIFT
    beq @as_it_is
    pla
    ldx #SHIFTED_KEY_COUNT - 1
@find:
    cmp shift_keys,x
    beq @found
    dex
    bpl @find
    rts
@found:
    lda shifted_characters,x
    rts
@as_it_is:
    pla
    rts

put_character:
    ldy column
    sta (line),y
    iny
    sty column
    cpy #SCREEN_COLUMNS
    bcc @done
    jsr new_line
@done:
    rts

new_line:
    lda #0
    sta column
    lda row
    cmp #TEXT_BOTTOM
    bcs scroll_text
    inc row
    clc
    lda line
    adc #SCREEN_COLUMNS
    sta line
    bcc @done
    inc line+1
@done:
    rts

backspace:
    ldy column
    bne @same_row
    lda row
    cmp #TEXT_TOP
    beq @done
    dec row
    sec
    lda line
    sbc #SCREEN_COLUMNS
    sta line
    bcs @last_column
    dec line+1
@last_column:
    ldy #SCREEN_COLUMNS
@same_row:
    dey
    sty column
    lda #' '
    sta (line),y
@done:
    rts

; Moves rows TEXT_TOP+1..TEXT_BOTTOM up by one and clears the bottom row;
; the cursor stays on the bottom row.
scroll_text:
    lda #<TEXT_TOP_ADDRESS
    sta line
    lda #>TEXT_TOP_ADDRESS
    sta line+1
    lda #TEXT_BOTTOM - TEXT_TOP
    sta rows_left
@next_row:
    clc
    lda line
    adc #SCREEN_COLUMNS
    sta source
    lda line+1
    adc #0
    sta source+1
    ldy #SCREEN_COLUMNS - 1
@copy:
    lda (source),y
    sta (line),y
    dey
    bpl @copy
    lda source
    sta line
    lda source+1
    sta line+1
    dec rows_left
    bne @next_row
    lda #' '
    ldy #SCREEN_COLUMNS - 1
@clear:
    sta (line),y
    dey
    bpl @clear
    rts

home_cursor:
    lda #<TEXT_TOP_ADDRESS
    sta line
    lda #>TEXT_TOP_ADDRESS
    sta line+1
    lda #TEXT_TOP
    sta row
    lda #0
    sta column
    rts

show_cursor:
    lda #CURSOR_CHARACTER
    ldy column
    sta (line),y
    rts

erase_cursor:
    lda #' '
    ldy column
    sta (line),y
    rts

; ---- screen -------------------------------------------------------------

clear_screen:
    lda #' '
    ldy #0
@fill:
    sta SCREEN_ADDRESS,y
    sta SCREEN_ADDRESS + $100,y
    sta SCREEN_ADDRESS + $200,y
    sta SCREEN_ADDRESS + SCREEN_COLUMNS * SCREEN_ROWS - $100,y  ; ends at the last cell
    iny
    bne @fill
    rts

draw_rule:
    lda #'-'
    ldx #SCREEN_COLUMNS - 1
@dash:
    sta SCREEN_ADDRESS + SCREEN_COLUMNS * 2,x
    dex
    bpl @dash
    rts

; The random register read once, printed as three decimal digits.
print_random_number:
    lda RNG_VALUE
    ldx #'0'
@hundreds:
    cmp #100
    bcc @tens_start
    sbc #100
    inx
    bne @hundreds
@tens_start:
    stx SCREEN_ADDRESS + SCREEN_COLUMNS * 1 + 15
    ldx #'0'
@tens:
    cmp #10
    bcc @ones
    sbc #10
    inx
    bne @tens
@ones:
    stx SCREEN_ADDRESS + SCREEN_COLUMNS * 1 + 16
    ora #'0'
    sta SCREEN_ADDRESS + SCREEN_COLUMNS * 1 + 17
    rts

show_nmi_count:
    lda nmi_count+1
    ldx #STATUS_COLUMN + 4
    jsr show_bcd_byte
    lda nmi_count
    ldx #STATUS_COLUMN + 6
    jmp show_bcd_byte

; A: two BCD digits; X: where the first goes, counted from the start of the
; message row (the status row follows it at STATUS_COLUMN). Uses A and X.
STATUS_COLUMN = SCREEN_COLUMNS
.assert STATUS_ROW = MESSAGE_ROW + 1, error, "the status row must follow the message row"
show_bcd_byte:
    pha
    lsr
    lsr
    lsr
    lsr
    ora #'0'
    sta SCREEN_ADDRESS + SCREEN_COLUMNS * MESSAGE_ROW,x
    pla
    and #$0F
    ora #'0'
    sta SCREEN_ADDRESS + SCREEN_COLUMNS * MESSAGE_ROW + 1,x
    rts

report_panel_irq:
    sed
    clc
    lda panel_irq_count
    adc #1
    sta panel_irq_count
    lda panel_irq_count+1
    adc #0
    sta panel_irq_count+1
    cld
    PRINT_AT MESSAGE_ROW, 0, panel_irq_text
    lda panel_irq_count+1
    ldx #MESSAGE_COUNT_COLUMN
    jsr show_bcd_byte
    lda panel_irq_count
    ldx #MESSAGE_COUNT_COLUMN + 2
    jmp show_bcd_byte

MESSAGE_COUNT_COLUMN = 22

; A: the modifier bits. Uses A and X only: it runs in the main loop, which
; the interrupt handlers interrupt.
show_modifiers:
    and #MODIFIER_SHIFT
    beq @no_shift
    PRINT_AT STATUS_ROW, 28, shift_text
    jmp @control
@no_shift:
    PRINT_AT STATUS_ROW, 28, blank5_text
@control:
    lda shown_modifiers
    and #MODIFIER_CONTROL
    beq @no_control
    PRINT_AT STATUS_ROW, 35, control_text
    rts
@no_control:
    PRINT_AT STATUS_ROW, 35, blank5_text
    rts

.rodata
banner_text:    .asciiz "6502 MACHINE READY - TYPE ON THE KEYS"
random_text:    .asciiz "RANDOM NUMBER: "
nmi_text:       .asciiz "NMI 0000"
reset_text:     .asciiz "RESET FROM THE PANEL"
panel_irq_text: .asciiz "IRQ FROM THE PANEL NO "
shift_text:     .asciiz "SHIFT"
control_text:   .asciiz "CTRL "
blank5_text:    .asciiz "     "

; The keys whose character Shift changes, and what it makes of each, in the
; same order (US layout). ca65 takes the backslash as it stands.
shift_keys:         .byte "1234567890,./;=-'[]\"
SHIFTED_KEY_COUNT = * - shift_keys
shifted_characters: .byte "!@#$%^&*()<>?:+_", '"', "{}|"
.assert * - shifted_characters = SHIFTED_KEY_COUNT, error, "each shifted key needs its character"

.segment "VECTORS"
    .word nmi
    .word reset
    .word irq
