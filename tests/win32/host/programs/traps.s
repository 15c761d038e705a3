; Two ends of a test in the way 6502 test suites end: a trap (a jump to
; itself) at SUCCESS, and a branch to itself at FAILURE for a wrong result.
; The loop runs ten times; its cycles are counted in the tests by hand:
; LDX 2, ten DEX 2 each, nine taken BNE 3 each and the last not taken 2,
; CPX 2, BEQ taken 3, then the trap's JMP 3 once: 2+20+27+2+2+3+3 = 59.
.include "machine.inc"

.code
reset:
    ldx #10
@count:
    dex
    bne @count
    cpx #0
    beq success
failure:
    bne failure
success:
    jmp success
wrong:                              ; an entry for --run-at that fails
    ldx #1
    cpx #0
    jmp failure
; An entry for --run-at that takes a while to reach SUCCESS: 256 rounds of an
; inner loop of 256, 328,710 cycles in all up to the JMP (LDX, LDY 4; each
; inner loop 256 DEX 2, 255 taken BNE 3 and one not 2, 1279; 256 DEY 2; 255
; taken BNE 3 and one not 2, 767; the JMP 3).
slow:
    ldx #0
    ldy #0
@inner:
    dex
    bne @inner
    dey
    bne @inner
    jmp success

.segment "VECTORS"
    .word reset, reset, reset
